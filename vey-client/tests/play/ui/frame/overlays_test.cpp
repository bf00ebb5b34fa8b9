// The frame's overlays and what "ui.derived" works out for them: the reference plane's rings and
// bearing ticks, the selected ship's own ranges, the course marks of paths behind the camera and
// beside the screen, the insert marks, halos, relation colours of a teamless viewer, the hand-out
// on change only, the burial cache and the label request.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "vey-client/src/play/ui/frame/derived.hpp"
#include "vey-client/src/play/ui/frame/steps.hpp"
#include "vey-client/src/play/ui/frame/ui_out.hpp"
#include "vey-client/src/play/ui/weapons/reach.hpp"
#include "vey-client/tests/play/ui/frame/frame_rig.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;
namespace ov = vey_render::overlay;
using vey_shader_common::GridPos;

// Red goes in the lowest byte and alpha in the highest, so packed(0, 0, 0, 140) is 0x8C000000.
// Each channel is widened to 32 bits before its shift: a plain uint8_t would be promoted to signed
// int, and an alpha of 128 or more shifted by 24 would reach the sign bit.
constexpr std::uint32_t packed(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

// Where the command rig draws frigate `id`.
GridPos frigate_at(std::uint64_t id) { return GridPos{int(id) * 128000, 0, -1280000}; }

// The largest of 1, 2 and 5 × 10^k not above 0.22 × `distance`, found by walking the candidates
// up from a millimetre (a second way to the frame's step).
float walked_step(double distance) {
  // At 10,000 m the limit is 2200: 1000 and 2000 are accepted, 5000 is not, and the next decade,
  // 10,000, ends the walk, so the step is 2000.
  const double d = 0.22 * distance;
  double best = 0.0;
  for (double decade = 1e-3; decade <= d; decade *= 10.0) {
    for (const double m : {1.0, 2.0, 5.0}) {
      // The candidates come in rising order, so the last one accepted is the largest. If even a
      // millimetre is above the limit nothing is accepted and the result stays 0, which is why the
      // ring test first asserts a step above zero.
      if (m * decade <= d) best = m * decade;
    }
  }
  // Narrowed to float because the ring radii built from it are compared exactly with the frame's
  // own float radii.
  return static_cast<float>(best);
}

// Grid positions count 128 units to the metre, so an x difference of 128000 is 1000 m. The
// subtraction is done in double, as two far-apart integer coordinates could overflow an int.
double eye_distance_m(GridPos a, GridPos b) {
  const double x = (double(b.x) - a.x) / 128.0, y = (double(b.y) - a.y) / 128.0, z = (double(b.z) - a.z) / 128.0;
  return std::sqrt(x * x + y * y + z * z);
}

template <class Kind>
std::vector<ov::Overlay> entries_of(const ov::Overlays& overlays) {
  // Matches are copied in the order the overlays hold them, so a test can rely on position as well
  // as on count.
  std::vector<ov::Overlay> found;
  for (const ov::Overlay& entry : overlays.entries) {
    if (std::holds_alternative<Kind>(entry.kind)) found.push_back(entry);
  }
  return found;
}

// A rig looking at the selected frigate 1 from the rig's start distance.
struct PlaneRig : FrameRig {
  // The camera is placed before the first frame, so that frame already selects a ship and fills
  // `kept_overlays`. Tests built on this rig can read both at once, and their own `frame()` calls
  // are then changes against a settled first frame.
  PlaneRig() {
    ui.camera.rig = CameraRig::placed_at(frigate_at(1));
    frame();
  }
};

// The expected step is worked out from the eye the frame really used, not from a fixed distance,
// so the test holds wherever the start distance puts the camera.
TEST(FrameOverlays, PlaneRingsOwnRangesAndBearingTicksSurroundTheSelectedShip) {
  PlaneRig rig;
  ASSERT_EQ(rig.ui.selection.ship, ship(1));
  const ov::Overlays& overlays = *rig.ui.watch.kept_overlays;
  const float step = walked_step(eye_distance_m(rig.out.pose.eye, frigate_at(1)));
  ASSERT_GT(step, 0.0f);
  std::vector<ov::RangeRing> want;
  // Six plane rings at whole multiples of the step: with a step of 2000 m they run from 2000 to
  // 12,000 m. They come before the ship's own ranges, and the comparison below is of the whole
  // list, so order counts.
  for (int k = 1; k <= 6; ++k) want.push_back({float(k) * step, {packed(236, 239, 241, 51), 1.0f}});
  // The frigate's radar and laser; no missile reach is cached and it carries no point defence.
  want.push_back({5000.0f, {packed(236, 239, 241, 56), 1.0f}});
  // The laser ring has the same colour as the radar ring but a higher alpha, 107 against 56. The
  // missile reach ring in the next test uses this same style.
  want.push_back({3000.0f, {packed(236, 239, 241, 107), 1.0f}});
  EXPECT_EQ(overlays.rings, want);
  EXPECT_EQ(overlays.spoke, ov::AnchorRequest{ov::target::Ship{ship(1)}});
  // The ticks start half a step out and end on the outermost plane ring, 6 × step, so they scale
  // with the rings when the viewing distance changes.
  EXPECT_EQ(overlays.bearings, (ov::BearingTicks{30, 0.5f * step, 6.0f * step}));
  EXPECT_EQ(overlays.target, ov::AnchorRequest{ov::target::Fixed{frigate_at(1)}});
  EXPECT_EQ(rig.ui.derived().rings.kind, tactical::PlaneCentre::SelectedShip);
}

TEST(FrameOverlays, TheSelectedShipsMissileReachIsKeptUnderItsLaunchValueAndRingedAfterTheLasers) {
  PlaneRig rig;
  ASSERT_FALSE(rig.ui.watch.reach) << "no launch value yet";
  picture::HeldShip* held = rig.h.c().ships.held(ship(1));
  ASSERT_NE(held, nullptr);
  // The 1000 is the launch value the reach is kept under. It is written straight into the held
  // ship, and the next frame picks it up from there.
  held->magazine = proto::OwnMagazine{{ship(1), 4}, 1000};
  rig.frame();
  ASSERT_TRUE(rig.ui.watch.reach);
  EXPECT_EQ(rig.ui.watch.reach->launch, 1000u);
  ASSERT_TRUE(rig.ui.watch.reach->reach_m);
  const float reach = *rig.ui.watch.reach->reach_m;
  EXPECT_GT(reach, 0.0f);
  const auto& rings = rig.ui.watch.kept_overlays->rings;
  // Six plane rings, radar, laser and now the missile reach: 6 + 2 + 1. The reach is appended
  // last, so the indices of the other rings do not move when it appears.
  ASSERT_EQ(rings.size(), 9u);
  EXPECT_EQ(rings[6].radius, 5000.0f);
  EXPECT_EQ(rings[7].radius, 3000.0f);
  EXPECT_EQ(rings[8], (ov::RangeRing{reach, {packed(236, 239, 241, 107), 1.0f}}));

  // Only the launch value differs from the magazine before. A kept reach is good for one launch
  // value, so this alone must replace the record.
  held->magazine = proto::OwnMagazine{{ship(1), 4}, 2000};
  rig.frame();
  ASSERT_TRUE(rig.ui.watch.reach);
  EXPECT_EQ(rig.ui.watch.reach->launch, 2000u) << "worked out again for the new launch value";
  // Without a magazine there is no launch value to keep a reach under, so the whole record must go
  // rather than stay from the earlier value.
  held->magazine.reset();
  rig.frame();
  EXPECT_FALSE(rig.ui.watch.reach);
}

// A launch cell at the grid's edge puts the measured missile's aim point off the grid: no reach.
// That none is kept under the launch value like a reach, so the flight is not begun again each
// frame, and no reach ring is drawn.
TEST(FrameOverlays, AClassWithNoMissileReachIsNotFlownAgainEachFrame) {
  PlaneRig rig;
  // The body is a copy of the fixture's, so moving its launch cell below cannot leak into other
  // tests that use the shared body.
  auto body = std::make_shared<vey_asset::body::BodyFile>(*picture::testing::body());
  ASSERT_TRUE(body->launch_cells && !body->launch_cells->cells.empty());
  // 1.6e7 m is 2.048e9 grid units, just inside the 2.147e9 a 32-bit coordinate can hold. The cell
  // itself still fits, but a missile's aim point farther out does not.
  body->launch_cells->cells.front().position = vey_shader_common::vec3(1.6e7f, 0.0f, 0.0f);
  rig.h.tables.bodies[picture::testing::asset("frigate")] = body;
  picture::HeldShip* held = rig.h.c().ships.held(ship(1));
  ASSERT_NE(held, nullptr);
  held->magazine = proto::OwnMagazine{{ship(1), 4}, 1000};
  // The flight count belongs to no rig, so earlier tests may already have raised it. The checks
  // below therefore use the difference from here.
  const std::uint64_t before = weapons::reach::flights();
  for (int i = 0; i < 3; ++i) rig.frame();
  EXPECT_EQ(weapons::reach::flights() - before, 1u);
  // Two levels of absence are told apart here: the outer record exists and says the reach was
  // worked out for this launch value, while the empty `reach_m` says the answer was none. If the
  // outer record were empty too, the next frame could not know that the flight had been done.
  ASSERT_TRUE(rig.ui.watch.reach);
  EXPECT_EQ(rig.ui.watch.reach->reach_m, std::nullopt);
  EXPECT_EQ(rig.ui.watch.kept_overlays->rings.size(), 8u) << "the plane's six and the frigate's two: no reach ring";

  // The kept "none" is tied to its launch value just as a reach is. Two frames follow, so a flight
  // begun on each would give a difference of 3 instead of 2.
  held->magazine = proto::OwnMagazine{{ship(1), 4}, 2000};
  rig.frame();
  rig.frame();
  EXPECT_EQ(weapons::reach::flights() - before, 2u) << "begun again once for the new launch value";
}

TEST(FrameOverlays, BearingTicksStepByTheSettingAndEvery30WithLabelsOff) {
  using settings::BearingLabels;
  const std::pair<BearingLabels, std::uint16_t> cases[] = {
      {BearingLabels::Off, 30}, {BearingLabels::Every90, 90}, {BearingLabels::Every45, 45},
      {BearingLabels::Every15, 15}, {BearingLabels::Every10, 10}};
  // Each case gets a new rig, so no ticks kept from an earlier setting can make a later case pass.
  for (const auto& [labels, degrees] : cases) {
    PlaneRig rig;
    rig.settings.bearing_labels = labels;
    rig.frame();
    ASSERT_TRUE(rig.ui.watch.kept_overlays->bearings);
    EXPECT_EQ(rig.ui.watch.kept_overlays->bearings->step_degrees, degrees) << int(labels);
  }
}

TEST(FrameOverlays, RangeRingsOffLeaveNoRingsNoTicksButTheSpoke) {
  PlaneRig rig;
  // The setting removes the plane rings and the ship's own range rings together, since both live
  // in the same list. The spoke is asked for separately and still points at the selected ship.
  rig.settings.range_rings = false;
  rig.frame();
  const ov::Overlays& overlays = *rig.ui.watch.kept_overlays;
  EXPECT_TRUE(overlays.rings.empty());
  EXPECT_FALSE(overlays.bearings);
  EXPECT_EQ(overlays.spoke, ov::AnchorRequest{ov::target::Ship{ship(1)}});
}

TEST(FrameOverlays, WithoutASelectedShipThePlaneIsTheCameraTargetWithItsDropLineLeftOut) {
  PlaneRig rig;
  // Every own ship gone from the viewer: nothing can be selected.
  rig.h.c().viewer = picture::testing::player(9);
  rig.frame();
  EXPECT_FALSE(rig.ui.selection.ship);
  const ov::Overlays& overlays = *rig.ui.watch.kept_overlays;
  EXPECT_EQ(overlays.spoke, ov::AnchorRequest{ov::target::Fixed{rig.ui.camera.rig.focus()}});
  // With a ship selected this list has eight rings or more. The radar and laser rings go with the
  // selection, while the plane and its step remain, now centred on the camera's focus.
  EXPECT_EQ(overlays.rings.size(), 6u) << "plane rings only";
  EXPECT_TRUE(entries_of<ov::entry::DropLine>(overlays).empty()) << "the plane stands on the camera's target";
}

TEST(FrameOverlays, AViewerOnNoTeamIsWrittenBravoAndSeesEveryOtherShipNeutral) {
  PlaneRig rig;
  // The same viewer without ships also has no team, so no relation of friend or enemy can be
  // worked out for the ships it sees.
  rig.h.c().viewer = picture::testing::player(9);
  rig.move_to(rig.ship_at(5));
  rig.frame();
  rig.frame();
  const ov::Overlays& overlays = *rig.ui.watch.kept_overlays;
  // The overlays need some team written even when the viewer has none. Bravo has no visible effect
  // here, because the friendly and enemy styles are made equal below.
  EXPECT_EQ(overlays.team, proto::Team::Bravo);
  const ov::Style neutral{packed(236, 239, 241, 255), 1.5f};
  EXPECT_EQ(overlays.friendly, neutral);
  EXPECT_EQ(overlays.enemy, neutral);
  EXPECT_EQ(overlays.own, (ov::Style{packed(120, 184, 255, 255), 1.5f}));
  const auto halos = entries_of<ov::entry::Halo>(overlays);
  // Exactly one halo, the hovered ship's: nothing can be selected by this viewer, so there is no
  // selection halo beside it.
  ASSERT_EQ(halos.size(), 1u);
  EXPECT_EQ(halos[0].target, ov::AnchorRequest{ov::target::Ship{ship(5)}});
  // The halo takes the neutral relation colour but its own 1.0, not the 1.5 of the ship styles
  // above.
  EXPECT_EQ(std::get<ov::entry::Halo>(halos[0].kind).style, (ov::Style{packed(236, 239, 241, 255), 1.0f}));
}

TEST(FrameOverlays, HoveredShipsTakeTheirRelationColourAndTheSelectedShipOnlyItsOwnHalo) {
  struct Case {
    std::uint64_t hovered;
    std::vector<std::pair<std::uint64_t, ov::Style>> halos;
  };
  const ov::Style selected{packed(255, 255, 255, 255), 2.0f};
  // Ship 1 is both selected and hovered in the first case and must not get a second halo. The
  // others add a hover halo after the selected one: 2 in the own-ship blue, 4 in green as a
  // friend, 5 in red as an enemy.
  const Case cases[] = {
      {1, {{1, selected}}},
      {2, {{1, selected}, {2, {packed(120, 184, 255, 255), 1.0f}}}},
      {4, {{1, selected}, {4, {packed(143, 224, 138, 255), 1.0f}}}},
      {5, {{1, selected}, {5, {packed(255, 90, 74, 255), 1.0f}}}},
  };
  for (const Case& c : cases) {
    PlaneRig rig;
    rig.move_to(rig.ship_at(c.hovered));
    rig.frame();
    rig.frame();
    std::vector<std::pair<std::uint64_t, ov::Style>> halos;
    for (const ov::Overlay& entry : entries_of<ov::entry::Halo>(*rig.ui.watch.kept_overlays)) {
      // `std::get` throws if a halo is anchored to anything but a ship, so a wrong kind of anchor
      // fails the test here rather than being skipped.
      halos.emplace_back(std::get<ov::target::Ship>(entry.target).id.value(), std::get<ov::entry::Halo>(entry.kind).style);
    }
    EXPECT_EQ(halos, c.halos) << "hovering " << c.hovered;
  }
}

TEST(FrameOverlays, IdenticalFramesHandOutOnceAndANotANumberEveryFrame) {
  PlaneRig rig;
  // A frame hands out overlays only when they differ from the kept ones. The rig's constructor has
  // already run a frame, so this second one with the same input has nothing to give.
  EXPECT_FALSE(rig.frame().overlays) << "nothing changed since the rig's last frame";
  rig.settings.velocity_leaders = !rig.settings.velocity_leaders;
  EXPECT_TRUE(rig.frame().overlays);
  EXPECT_FALSE(rig.frame().overlays);
  OrbitDraft orbit;
  orbit.centre = proto::orbit_centre::Ship{ship(5)};
  // The radius reaches the composed overlays, and NaN compares unequal even to itself. The kept
  // and the new overlays therefore differ on each frame, and the hand-out repeats although nothing
  // was edited.
  orbit.radius_m = std::numeric_limits<float>::quiet_NaN();
  rig.ui.drafts.slot = drafting::OrbitRadius{orbit};
  EXPECT_TRUE(rig.frame().overlays);
  EXPECT_TRUE(rig.frame().overlays) << "a NaN never equals itself";
}

// The derived step and the composition run straight on the command rig's fixed camera at the
// origin looking along −z.
struct DirectRig : UiRig {
  DirectRig() : UiRig(command_match()) {}
  // Starts from an empty record, so nothing in the record is carried over from an earlier call.
  // The rig's `marks` and the burial cache in `ui.watch` do persist between calls.
  frame::Derived derive() {
    frame::Derived derived;
    derive_into(derived);
    return derived;
  }
  // The derived step into a record kept from frame to frame, as the frame keeps it, with the rig's
  // marks or those of `into`.
  void derive_into(frame::Derived& derived) { derive_into(derived, marks); }
  // Takes the marks separately so that a test can derive the same scene twice, once into kept
  // marks and once into new ones, and compare. Both ways share the rig's burial cache.
  void derive_into(frame::Derived& derived, Marks& into) {
    const std::vector<picture::SeenShip> seen = view.contents().ships.seen_all(view.contents().viewer);
    frame::steps::derive(ui, ui.watch.burial, in(), projection, frame::steps::own_ships(seen, view), into, derived);
  }
  // Reads the rig's `marks` as well as `derived`, so run the derived step first or fill the marks
  // by hand. The overlays and the spare point lists are new on each call, and two results can be
  // compared without reuse between them.
  ov::Overlays compose(const frame::Derived& derived) {
    ov::Overlays overlays;
    const std::vector<picture::SeenShip> seen = view.contents().ships.seen_all(view.contents().viewer);
    std::vector<std::vector<GridPos>> spare;
    frame::steps::compose_overlays(ui, in(), projection, derived, marks, frame::steps::own_ships(seen, view), overlays,
                                   spare);
    return overlays;
  }
  // Waypoint ids run from 1 in the order given, so the second point has id 2. The rounded position
  // and the finished path are dereferenced unchecked: pass only points that fit the wire format
  // and form a valid path.
  void path(std::uint64_t id, std::vector<GridPos> points) {
    std::vector<proto::Waypoint> waypoints;
    std::uint8_t next = 1;
    for (const GridPos& at : points) {
      waypoints.push_back(proto::Waypoint{proto::WaypointId{next++}, *proto::WirePosition::round(at), std::nullopt});
    }
    stands(id, proto::movement::Path{*proto::Path::make(std::move(waypoints))});
  }
  Marks marks;
};

TEST(FrameOverlays, APathAllBehindTheCameraLeavesNoMarksAndAWaypointBesideTheScreenKeepsItsMark) {
  DirectRig rig;
  rig.ui.selection.ship = ship(1);
  // The camera looks along −z, so a positive z is behind it. The ship and both waypoints are put
  // there, leaving no end of a leg in front.
  rig.draw(1, GridPos{0, 0, 1280000});  // 10 km behind the camera
  rig.path(1, {GridPos{0, 0, 640000}, GridPos{128000, 0, 640000}});
  rig.derive();
  EXPECT_TRUE(rig.marks.handles.empty());
  EXPECT_TRUE(rig.marks.legs.empty());

  rig.draw(1, GridPos{0, 0, -1280000});
  // The second waypoint is in front of the camera, only far to the side. It has a finite pixel
  // position, unlike a point behind, so it must not be treated the same way.
  rig.path(1, {GridPos{0, 0, -640000}, GridPos{12800000, 0, -1280000}});  // 100 km to the right
  rig.derive();
  ASSERT_EQ(rig.marks.handles.size(), 2u);
  EXPECT_GT(rig.marks.handles[1].x, 1280.0f) << "off the screen, still marked";
  // One leg from the ship to the first waypoint and one between the waypoints. The second survives
  // although one of its ends is off the screen.
  EXPECT_EQ(rig.marks.legs.size(), 2u);
}

// The course marks, path pixels and path legs as words, floats by their bits, to compare kept ones
// with new.
std::vector<std::uint64_t> course_mark_bits(const Marks& marks, const frame::Derived& derived) {
  // Comparing bits is stricter than comparing floats: a NaN matches itself and −0 differs from +0.
  // Kept marks must be the very values a new derivation makes, not merely close ones.
  std::vector<std::uint64_t> bits;
  const auto place = [&](const GridPos& at) {
    // The cast to unsigned keeps a negative coordinate to its 32 bits; converting it straight to a
    // 64-bit word would extend the sign.
    for (const std::int32_t axis : {at.x, at.y, at.z}) bits.push_back(std::bit_cast<std::uint32_t>(axis));
  };
  const auto pixel = [&](float x, float y) {
    bits.push_back(std::bit_cast<std::uint32_t>(x));
    bits.push_back(std::bit_cast<std::uint32_t>(y));
  };
  for (const HandleMark& handle : marks.handles) {
    bits.push_back(handle.ship.value());
    bits.push_back(handle.waypoint);
    pixel(handle.x, handle.y);
  }
  for (const LegMark& leg : marks.legs) {
    bits.push_back(leg.ship.value());
    bits.push_back(leg.index);
    bits.push_back(std::bit_cast<std::uint32_t>(leg.screen_length));
    place(leg.from);
    place(leg.to);
    // The flag goes in before the optional's values, so a leg with no bound cannot read the same
    // as one whose bound happens to match the words that follow. The path pixels below do
    // likewise.
    bits.push_back(leg.bound.has_value());
    if (leg.bound) {
      pixel(leg.bound->from.x, leg.bound->from.y);
      pixel(leg.bound->to.x, leg.bound->to.y);
      bits.push_back(std::bit_cast<std::uint32_t>(leg.bound->slack));
    }
  }
  for (const auto& at : derived.path_pixels) {
    bits.push_back(at.has_value());
    if (at) pixel(at->x, at->y);
  }
  for (const auto& [ship, ends] : derived.legs) {
    bits.push_back(ship.value());
    place(ends.first);
    place(ends.second);
  }
  return bits;
}

TEST(FrameOverlays, CourseMarksAreKeptWhileTheirPathsAndCameraAreAndMadeAnewWhenEitherChanges) {
  struct Change {
    const char* what;
    void (*apply)(DirectRig&);
  };
  // Each entry changes one input the course marks depend on: the path's points, their number, the
  // ship's place, the set of paths shown, the camera's pose and the screen's size. A new input
  // that affects the marks needs an entry here.
  const Change changes[] = {
      {"a waypoint moved", [](DirectRig& rig) { rig.path(1, {GridPos{0, 0, -640000}, GridPos{64000, 0, -960000}}); }},
      {"a waypoint added", [](DirectRig& rig) {
         rig.path(1, {GridPos{0, 0, -640000}, GridPos{128000, 0, -640000}, GridPos{128000, 0, -320000}});
       }},
      {"the ship moved", [](DirectRig& rig) { rig.draw(1, GridPos{-128000, 0, -1280000}); }},
      {"another ship's path shown", [](DirectRig& rig) { rig.path(2, {GridPos{256000, 0, -640000}}); }},
      {"the camera moved", [](DirectRig& rig) { rig.projection = level_camera(at_m(100, 0, 0), 0.0f); }},
      {"the screen narrowed", [](DirectRig& rig) { rig.projection.width = 1000.0f; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    DirectRig rig;
    rig.ui.selection.ship = ship(1);
    rig.path(1, {GridPos{0, 0, -640000}, GridPos{128000, 0, -640000}});
    frame::Derived kept;
    rig.derive_into(kept);
    // The second run has unchanged input, so it takes the path on which marks are kept. The change
    // is then applied to a record that has already been reused once.
    rig.derive_into(kept);
    const std::vector<std::uint64_t> before = course_mark_bits(rig.marks, kept);
    ASSERT_FALSE(rig.marks.legs.empty());
    change.apply(rig);
    rig.derive_into(kept);
    // The reference is made from empty marks and an empty record, so no kept course mark can find
    // its way into it.
    Marks fresh_marks;
    frame::Derived fresh;
    rig.derive_into(fresh, fresh_marks);
    // Guards the test itself: if the change left the marks as they were, stale kept marks would
    // pass the comparison below unnoticed.
    ASSERT_NE(course_mark_bits(fresh_marks, fresh), before) << "the change moves the marks";
    EXPECT_EQ(course_mark_bits(rig.marks, kept), course_mark_bits(fresh_marks, fresh));
    // The marks remember the projection their leg bounds were made through. It must be the current
    // one afterwards, or the next frame would judge whether to keep them against the wrong camera.
    EXPECT_TRUE(rig.marks.bounded_through && camera::same_pixels(*rig.marks.bounded_through, rig.projection));
  }
}

// Through whole frames: the course marks the next frame's hover reads, and the path pixels, are
// those a new record makes through the frame's own camera, while still, once the camera jumped and
// once a waypoint moved.
TEST(FrameOverlays, TheHoversCourseMarksFollowTheCameraAndThePathFrameByFrame) {
  FrameRig rig;
  rig.select(1);
  rig.stands(1, path_of({point(1, 2000.0f), point(2, 3000.0f, 500.0f)}));
  const auto expect_as_made_anew = [&](const char* after) -> std::vector<std::uint64_t> {
    SCOPED_TRACE(after);
    // Rebuilt from what the frame handed out and the camera's last view, so the reference uses the
    // frame's own camera and not a second calculation of it.
    const camera::Projection projection{rig.out.pose, 1280.0f, 800.0f, *rig.ui.camera.last_view};
    const std::vector<picture::SeenShip> seen = rig.view.contents().ships.seen_all(rig.view.contents().viewer);
    Marks marks;
    frame::Derived derived;
    frame::steps::derive(rig.ui, rig.ui.watch.burial, rig.in(), projection, frame::steps::own_ships(seen, rig.view),
                         marks, derived);
    // Two empty sets of marks would compare equal, so the path has to be in view for the check to
    // mean anything.
    EXPECT_FALSE(marks.handles.empty());
    EXPECT_EQ(course_mark_bits(rig.ui.labels.marks, rig.ui.derived()), course_mark_bits(marks, derived));
    return course_mark_bits(marks, derived);
  };
  rig.frame();
  rig.frame();
  const std::vector<std::uint64_t> still = expect_as_made_anew("a still frame");
  // The camera jumps while the path stays, and further down the waypoint moves while the camera
  // stays. Each cause of renewal is thus tried by itself.
  rig.ui.camera.rig = CameraRig::placed_at(proto::GridPos{0, 0, -640000});
  rig.frame();
  EXPECT_NE(expect_as_made_anew("the camera jumped"), still);
  rig.stands(1, path_of({point(1, 2000.0f), point(2, 2500.0f, 500.0f)}));
  rig.frame();
  expect_as_made_anew("a waypoint moved");
}

TEST(FrameOverlays, InsertMarksOnlyOnLegsLongerThan40PixelsAndNotBesideTheDraftedPoint) {
  DirectRig rig;
  rig.ui.selection.ship = ship(1);
  const GridPos a{0, 0, -1280000}, b{128000, 0, -1280000}, c{256000, 0, -1280000}, d{384000, 0, -1280000};
  // The marks are set by hand, without the derived step, to place the pixel lengths exactly on the
  // limit: 40.0 gets no mark and 40.5 does. Ship 2's leg is long enough but belongs to a ship that
  // is not selected.
  rig.marks.legs = {{ship(1), 0, 40.0f, a, b}, {ship(1), 1, 40.5f, b, c}, {ship(1), 2, 300.0f, c, d},
                    {ship(2), 0, 300.0f, a, b}};
  const frame::Derived none;
  const auto inserts = [&] {
    std::vector<GridPos> at;
    for (const ov::Overlay& entry : entries_of<ov::entry::Dot>(rig.compose(none))) {
      const auto& dot = std::get<ov::entry::Dot>(entry.kind);
      EXPECT_EQ(dot.style, (ov::Style{packed(236, 239, 241, 140), 1.0f}));
      EXPECT_EQ(dot.size_px, 4.0f);
      EXPECT_EQ(dot.cross_px, 2.5f);
      at.push_back(std::get<ov::target::Fixed>(entry.target).position);
    }
    return at;
  };
  // The marks stand at the midpoints of legs 1 and 2: (128000 + 256000) / 2 = 192000 and (256000 +
  // 384000) / 2 = 320000.
  EXPECT_EQ(inserts(), (std::vector<GridPos>{GridPos{192000, 0, -1280000}, GridPos{320000, 0, -1280000}}));
  // Legs 1 and 2 meet at the drafted point 1.
  rig.ui.drafts.slot = drafting::Path{PathDraft{.points = {}, .heading = {}, .ship = ship(1), .selected = 1}};
  // Both long legs touch the drafted point and lose their marks, and leg 0 was too short from the
  // start, so none is left.
  EXPECT_TRUE(inserts().empty());
}

TEST(FrameOverlays, ASelectedShipsCourseDrawsItsPathWaypointsAndDropLinesInTheirStyles) {
  DirectRig rig;
  rig.ui.selection.ship = ship(1);
  rig.settings.drop_lines = true;
  const GridPos w1{128000, 0, -640000}, w2{256000, 0, -640000};
  rig.path(1, {w1, w2});
  // Id 2 is the second point, as `path` numbers from 1. The selection is by id, not by index.
  rig.ui.selection.waypoint = SelectedWaypoint{ship(1), proto::WaypointId{2}};
  const ov::Overlays overlays = rig.compose(rig.derive());
  // Only the first five entries are checked; whatever else the frame draws, such as the selection
  // halo, follows them.
  ASSERT_GE(overlays.entries.size(), 5u);
  EXPECT_EQ(overlays.entries[0], (ov::Overlay{ov::target::Ship{ship(1)},
                                             ov::entry::Path{{w1, w2}, {packed(236, 239, 241, 230), 1.0f}}}));
  const ov::Style dropped{packed(236, 239, 241, 77), 1.0f};
  EXPECT_EQ(overlays.entries[1], (ov::Overlay{ov::target::Fixed{w1}, ov::entry::Dot{{packed(255, 255, 255, 255), 1.5f}, 5.5f, {}}}));
  EXPECT_EQ(overlays.entries[2], (ov::Overlay{ov::target::Fixed{w1}, ov::entry::DropLine{dropped}}));
  EXPECT_EQ(overlays.entries[3], (ov::Overlay{ov::target::Fixed{w2}, ov::entry::Dot{{packed(255, 255, 255, 255), 1.5f}, 7.0f, {}}}))
      << "the selected waypoint is drawn larger";
  EXPECT_EQ(overlays.entries[4], (ov::Overlay{ov::target::Fixed{w2}, ov::entry::DropLine{dropped}}));
}

TEST(FrameOverlays, APathCoursesExtraSegmentIsAFaintLineDrawnBeforeItsPath) {
  DirectRig rig;
  rig.ui.selection.ship = ship(1);
  const GridPos w1{128000, 0, -640000}, w2{256000, 0, -640000};
  const GridPos from{0, 12800, 0}, to{64000, 12800, -64000};
  rig.path(1, {w1, w2});
  frame::Derived derived = rig.derive();
  ASSERT_FALSE(derived.courses.empty());
  auto* path = std::get_if<tactical::shape::Path>(&derived.courses.front().shape);
  ASSERT_NE(path, nullptr);
  const ov::Overlays without = rig.compose(derived);
  // The segment is written into the derived record between two compositions of the same scene, so
  // the extra line is the only thing that can differ.
  path->extra = std::pair{from, to};
  const ov::Overlays with = rig.compose(derived);
  ASSERT_EQ(with.entries.size(), without.entries.size() + 1);
  EXPECT_EQ(with.entries[0], (ov::Overlay{ov::target::Fixed{from},
                                         ov::entry::Line{ov::target::Fixed{to}, {packed(236, 239, 241, 38), 1.0f}, 0.0f}}));
  EXPECT_EQ(std::vector(with.entries.begin() + 1, with.entries.end()), without.entries) << "the path and its marks follow";
}

TEST(FrameOverlays, OrbitAndApproachCoursesAndFormationLinksComeInTheirOrderAndStyles) {
  DirectRig rig;
  rig.ui.selection.ship = ship(1);
  // Without this setting the test could not count on ship 2's course, as that ship is not
  // selected. Its line has alpha 77, against 230 for the selected ship's orbit.
  rig.settings.all_paths = true;
  rig.settings.drop_lines = true;
  rig.stands(1, proto::movement::Orbit{proto::orbit_centre::Ship{ship(5)}, 500, proto::Direction{0, 0}});
  rig.stands(2, proto::movement::Approach{ship(6)});
  rig.stands(3, proto::movement::Formation{ship(1), proto::Slot{0, 0, 400}});
  const ov::Overlays overlays = rig.compose(rig.derive());
  const ov::Style dropped{packed(236, 239, 241, 77), 1.0f};
  // The whole list is compared, so this pins the order too: courses with their drop lines, then
  // formation links, then the selection halo, then the camera target's drop line.
  const std::vector<ov::Overlay> want{
      // The selected ship's orbit round frigate 5, its plane's normal decoded from (0, 0), then the
      // drop line at the centre.
      {ov::target::Ship{ship(5)}, ov::entry::Ring{{0.0f, 0.0f, 1.0f}, {packed(236, 239, 241, 230), 1.0f}, 500.0f, 0}},
      {ov::target::Ship{ship(5)}, ov::entry::DropLine{dropped}},
      // Another own ship's approach, in the plain course style.
      {ov::target::Ship{ship(2)}, ov::entry::Line{ov::target::Ship{ship(6)}, {packed(236, 239, 241, 77), 1.0f}, 0.0f}},
      // Frigate 3 follows the selected ship: the link, and a halo as the leader is selected.
      {ov::target::Ship{ship(3)}, ov::entry::Line{ov::target::Ship{ship(1)}, {packed(143, 224, 138, 140), 1.0f}, 0.0f}},
      {ov::target::Ship{ship(3)}, ov::entry::Halo{{packed(143, 224, 138, 255), 1.5f}}},
      {ov::target::Ship{ship(1)}, ov::entry::Halo{{packed(255, 255, 255, 255), 2.0f}}},
      // The plane stands on the selected ship, so the camera's target gets its own drop line.
      {ov::target::Fixed{rig.ui.camera.rig.focus()}, ov::entry::DropLine{dropped}},
  };
  EXPECT_EQ(overlays.entries, want);
}

TEST(BuriedLegs, ALegSharedInAFrameIsTestedOnceAndUnchangedLegsAreTakenOver) {
  buried::BuriedLegs legs;
  int tests = 0;
  const auto burial = [&tests](GridPos a, GridPos) {
    ++tests;
    // The stretch depends on the leg's start, 0.5 for `one` and 1.5 for `two`, so handing back the
    // wrong leg's result would show. The values stand for identity here, not for real fractions.
    return std::vector<buried::Buried>{{0.25f, 0.5f + float(a.x)}};
  };
  const buried::LegEnds one{{0, 0, 0}, {128, 0, 0}}, two{{1, 0, 0}, {128, 0, 0}}, three{{2, 0, 0}, {128, 0, 0}};
  const auto frame = [&](std::vector<buried::LegEnds> ends) {
    std::vector<std::vector<buried::Buried>> got;
    // Lookups go between `begin` and `end`. What was asked for in this round is kept for the next;
    // what was not is dropped at its end.
    legs.begin();
    for (const auto& leg : ends) got.push_back(legs.of(leg, burial));
    legs.end();
    return got;
  };
  const auto first = frame({one, two, one});
  EXPECT_EQ(tests, 2);
  EXPECT_EQ(first[0], first[2]) << "both ships' copies of the leg carry its stretches";
  EXPECT_EQ(frame({one, two}), (std::vector<std::vector<buried::Buried>>{first[0], first[1]}));
  EXPECT_EQ(tests, 2) << "unchanged legs come from the frame before";
  // `two` is not asked for in this round, so the cache ends with `one` and `three` and its size
  // stays 2.
  frame({one, three});
  EXPECT_EQ(tests, 3) << "only the new leg is tested";
  EXPECT_EQ(legs.size(), 2u) << "the leg that went is dropped";
  legs.clear();
  frame({one});
  EXPECT_EQ(tests, 4) << "a new field tests every leg again";
}

TEST(BuriedLines, StretchesBecomeWorldSegmentsForEveryShipOfTheLeg) {
  DirectRig rig;
  buried::BuriedLegs legs;
  const GridPos from{0, 0, 0}, to{128000, 0, 0};  // 1000 m along +x
  const std::vector<tactical::Leg> both{{ship(1), {from, to}}, {ship(2), {from, to}}};
  // The fixture's field holds no rock on this leg, so the cache is primed with a known stretch.
  legs.begin();
  (void)legs.of({from, to}, [](GridPos, GridPos) { return std::vector<buried::Buried>{{0.25f, 0.5f}}; });
  legs.end();
  std::vector<frame::BuriedLine> lines;
  frame::buried_lines(rig.view, both, legs, lines);
  const GridPos a{32000, 0, 0}, b{64000, 0, 0};
  EXPECT_EQ(lines, (std::vector<frame::BuriedLine>{{ship(1), a, b}, {ship(2), a, b}}));
  // The single test is the priming one. Had `buried_lines` missed the cache it would have tested
  // the real field, raised this count and found no rock.
  EXPECT_EQ(legs.tested(), 1u) << "taken over, not tested again";
}

TEST(BuriedLines, AFrameOfTheLastFramesLegsKeepsItsLinesUntilTheCacheIsCleared) {
  DirectRig rig;
  rig.ui.selection.ship = ship(1);
  const GridPos from{0, 0, -128000}, to{128000, 0, -128000};
  rig.path(1, {from, to});
  frame::Derived derived;
  rig.derive_into(derived);
  ASSERT_FALSE(derived.legs.empty());
  const std::vector<frame::BuriedLine> first = derived.buried;
  // The count is read after the first derivation, so it includes the tests that one made; the
  // second must add none.
  const std::uint64_t tested = rig.ui.watch.burial.tested();
  rig.derive_into(derived);
  EXPECT_EQ(derived.buried, first);
  EXPECT_EQ(rig.ui.watch.burial.tested(), tested) << "the same legs test nothing";
  // A new field clears the cache: the next frame's lines come from it again, here primed with a
  // stretch on every leg (the fixture's field holds no rock on them).
  rig.ui.watch.burial.clear();
  rig.ui.watch.burial.begin();
  // Priming uses the ends held in `derived.legs`, because the cache finds a leg by its ends and a
  // differing position would miss.
  for (const auto& [ship_id, ends] : derived.legs) {
    (void)rig.ui.watch.burial.of(ends, [](GridPos, GridPos) { return std::vector<buried::Buried>{{0.25f, 0.5f}}; });
  }
  rig.ui.watch.burial.end();
  rig.derive_into(derived);
  EXPECT_EQ(derived.buried.size(), derived.legs.size()) << "one primed stretch a leg";
  // Shows that clearing the cache also ends the reuse of the record's own lines. The legs have not
  // changed, so a check on the legs alone would have kept the old ones.
  EXPECT_NE(derived.buried, first);
}

TEST(FrameLabels, TheLabelRequestCarriesClassTextsNumbersAndTheSettings) {
  PlaneRig rig;
  rig.settings.names_allowed = false;
  rig.frame();
  const vey_render::labels::LabelFrame& labels = rig.out.labels;
  // Texts are per class, not per ship: the six ships below share two of them.
  ASSERT_EQ(labels.texts.size(), 2u);
  EXPECT_EQ(labels.texts[0].key, 0u);
  // "Frigate": 'F' is code 38 ('F' − ' '), then 'r', 'i', 'g', 'a', 't', 'e'.
  EXPECT_EQ(labels.texts[0].glyph_codes, (std::vector<std::uint32_t>{38, 82, 73, 71, 65, 84, 69}));
  // The numbers come in ship order, so index 4 is ship 5.
  ASSERT_EQ(labels.ship_numbers.size(), 6u);
  EXPECT_EQ(labels.ship_numbers[4].ship, ship(5));
  EXPECT_EQ(labels.ship_numbers[4].number, 5u);
  EXPECT_EQ(labels.box_colour, packed(0, 0, 0, 140));
  EXPECT_EQ(labels.join_distance, rig.settings.label_join_distance);
  EXPECT_EQ(labels.hold_distance, rig.settings.label_hold_distance);
  // The rig turns off `names_allowed` alone, and that is enough to hide the names whatever the
  // other switch says.
  EXPECT_FALSE(labels.ship_names_shown) << "names need both switches";
  EXPECT_EQ(labels.leader_lines_drawn, rig.settings.leader_lines);
  EXPECT_TRUE(labels.glyph_rows.empty()) << "a recording context bakes no fonts";
}

}  // namespace
}  // namespace vey_client::play::ui
