// The consumers of read-back results: the residency demand merge and the volley sums.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vey-render/src/readback/demand.hpp"
#include "vey-render/src/readback/volleys.hpp"

namespace vey_render::readback {
namespace {

// Copies the words in the machine's own byte order, four bytes each, to give the consumers a raw
// byte buffer.
std::vector<std::byte> bytes_of(const std::vector<std::uint32_t>& words) {
  std::vector<std::byte> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

TEST(DemandMerge, WordsMergeByMinimumToTheLongerLengthWithTheSmallerStamp) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>> results;
    Demand merged;
  };
  // In the second case the words merge as min(5, 3) = 3 and min(9, 10) = 9, and the 2 stands alone
  // because the first result has no third word. The stamp becomes min(7, 4) = 4. A word past the
  // end of the shorter result is kept as it is, not treated as zero.
  const std::vector<Case> cases{
      {"one result stands", {{7, {5, 0xFFFFFFFFu}}}, {{5, 0xFFFFFFFFu}, 7}},
      {"the longer second", {{7, {5, 9}}, {4, {3, 10, 2}}}, {{3, 9, 2}, 4}},
      {"the longer first, the smaller stamp first", {{2, {1, 9, 8}}, {6, {4}}}, {{1, 9, 8}, 2}},
      {"an empty result still lowers the stamp", {{9, {4, 4}}, {3, {}}}, {{4, 4}, 3}},
  };
  for (const auto& c : cases) {
    DemandMerge merge;
    for (const auto& [stamp, words] : c.results) merge(Uploads{stamp}, bytes_of(words));
    EXPECT_EQ(merge.take(), c.merged) << c.name;
    EXPECT_EQ(merge.take(), std::nullopt) << c.name << ": taking starts over";
  }
}

TEST(VolleySums, ALaterRenderTimeWinsWhateverTheDrainOrder) {
  const auto at = [](std::uint64_t tick, float fraction) { return VolleyMeta{*view::RenderTime::make(tick, fraction), nullptr}; };
  // Builds records of eight words whose first word counts up from the given number, so a record
  // shows which list it came from.
  const auto records = [](std::uint32_t first, std::size_t count) {
    std::vector<std::uint32_t> words(count * 8, 0);
    for (std::size_t i = 0; i < words.size(); i += 8) words[i] = first + static_cast<std::uint32_t>(i / 8);
    return words;
  };
  VolleySums sums;
  sums(at(10, 0.5f), bytes_of(records(100, 2)));
  ASSERT_EQ(sums.records.size(), 2u);
  sums(at(10, 0.25f), bytes_of(records(200, 1)));  // earlier fraction: ignored
  sums(at(9, 0.9f), bytes_of(records(300, 1)));    // earlier tick: ignored
  sums(at(10, 0.5f), bytes_of(records(400, 1)));   // the same time is not later
  EXPECT_EQ(sums.records.size(), 2u);
  EXPECT_EQ(sums.records[1][0], 101u);
  // The later list replaces the earlier one and is not appended to it, so the size is 3 and not 5.
  sums(at(10, 0.75f), bytes_of(records(500, 3)));
  ASSERT_EQ(sums.records.size(), 3u);
  EXPECT_EQ(sums.records[0][0], 500u);
  // The tick decides before the fraction: 11 with 0.0 is later than 10 with 0.75.
  sums(at(11, 0.0f), {});
  EXPECT_TRUE(sums.records.empty()) << "an empty later list replaces a longer one";
  EXPECT_EQ(sums.meta, at(11, 0.0f));
}

}  // namespace
}  // namespace vey_render::readback
