// Rows an upload could not take go back to the scene's pending rows without hiding newer changes.
#include "vey-render/src/scene/handle.hpp"

#include <gtest/gtest.h>

namespace vey_render::scene {
namespace {

vey_shader_common::ShipRow row_of_kind(std::uint32_t kind_word) {
  vey_shader_common::ShipRow row{};
  row.kind_word = kind_word;
  return row;
}

TEST(PendingRowsTest, GivenBackRowsReturnButARowChangedSinceKeepsItsNewerValue) {
  PendingRows left;
  left.ships[1] = row_of_kind(10);
  left.ships[2] = row_of_kind(20);
  left.placed[4].kind_word = 40;
  PendingRows pending;  // changed while the upload ran
  pending.ships[2] = row_of_kind(21);
  pending.placed[5].kind_word = 50;
  pending.give_back(left);
  ASSERT_EQ(pending.ships.size(), 2u);
  EXPECT_EQ(pending.ships.at(1).kind_word, 10u);
  EXPECT_EQ(pending.ships.at(2).kind_word, 21u);
  ASSERT_EQ(pending.placed.size(), 2u);
  EXPECT_EQ(pending.placed.at(4).kind_word, 40u);
  EXPECT_EQ(pending.placed.at(5).kind_word, 50u);
}

}  // namespace
}  // namespace vey_render::scene
