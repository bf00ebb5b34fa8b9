#include "vey-asset/src/large_storage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "vey-common/tests/helpers/sanitizer.hpp"

namespace vey_asset::large_storage {
namespace {

constexpr std::size_t kMib = std::size_t{1} << 20;
constexpr std::size_t kKib = std::size_t{1} << 10;

// Worked by hand: whole huge pages always; the tail rounded up to a full huge page only when that
// page would be at least half full.
TEST(LargeStorage, HugeSpanCoversWholeHugePagesAndATailThatFillsHalfOfOneOrMore) {
  struct Row {
    std::size_t size;
    std::size_t span;
  };
  const Row rows[] = {
      {0, 0},
      {kMib - 1, 0},                               // one byte short of half a page
      {kMib, 2 * kMib},                            // exactly half
      {1566720, 2 * kMib},                         // a 65,000-vertex sphere's index records
      {2 * kMib, 2 * kMib},                        // one whole page, no tail
      {2 * kMib + 80 * kKib, 2 * kMib},            // a 65,000-vertex record array: the tail stays small pages
      {3 * kMib - 1, 2 * kMib},                    // a tail a byte short of half a page stays small pages
      {3 * kMib + kMib / 2, 4 * kMib},             // a quarter of the last page empty
      {7 * kMib + 1, 8 * kMib},                    // a tail of 1 MiB and a byte
      {32 * kMib, 32 * kMib},                      // a 4096 × 2048 level of four bytes a texel
  };
  for (const Row& row : rows) EXPECT_EQ(huge_span(row.size), row.span) << row.size << " bytes";
}

// Each buffer, small or large, holds what is written to every byte of it, starts on a boundary
// that suits any record (and a huge page when large, outside the sanitizer's build), and overlaps
// no other live buffer.
TEST(LargeStorage, BuffersAreAlignedDisjointAndKeepWhatIsWritten) {
  const std::size_t sizes[] = {1, 4 * kKib, kSmallest - 1, kSmallest, 2 * kMib + 80 * kKib, 5 * kMib};
  struct Held {
    std::uint8_t* bytes;
    std::size_t size;
  };
  std::vector<Held> held;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const std::size_t size = sizes[i];
    auto* bytes = static_cast<std::uint8_t*>(allocate(size));
    const auto at = reinterpret_cast<std::uintptr_t>(bytes);
    EXPECT_EQ(at % alignof(std::max_align_t), 0U) << size;
    if (size >= kSmallest && !vey_common::testing::kAddressSanitizer) {
      EXPECT_EQ(at % kHugePage, 0U) << size;
    }
    for (std::size_t b = 0; b < size; ++b) bytes[b] = static_cast<std::uint8_t>(b * 7 + i);
    held.push_back({bytes, size});
  }
  for (std::size_t i = 0; i < held.size(); ++i) {
    const Held& h = held[i];
    for (std::size_t b = 0; b < h.size; ++b) {
      ASSERT_EQ(h.bytes[b], static_cast<std::uint8_t>(b * 7 + i)) << "buffer " << i << " byte " << b;
    }
    for (std::size_t j = 0; j < i; ++j) {
      const bool apart = h.bytes + h.size <= held[j].bytes || held[j].bytes + held[j].size <= h.bytes;
      EXPECT_TRUE(apart) << "buffers " << j << " and " << i;
    }
  }
  for (const Held& h : held) release(h.bytes, h.size);
}

// As a vector's allocator: values given are kept through growth past the large size, copies and
// moves, and compare equal to the same values in a plain vector.
TEST(LargeStorage, AVectorOfRecordsKeepsItsValuesThroughGrowthCopiesAndMoves) {
  std::vector<std::uint32_t, Allocator<std::uint32_t>> records;
  for (std::uint32_t i = 0; i < 1'000'000; ++i) records.push_back(i * 3 + 1);  // 4 MB, through several storages
  std::vector<std::uint32_t> expected(1'000'000);
  for (std::uint32_t i = 0; i < expected.size(); ++i) expected[i] = i * 3 + 1;
  EXPECT_TRUE(std::ranges::equal(records, expected));

  const auto copy = records;
  const auto moved = std::move(records);
  EXPECT_TRUE(std::ranges::equal(copy, expected));
  EXPECT_TRUE(std::ranges::equal(moved, expected));

  std::vector<std::uint32_t, Allocator<std::uint32_t>> filled(3, 9);
  EXPECT_EQ(filled, (std::vector<std::uint32_t, Allocator<std::uint32_t>>{9, 9, 9}));
}

}  // namespace
}  // namespace vey_asset::large_storage
