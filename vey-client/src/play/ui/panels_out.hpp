#pragma once
// What the panel pass (play/ui/panels/) collects in one frame: the click acts, the seen and solid
// rectangles, the rows and the tips. Apart from the panels' inputs, so that `Ui` can keep one.
//
//   PanelsOut out;                        // kept by the frame: its lists keep their room
//   panels::panels(context, in, out);     // clears `out`, then every panel fills it
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vey-client/src/play/ui/act.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui::panels {

using pass::Rect;
using pass::Vec2;

namespace panel_act {
// Opens the radial menu for the item at a screen point, as a menu from a panel.
struct OpenRadial {
  Item item;
  Vec2 at;
  friend bool operator==(const OpenRadial&, const OpenRadial&) = default;
};
}  // namespace panel_act
// An act of the UI (applied by `Ui::act`), or the radial menu to open.
using PanelAct = std::variant<Act, panel_act::OpenRadial>;

// One panel's name, rows and rectangle; each row's rectangle is already cut to the panel's.
struct PanelRows {
  std::string name;
  std::vector<std::pair<std::string, Rect>> rows;
  Rect rect;
  friend bool operator==(const PanelRows&, const PanelRows&) = default;
};

struct PanelsOut {
  std::vector<PanelAct> acts;   // in the order the panels made them
  std::vector<Rect> seen;       // labels keep off these
  std::vector<Rect> solid;      // the pointer counts as over the UI inside these
  std::vector<PanelRows> rows;  // one per `see_through`
  std::vector<std::pair<Rect, std::string>> tips;  // hover tips, in the order added

  // Empties every list, keeping its room for the next frame.
  void clear();
  // Reports a panel: its rectangle joins the seen ones and its rows, cut to it, are kept.
  void see_through(std::string name, Rect rect, std::vector<std::pair<std::string, Rect>> rows);
};

// `r` cut to `to`, per axis; where a comparison is undecided (a NaN), `r`'s own value stays.
[[nodiscard]] Rect cut(Rect r, Rect to);

}  // namespace vey_client::play::ui::panels
