#pragma once
// The icon of a ship class, the same in every panel row and overlay mark: a built-in design for
// the classes that have one, else the hull outline their assets carry, else none.
//
//   const ClassIcon icon = ClassIcon::of(ship_class.asset, tables, settings.loaded_hull_marks);
//   ui.convex_fill(layer, icon.row(cell), colour);   // fitted into a panel cell
//   if (auto points = icon.mark(12.0f)) …            // around an overlay mark's centre
//
// A design lies in a frame 40 × 22 centred on (20, 11), nose towards +x; an outline is in the
// assets' own units, nose towards +y. Nothing here fails: a shape that can't be placed gives no
// points.
#include <array>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui {

using pass::Rect;
using pass::Vec2;

class ClassIcon {
 public:
  struct Design {
    std::span<const Vec2> points;
  };
  struct Outline {
    std::vector<Vec2> points;
  };

  // The class's design by its asset name, else its loaded hull's outline, else none; with
  // `outline_first` (the loaded-hull-marks setting) the outline comes before the design.
  [[nodiscard]] static ClassIcon of(const vey_protocol::AssetName& asset, const picture::AssetTables& tables,
                                    bool outline_first);
  [[nodiscard]] static ClassIcon design(std::span<const Vec2> points) { return ClassIcon(Design{points}); }
  [[nodiscard]] static ClassIcon outline(std::vector<Vec2> points) { return ClassIcon(Outline{std::move(points)}); }
  [[nodiscard]] static ClassIcon none() { return ClassIcon(std::monostate{}); }

  // The polygon placed in the rectangle: a design at one pixel a unit about the rectangle's
  // centre; an outline turned nose-right and fitted. Empty for none, or an outline without area.
  // Into `placed` (emptied first), `turned` being room for an outline's turned points: a frame
  // that keeps both takes no heap.
  void row(Rect rect, std::vector<Vec2>& placed, std::vector<Vec2>& turned) const;
  // The polygon about an overlay mark's centre for a mark of `size` pixels, nose up: none when an
  // outline has no height (or no points); empty for no icon.
  [[nodiscard]] std::optional<std::vector<Vec2>> mark(float size) const;
  // The same points into `out` (emptied first), for a caller that keeps its room; false where
  // `mark` gives none.
  bool mark_into(float size, std::vector<std::array<float, 2>>& out) const;

  [[nodiscard]] const std::variant<std::monostate, Design, Outline>& shape() const { return shape_; }

 private:
  explicit ClassIcon(std::variant<std::monostate, Design, Outline> shape) : shape_(std::move(shape)) {}
  std::variant<std::monostate, Design, Outline> shape_;
};

// The built-in design of an asset name; empty when it has none.
[[nodiscard]] std::span<const Vec2> design_of(std::string_view asset);

}  // namespace vey_client::play::ui
