// The UI frame as the frame driver takes it: texture updates flattened in the grouping's order,
// frees listed, label frames replaced, and the toolkit's draw lists flattened with their offsets.
#include "vey-render/src/ui/frame.hpp"

#include <gtest/gtest.h>

namespace vey_render::ui {
namespace {

ImageDelta whole(std::uint32_t width, std::uint8_t fill) {
  return {std::nullopt, width, 1, std::vector<std::uint8_t>(std::size_t{width} * 4, fill)};
}

TEST(UiFrame, CreateFlattensUpdatesPerTextureInOrderAndListsTheFrees) {
  TexturesDelta delta;
  // Inserted out of id order: the grouping yields ids ascending, each id's deltas as given.
  delta.set[7] = {whole(1, 70), whole(2, 71)};
  delta.set[0] = {whole(3, 1)};
  delta.free = {9, 4};
  const auto frame = UiFrame::create({}, std::move(delta), 2.0f);
  ASSERT_EQ(frame.texture_sets.size(), 3u);
  const std::vector<std::pair<TextureId, std::uint8_t>> expected{{0, 1}, {7, 70}, {7, 71}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(frame.texture_sets[i].first, expected[i].first) << i;
    EXPECT_EQ(frame.texture_sets[i].second.pixels.front(), expected[i].second) << i;
  }
  EXPECT_EQ(frame.texture_frees, (std::vector<TextureId>{4, 9}));
  EXPECT_FALSE(frame.labels);
  EXPECT_EQ(frame.pixels_per_point, 2.0f);
}

TEST(UiFrame, WithLabelsTwiceKeepsTheSecond) {
  labels::LabelFrame first;
  first.frame_time = 1.0f;
  first.focus_ship = vey_protocol::ShipId::make(11);
  labels::LabelFrame second;
  second.frame_time = 2.0f;
  second.blocked = {{1, 2, 3, 4}};
  const auto frame = UiFrame::create({}, {}, 1.0f).with_labels(std::move(first)).with_labels(std::move(second));
  ASSERT_TRUE(frame.labels);
  EXPECT_EQ(frame.labels->frame_time, 2.0f);
  EXPECT_FALSE(frame.labels->focus_ship);
  ASSERT_EQ(frame.labels->blocked.size(), 1u);
}

// Two draw lists, the second with a command past a 16-bit vertex offset and a callback: indices
// and vertices are concatenated, commands keep their paint order with offsets into the whole.
TEST(UiPrimitives, FlattenDrawListsWithOffsetsRelativeToTheDisplay) {
  ImDrawList a(nullptr);
  ImDrawList b(nullptr);
  a.CmdBuffer.push_back(ImDrawCmd());
  b.CmdBuffer.push_back(ImDrawCmd());
  const auto vertex = [](float x, float y) { return ImDrawVert{{x, y}, {0.5f, 0.5f}, IM_COL32(1, 2, 3, 4)}; };
  for (int i = 0; i < 3; ++i) a.VtxBuffer.push_back(vertex(10.0f + i, 20.0f));
  for (ImDrawIdx i : {0, 1, 2}) a.IdxBuffer.push_back(i);
  a.CmdBuffer[0].ClipRect = {10, 20, 110, 220};
  a.CmdBuffer[0].ElemCount = 3;
  a.CmdBuffer[0].TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t{5});
  for (int i = 0; i < 4; ++i) b.VtxBuffer.push_back(vertex(30.0f, 40.0f + i));
  for (ImDrawIdx i : {0, 1, 2, 1, 2, 3}) b.IdxBuffer.push_back(i);
  b.CmdBuffer[0].ClipRect = {0, 0, 50, 60};
  b.CmdBuffer[0].ElemCount = 3;
  ImDrawCmd callback;
  callback.UserCallback = [](const ImDrawList*, const ImDrawCmd*) {};
  callback.ElemCount = 3;
  b.CmdBuffer.push_back(callback);
  ImDrawCmd second;
  second.ClipRect = {5, 6, 7, 8};
  second.IdxOffset = 3;
  second.VtxOffset = 1;
  second.ElemCount = 3;
  b.CmdBuffer.push_back(second);

  ImDrawList* lists[] = {&a, &b};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 2;
  data.DisplayPos = {10, 20};

  UiPrimitives primitives;
  primitives.assign(data);
  ASSERT_EQ(primitives.vertices().size(), 7u);
  EXPECT_EQ(primitives.vertices()[0].pos.x, 0.0f);
  EXPECT_EQ(primitives.vertices()[3].pos.y, 20.0f);
  EXPECT_EQ(primitives.indices(), (std::vector<ImDrawIdx>{0, 1, 2, 0, 1, 2, 1, 2, 3}));
  ASSERT_EQ(primitives.commands().size(), 3u);
  const auto& c = primitives.commands();
  EXPECT_EQ(c[0].texture, 5u);
  EXPECT_EQ(c[0].clip.left, 0.0f);
  EXPECT_EQ(c[0].clip.bottom, 200.0f);
  EXPECT_EQ(c[1].first_index, 3u);
  EXPECT_EQ(c[1].base_vertex, 3);
  EXPECT_EQ(c[2].first_index, 6u);
  EXPECT_EQ(c[2].base_vertex, 4);
  EXPECT_EQ(c[2].clip.left, -5.0f);

  // A reused value starts over.
  data.CmdListsCount = 1;
  primitives.assign(data);
  EXPECT_EQ(primitives.vertices().size(), 3u);
  EXPECT_EQ(primitives.commands().size(), 1u);
}

}  // namespace
}  // namespace vey_render::ui
