// The tactical overlays: threats and the lock entries in their order, the plane step and the ring
// set, the class marks' sizes, and the aim directions (the step and the octahedral decode against
// a model in Python).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "vey-client/src/play/ui/tactical/aim.hpp"
#include "vey-client/src/play/ui/tactical/courses.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/tactical/marks.hpp"
#include "vey-client/src/play/ui/tactical/rings.hpp"
#include "vey-client/tests/support/ui/ui_rig.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::ui::tactical {
namespace {

using namespace ui::testing;
namespace overlay = vey_render::overlay;

// Overlays are compared whole, so the three flags that are false here are part of each expectation
// too.
overlay::Style style(std::uint32_t colour, float width) { return overlay::Style{colour, width, false, false, false}; }
overlay::Overlay on_ship(std::uint64_t id, overlay::OverlayKind kind) { return {overlay::target::Ship{ship(id)}, kind}; }
// The entry belongs to `from` and the line runs to `to`. For enemy lines that is from the locker
// to the locked ship, and swapping the ids gives a different entry.
overlay::Overlay line(std::uint64_t from, std::uint64_t to, std::uint32_t colour) {
  return on_ship(from, overlay::entry::Line{overlay::target::Ship{ship(to)}, style(colour, 1.0f), 0.0f});
}

// Frigate 2 (10) holds a made lock on own ship 5 and Corvette 2 (11) makes one; the Bravo station
// (20) holds one on own ship 3; a ship the picture does not see (99) makes one on own ship 4.
// The one-form queries, each into a list of its own.
std::vector<SeenLock> enemy_locks_of(const PictureView& view) {
  // `own` goes in empty and is dropped afterwards, so just the found locks come back. Code that
  // already has the own ships can call `enemy_locks_on`, as the random scenes do.
  ShipSet own;
  std::vector<SeenLock> found;
  enemy_locks(view, own, found);
  return found;
}
std::vector<Threat> threats_of(std::span<const SeenLock> locks) {
  std::vector<Threat> found;
  threats(locks, found);
  return found;
}
std::vector<overlay::ClassMark> class_marks_of(const PictureView& view, bool icon_flag) {
  std::vector<overlay::ClassMark> marks;
  class_marks(view, icon_flag, marks);
  return marks;
}
std::vector<Drawn> courses_of(const Ui& ui, const settings::UiSettings& settings, const PictureView& view,
                              vey_render::view::RenderTime time) {
  std::vector<Drawn> drawn;
  courses(drawn, ui, settings, view, time);
  return drawn;
}

// The third number is the tick a lock begins, and the fourth, if given, the tick it completes.
// Without a fourth the lock counts as made. Ship 5 thus gets one made lock out of two, ship 3 one
// out of one and ship 4 none out of one.
void threatened(UiRig& rig) {
  rig.lock(10, 5, 100);
  rig.lock(11, 5, 110, 170);
  rig.lock(20, 3, 100);
  rig.lock(99, 4, 100, 160);
}

TEST(TacticalOverlays, EachThreatenedShipGetsOneThreatInShipOrder) {
  UiRig rig{weapons_match()};
  threatened(rig);
  const auto locks = enemy_locks_of(rig.view);
  // The members are the ship, its made locks and all its locks. The order is by threatened ship,
  // although ship 5 was locked first.
  EXPECT_EQ(threats_of(locks), (std::vector<Threat>{{ship(3), 1, 1}, {ship(4), 0, 1}, {ship(5), 1, 2}}))
      << "a locker not seen still counts";
  EXPECT_EQ(locks.size(), 4u);
}

TEST(TacticalOverlays, RandomScenesGiveOneThreatPerThreatenedShipWithMadeWithinTotal) {
  std::mt19937 random(105);
  // The range takes in own ships, enemies and ids the picture does not know, and a ship may also
  // draw itself as its target. The result has to hold for all of these.
  std::uniform_int_distribution<std::uint64_t> id(1, 24);
  std::uniform_int_distribution<int> coin(0, 1);
  for (int scene = 0; scene < 200; ++scene) {
    UiRig rig{weapons_match()};
    for (int k = 0; k < 30; ++k) {
      // The order in which the arguments draw from the generator is left to the compiler, so a
      // scene number names the same scene only within one build. The last argument is true in
      // about a quarter of the draws.
      rig.lock(id(random), id(random), 100, coin(random) ? std::optional<proto::Tick>(150) : std::nullopt, coin(random) && coin(random));
    }
    const ShipSet own = my_ids(rig.view);
    const auto locks = enemy_locks_on(own, rig.view);
    const auto found = threats_of(locks);
    std::set<proto::ShipId> threatened;
    std::uint64_t counted = 0;
    // Counts the threats a second way, straight from the picture's pair locks, where the second id
    // is the target. Entries without a state do not count. The binary search requires `own` to be
    // sorted.
    for (const auto& [pair, lock] : rig.h.c().ships.pair_locks()) {
      if (lock.state && std::ranges::binary_search(own, pair.second)) {
        threatened.insert(pair.second);
        ++counted;
      }
    }
    // Equal sizes alone would allow a wrong or repeated ship. Together with the membership check
    // and the strictly rising ids in the loop, they show that both hold the same ships.
    ASSERT_EQ(found.size(), threatened.size()) << scene;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_LE(found[i].made, found[i].total) << scene;
      EXPECT_TRUE(threatened.contains(found[i].ship)) << scene;
      if (i > 0) {
        EXPECT_LT(found[i - 1].ship, found[i].ship) << scene;
      }
      total += found[i].total;
    }
    // Each lock has to be counted under exactly one ship, so the totals add up to the number of
    // locks found by hand.
    EXPECT_EQ(total, counted) << scene;
  }
}

