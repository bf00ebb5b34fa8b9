// "ui.overlays": the label request of the frame, which the GPU label layout of the same frame
// works on: the label font's glyph rows, the class names as glyph codes, the ship numbers, the
// ships and boxes the labels took themselves, the crowded marks' offsets and groups.
#include <cstdint>
#include <string_view>

#include "shader-common/src/overlay.hpp"
#include "vey-client/src/play/ui/frame/steps.hpp"
#include "vey-client/src/play/ui/glyphs/glyphs.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::ui::frame::steps {

namespace {

constexpr std::uint32_t kBoxColour = palette::packed(palette::kBlack, 55);  // the panels' fill

// The glyph codes of the UTF-8 `text`, in order; characters without a code are left out (a byte
// that starts no character is skipped).
void append_codes(std::string_view text, std::vector<std::uint32_t>& codes) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      ++i;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (const auto code = vey_shader_common::overlay::labels::code_of(c)) codes.push_back(*code);
    i += length;
  }
}

}  // namespace

void label_frame(const LabelsAndMarks& labels, const Hover& hover, pass::UiContext& context, const FrameIn& in,
                 std::span<const vey_protocol::ShipId> named, float frame_time, vey_render::labels::LabelFrame& frame) {
  frame.glyph_rows.clear();
  frame.line_height = 0.0f;
  frame.text_drop = 0.0f;
  if (const pass::FontSet* fonts = context.font_set()) {
    const glyphs::GlyphTable table = glyphs::glyph_table(*fonts);
    frame.glyph_rows.assign(table.rows.begin(), table.rows.end());
    frame.line_height = table.height;
    frame.text_drop = table.baseline;
  }
  const picture::Contents& contents = in.view.contents();
  // Class texts change only with the class list; their code lists keep their room.
  std::size_t texts = 0;
  for (const auto& [id, ship_class] : contents.classes.iter()) {
    if (frame.texts.size() <= texts) frame.texts.emplace_back();
    vey_render::labels::LabelText& text = frame.texts[texts++];
    text.key = id.value;
    text.glyph_codes.clear();
    append_codes(ship_class.name.text(), text.glyph_codes);
  }
  frame.texts.resize(texts);
  frame.ship_numbers.clear();
  // Every ship the picture sees, with the number it is seen by, read in the one walk of the table.
  for (const auto& [ship, held] : contents.ships.all()) {
    if (const picture::presence::In* seen = held.in_picture()) {
      frame.ship_numbers.push_back({ship, seen->appearance.number.value()});
    }
  }
  frame.own_label_ships.assign(named.begin(), named.end());
  frame.blocked.clear();
  for (const LabelBox& box : labels.boxes) {
    frame.blocked.push_back({box.rect.min.x, box.rect.min.y, box.rect.max.x, box.rect.max.y});
  }
  frame.mark_offsets.clear();
  for (const auto& [ship, offset] : labels.push.offsets.entries()) {
    if (offset.x != 0.0f || offset.y != 0.0f) frame.mark_offsets.push_back({ship, offset.x, offset.y});
  }
  if (labels.push.active) {
    if (!frame.held_groups) frame.held_groups.emplace();
    frame.held_groups->clear();
    for (const auto& [ship, root] : labels.push.roots.entries()) frame.held_groups->push_back({ship, root});
  } else {
    frame.held_groups.reset();
  }
  frame.focus_ship.reset();
  if (hover.under) {
    if (const auto* group = std::get_if<under::Group>(&hover.under->is)) frame.focus_ship = group->root;
  }
  frame.box_colour = kBoxColour;
  frame.join_distance = in.settings.label_join_distance;
  frame.hold_distance = in.settings.label_hold_distance;
  frame.frame_time = frame_time;
  frame.ship_names_shown = in.settings.names_allowed && in.settings.names;
  frame.leader_lines_drawn = in.settings.leader_lines;
}

}  // namespace vey_client::play::ui::frame::steps
