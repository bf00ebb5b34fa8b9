#pragma once
// What the UI toolkit (Dear ImGui) produced in one frame, as the renderer takes it: the clipped
// primitives in paint order, the texture uploads and releases, the pixels per point, and the view's
// label frame.
//
//   ImGui::Render();
//   UiPrimitives primitives;
//   primitives.assign(*ImGui::GetDrawData());
//   auto frame = UiFrame::create(std::move(primitives), std::move(delta), pixels_per_point)
//                    .with_labels(std::move(label_frame));
//   gpu.frame({…, std::move(frame)});                    // consumed by the frame driver
//
// A frame lives for one redraw. Textures set in one frame stay in the UI renderer until a later
// frame frees them.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "vey-render/src/labels/label_frame.hpp"

namespace vey_render::ui {

// A texture of the UI renderer, as the toolkit names it in its draw commands (`ImTextureID` taken
// as an integer).
using TextureId = std::uint64_t;
// The font atlas: the toolkit's glyphs, which the overlay's labels sample too.
inline constexpr TextureId kFontAtlasId = 0;

// New pixels for a texture: RGBA8 holding sRGB-coded colours, rows top first, no padding.
struct ImageDelta {
  // Empty: the texture is (re)made at this size with these pixels. Set: these pixels replace the
  // rectangle at (x, y) of the texture as it is.
  std::optional<std::array<std::uint32_t, 2>> position;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 4 bytes
};

// The texture changes of a frame as the UI step gathers them.
struct TexturesDelta {
  std::map<TextureId, std::vector<ImageDelta>> set;  // per texture, its deltas in order
  std::set<TextureId> free;
};

// A clip rectangle in points, relative to the display's top-left corner.
struct ClipRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// One clipped primitive: a run of indexed triangles drawn with one texture inside one rectangle.
struct UiDrawCommand {
  ClipRect clip;
  TextureId texture = kFontAtlasId;
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
  std::int32_t base_vertex = 0;
};

// The toolkit's draw lists of one frame flattened into one vertex list, one index list and the
// commands that draw them, in paint order. Positions are in points, relative to the display's
// top-left corner.
class UiPrimitives {
 public:
  // Copies the draw data, keeping the lists' capacity, so a reused value allocates only when the
  // UI grows. Callback commands (the toolkit's hooks into a back end) are not drawn: this client
  // sets none.
  void assign(const ImDrawData& draw_data);
  void clear();

  // True when nothing is to be drawn (no command with triangles).
  [[nodiscard]] bool empty() const { return commands_.empty(); }
  [[nodiscard]] const std::vector<ImDrawVert>& vertices() const { return vertices_; }
  [[nodiscard]] const std::vector<ImDrawIdx>& indices() const { return indices_; }
  [[nodiscard]] const std::vector<UiDrawCommand>& commands() const { return commands_; }

  // A hash of every vertex, index and command (word_hash.hpp), for telling a frame that draws what
  // the last one drew: primitives that differ in one value of one list never hash alike. Reads the
  // lists once, allocates nothing.
  [[nodiscard]] std::uint64_t hash() const noexcept;

 private:
  std::vector<ImDrawVert> vertices_;
  std::vector<ImDrawIdx> indices_;
  std::vector<UiDrawCommand> commands_;
};

struct UiFrame {
  UiPrimitives primitives;
  // Every update as (texture, delta): each texture's deltas in their order, textures in the
  // grouping's order.
  std::vector<std::pair<TextureId, ImageDelta>> texture_sets;
  std::vector<TextureId> texture_frees;  // released after the frame
  std::optional<labels::LabelFrame> labels;
  float pixels_per_point = 1.0f;

  // A frame without labels.
  [[nodiscard]] static UiFrame create(UiPrimitives primitives, TexturesDelta textures, float pixels_per_point);
  // The frame carrying `labels`; a label frame it already had is dropped.
  [[nodiscard]] UiFrame with_labels(labels::LabelFrame labels) &&;
};

// The font atlas as the toolkit built it, as a whole-texture delta for `kFontAtlasId`; also tells
// the toolkit that its draws name the atlas by that id. Builds the atlas if it is not built yet.
[[nodiscard]] ImageDelta font_atlas_image(ImFontAtlas& atlas);

}  // namespace vey_render::ui