TEST(TacticalOverlays, LockMarksComeInTheirOrderWithTheirColours) {
  UiRig rig{weapons_match()};
  threatened(rig);
  rig.select(1);
  // Ship 1 is still making this lock at the time drawn, from tick 1000 to 1060. Its target 10 is a
  // locker as well, so one ship gets marks from both sides.
  rig.lock(1, 10, 1000, 1060);
  std::vector<overlay::Overlay> entries;
  lock_marks(rig.ui, rig.settings, rig.view, {1000, 0.0f}, entries);
  // Own lock and halo come first, then the chevrons by threatened ship, the pointers by locker,
  // the own line, and the enemy lines by target and then by locker. The chevron's flag is 1 for
  // ship 4, which has no made lock, and 0 once there is one. Ship 99 is not seen, so it gets
  // neither pointers nor a line, yet its lock still gives ship 4 a chevron.
  const std::vector<overlay::Overlay> want{
      on_ship(10, overlay::entry::Lock{style(kLockRed, 2.0f), overlay::LockTimes{{1000, 0.0f}, {1060, 0.0f}}}),
      on_ship(10, overlay::entry::Halo{style(kActiveWhite, 1.0f)}),
      on_ship(3, overlay::entry::Chevron{style(kLockRed, 1.0f), 0}),
      on_ship(4, overlay::entry::Chevron{style(kLockRed, 1.0f), 1}),
      on_ship(5, overlay::entry::Chevron{style(kLockRed, 1.0f), 0}),
      on_ship(10, overlay::entry::Pointers{style(kLockRed, 1.0f)}),
      on_ship(11, overlay::entry::Pointers{style(kLockRed, 1.0f)}),
      on_ship(20, overlay::entry::Pointers{style(kLockRed, 1.0f)}),
      line(1, 10, kOwnLine),
      line(20, 3, kEnemyLine),
      line(10, 5, kEnemyLine),
      line(11, 5, kEnemyLine),
  };
  EXPECT_EQ(entries, want);
  // Spelled out as a number to fix the byte order: the lowest byte, 0x78, is red.
  EXPECT_EQ(kOwnLine, 0xB3FFB878u) << "red in the low byte";
}

