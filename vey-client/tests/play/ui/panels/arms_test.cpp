// The deck's weapon lines: the missiles row's pieces, buttons and clicks, the active-target and
// laser lines (amber, with the fleet row's lasers icon, while the heading blocks them), the enemy
// locks on an own ship, the grid's small counts and the reload wipe's fan after a launch.
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/arms.hpp"
#include "vey-client/src/play/ui/panels/deck.hpp"
#include "vey-client/src/play/ui/panels/fleet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vey-client/tests/support/ui/panel_harness.hpp"
#include "vey-client/tests/support/ui/panel_queries.hpp"

namespace vey_client::play::ui::panels::arms {
namespace {

using pass::testing::RecordingUiContext;
using testing::PanelHarness;
using ui::testing::ship;

// The view of a ship as the harness's viewer sees it. The result is dereferenced unchecked, so the
// ship must be one the viewer can see.
picture::SeenShip seen(PanelHarness& h, std::uint64_t id) {
  return *h.rig.h.c().ships.seen(ship(id), h.rig.h.c().viewer);
}

// The rectangle outlines on the panels' layer in drawing order; for the missiles row these are the
// frames of its two salvo buttons, left one first.
std::vector<RecordingUiContext::RectStroke> outlines(const PanelHarness& h) {
  std::vector<RecordingUiContext::RectStroke> found;
  for (const auto& call : h.context.on(kPanelsLayer)) {
    if (const auto* s = std::get_if<RecordingUiContext::RectStroke>(&call)) found.push_back(*s);
  }
  return found;
}

// Frigate 1 with 12 missiles left, a salvo of 4, its missiles on Frigate 2 while its lock is made.
PanelHarness& armed_frigate(PanelHarness& h) {
  // The order matters to a reader more than to the rig: `stands` takes the ship, its laser target,
  // its missile target and the ship it follows; `lock` takes the holder, the target, the tick it
  // began and, if still being made, the tick it will be done.
  h.rig.select(1);
  h.rig.magazine(1, 12);
  h.rig.ui.watch.ships[ship(1)].salvo = 4;
  h.rig.stands(1, std::nullopt, 10);
  h.rig.lock(1, 10, 20, 50);
  return h;
}

TEST(ArmsLines, TheMissilesRowWritesItsPiecesAndButtonsFromLeftToRight) {
  PanelHarness h;
  armed_frigate(h);
  // The pointer is put far from the row, so neither button is under it and both keep the plain
  // outline.
  h.point({0, 0});
  PanelsOut out;
  const auto row = missiles_row(h.pen(), h.in(), seen(h, 1), 100, out, 300);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->first, "⇡ 12 left · salvo 4 · C − · V + · → Frigate 2 · waiting for the lock");
  // Fixed metrics: 6 points a character at 12 points. "⇡ 12 left" and " · salvo 4" end at 214; the
  // "C −" button starts 4 points on and is its text plus 8 wide.
  const auto frames = outlines(h);
  ASSERT_EQ(frames.size(), 2u);
  // "C −" is 3 characters: 18 points and 8 of padding make 26, from 218 to 244. Another 4 points
  // on, "V +" runs from 248 to 274. The row is 15 high about y = 300, hence 292.5 to 307.5.
  EXPECT_EQ(frames[0].rect, (Rect{{218, 292.5f}, {244, 307.5f}}));
  EXPECT_EQ(frames[1].rect, (Rect{{248, 292.5f}, {274, 307.5f}}));
  EXPECT_EQ(frames[0].stroke, (pass::Stroke{1.0f, palette::kOutline}));
  EXPECT_EQ(row->second.min, (Vec2{100, 292.5f}));
  EXPECT_EQ(row->second.max.y, 307.5f);
  ASSERT_EQ(out.tips.size(), 2u);
  EXPECT_EQ(out.tips[0].second, kMagazineTip);
  EXPECT_EQ(out.tips[1].second, kSalvoTip);
  EXPECT_TRUE(out.acts.empty());

