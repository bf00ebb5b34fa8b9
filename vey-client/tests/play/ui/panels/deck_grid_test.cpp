// The deck's command grid: the refused command's shake, the cells that are on, unavailable cells
// that take no click, counts, and the cells' rows.
#include <gtest/gtest.h>

#include "vey-client/src/play/ui/panels/deck.hpp"
#include "vey-client/tests/support/ui/panel_harness.hpp"

namespace vey_client::play::ui::panels::deck {
namespace {

using namespace std::chrono_literals;
using pass::testing::RecordingUiContext;
using testing::PanelHarness;
using ui::testing::ship;

// The grid's ten rows, after the left column's.
std::vector<std::pair<std::string, Rect>> cells(PanelHarness& h, PanelsOut& out) {
  // The context keeps what earlier passes drew, so it is emptied first and `outlines_at` then sees
  // this pass alone.
  h.context.clear();
  (void)show(h.pen(), h.in(), out);
  const auto& rows = out.rows.at(0).rows;
  // The grid's rows come last, so they are counted from the end, whatever the length of the
  // columns before them. A ship must be selected, as the deck has no rows without one. The texts
  // are copied into strings.
  return {rows.end() - 10, rows.end()};
}

// Matches the rectangle exactly, so a cell moved by even a pixel is not found at its still place.
std::vector<RecordingUiContext::RectStroke> outlines_at(const PanelHarness& h, Rect r) {
  std::vector<RecordingUiContext::RectStroke> found;
  for (const auto& call : h.context.on(kPanelsLayer)) {
    if (const auto* s = std::get_if<RecordingUiContext::RectStroke>(&call); s && s->rect == r) found.push_back(*s);
  }
  return found;
}

TEST(DeckGrid, ARefusedCommandsCellShakesForAThirdOfASecond) {
  // The shake lasts 350 ms: a quarter of the way in the cell is 4 to the left, and halfway it
  // passes its still place.
  EXPECT_FLOAT_EQ(shake(87'500'000ns), -4.0f);
  EXPECT_NEAR(shake(175'000'000ns), 0.0f, 1e-5);
  EXPECT_EQ(shake(350'000'000ns), 0.0f);
  // A refusal dated after the current time has a negative age and must not move the cell.
  EXPECT_EQ(shake(-1ns), 0.0f);

  PanelHarness h;
  h.rig.select(1);
  // Dated 87.5 ms back, so that this pass draws the cell at the offset of -4 checked above.
  h.rig.ui.notices.notes.refuse("Select an enemy to lock", keys::Command{keys::CommandKind::Lock}, h.rig.now - 87'500'000ns);
  PanelsOut out;
  // Cells are 62 wide and 5 apart, so the third starts at 796 + 2 × 67 = 930.
  const auto rows = cells(h, out);
  // The grid starts 330 before the inner right edge (1126) at the inner top (569); Lock is third.
  const Rect lock{{930, 569}, {992, 631}};
  EXPECT_EQ(rows[2], (std::pair<std::string, Rect>{"R ◎ LOCK 0/2 · off", lock})) << "its row keeps the still place";
  // The outline is drawn 4 to the left, from 926, while the reported row stays at 930.
  const auto moved = outlines_at(h, Rect{{926, 569}, {988, 631}});
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].stroke.colour, (Premul{255, 90, 74, 255}));
  // The refusal is now 387.5 ms old, past the end of the shake.
  h.rig.now += 300ms;
  (void)cells(h, out);
  EXPECT_EQ(outlines_at(h, lock).size(), 1u) << "still again from 0.35 s";
}

TEST(DeckGrid, CellsOnAvailableAndTheirClicks) {
  PanelHarness h;
  h.rig.select(1);
  // A path being drafted for ship 1 is what turns the Move cell on.
  h.rig.ui.drafts.slot = drafting::Path{PathDraft{{}, std::nullopt, ship(1)}};
  // Keeps the pointer off every cell while the outlines are compared.
  h.point({0, 0});
  PanelsOut out;
  auto rows = cells(h, out);
  EXPECT_EQ(rows[5].first, "W ➝ MOVE · on");
  const Rect move = rows[5].second;
  ASSERT_EQ(outlines_at(h, move).size(), 1u);
  EXPECT_EQ(outlines_at(h, move)[0].stroke.colour, (Premul{255, 255, 255, 255}));
  const auto inner = outlines_at(h, Rect{{move.min.x + 1, move.min.y + 1}, {move.max.x - 1, move.max.y - 1}});
  ASSERT_EQ(inner.size(), 1u) << "the second, inner outline of a cell that is on";
  EXPECT_EQ(inner[0].stroke.colour, (Premul{255, 255, 255, 255}));
  EXPECT_EQ(rows[3].first, "◆ CEASE · off") << "no ship engaged; no key";
  EXPECT_EQ(rows[1].first, "X ⇡ MISSILES 7");
  EXPECT_EQ(rows[0].first, "Z ✶ LASERS");

  // The fourth cell runs from 997 to 1059, so x = 1028 is its middle.
  h.release(true, {1028, 600});  // on the Cease cell
  PanelsOut unavailable;
  (void)cells(h, unavailable);
  EXPECT_TRUE(unavailable.acts.empty()) << "an unavailable cell takes no click";
  // Ship 1 now fires at ship 10, which makes Cease available. No new release is made: the click
  // that was ignored a moment ago is still in force and now acts.
  h.rig.stands(1, 10);
  PanelsOut cease;
  rows = cells(h, cease);
  EXPECT_EQ(rows[0].first, "Z ✶ LASERS · on");
  EXPECT_EQ(cease.acts, (std::vector<PanelAct>{Act{act::CeaseFire{act::Ceased::Both}}}));

  h.release(true, {880, 600});  // on Missiles
  PanelsOut missiles;
  (void)cells(h, missiles);
  EXPECT_EQ(missiles.acts, (std::vector<PanelAct>{Act{act::RunCommand{keys::Command{keys::CommandKind::Missiles}}}}));

  // Ships 4 and 5 are led by ship 1; with the formation commanded, the cell shows ×3 in place of
  // ship 1's own 7.
  h.rig.stands(4, std::nullopt, std::nullopt, 1);
  h.rig.stands(5, std::nullopt, std::nullopt, 1);
  h.rig.select(1, true);
  PanelsOut formation;
  EXPECT_EQ(cells(h, formation)[1].first, "X ⇡ MISSILES ×3");
}

}  // namespace
}  // namespace vey_client::play::ui::panels::deck