TEST(TacticalOverlays, TheLockMarksReadTheFramesLentLockRecordInPlaceOfTheirOwn) {
  UiRig rig{weapons_match()};
  threatened(rig);
  const auto marks = [&] {
    std::vector<overlay::Overlay> entries;
    lock_marks(rig.ui, rig.settings, rig.view, {100, 0.0f}, entries);
    return entries;
  };
  const auto chevrons = [](const std::vector<overlay::Overlay>& entries) {
    return std::ranges::count_if(
        entries, [](const overlay::Overlay& e) { return std::holds_alternative<overlay::entry::Chevron>(e.kind); });
  };
  const std::vector<overlay::Overlay> made_alone = marks();
  // One chevron for each of the ships 3, 4 and 5. The test has to stop on another count, as the
  // zero further down would prove nothing without chevrons here.
  ASSERT_EQ(chevrons(made_alone), 3);
  FrameLocks frame;
  make_locks(rig.view, frame);
  EXPECT_EQ(frame.enemy.size(), enemy_locks_of(rig.view).size());
  EXPECT_EQ(frame.threats, (std::vector<Threat>{{ship(3), 1, 1}, {ship(4), 0, 1}, {ship(5), 1, 2}}));
  // The view keeps only the pointer, so `frame` must outlive the loan. Passing null ends it.
  rig.view.lend_locks(&frame);
  FrameLocks room;
  // Compares addresses. `room` is where a record would be built if none were lent, and here it has
  // to stay unused.
  EXPECT_EQ(&lent_or_made(rig.view, room), &frame) << "the lent record, not one made anew";
  EXPECT_EQ(marks(), made_alone) << "the lent record gives the marks made alone";
  // Emptied while on loan: the locks in the view are unchanged, so losing the chevrons can only
  // come from reading this record.
  frame.threats.clear();
  EXPECT_EQ(chevrons(marks()), 0) << "the marks read the lent record";
  rig.view.lend_locks(nullptr);
  // With the loan ended, the marks are made from the view again and the emptied record no longer
  // matters.
  EXPECT_EQ(marks(), made_alone);
}

TEST(TacticalOverlays, OnHoverEnemyLinesFollowTheShipUnderThePointer) {
  UiRig rig{weapons_match()};
  threatened(rig);
  rig.settings.locker_lines = settings::LockerLines::OnHover;
  const auto enemy_lines = [&] {
    std::vector<overlay::Overlay> entries;
    lock_marks(rig.ui, rig.settings, rig.view, {100, 0.0f}, entries);
    std::vector<overlay::Overlay> lines;
    for (const auto& e : entries) {
      if (std::holds_alternative<overlay::entry::Line>(e.kind)) lines.push_back(e);
    }
    return lines;
  };
  EXPECT_TRUE(enemy_lines().empty()) << "the pointer over empty space";
  rig.ui.hover.under = Under{under::Ship{ship(10)}, 0.0f};
  // The pointer may be over either end of a line. Over the locker 10 its own line shows, and over
  // the threatened ship 5 the lines of all its seen lockers do. The line from 20 to 3 touches
  // neither and stays hidden.
  EXPECT_EQ(enemy_lines(), (std::vector<overlay::Overlay>{line(10, 5, kEnemyLine)}));
  rig.ui.hover.under = Under{under::Ship{ship(5)}, 0.0f};
  EXPECT_EQ(enemy_lines(), (std::vector<overlay::Overlay>{line(10, 5, kEnemyLine), line(11, 5, kEnemyLine)}));
}

TEST(TacticalOverlays, ASelectedShipWithoutLocksAddsNothingOfItsOwn) {
  UiRig rig{weapons_match()};
  rig.select(1);
  std::vector<overlay::Overlay> entries;
  lock_marks(rig.ui, rig.settings, rig.view, {100, 0.0f}, entries);
  EXPECT_TRUE(entries.empty());
  rig.lock(11, 2, 100);  // once made, the threat's flag clears
  lock_marks(rig.ui, rig.settings, rig.view, {100, 0.0f}, entries);
  // Ship 1 is selected but has no lock of its own, so no lock mark or halo comes before the
  // chevron and it is the first entry.
  EXPECT_EQ(entries.front(), on_ship(2, overlay::entry::Chevron{style(kLockRed, 1.0f), 0}));
}

