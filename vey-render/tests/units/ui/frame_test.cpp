// The UI frame as the frame driver takes it: texture updates flattened in the grouping's order,
// frees listed, label frames replaced, and the toolkit's draw lists flattened with their offsets.
#include "vey-render/src/ui/frame.hpp"

#include <gtest/gtest.h>

#include <functional>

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

// The hash tells a frame that draws what the last one drew: equal lists hash alike whatever value
// holds them, and each single change of one value of a vertex, an index or a command (a pixel's
// colour, a clip edge, a texture) changes it, as do lists of other lengths.
TEST(UiPrimitives, TheHashFollowsEveryValueOfTheLists) {
  ImDrawList list(nullptr);
  list.CmdBuffer.push_back(ImDrawCmd());
  for (int i = 0; i < 5; ++i) list.VtxBuffer.push_back(ImDrawVert{{1.0f + i, 2.0f}, {0.25f, 0.5f}, IM_COL32(9, 8, 7, 255)});
  for (ImDrawIdx i : {0, 1, 2, 2, 3, 4, 0}) list.IdxBuffer.push_back(i);
  list.CmdBuffer[0].ClipRect = {0, 0, 64, 48};
  list.CmdBuffer[0].ElemCount = 6;
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  const auto hash_of = [&] {
    UiPrimitives primitives;
    primitives.assign(data);
    return primitives.hash();
  };
  const std::uint64_t base = hash_of();
  UiPrimitives reused;
  reused.assign(data);
  reused.assign(data);
  EXPECT_EQ(reused.hash(), base) << "the same lists in a reused value";
  EXPECT_NE(UiPrimitives().hash(), base);

  const struct {
    const char* change;
    std::function<void()> apply;
  } changes[] = {
      {"a vertex's colour, one channel by one", [&] { list.VtxBuffer[3].col += 1; }},
      {"a vertex's position", [&] { list.VtxBuffer[0].pos.y = 2.5f; }},
      {"a vertex's texture place", [&] { list.VtxBuffer[4].uv.x = 0.75f; }},
      {"an index", [&] { list.IdxBuffer[6] = 1; }},
      {"one more index", [&] { list.IdxBuffer.push_back(0); }},
      {"a clip edge", [&] { list.CmdBuffer[0].ClipRect.w = 47; }},
      {"a texture", [&] { list.CmdBuffer[0].TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t{3}); }},
      {"the first index", [&] { list.CmdBuffer[0].IdxOffset = 1; }},
      {"the index count", [&] { list.CmdBuffer[0].ElemCount = 3; }},
      {"the vertex offset", [&] { list.CmdBuffer[0].VtxOffset = 1; }},
  };
  for (const auto& c : changes) {
    const ImVector<ImDrawVert> vertices = list.VtxBuffer;
    const ImVector<ImDrawIdx> indices = list.IdxBuffer;
    const ImVector<ImDrawCmd> commands = list.CmdBuffer;
    c.apply();
    EXPECT_NE(hash_of(), base) << c.change;
    list.VtxBuffer = vertices;
    list.IdxBuffer = indices;
    list.CmdBuffer = commands;
    EXPECT_EQ(hash_of(), base) << c.change << ", undone";
  }
}

}  // namespace
}  // namespace vey_render::ui
