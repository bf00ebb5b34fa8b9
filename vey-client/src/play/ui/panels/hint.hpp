#pragma once
// The hint panel: one line just above the deck telling what the keys and the mouse do now, in
// the radial menu, in each pick mode, while a waypoint is dragged, over what lies under the
// pointer, or with the current selection. Keys show as amber key labels, the rest as plain text.
// The box only reports itself: clicks pass through it to the picture.
//
//   const Rect box = hint::show(pen, in, deck, out);
//   const Hint h = hint::choose(in);     // the line alone, for what it says
//
// A command without a key shows as an empty key, and the text around it joins up; nothing fails.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vey-client/src/play/ui/panels/pen.hpp"

namespace vey_client::play::ui::panels::hint {

inline constexpr pass::TextStyle kKeyStyle{Family::PlexMono500, 11.0f, palette::kKey, 0.0f};
inline constexpr pass::TextStyle kTextStyle{Family::Rajdhani500, 13.0f, palette::kText, 0.0f};

// A bit's text is a table's literal or kept by its hint.
namespace bit {
struct Key {  // a key label
  std::string_view text;
  friend bool operator==(const Key&, const Key&) = default;
};
struct Text {
  std::string_view text;
  friend bool operator==(const Text&, const Text&) = default;
};
}  // namespace bit
using Bit = std::variant<bit::Key, bit::Text>;

// One part of a hint table: a bound command (its key label), a written key ("RMB", "Alt"), or text.
struct Written {
  // Explicit, so that a bare text in a table is never taken for a key.
  explicit constexpr Written(std::string_view key) : text(key) {}
  std::string_view text;
};
using TablePart = std::variant<keys::CommandKind, Written, std::string_view>;
using Table = std::initializer_list<TablePart>;

// A hint's bits and the texts it made (key labels, names), kept across `reset`s so that a hint
// rebuilt each frame in the same value takes no heap. Moved, never copied.
class Hint {
 public:
  Hint() = default;
  Hint(const keys::Bindings& bindings, Table table) : bindings_(&bindings) { add(table); }
  // Empties the hint, keeping its room, for bits written with `bindings`.
  void reset(const keys::Bindings& bindings);
  // Appends the table's bits in order.
  void add(Table table);
  // Appends a text, copied.
  void text(std::string_view text) { bits_.emplace_back(bit::Text{texts_.keep(text)}); }
  void key(keys::CommandKind command);

  [[nodiscard]] const std::vector<Bit>& bits() const { return bits_; }
  // The bits' texts joined with nothing between them.
  [[nodiscard]] std::string line() const;

 private:
  const keys::Bindings* bindings_ = nullptr;
  std::vector<Bit> bits_;
  KeptText texts_;
};

// The hint for this frame; the first rule that holds wins.
[[nodiscard]] Hint choose(const PanelsIn& in);
// The same into `hint`, with room for the selection's group, all kept by the caller.
void choose(const PanelsIn& in, Hint& hint, Ui::GroupRoom& room, std::vector<vey_protocol::ShipId>& ships);
// The hint for the selected ship with a picked item: lock it (an enemy), the item acts that
// exist for it, focus it, and how to clear it.
[[nodiscard]] Hint on_the_item(const keys::Bindings& bindings, const PictureView& view, const Item& item,
                               vey_protocol::ShipId ship);
// The same appended to `hint`.
void on_the_item(Hint& hint, const PictureView& view, const Item& item, vey_protocol::ShipId ship);
// Draws the hint 8 points above the deck, centred on it, and reports it as "hint"; gives its box.
Rect show(const Pen& pen, const PanelsIn& in, Rect deck, PanelsOut& out);

}  // namespace vey_client::play::ui::panels::hint