TEST(TacticalOverlays, ThePlaneStepIsTheLargest125ValueWithinAFifthOfTheDistance) {
  // The messages give d as 0.22 times the distance: 4545 gives 999.9, which only reaches 500, and
  // 4546 gives 1000.12, which reaches 1000. The step is the largest of the 1, 2, 5 series that is
  // not above d.
  EXPECT_EQ(plane_step(4545.0f), 500.0f) << "d = 999.9";
  EXPECT_EQ(plane_step(4546.0f), 1000.0f) << "d = 1000.12";
  // Neither zero nor infinity has such a largest value, so there is no step and the caller must
  // cope with its absence.
  EXPECT_FALSE(plane_step(0.0f).has_value());
  EXPECT_FALSE(plane_step(std::numeric_limits<float>::infinity()).has_value());
  // A length of one is 128 grid units, so this eye is 4545 away from the centre and gives the step
  // of 500 checked above.
  const proto::GridPos eye{0, 0, 4545 * 128};
  const RingSet set = ring_set(true, {0, 0, 0}, PlaneCentre::CameraTarget, eye, {0, 0, 0}, std::vector<Ring>{{5000, RingOf::Radar}});
  // Six plane rings at multiples of the step, 500 to 3000, and then the ship's own ranges as they
  // were passed in.
  EXPECT_EQ(set.rings, (std::vector<Ring>{{500, RingOf::Plane}, {1000, RingOf::Plane}, {1500, RingOf::Plane},
                                          {2000, RingOf::Plane}, {2500, RingOf::Plane}, {3000, RingOf::Plane},
                                          {5000, RingOf::Radar}}));
  const RingSet off = ring_set(false, {0, 0, 0}, PlaneCentre::CameraTarget, eye, {0, 0, 0}, std::vector<Ring>{{5000, RingOf::Radar}});
  EXPECT_TRUE(off.rings.empty() && !off.step) << "range rings off: not even the own ranges";

  UiRig rig{weapons_match()};
  const auto& classes = rig.h.c().classes;
  // The missile range is passed in by the caller, and without one there is no missile ring. The
  // second class has no laser ring either, which leaves the radar alone.
  EXPECT_EQ(own_ranges(*classes.find(proto::ClassId{0}), 2400.0f),
            (std::vector<Ring>{{5000, RingOf::Radar}, {3000, RingOf::Lasers}, {2400, RingOf::Missiles}}));
  EXPECT_EQ(own_ranges(*classes.find(proto::ClassId{3}), std::nullopt), (std::vector<Ring>{{5000, RingOf::Radar}}));
}

