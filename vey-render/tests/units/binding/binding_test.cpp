// How the binding helpers number a group's entries and lay out per-draw uniform records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/binding/group.hpp"

namespace vey_render::binding {
namespace {

using vey_shader_common::DrawUniform;

// Copies instead of casting the pointer, which avoids alignment and aliasing trouble. A tail of
// fewer than 4 bytes is dropped, so lengths are compared in whole words only.
std::vector<std::uint32_t> words_of(const std::vector<std::byte>& bytes) {
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

// A record is 16 bytes, 4 words. Each record starts at a multiple of the stride or of its own
// size, whichever is larger: with stride 24, two records take 48 bytes, 12 words. An empty input
// still yields one stride, 256 / 4 = 64 zero words.
TEST(UniformBytes, PadEachRecordToTheStrideAndTheWholeToOneStride) {
  const std::array records{DrawUniform{7, 8, {0, 0}}, DrawUniform{9, 0xFFFFFFFFu, {0, 0}}};
  const auto bytes = std::as_bytes(std::span(records));
  struct Case {
    const char* name;
    std::uint64_t stride;
    std::size_t count;
    std::vector<std::uint32_t> words;
  };
  const std::vector<Case> cases{
      {"no records, stride 256: one stride of zeros", 256, 0, std::vector<std::uint32_t>(64, 0)},
      {"stride below the record: back to back", 8, 2, {7, 8, 0, 0, 9, 0xFFFFFFFFu, 0, 0}},
      {"stride equal to the record", 16, 2, {7, 8, 0, 0, 9, 0xFFFFFFFFu, 0, 0}},
      {"stride above the record: zeros up to it", 24, 2, {7, 8, 0, 0, 0, 0, 9, 0xFFFFFFFFu, 0, 0, 0, 0}},
      {"one record shorter than the stride", 32, 1, {7, 8, 0, 0, 0, 0, 0, 0}},
  };
  // Only the first count records are passed; a count of 0 passes an empty span.
  for (const auto& c : cases)
    EXPECT_EQ(words_of(uniform_bytes(c.stride, bytes.first(c.count * sizeof(DrawUniform)), sizeof(DrawUniform))),
              c.words)
        << c.name;
}

// Keeps the entries' order, so the comparison covers both numbers and sequence.
std::vector<std::uint32_t> bindings_of(const std::vector<vk::BindGroupEntry>& entries) {
  std::vector<std::uint32_t> out;
  for (const auto& e : entries) out.push_back(e.binding);
  return out;
}

TEST(Numbered, TheIthResourceIsBindingIAcrossComposedLists) {
  // Resources told apart by their offsets: resource k has offset k.
  std::vector<Resource> r;
  // The offset serves as a label that survives into the entry, showing which resource landed at
  // which binding.
  for (std::uint64_t k = 0; k < 9; ++k) r.push_back(range({}, k, 4));
  const std::span all(r);

  // An absent extra resource adds no entry, so no number is left unused.
  const auto eight_no_ninth = numbered(all.first(8), {}, std::nullopt);
  EXPECT_EQ(bindings_of(eight_no_ninth), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  const auto eight_and_ninth = numbered(all.first(8), {}, r[8]);
  EXPECT_EQ(bindings_of(eight_and_ninth), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(eight_and_ninth[8].offset, 8u) << "the extra one comes last";

  // Numbering runs on across the lists: the second list's first resource gets binding 3, not 0.
  const auto three_then_five = numbered(all.first(3), all.subspan(3, 5));
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(three_then_five[i].binding, i);
    EXPECT_EQ(three_then_five[i].offset, i) << "in the order given";
  }
  EXPECT_TRUE(numbered({}).empty());
}

}  // namespace
}  // namespace vey_render::binding
