// The in-match frame with its panels and labels: the panel pass paints and its clicks act in the
// same frame, the solid panels keep the picture's hover off them, and a name label shows under a
// hovered enemy ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vey-client/src/play/ui/labels/out.hpp"
#include "vey-client/src/play/ui/panels/pen.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/tests/play/ui/frame/frame_rig.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;
using pass::testing::RecordingUiContext;

// The rows of the named panel in the last frame; empty when it was not shown.
std::vector<std::pair<std::string, pass::Rect>> rows_of(const Ui& ui, std::string_view name) {
  for (const panels::PanelRows& panel : ui.panels().rows) {
    if (panel.name == name) return {panel.rows.begin(), panel.rows.end()};
  }
  return {};
}

pass::Vec2 centre(pass::Rect r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

// The frame keeps its seen ships while the ship table stays as it was, and takes them anew once it
// changes: a ship that enters and the ship gone each show in the next frame's fleet rows, as in
// those of a frame of a new UI.
TEST(UiFramePanels, TheFleetRowsFollowTheShipTableFromFrameToFrame) {
  FrameRig rig;
  const auto first = rows_of(rig.ui, "fleet");
  rig.frame();
  EXPECT_EQ(rows_of(rig.ui, "fleet"), first) << "a frame over the same table";
  const auto anew = [&] {
    Ui fresh = Ui::at(proto::GridPos{3 * 128000, 0, -1280000});
    fresh.selection = rig.ui.selection;
    RecordingUiContext context{{1280, 800}};
    (void)fresh.frame(context, rig.in());
    return rows_of(fresh, "fleet");
  };
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"a ship entered", [&] { EXPECT_TRUE(rig.h.apply({{20, picture::testing::appears(40, 1, proto::Team::Alpha, 9)}}, 20)); }},
      {"the ship gone", [&] {
         (void)rig.h.c().ships.gone(ship(40), proto::ShipGoneWhy{proto::ship_gone_why::Unseen{}}, 21, rig.h.c().kept);
       }},
  };
  auto last = first;
  for (const auto& [what, change] : changes) {
    change();
    rig.frame();
    const auto rows = rows_of(rig.ui, "fleet");
    EXPECT_NE(rows, last) << what << " changes the rows";
    EXPECT_EQ(rows, anew()) << what;
    last = rows;
  }
}

TEST(UiFramePanels, AClickOnAFleetRowSelectsItsShipInTheSameFrameAndThePanelHidesThePicture) {
  FrameRig rig;
  ASSERT_EQ(rig.ui.selection.ship, ship(1));
  EXPECT_FALSE(rig.context.on(panels::kPanelsLayer).empty()) << "the frame paints its panels";
  const auto rows = rows_of(rig.ui, "fleet");
  const auto second = std::ranges::find_if(rows, [](const auto& row) { return row.first.find("2") != std::string::npos; });
  ASSERT_NE(second, rows.end()) << "the fleet lists own frigate 2";
  const pass::Vec2 at = centre(second->second);

  // A release on the row of a press that began on the panel clicks it.
  rig.press_on_ui = true;
  rig.context.releases = pass::Released{at, true, false, false};
  rig.move_to(at);
  rig.frame();
  EXPECT_EQ(rig.ui.selection.ship, ship(2));
  EXPECT_TRUE(rig.context.over_panels(at)) << "the fleet panel is kept solid for the next frame";
  EXPECT_FALSE(rig.ui.hover.under.has_value()) << "nothing of the picture is hovered over a panel";

  // The same release of a press that began on the picture is no panel click.
  rig.ui.selection.ship = ship(3);
  rig.press_on_ui = false;
  rig.frame();
  EXPECT_EQ(rig.ui.selection.ship, ship(3));
}

TEST(UiFramePanels, AFrameWritesANameLabelWithItsDistanceUnderAHoveredEnemyShip) {
  FrameRig rig;
  const pass::Vec2 enemy = rig.ship_at(5);
  // The pointer's move is dispatched after the hover is looked for: the second frame hovers it.
  rig.move_to(enemy);
  rig.frame();
  rig.frame();
  ASSERT_TRUE(rig.ui.hover.under.has_value());
  const auto box = std::ranges::find_if(rig.ui.labels.boxes, [&](const LabelBox& b) {
    return std::fabs(centre(b.rect).x - enemy.x) < 1.0f && b.rect.min.y > enemy.y;
  });
  std::string written;
  for (const LabelBox& b : rig.ui.labels.boxes) written += fmt::format(" [{} at {}, {}]", b.text, b.rect.min.x, b.rect.min.y);
  ASSERT_NE(box, rig.ui.labels.boxes.end()) << "no label under frigate 5 at " << enemy.x << ", " << enemy.y << ":"
                                           << written;
  EXPECT_NE(box->text.find(" · "), std::string::npos) << box->text << ": an enemy's name carries its distance";
  const auto texts = rig.context.on(labels::kLabelLayer);
  EXPECT_TRUE(std::ranges::any_of(texts, [&](const RecordingUiContext::Call& call) {
    const auto* text = std::get_if<RecordingUiContext::Text>(&call);
    return text != nullptr && !text->runs.empty() && text->runs[0].text == box->text;
  })) << "the label's text is painted on the labels layer";
}

}  // namespace
}  // namespace vey_client::play::ui