TEST(TacticalOverlays, MarkSizesRankTheLoadedHullLengths) {
  UiRig rig{weapons_match()};
  const auto body_of = [&](const char* asset, float half_length) {
    // Copies the shared test body before changing it. Only the half length along x matters here,
    // and a new pointer goes into the tables each time.
    auto body = std::make_shared<vey_asset::body::BodyFile>(*picture::testing::body(false));
    body->ellipsoid.x = half_length;
    rig.h.tables.bodies[picture::testing::asset(asset)] = body;
  };
  body_of("frigate", 60.0f);
  body_of("corvette", 20.0f);
  body_of("scout", 32.5f);
  // Lengths are twice the half length, so 60, 20 and 32.5 give 120, 40 and 65, sorted upwards.
  EXPECT_EQ(ship_lengths(rig.view), (std::vector<float>{40, 65, 120}));
  const auto size = [&](std::uint16_t c) { return icon_size_px(rig.view, proto::ClassId{c}); };
  // The size follows the rank of the length and not the length itself: 5 px for the shortest, then
  // 1.5 px more for each rank, so 6.5 and 8. The station does not take part and has a size of its
  // own.
  EXPECT_EQ(size(1), 5.0f);
  EXPECT_EQ(size(3), 6.5f);
  EXPECT_EQ(size(0), 8.0f);
  EXPECT_EQ(size(2), 7.0f) << "the station";
  EXPECT_EQ(size(9), 5.0f) << "a class outside the list";
  body_of("scout", 20.0f);
  // Equal lengths are merged into one rank. The two shortest hulls share it, and the frigate moves
  // down from the third rank to the second.
  EXPECT_EQ(ship_lengths(rig.view), (std::vector<float>{40, 120}));
  EXPECT_EQ(size(3), 5.0f) << "an equal length, an equal size";
  rig.h.tables.bodies.erase(picture::testing::asset("scout"));
  EXPECT_EQ(size(3), 5.0f) << "a body not loaded";
  // Two lengths are left, so the frigate has the second rank: 5 + 1.5 = 6.5. The steps are not
  // stretched to reach 8 again.
  EXPECT_EQ(size(0), 6.5f);

  const auto marks = class_marks_of(rig.view, false);
  ASSERT_EQ(marks.size(), 4u);
  // The list is indexed by class, so place 2 is the station.
  EXPECT_EQ(marks[2], (overlay::ClassMark{std::nullopt, 7.0f, 2, 0})) << "the station: no icon";
  EXPECT_TRUE(marks[0].outline.has_value()) << "the frigate's built-in design";
  EXPECT_EQ(marks[0].size, 6.5f);
  EXPECT_FALSE(class_marks_of(rig.view, true)[0].outline.has_value()) << "with the flag only a loaded outline serves";
}