  h.rig.stands(1, std::nullopt, std::nullopt);
  h.rig.h.c().ships.held(ship(1))->magazine.reset();
  // A salvo of 0 stands for no choice made and is shown as the full salvo, 7 here, not as zero.
  h.rig.ui.watch.ships[ship(1)].salvo = 0;
  PanelsOut bare;
  const auto untargeted = missiles_row(h.pen(), h.in(), seen(h, 1), 100, bare, 300);
  ASSERT_TRUE(untargeted);
  EXPECT_EQ(untargeted->first, "⇡ · salvo 7 · C − · V +") << "no magazine known, the full salvo, no target";
  EXPECT_EQ(bare.tips.size(), 1u) << "a bare ⇡ has no tip";
  EXPECT_FALSE(missiles_row(h.pen(), h.in(), seen(h, 2), 100, bare, 300)) << "a corvette has no launcher";
}

TEST(ArmsLines, AClickOnASalvoButtonAsksForItsCommandAndOutlinesItWhite) {
  PanelHarness h;
  armed_frigate(h);
  // The release has to come before the row is built, as the row tests its buttons against the
  // current input. (260, 300) lies inside the second button, x 248 to 274, so the act is
  // SalvoMore.
  h.release(true, {260, 300});
  PanelsOut out;
  (void)missiles_row(h.pen(), h.in(), seen(h, 1), 100, out, 300);
  EXPECT_EQ(out.acts, (std::vector<PanelAct>{Act{act::RunCommand{keys::Command{keys::CommandKind::SalvoMore}}}}));
  const auto frames = outlines(h);
  EXPECT_EQ(frames.at(0).stroke.colour, palette::kOutline);
  EXPECT_EQ(frames.at(1).stroke.colour, palette::kWhite);

  h.primary_on_ui = false;  // the end of a drag that began on the picture
  PanelsOut dragged;
  (void)missiles_row(h.pen(), h.in(), seen(h, 1), 100, dragged, 300);
  // The pointer is still over the button and the release still stands; only the press that began
  // elsewhere keeps the row from acting.
  EXPECT_TRUE(dragged.acts.empty());
}

TEST(ArmsLines, TheActiveLineNamesTheTargetItsLockAndTheShipsFiringOnIt) {
  PanelHarness h;
  h.rig.select(1, true);
  // The second value goes with having a target: false for this hint, true once a target is named.
  EXPECT_EQ(active_line(ship(1), h.in()),
            (std::pair<std::string, bool>{"no active target: select an enemy, R locks it", false}));
  // The hint takes its key from the bindings, so with none bound the place is left empty and two
  // spaces remain.
  h.keys = keys::Bindings{};  // no key for Lock
  EXPECT_EQ(active_line(ship(1), h.in()).first, "no active target: select an enemy,  locks it");
  h.keys.reset();

  // The lock is done at tick 50 and the harness renders at tick 20: 30 ticks of 50 ms are 1.5 s.
  h.rig.lock(1, 10, 20, 50);  // made 30 ticks after the render time
  EXPECT_EQ(active_line(ship(1), h.in()), (std::pair<std::string, bool>{"◆ Frigate 2 locking 1.5 s", true}));
  // Without a tick for its completion the lock counts as already made.
  h.rig.lock(1, 10, 20);
  h.rig.stands(1, 10);
  h.rig.stands(4, std::nullopt, 10, 1);
  // Ship 5 is in the formation but has no target, so it must not be counted: two are firing, not
  // three.
  h.rig.stands(5, std::nullopt, std::nullopt, 1);
  EXPECT_EQ(active_line(ship(1), h.in()).first, "◆ Frigate 2 locked · 2 firing") << "one by lasers, one by missiles";
  // Ship 4 still follows and still fires, but with only ship 1 commanded its missiles are left out
  // of the count.
  h.rig.select(1, false);
  EXPECT_EQ(active_line(ship(1), h.in()).first, "◆ Frigate 2 locked · 1 firing") << "the formation not commanded";
}

// Frigate 2 1 km along +x of Frigate 1, whose one laser cone, 30° wide, looks back along −x.
TEST(ArmsLines, WhileTheHeadingBlocksTheLasersTheirLineAndTheFleetRowsIconAreAmber) {
  namespace proto = vey_protocol;
  // A missing icon gives an empty optional, so the checks below tell an absent icon from one in
  // the wrong colour.
  const auto lasers_icon = [](const std::vector<fleet::RowIcon>& icons) {
    const auto at = std::ranges::find(icons, std::string("✶"), &fleet::RowIcon::text);
    return at == icons.end() ? std::optional<Premul>() : std::optional(at->colour);
  };
  // Both rounds have the same places, cone and target; the facing order alone decides between
  // blocked and turning.
  for (const bool held : {true, false}) {
    PanelHarness h;
    h.draw(1, 0);
    h.draw(10, 1000);
    // The body is copied before the cone is added, since the tables share bodies by pointer and
    // the fixture's own must stay as it is for other tests.
    auto body = std::make_shared<vey_asset::body::BodyFile>(*picture::testing::body());
    // The quaternion (0, 1, 0, 0) is half a turn about y, which sends +x to −x, and 0.5235988 rad
    // is 30°. The target on the +x side is therefore outside the cone until the ship turns.
    body->laser_cones.push_back(
        {vey_asset::body::MountFrame{vey_shader_common::vec3(0, 0, 0), vey_shader_common::vec4(0, 1, 0, 0)}, 0.5235988f});
    h.rig.h.tables.bodies[picture::testing::asset("frigate")] = body;
    std::optional<proto::Facing> facing;
    // The ordered facing is towards another ship, not the laser target. Such an order fixes the
    // heading, so the ship may not turn its cone to the target; without one it may.
    if (held) facing = proto::Facing{proto::aim::Ship{ship(11)}, std::nullopt};
    h.rig.h.c().ships.standing(ship(1), proto::StandingOrders{proto::movement::Holding{}, facing, ship(10), std::nullopt});
    if (held) {
      EXPECT_EQ(laser_line(seen(h, 1), h.in()),
                (std::pair{std::string("✶ lasers → Frigate 2 · blocked by heading"), Premul{255, 210, 74, 255}}));
      EXPECT_EQ(lasers_icon(fleet::row_icons(seen(h, 1), h.in())), (Premul{255, 210, 74, 255}));
    } else {
      EXPECT_EQ(laser_line(seen(h, 1), h.in()),
                (std::pair{std::string("✶ lasers → Frigate 2 · turning to target"), palette::kMuted}))
          << "free to turn to it";
      EXPECT_EQ(lasers_icon(fleet::row_icons(seen(h, 1), h.in())), palette::kWhite) << "engaged";
    }
  }
}

// Four missiles launched two ticks apart from tick 16, the class reloading in 5 s (100 ticks): the
// row counts to the next salvo from the run's start (tick 116), the wipe from the launch of its
// last missile (tick 22, so it ends at 122).
TEST(ArmsLines, AfterALaunchTheMissilesCellWipesTheReloadLeftAndTheRowCountsItDown) {
  // At tick 72 the row has 116 − 72 = 44 ticks left, 2.2 s, and the wipe 122 − 72 = 50 of 100,
  // half a turn. At 47 they are 69 ticks, 3.45 s written as 3.5, and 75 of 100. At 122 the row has
  // stopped at zero and the wipe is gone.
  const struct {
    vey_protocol::Tick tick;
    const char* row_end;
    std::optional<float> share;  // of a turn; none: no wipe
  } cases[] = {
      {72, "· next 2.2 s", 0.5f},
      {47, "· next 3.5 s", 0.75f},
      {122, "· next 0.0 s", std::nullopt},
  };
  for (const auto& c : cases) {
    PanelHarness h;
    h.rig.select(1);
    h.rig.magazine(1, 12);
    h.rig.stands(1, std::nullopt, 10);
    h.rig.lock(1, 10, 10);
    ASSERT_TRUE(h.rig.h.apply({{16, picture::testing::launch(ship(1), 500, 4, ship(10), 16, 2)}}, 20));
    // The launch is applied first and the render time moved afterwards, so each case looks at the
    // same launch from a different moment.
    h.time = {c.tick, 0.0f};
    PanelsOut out;
    (void)deck::show(h.pen(), h.in(), out);
    bool row = false;
    // The deck has other rows as well, so the missiles row is found by how it begins, and only its
    // end is compared.
    for (const auto& [text, rect] : out.rows.at(0).rows) row = row || (text.starts_with("⇡") && text.ends_with(c.row_end));
    EXPECT_TRUE(row) << c.row_end;
    std::vector<RecordingUiContext::Fan> fans;
    for (const auto& call : h.context.on(kPanelsLayer)) {
      if (const auto* fan = std::get_if<RecordingUiContext::Fan>(&call)) fans.push_back(*fan);
    }
    ASSERT_EQ(fans.size(), c.share ? 1u : 0u) << c.tick;
    // With no share left there is no fan, and reading fans[0] below would be out of bounds.
    if (!c.share) continue;
    // The rim starts at the cell's top centre and ends where the share's ray meets the cell's edge:
    // half a turn at the bottom centre, three quarters at the left middle.
    const Vec2 top = fans[0].rim.front();
    const Vec2 centre = fans[0].centre;
    // Half the cell's height also stands in for half its width in the three-quarter case, so the
    // check relies on the cell being square.
    const float half = centre.y - top.y;
    EXPECT_NEAR(top.x, centre.x, 1e-3);
    const Vec2 end = fans[0].rim.back();
    const Vec2 expected = *c.share == 0.5f ? Vec2{centre.x, centre.y + half} : Vec2{centre.x - half, centre.y};
    EXPECT_NEAR(end.x, expected.x, 1e-3) << c.tick;
    EXPECT_NEAR(end.y, expected.y, 1e-3) << c.tick;
  }
}

// Frigate 1 locks Frigate 2 (since tick 20), Corvette 2 (21) and the station (22, made at 60).
TEST(ArmsLines, NextTargetStepsTheActiveLineThroughTheLocksOldestFirstAndMakeActivePicksOne) {
  PanelHarness h;
  h.rig.select(1);
  const auto line = [&] { return active_line(ship(1), h.in()).first; };
  h.rig.command(keys::CommandKind::NextTarget);
  // Stepping without locks changes nothing and is not refused either, as the empty refusal below
  // shows.
  EXPECT_EQ(line(), "no active target: select an enemy, R locks it") << "no locks: nothing to step to";
  EXPECT_EQ(h.rig.refusal().first, "");

  // The locks are added out of order on purpose: ticks 21, 22, then 20. The steps must follow the
  // tick at which each lock began, not the order of arrival.
  h.rig.lock(1, 11, 21);
  h.rig.lock(1, 20, 22, 60);
  h.rig.lock(1, 10, 20);
  EXPECT_EQ(line(), "◆ Frigate 2 locked") << "the oldest lock until one is chosen";
  // The third step wraps from the newest lock back to the oldest. The station's lock is done at
  // 60, 40 ticks after the render time: 2.0 s.
  const char* const steps[] = {"◆ Corvette 2 locked", "◆ Station 1 locking 2.0 s", "◆ Frigate 2 locked"};
  for (const char* next : steps) {
    h.rig.command(keys::CommandKind::NextTarget);
    EXPECT_EQ(line(), next);
  }

  h.rig.act(Act{act::MakeActive{ship(20)}});
  EXPECT_EQ(line(), "◆ Station 1 locking 2.0 s");
  h.rig.act(Act{act::MakeActive{ship(12)}});
  // The refused choice leaves the earlier one in place; it does not fall back to the oldest lock.
  EXPECT_EQ(line(), "◆ Station 1 locking 2.0 s") << "a ship it has no lock on is never made active";
  h.rig.command(keys::CommandKind::NextTarget);
  EXPECT_EQ(line(), "◆ Frigate 2 locked") << "after the newest lock, the oldest";
  EXPECT_TRUE(h.rig.sent().empty()) << "choosing the active target sends nothing";
}

// With half a tick left, 0.025 s is written as 0.0. At tick 60 the lock should have been made ten
// ticks ago, yet its state still says Making, so the words hold at zero and do not turn to
// "locked" by the clock.
TEST(ArmsLines, LockWordsCountDownAndStopAtZero) {
  const struct {
    vey_protocol::LockState state;
    vey_render::view::RenderTime time;
    const char* words;
  } cases[] = {
      {vey_protocol::lock_state::Held{}, {20, 0.0f}, "locked"},
      {vey_protocol::lock_state::Making{50}, {20, 0.0f}, "locking 1.5 s"},
      {vey_protocol::lock_state::Making{50}, {49, 0.5f}, "locking 0.0 s"},
      {vey_protocol::lock_state::Making{50}, {60, 0.0f}, "locking 0.0 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(lock_words(c.state, c.time), c.words) << c.words;
}

TEST(ArmsLines, TheLaserLineIsIdleWaitingOrAbsentByTheShipsLasers) {
  PanelHarness h;
  EXPECT_EQ(laser_line(seen(h, 1), h.in()), (std::pair{std::string("✶ lasers idle"), palette::kMuted}));
  // No laser gives no line at all, which differs from the idle line of a ship that has one but no
  // target.
  EXPECT_FALSE(laser_line(seen(h, 7), h.in())) << "a scout carries no laser";
  h.rig.stands(1, 10);
  h.rig.lock(1, 10, 20, 50);
  EXPECT_EQ(laser_line(seen(h, 1), h.in()),
            (std::pair{std::string("✶ lasers → Frigate 2 · waiting for the lock 1.5 s"), palette::kMuted}));
}

TEST(ArmsLines, EnemyLocksOnAnOwnShipAreListedOldestFirst) {
  PanelHarness h;
  EXPECT_FALSE(locks_on_line(ship(1), h.in()));
  // Ships 11 and 20 both began at tick 22 and keep their order, while ship 10, added second, began
  // at 21 and moves to the front.
  h.rig.lock(11, 1, 22);
  h.rig.lock(10, 1, 21, 50);
  h.rig.lock(20, 1, 22, 60);
  EXPECT_EQ(locks_on_line(ship(1), h.in()),
            "⚠ Frigate 2 locking 1.5 s · ⚠ Corvette 2 locked · ⚠ Station 1 locking 2.0 s");
  // Here the viewer's own ship holds the lock on an enemy: the lock exists, but no warning is
  // written for its target.
  h.rig.lock(1, 10, 20);
  EXPECT_FALSE(locks_on_line(ship(10), h.in())) << "never for a ship not the viewer's own";
}

TEST(ArmsLines, GridCountsFollowTheCommandedShips) {
  PanelHarness h;
  using keys::CommandKind;
  // The counts are asked of ship 1's cell throughout, so only the selection and the ships' orders
  // change between the checks.
  const auto count = [&](CommandKind kind) { return grid_count(keys::Command{kind}, 0, seen(h, 1), h.in()); };
  h.rig.select(1);
  h.rig.lock(1, 10, 20);
  // With one ship commanded the Lock cell reads locks held over locks possible, here one of two.
  EXPECT_EQ(count(CommandKind::Lock), (std::pair{std::string("1/2"), kLocksTip}));
  h.rig.lock(1, 11, 20, 40);
  EXPECT_EQ(count(CommandKind::Lock)->first, "2/2") << "a lock being made counts";
  EXPECT_FALSE(count(CommandKind::Lasers));
  EXPECT_EQ(count(CommandKind::Missiles), (std::pair{std::string("7"), kSalvoTip}));
  EXPECT_FALSE(count(CommandKind::Move));

  // Ships 2, 3 and 7 follow ship 1, so selecting its formation commands four ships. Each cell then
  // counts the ships that can carry out its command: four can lock, three have lasers, and ship 1
  // alone has a launcher.
  for (const std::uint64_t follower : {2, 3, 7}) h.rig.stands(follower, std::nullopt, std::nullopt, 1);
  h.rig.select(1, true);
  EXPECT_EQ(count(CommandKind::Lock), (std::pair{std::string("×4"), kFormationTip}));
  EXPECT_EQ(count(CommandKind::Lasers)->first, "×3") << "the scout carries none";
  EXPECT_EQ(count(CommandKind::Missiles)->first, "×1");
}

TEST(ArmsLines, TheWipeFansFromTwelveOClockClockwiseToItsShare) {
  PanelHarness h;
  const Rect cell{{0, 0}, {40, 40}};
  const auto rim = wipe_rim(cell, 0.3f);
  ASSERT_EQ(rim.size(), 3u) << "the top, the corner at 1/8, the point at 0.3";
  EXPECT_NEAR(rim[0].x, 20, 1e-4);
  EXPECT_NEAR(rim[0].y, 0, 1e-4);
  EXPECT_NEAR(rim[1].x, 40, 1e-4);
  EXPECT_NEAR(rim[1].y, 0, 1e-4);
  // At 0.3 of a turn the ray is 0.05 of a turn past 3 o'clock: tan(0.1π) of the half width below the centre.
  EXPECT_NEAR(rim[2].x, 40, 1e-4);
  // 0.05 of a turn is 18°, whose tangent is about 0.325, so the last point is about 6.5 below the
  // centre, near y = 26.5.
  EXPECT_NEAR(rim[2].y, 20 + 20 * std::tan(0.1 * 3.14159265358979), 1e-3);

  const auto whole = wipe_rim(cell, 1.0f);
  // A whole turn has the top centre, the four corners, and the top centre again to close the fan.
  ASSERT_EQ(whole.size(), 6u);
  EXPECT_EQ(whole[2], (Vec2{40, 40}));
  EXPECT_NEAR(whole.back().x, 20, 1e-4);
  EXPECT_NEAR(whole.back().y, 0, 1e-4);
  EXPECT_EQ(wipe_rim(cell, 7.0f), whole) << "more than a turn is a whole turn";

  const Pen pen = h.pen();
  // Zero, negative and NaN shares draw nothing, and neither does a sliver of 0.01, though it is
  // above zero; not even the clip is recorded.
  for (const float none : {0.0f, 0.01f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) paint_wipe(pen, cell, none);
  EXPECT_TRUE(h.context.on(kPanelsLayer).empty());
  paint_wipe(pen, cell, 0.3f);
  const auto calls = h.context.on(kPanelsLayer);
  ASSERT_EQ(calls.size(), 2u) << "the clip, then the fan";
  const auto& fan = std::get<RecordingUiContext::Fan>(calls[1]);
  EXPECT_EQ(fan.centre, (Vec2{20, 20}));
  EXPECT_EQ(fan.rim, rim);
  EXPECT_EQ(fan.colour, palette::kWipe);
}

TEST(ArmsLines, ReloadSharesAreZeroWithoutAShotAndTheCountSitsInTheCellsCorner) {
  PanelHarness h;
  // A ship that has not fired has nothing to reload, which gives the same zero as a ship without a
  // launcher.
  EXPECT_EQ(reload_share(keys::Command{keys::CommandKind::Missiles}, 0, seen(h, 1), h.in()), 0.0f);
  EXPECT_EQ(reload_share(keys::Command{keys::CommandKind::Lasers}, 0, seen(h, 1), h.in()), 0.0f);
  EXPECT_EQ(reload_share(keys::Command{keys::CommandKind::Missiles}, 0, seen(h, 2), h.in()), 0.0f) << "no launcher";

  PanelsOut out;
  paint_count(h.pen(), Rect{{0, 0}, {50, 40}}, {"×4", kFormationTip}, palette::kMuted, out);
  // 10-point mono: 5 points a character, 12.5 high; right and bottom at (46, 38).
  ASSERT_EQ(out.tips.size(), 1u);
  // Two characters are 10 wide, so the text starts at 46 − 10 = 36, and 38 − 12.5 = 25.5 is its
  // top. The tip covers the text alone, not the whole cell.
  EXPECT_EQ(out.tips[0].first, (Rect{{36, 25.5f}, {46, 38}}));
  EXPECT_EQ(h.texts(), (std::vector<std::string>{"×4"}));
}

}  // namespace
}  // namespace vey_client::play::ui::panels::arms
