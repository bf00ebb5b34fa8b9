/*
 * Builds each controls group's lines from the bindings and the fixed mouse texts, then measures
 * and paints them as three columns of two groups. `show` works in passes: it lays descriptions out
 * unwrapped to find natural widths, scales the columns to the screen and lays them out again if
 * they must shrink, adds up heights, and then paints. Measuring and painting repeat the same
 * spacing numbers and the same wrap width, so a change to one needs the same change in the other.
 * The painted lines are also reported to `out` as rows, with the sheet's rectangle.
 */
#include "vey-client/src/play/ui/panels/controls.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vey-client/src/play/ui/camera/rig.hpp"
#include "vey-client/src/play/ui/keys/key_label.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::ui::panels::controls {

namespace {

using keys::Command;
using keys::CommandKind;
using keys::ControlsGroup;

constexpr pass::TextStyle kKeyStyle{Family::PlexMono400, 12, palette::kWhite, 0};
constexpr pass::TextStyle kDescriptionStyle{Family::Rajdhani500, 13, palette::kText, 0};
constexpr pass::TextStyle kTitleStyle{Family::Rajdhani600, 13, palette::kText, 0};
constexpr float kColumnGap = 24;
constexpr float kKeyGap = 8;
// The least height of a row, used both when column heights are added up and when rows are painted.
// A taller wrapped description makes its own row taller.
constexpr float kLeastLine = 18;
constexpr std::string_view kHeading = "Controls · {} closes";
// Three bytes in UTF-8. `add` counts bytes, not characters, when it makes room for it.
constexpr std::string_view kEllipsis = "…";

// A line whose key text is fixed here and not looked up in the bindings, so rebinding a command
// leaves it as it is.
struct MouseLine {
  ControlsGroup group;
  std::string_view key;
  std::string_view description;
};
// Entries of one group appear on the sheet in the order they have here, after the group's command
// lines. They count towards the group's `kMostLines`, together with those commands and, for
// Camera, the pan line.
constexpr MouseLine kMouseLines[] = {
    {ControlsGroup::Camera, "MMB drag", "orbit the camera"},
    {ControlsGroup::Camera, "LMB drag in space", "pan"},
    {ControlsGroup::Camera, "Alt+LMB drag", "pan sideways and up or down"},
    {ControlsGroup::Camera, "wheel", "zoom"},
    {ControlsGroup::Camera, "double-click", "select and focus"},
    {ControlsGroup::SelectAndTarget, "LMB your ship", "select it"},
    {ControlsGroup::SelectAndTarget, "LMB anything else", "the selected item"},
    {ControlsGroup::SelectAndTarget, "RMB anything", "its radial"},
    {ControlsGroup::SelectAndTarget, "Ctrl and a click on an enemy", "select it and lock it"},
    {ControlsGroup::SelectAndTarget, "A target card", "make it the active target"},
    {ControlsGroup::Move, "hold Alt", "slide the height, it stays"},
    {ControlsGroup::Move, "RMB", "send"},
    {ControlsGroup::Move, "Shift+RMB", "send and keep adding"},
    {ControlsGroup::Move, "LMB drag, wheel", "the camera, as ever"},
    {ControlsGroup::EditAPath, "drag a waypoint", "move it"},
    {ControlsGroup::EditAPath, "Alt or wheel, dragging", "its height"},
    {ControlsGroup::EditAPath, "RMB a leg or +", "insert, then RMB places it"},
    {ControlsGroup::EditAPath, "click a waypoint", "select it"},
    {ControlsGroup::EditAPath, "RMB a waypoint", "edit it"},
    {ControlsGroup::FacingOrbitFormation, "RMB another ship", "while aiming: aim at it"},
    {ControlsGroup::Weapons, "Hold Shift, a leader selected", "the whole formation: lasers, missiles, lock, the radial"},
    {ControlsGroup::Weapons, "A volley's icon", "click to select, double-click to focus"},
    {ControlsGroup::Weapons, "Point defence", "fires on its own"},
};

constexpr std::array<keys::KeyCode, 6> kPanKeys{keys::KeyCode::ArrowUp,    keys::KeyCode::ArrowDown,
                                                keys::KeyCode::ArrowLeft,  keys::KeyCode::ArrowRight,
                                                keys::KeyCode::PageUp,     keys::KeyCode::PageDown};
// `PageDown` must have the value 5, so a pan key inserted before it in the enum stops the build
// until a label is added above.
static_assert(static_cast<std::size_t>(camera::PanKey::PageDown) + 1 == kPanKeys.size(), "one label per pan key, in its order");

// Appends a line whose key is `pattern` filled in. A key longer than the line's room ends in an
// ellipsis after its last whole character that leaves room for it.
template <class... Args>
void add(Lines& out, std::string_view description, fmt::format_string<Args...> pattern, Args&&... args) {
  // Takes the next free slot; the caller keeps a group within `kMostLines` lines.
  Line& line = out.items[out.count++];
  auto& room = line.key_room;
  // `format_to_n` writes no more than the room holds, but its `size` is the length the whole text
  // would have had. That is how a key that was cut short is noticed.
  const auto written = fmt::format_to_n(room.data(), room.size(), pattern, std::forward<Args>(args)...);
  line.key_size = written.size;
  if (written.size > room.size()) {
    // For a 50 byte ASCII key in the 48 byte room, the cut falls at 45 and the ellipsis fills
    // bytes 45 to 47, giving a size of 48. If byte 45 lies inside a multi-byte character, the cut
    // moves back to that character's start and the key ends up shorter.
    std::size_t cut = room.size() - kEllipsis.size();
    // Back to the first byte of the character the cut falls in (continuation bytes are 10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(room[cut]) & 0xC0u) == 0x80u) --cut;
    std::ranges::copy(kEllipsis, room.begin() + static_cast<std::ptrdiff_t>(cut));
    line.key_size = cut + kEllipsis.size();
  }
  line.description = description;
}

// An unbound command gives an empty text instead of no line, so its description is still listed.
std::string label_or_empty(const keys::Bindings& bindings, Command command) {
  return bindings.label(command).value_or(std::string());
}

// The width of one text on a single unwrapped line. The caller takes the maximum over its texts.
float widest(pass::UiContext& ui, std::string_view text, pass::TextStyle style) {
  const TextRun run{text, style};
  return ui.lay_out({&run, 1}, std::nullopt).size.x;
}

// The smallest rectangle that holds both, so a row covers its key, its description and the gap
// between them.
Rect spanning(Rect a, Rect b) {
  return Rect{{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)}, {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

}  // namespace

Lines lines(ControlsGroup group, const keys::Bindings& bindings) {
  Lines out;
  for (const Command command : keys::kFullSet) {
    if (keys::group_of(command.kind) != group) continue;
    // The description is also what merges lines: a command is skipped when the line just before it
    // has the same one. Commands meant to share a line must therefore be neighbours in `kFullSet`.
    const std::string_view description = keys::description(command.kind);
    // The ten ship numbers share one line.
    if (out.count > 0 && out.items[out.count - 1].description == description) continue;
    // The first ship number met writes the line for all ten. With the labels 1, 9 and 0 its key
    // reads "1-9, 0".
    if (command.kind == CommandKind::SelectShip) {
      add(out, description, "{}-{}, {}", label_or_empty(bindings, Command::select_ship(1)),
          label_or_empty(bindings, Command::select_ship(9)), label_or_empty(bindings, Command::select_ship(10)));
    } else {
      add(out, description, "{}", label_or_empty(bindings, command));
    }
  }
  for (const MouseLine& mouse : kMouseLines) {
    if (mouse.group == group) add(out, mouse.description, "{}", mouse.key);
  }
  // The pan keys are not among the commands looked up in the bindings, so their labels come
  // straight from the key codes.
  if (group == ControlsGroup::Camera) {
    add(out, "pan", "{}, {}, {}, {}, {}, {}", keys::key_label(kPanKeys[0]), keys::key_label(kPanKeys[1]),
        keys::key_label(kPanKeys[2]), keys::key_label(kPanKeys[3]), keys::key_label(kPanKeys[4]),
        keys::key_label(kPanKeys[5]));
  }
  return out;
}

std::array<LaidGroup, 2> Column::laid(pass::UiContext& ui, std::span<const ControlsGroup, 2> groups,
                                      const keys::Bindings& bindings, std::optional<float> wrap) {
  std::array<LaidGroup, 2> out{};
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // `laid[i]` is the layout of `lines.items[i]`; the two arrays are filled together and share
    // the count in `lines`.
    out[g].group = groups[g];
    out[g].lines = lines(groups[g], bindings);
    for (std::size_t i = 0; i < out[g].lines.count; ++i) {
      const TextRun run{out[g].lines.items[i].description, kDescriptionStyle};
      out[g].laid[i] = ui.lay_out({&run, 1}, wrap);
    }
  }
  return out;
}

void show(const Pen& base, const PanelsIn& in, PanelsOut& out) {
  // Leaves before a layer is opened, so a hidden sheet draws nothing and reports neither rows nor
  // a rectangle.
  if (!in.ui.notices.controls_shown) return;
  const Pen pen = base.on(pass::Order::Foreground, kLayerName);
  pass::UiContext& ui = *pen.context;
  const Rect s = pen.screen;
  const float screen_width = s.max.x - s.min.x;

  // Natural widths: the widest key, gap, widest description, or the widest title if wider.
  std::array<Column, kColumns.size()> columns{};
  // Kept from the measuring passes to the painting one. The key texts are stored inside these
  // lines, so views of them hold only until the column is laid out again.
  std::array<std::array<LaidGroup, 2>, kColumns.size()> laid{};
  float natural_sum = 0;
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    columns[c].groups = kColumns[c];
    laid[c] = Column::laid(ui, kColumns[c], in.bindings, std::nullopt);
    float k = 0;
    float d = 0;
    float t = 0;
    for (const LaidGroup& group : laid[c]) {
      t = std::max(t, widest(ui, keys::group_title(group.group), kTitleStyle));
      for (std::size_t i = 0; i < group.lines.count; ++i) {
        k = std::max(k, widest(ui, group.lines.items[i].key(), kKeyStyle));
        d = std::max(d, group.laid[i].size.x);
      }
    }
    columns[c].key_width = k;
    // A title runs over both the key and the description part, so it is compared with their sum.
    // Keys of 60 and descriptions of 150 give 60 + 8 + 150 = 218, which a title of 120 does not
    // widen.
    columns[c].width = std::max(k + kKeyGap + d, t);
    natural_sum += columns[c].width;
  }
  const float gaps = kColumnGap * static_cast<float>(kColumns.size() - 1);
  // The 52 is the 32 kept free at the screen's sides plus the 20 of padding inside the panel. On a
  // screen 800 wide the gaps take 48 and leave 700; natural widths of 1000 in sum then give a
  // scale of 0.7.
  const float scale = std::min(1.0f, (screen_width - 52 - gaps) / natural_sum);
  float widths = 0;
  std::array<float, kColumns.size()> heights{};
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    columns[c].width *= scale;
    widths += columns[c].width;
    if (scale < 1) {
      // The key part keeps its full width, so the descriptions alone give up the space. The wrap
      // width is held at 0 or more for a column narrower than its keys.
      laid[c] = Column::laid(ui, kColumns[c], in.bindings, std::max(0.0f, columns[c].width - columns[c].key_width - kKeyGap));
    }
    for (const LaidGroup& group : laid[c]) {
      // The 25 is the 8 above a title plus the 17 of the title itself, as stepped through when
      // painting. A group of five one-line rows takes 25 + 5 * 18 = 115.
      heights[c] += 25;
      for (std::size_t i = 0; i < group.lines.count; ++i) heights[c] += std::max(group.laid[i].size.y, kLeastLine);
    }
  }
  // With shrunken columns both values agree: in the 800 wide example 700 + 48 + 20 is 768, as is
  // 800 - 32.
  float width = std::min(widths + gaps + 20, screen_width - 32);
  if (std::isnan(width)) width = widths + gaps + 20;
  // The columns start 27 below the panel's top, under the heading, and 10 stay free below the
  // tallest one.
  const float height = 37 + *std::ranges::max_element(heights);
  const float left = (s.min.x + s.max.x) / 2 - width / 2;
  const float top = s.min.y + 70;
  const Rect panel{{left, top}, {left + width, top + height}};

  // The sheet lies over the panels: what it covers is dimmed and the sheet itself is opaque, so
  // that no panel's text shows through it.
  pen.painter().rect_fill(pen.layer, s, 0.0f, palette::kWipe);
  look::paint_panel_on(pen.painter(), pen.layer, panel, palette::kBlack);
  std::array<char, 64> heading_room{};
  const std::string closes = label_or_empty(in.bindings, Command{CommandKind::Controls});
  // The result's `size` may exceed the 64 bytes of room when the key label is long, so the view
  // below is limited to what was written.
  const auto written = fmt::format_to_n(heading_room.data(), heading_room.size(), fmt::runtime(kHeading), closes);
  pen.heading(std::string_view(heading_room.data(), std::min(written.size, heading_room.size())), palette::kMuted,
                 {left + 10, top + 10});

  float x = left + 10;
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    const float k = columns[c].key_width;
    // Must be the same width as in the second layout above. Otherwise the painted text would break
    // at other places than the measured one and run out of its row.
    const std::optional<float> wrap =
        scale < 1 ? std::optional(std::max(0.0f, columns[c].width - k - kKeyGap)) : std::nullopt;
    float y = top + 27;
    for (const LaidGroup& group : laid[c]) {
      y += 8;
      const std::string_view title = keys::group_title(group.group);
      out.row(title, pen.say(Anchor::kLeft, title, Font{Family::Rajdhani600, 13}, palette::kText, {x, y + 8.5f}));
      y += 17;
      for (std::size_t i = 0; i < group.lines.count; ++i) {
        const Line& line = group.lines.items[i];
        const pass::Galley& laid_out = group.laid[i];
        const float h = std::max(laid_out.size.y, kLeastLine);
        const TextRun key_run{line.key(), kKeyStyle};
        // The key is centred on the row's height, so beside a wrapped description it stands at the
        // middle of the block, not at its first line.
        const Rect key = pen.write(Anchor::kLeft, {&key_run, 1}, {x, y + h / 2});
        const Vec2 at{x + k + kKeyGap, y + h / 2 - laid_out.size.y / 2};
        const TextRun description{line.description, kDescriptionStyle};
        if (!line.description.empty()) pen.painter().text(pen.layer, at, {&description, 1}, wrap);
        const Rect said{at, {at.x + laid_out.size.x, at.y + laid_out.size.y}};
        // The joined text is made in `out`'s text room because the key's characters live in
        // `laid`, which ends with this call.
        out.kept_row(out.text().format("{} {}", line.key(), line.description), spanning(key, said));
        y += h;
      }
    }
    x += columns[c].width + kColumnGap;
  }
  // What is reported is the sheet's own rectangle, not the whole dimmed screen.
  out.solid.push_back(panel);
  out.see_through(kLayerName, panel);
}

}  // namespace vey_client::play::ui::panels::controls