TEST(TacticalOverlays, AimDirectionsDecodeFoldAndPointAtWhatTheFacingNames) {
  using vey_shader_common::vec3;
  // Compares exactly, with no tolerance, which works because the expected directions lie on the
  // axes.
  const auto same = [](vec3 a, vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  EXPECT_TRUE(same(octahedral(0, 0), vec3(0, 0, 1)));
  // Both components decode to 1, so z = 1 - 1 - 1 = -1. A negative z folds the point over: x and y
  // each become 1 - 1 = 0, which leaves the direction straight back.
  EXPECT_TRUE(same(octahedral(32767, 32767), vec3(0, 0, -1))) << "folded";
  EXPECT_TRUE(same(octahedral(32767, 0), vec3(1, 0, 0)));

  UiRig rig{weapons_match()};
  const proto::GridPos from{0, 0, 0};
  EXPECT_FALSE(aim_direction(proto::aim::Ship{ship(10)}, rig.view, {}, from, {20, 0.0f}).has_value()) << "not drawn";
  // Thirty lengths up, while the expected result has length one, so the distance has been divided
  // out. Aiming from this very place gives no direction, as there is no length to divide by.
  const proto::GridPos above{0, 128 * 30, 0};
  rig.draw(10, above);
  const auto up = aim_direction(proto::aim::Ship{ship(10)}, rig.view, {}, from, {20, 0.0f});
  ASSERT_TRUE(up.has_value());
  EXPECT_TRUE(same(*up, vec3(0, 1, 0)));
  EXPECT_FALSE(aim_direction(proto::aim::Ship{ship(10)}, rig.view, {}, above, {20, 0.0f}).has_value())
      << "from the place itself";
  EXPECT_FALSE(aim_direction(proto::aim::Rock{7}, rig.view, {}, from, {20, 0.0f}).has_value()) << "no such rock";

  // The two missile ids differ so that the test can tell which one is matched: aiming at 41 finds
  // the volley and its place, aiming at 40 finds nothing.
  const std::vector<ShownVolley> volleys{
      {picture::Volley{ship(1), std::nullopt, ship(10), picture::testing::missile(41), 0}, picture::testing::missile(40),
       proto::GridPos{-128 * 5, 0, 0}, {}, 3}};
  const auto back = aim_direction(proto::aim::Missile{picture::testing::missile(41)}, rig.view, volleys, from, {20, 0.0f});
  ASSERT_TRUE(back.has_value()) << "the volley whose first live missile is aimed at";
  EXPECT_TRUE(same(*back, vec3(-1, 0, 0)));
  EXPECT_FALSE(aim_direction(proto::aim::Missile{picture::testing::missile(40)}, rig.view, volleys, from, {20, 0.0f}));
}

proto::Waypoint courses_waypoint(std::uint8_t id, int x) {
  return proto::Waypoint{proto::WaypointId{id}, *proto::WirePosition::round(proto::GridPos{x, 0, 0}), std::nullopt};
}

TEST(TacticalOverlays, CoursesCoverTheSelectedShipAllPathsAndGroupMembers) {
  UiRig rig{weapons_match()};
  rig.settings.all_paths = false;
  rig.select(4);
  rig.h.c().ships.standing(ship(4), proto::StandingOrders{proto::movement::Orbit{proto::orbit_centre::Rock{2}, 750,
                                                                                 proto::Direction{0, 0}},
                                                          std::nullopt, std::nullopt, std::nullopt});
  rig.h.c().ships.standing(ship(5), proto::StandingOrders{proto::movement::Approach{ship(10)}, std::nullopt,
                                                          std::nullopt, std::nullopt});
  rig.ui.labels.groups = {Group{{ship(5), ship(6)}, ship(5)}, Group{{ship(2), ship(3)}, ship(2)}};
  // The group led by ship 2 is under the pointer and is left out, so only ships 5 and 6 join the
  // selected ship 4.
  rig.ui.hover.under = Under{under::Group{ship(2)}, 0.0f};
  const auto drawn = courses_of(rig.ui, rig.settings, rig.view, {20, 0.0f});
  ASSERT_EQ(drawn.size(), 3u) << "the selected ship and the group not under the pointer";
  EXPECT_EQ(drawn[0].ship, ship(4));
  EXPECT_TRUE(drawn[0].selected);
  // The orbit's direction pair 0, 0 decodes to the z axis, the same as in the decode test above.
  EXPECT_EQ(drawn[0].shape, (CourseShape{shape::Orbit{std::uint32_t{2}, 750.0f, vey_shader_common::vec3(0, 0, 1)}}));
  EXPECT_EQ(drawn[1].shape, (CourseShape{shape::Approach{ship(10)}}));
  EXPECT_EQ(drawn[2].ship, ship(6));
  // Ship 6 is listed even with no orders and no place, so whoever draws the list has to handle
  // both being absent.
  EXPECT_EQ(drawn[2].shape, (CourseShape{shape::None{}})) << "no movement known";
  EXPECT_FALSE(drawn[2].place.has_value()) << "not drawn";
  rig.settings.all_paths = true;
  EXPECT_EQ(courses_of(rig.ui, rig.settings, rig.view, {20, 0.0f}).size(), 7u) << "every own ship";
}

TEST(TacticalOverlays, APathsLegsStartAtTheShipAndTheDraftShowsAHologram) {
  UiRig rig{weapons_match()};
  rig.select(1);
  rig.h.c().ships.standing(ship(1), proto::StandingOrders{proto::movement::Path{*proto::Path::make(
                                                              {courses_waypoint(1, 1280), courses_waypoint(2, 2560)})},
                                                          std::nullopt, std::nullopt, std::nullopt});
  rig.draw(1, proto::GridPos{0, 0, 0});
  // Moves the second waypoint in the gesture alone. The standing orders keep it at y = 0, so 640
  // in the leg can only come from the drag.
  rig.ui.drafts.move = MoveGesture{MoveGesture::State::Dragging, ship(1), proto::WaypointId{2}, proto::GridPos{2560, 640, 0}};
  const auto drawn = courses_of(rig.ui, rig.settings, rig.view, {20, 0.0f});
  ASSERT_FALSE(drawn.empty());
  // Each leg starts where the one before it ends, and the first starts at the ship's drawn place.
  // The x values are whole multiples of 128 and are expected back unchanged from the rounding to
  // wire positions.
  const std::vector<Leg> want{{ship(1), {{0, 0, 0}, {1280, 0, 0}}}, {ship(1), {{1280, 0, 0}, {2560, 640, 0}}}};
  EXPECT_EQ(drawn[0].path_legs(), want) << "the dragged waypoint where the drag has it";

  EXPECT_FALSE(hologram(rig.ui, rig.settings, rig.view, {20, 0.0f}).has_value()) << "no draft";
  PathDraft draft{{courses_waypoint(1, 1280), courses_waypoint(3, 3840)}, std::nullopt, ship(1), 1, 0.0f, false};
  // The draft brings a direction and a roll other than zero, which is why the hologram reports
  // itself as rolled.
  draft.heading = FacingDraft{std::nullopt, {}, proto::Direction{0, 32767}, 0.0f, 16384};
  rig.ui.drafts.slot = drafting::Path{draft};
  const auto made = hologram(rig.ui, rig.settings, rig.view, {20, 0.0f});
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->aim, (proto::Aim{proto::aim::Direction{proto::Direction{0, 32767}}})) << "the draft's direction pair";
  EXPECT_TRUE(made->rolled);
  EXPECT_EQ(made->point, (std::pair<std::uint64_t, GridPos>{1, {3840, 0, 0}}));
  // The drag from before is still set, but the draft's last point at 3840 ends the path, so an
  // open draft wins over both the standing path and the gesture.
  EXPECT_EQ(courses_of(rig.ui, rig.settings, rig.view, {20, 0.0f})[0].path_legs().back().second.second, (GridPos{3840, 0, 0}))
      << "the draft's points stand for the path";
  rig.settings.holograms = false;
  EXPECT_FALSE(hologram(rig.ui, rig.settings, rig.view, {20, 0.0f}).has_value());
}

