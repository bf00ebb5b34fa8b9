#pragma once
// The UI's label request of one frame: what the GPU label layout of the same frame works on. The
// UI makes one each frame and it rides to the renderer on the UI frame (`UiFrame::with_labels`).
// Plain data; the layout that reads it comes with the overlay pass.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/src/ids.hpp"

namespace vey_render::labels {

// One glyph of the label font, as the label programs read it (48 bytes).
struct GlyphRow {
  std::array<float, 4> atlas_rect{};  // left, top, right, bottom, in atlas texels
  std::array<float, 2> pen_offset{};  // pixels
  std::array<float, 2> size{};        // pixels
  float advance = 0.0f;
  std::array<float, 3> spare{};
};
static_assert(sizeof(GlyphRow) == 48);

struct LabelText {
  std::uint16_t key = 0;  // the class number whose text this is
  std::vector<std::uint32_t> glyph_codes;
};

struct ShipNumber {
  vey_protocol::ShipId ship;
  std::uint16_t number = 0;
};

struct BlockedRect {
  float left = 0, top = 0, right = 0, bottom = 0;  // pixels
};

struct MarkOffset {
  vey_protocol::ShipId ship;
  float dx = 0, dy = 0;  // pixels
};

struct HeldGroup {
  vey_protocol::ShipId member;
  vey_protocol::ShipId root;
};

struct LabelFrame {
  std::vector<GlyphRow> glyph_rows;  // the first 97 are used; missing ones read as zero
  std::vector<LabelText> texts;
  std::vector<ShipNumber> ship_numbers;
  std::vector<vey_protocol::ShipId> own_label_ships;
  std::vector<BlockedRect> blocked;
  std::vector<MarkOffset> mark_offsets;
  std::optional<std::vector<HeldGroup>> held_groups;
  std::optional<vey_protocol::ShipId> focus_ship;
  float line_height = 0.0f;
  float text_drop = 0.0f;
  std::uint32_t box_colour = 0;  // packed RGBA, red in the low byte
  float join_distance = 0.0f;
  float hold_distance = 0.0f;
  float frame_time = 0.0f;  // seconds
  bool ship_names_shown = false;
  bool leader_lines_drawn = false;
};

}  // namespace vey_render::labels