TEST(TacticalOverlays, StepsAndDecodesAgreeWithAModelInPython) {
  std::string text;
  // Floats travel as their bit pattern in hex, so the model compares them exactly and no decimal
  // rounding can hide or cause a difference.
  const auto hex = [](float v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", std::bit_cast<std::uint32_t>(v));
    return std::string(b);
  };
  std::mt19937 random(105);
  std::uniform_real_distribution<float> exponent(-3.0f, 9.0f);
  for (int i = 0; i < 20000; ++i) {
    // The exponent is what is drawn evenly, so distances from 0.001 to a thousand million are
    // covered alike at each scale.
    const float distance = std::pow(10.0f, exponent(random));
    const auto step = plane_step(distance);
    text += "step " + hex(distance) + " | " + (step ? hex(*step) : "none") + "\n";
  }
  // 4545.4546 is about 1000 / 0.22, the border between the steps 500 and 1000, where a rounding
  // difference would show. Zero and a negative distance test the case without a step.
  for (float d : {4545.0f, 4546.0f, 4545.4546f, 0.0f, -1.0f}) {
    const auto step = plane_step(d);
    text += "step " + hex(d) + " | " + (step ? hex(*step) : "none") + "\n";
  }
  // Covers the whole 16-bit range, including -32768, which has no positive counterpart.
  std::uniform_int_distribution<int> component(-32768, 32767);
  for (int i = 0; i < 20000; ++i) {
    const auto a = static_cast<std::int16_t>(component(random));
    const auto b = static_cast<std::int16_t>(component(random));
    const auto v = octahedral(a, b);
    text += "octa " + std::to_string(a) + " " + std::to_string(b) + " | " + hex(v.x) + " " + hex(v.y) + " " + hex(v.z) + "\n";
  }
  std::string folder = (std::filesystem::temp_directory_path() / "vey-tactical.XXXXXX").string();
  // `mkdtemp` writes the final name over the six X's in place, so it needs the string's own buffer
  // and `folder` holds the real path afterwards.
  ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
  const std::string path = folder + "/cases.txt";
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before Python opens it.
  std::ofstream(path) << text;
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-client/tests/play/ui/tactical/tactical_reference.py " + path;
  // Zero means that the script ran and found no difference. The test goes on after a failure here,
  // so the folder is still removed.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vey_client::play::ui::tactical
