// The label kinds through the whole pass: names with their ranks and distances, lock countdowns,
// weapon tags and enemy-lock counts, path numbers, facing marks and the ETA, ring and bearing
// labels, and bad input.
#include "vey-client/src/play/ui/labels/labels.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "vey-client/src/play/ui/labels/kinds.hpp"
#include "vey-client/src/play/ui/labels/mark_place.hpp"
#include "vey-client/tests/play/ui/marks_rig.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::ui::labels {
namespace {

using pass::testing::RecordingUiContext;
using picture::testing::ship;
using vey_shader_common::GridPos;
using vey_shader_common::vec4;

constexpr std::uint64_t kSelected = 1;

// One pass into lists of its own.
LabelsOut one_pass(pass::UiContext& ui, const LabelIn& in, std::span<const Rect> caller) {
  LabelRoom room;
  labels(ui, in, caller, room);
  return std::move(room.out);
}

// The viewer's ship 1 (Alpha) selected, 1000 m ahead of the camera; enemies (Bravo, player 2)
// are added where a test puts them, by their distance from ship 1 and a bearing off the line of sight.
struct KindsRig : testing::MarksRig {
  KindsRig() {
    add(kSelected);
    draw(kSelected, ahead_of_selected(0, 0));
    ui.selection.ship = ship(kSelected);
  }
  // `distance_m` from ship 1, `degrees` right of straight on and `elevation` degrees up.
  static GridPos ahead_of_selected(double distance_m, double degrees, double elevation = 0) {
    const double a = degrees * std::numbers::pi / 180;
    const double e = elevation * std::numbers::pi / 180;
    return GridPos{int(std::lround(distance_m * std::sin(a) * std::cos(e) * 128)),
                   int(std::lround(distance_m * std::sin(e) * 128)),
                   int(std::lround((-1000 - distance_m * std::cos(a) * std::cos(e)) * 128))};
  }
  // `distance_m` from the camera along the ray `degrees` right of straight ahead.
  static GridPos on_ray(double distance_m, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return GridPos{int(std::lround(distance_m * std::sin(a) * 128)), 0, int(std::lround(-distance_m * std::cos(a) * 128))};
  }
  void enemy(std::uint64_t id, GridPos at) {
    add(id, 2, vey_protocol::Team::Bravo);
    draw(id, at);
  }
  void lock(std::uint64_t locker, std::uint64_t target, vey_protocol::LockState state) {
    if (!pending.empty()) apply_added();
    picture->contents.ships.lock(vey_protocol::LockChange{ship(locker), ship(target), state}, 20);
  }
  LabelsOut frame(std::span<const Rect> panels = {}) {
    RecordingUiContext context({testing::kRigWidth, testing::kRigHeight});
    if (!pending.empty()) apply_added();
    const PictureView seen = view();
    std::vector<tactical::Drawn> courses;
    tactical::courses(courses, ui, settings, seen, time);
    const LabelIn in{seen, ui, settings, bindings, projection, time, rings, courses};
    return one_pass(context, in, panels);
  }

  Ui ui = Ui::at(GridPos{});
  settings::UiSettings settings;
  keys::Bindings bindings = keys::Bindings::of(keys::Preset{}, {});
  camera::Projection projection{vey_render::view::CameraPose{1, 0, GridPos{}, vec4(0, 0, 0, 1), testing::kRigFov},
                                testing::kRigWidth, testing::kRigHeight, camera};
  tactical::RingSet rings{};
};

std::vector<std::string> texts(const LabelsOut& out) {
  std::vector<std::string> all;
  for (const LabelBox& box : out.boxes) all.emplace_back(box.text);
  return all;
}

const LabelBox* find(const LabelsOut& out, std::string_view text) {
  const auto at = std::ranges::find(out.boxes, text, &LabelBox::text);
  return at == out.boxes.end() ? nullptr : &*at;
}

TEST(LabelKinds, EnemyNamesCarryTheirDistanceFromTheSelectedShip) {
  KindsRig rig;
  rig.settings.bearing_labels = settings::BearingLabels::Off;
  // Spread on screen so that no names meet.
  rig.enemy(11, KindsRig::ahead_of_selected(9949.9, 0, 4));
  rig.enemy(12, KindsRig::ahead_of_selected(12345, 0, -4));
  rig.enemy(13, KindsRig::ahead_of_selected(512.4, 40));
  for (const std::uint64_t target : {11, 12, 13}) rig.lock(kSelected, target, vey_protocol::lock_state::Held{});
  const LabelsOut out = rig.frame();
  EXPECT_TRUE(find(out, "Frigate 11 · 9.9 km")) << ::testing::PrintToString(texts(out));
  EXPECT_TRUE(find(out, "Frigate 12 · 12 km"));
  EXPECT_TRUE(find(out, "Frigate 13 · 512 m"));
  EXPECT_TRUE(find(out, "Frigate 1")) << "the selected ship's own name";
  // Ranked: the selected ship first, then the rest nearest the camera first.
  EXPECT_EQ(out.named, (std::vector<vey_protocol::ShipId>{ship(1), ship(13), ship(11), ship(12)}));
}

TEST(LabelKinds, NamesOffLeaveTheHealthBarsAndOverlappingNamesGiveWayByRank) {
  {
    KindsRig rig;
    rig.settings.names = false;
    rig.picture->contents.ships.held(ship(kSelected))->health = vey_protocol::Health{ship(kSelected), {500, 250}, 20};
    RecordingUiContext context({testing::kRigWidth, testing::kRigHeight});
    const PictureView seen = rig.view();
    const LabelIn in{seen, rig.ui, rig.settings, rig.bindings, rig.projection, rig.time, rig.rings, {}};
    const LabelsOut out = one_pass(context, in, {});
    EXPECT_TRUE(out.named.empty());
    EXPECT_FALSE(context.on(kLabelLayer).empty()) << "the selected ship's bars are painted";
  }
  {
    KindsRig rig;  // two enemies on one ray from the camera: the nearer one's name stays
    rig.enemy(11, KindsRig::on_ray(3000, 15));
    rig.enemy(12, KindsRig::on_ray(2000, 15));
    rig.enemy(13, KindsRig::on_ray(600, 0));  // just over ship 1: its name meets the selected ship's
    for (const std::uint64_t target : {11, 12, 13}) rig.lock(kSelected, target, vey_protocol::lock_state::Held{});
    const LabelsOut out = rig.frame();
    EXPECT_EQ(out.named, (std::vector<vey_protocol::ShipId>{ship(1), ship(12)}))
        << ::testing::PrintToString(texts(out));
  }
}

TEST(LabelKinds, AtMost300NamesArePlaced) {
  KindsRig rig;
  rig.settings.bearing_labels = settings::BearingLabels::Off;
  rig.draw(kSelected, GridPos{0, 0, 50 * 128});  // behind the camera: no name of its own
  // 301 locked enemies on a grid of names that never meet: 10 columns 128 points apart, rows 25
  // apart, each a metre further off than the one before.
  const double per_px = 5000.0 / (0.5 * testing::kRigHeight / std::tan(testing::kRigFov / 2.0));
  std::uint64_t furthest = 0;
  double most = 0;
  for (std::uint64_t i = 0; i < 301; ++i) {
    const double x = 64 + 128.0 * double(i % 10) - testing::kRigWidth / 2;
    const double y = 20 + 25.0 * double(i / 10) - testing::kRigHeight / 2;
    const double depth = 5000 + double(i);
    const GridPos at{int(std::lround(x * per_px * depth / 5000 * 128)), int(std::lround(-y * per_px * depth / 5000 * 128)),
                     int(std::lround(-depth * 128))};
    rig.enemy(100 + i, at);
    rig.lock(kSelected, 100 + i, vey_protocol::lock_state::Held{});
    const double d = std::hypot(double(at.x), double(at.y), double(at.z));
    if (d > most) std::tie(most, furthest) = std::pair{d, 100 + i};
  }
  const LabelsOut out = rig.frame();
  ASSERT_EQ(out.named.size(), 300u);
  EXPECT_EQ(std::ranges::find(out.named, ship(furthest)), out.named.end()) << "the furthest, last in sort order";
}

TEST(LabelKinds, LocksCountDownAndOwnShipsShowTheEnemyLocksOnThem) {
  KindsRig rig;
  rig.enemy(11, KindsRig::ahead_of_selected(3000, 10));
  rig.lock(kSelected, 11, vey_protocol::lock_state::Making{20 + 60});  // made in 3 s
  for (std::uint64_t locker = 21; locker <= 25; ++locker) {
    rig.add(locker, 2, vey_protocol::Team::Bravo);
    rig.lock(locker, kSelected,
             locker <= 23 ? vey_protocol::LockState{vey_protocol::lock_state::Held{}}
                          : vey_protocol::LockState{vey_protocol::lock_state::Making{100}});
  }
  const LabelsOut out = rig.frame();
  const LabelBox* countdown = find(out, "3.0 s");
  ASSERT_TRUE(countdown) << ::testing::PrintToString(texts(out));
  EXPECT_EQ(countdown->tip, LabelTip(kLockTip));
  const LabelBox* count = find(out, "3/5");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->tip, LabelTip(std::string_view("Enemy locks on it: 3 made, of 5")));

  // Once made the countdown is gone; a panel over the count drops it.
  rig.lock(kSelected, 11, vey_protocol::lock_state::Held{});
  const Rect everything{{0, 0}, {testing::kRigWidth, testing::kRigHeight}};
  const LabelsOut covered = rig.frame({&everything, 1});
  EXPECT_FALSE(find(covered, "3/5"));
  EXPECT_FALSE(find(covered, "3.0 s"));
}

// The frame keeps the pass's lists and text from frame to frame: a pass into room a busier pass
// left writes what a pass into fresh room writes, texts and tips alike.
TEST(LabelKinds, APassIntoKeptRoomWritesWhatAFreshPassWrites) {
  KindsRig rig;
  rig.enemy(11, KindsRig::ahead_of_selected(3000, 10));
  rig.enemy(12, KindsRig::ahead_of_selected(5000, -10));
  rig.lock(kSelected, 11, vey_protocol::lock_state::Making{20 + 60});
  for (std::uint64_t locker = 21; locker <= 25; ++locker) {
    rig.add(locker, 2, vey_protocol::Team::Bravo);
    rig.lock(locker, kSelected, vey_protocol::lock_state::Held{});
  }
  LabelRoom kept;
  const auto pass_into_kept = [&] {
    RecordingUiContext context({testing::kRigWidth, testing::kRigHeight});
    if (!rig.pending.empty()) rig.apply_added();
    const PictureView seen = rig.view();
    std::vector<tactical::Drawn> courses;
    tactical::courses(courses, rig.ui, rig.settings, seen, rig.time);
    labels(context, LabelIn{seen, rig.ui, rig.settings, rig.bindings, rig.projection, rig.time, rig.rings, courses},
           {}, kept);
  };
  pass_into_kept();
  pass_into_kept();
  const LabelsOut busy = rig.frame();
  ASSERT_TRUE(find(busy, "5/5")) << ::testing::PrintToString(texts(busy));
  EXPECT_EQ(kept.out.boxes, busy.boxes);

  // Fewer labels: the lock made, two lockers gone.
  rig.lock(kSelected, 11, vey_protocol::lock_state::Held{});
  rig.picture->contents.ships.lock(vey_protocol::LockChange{ship(24), ship(kSelected), std::nullopt}, 21);
  rig.picture->contents.ships.lock(vey_protocol::LockChange{ship(25), ship(kSelected), std::nullopt}, 21);
  pass_into_kept();
  const LabelsOut fewer = rig.frame();
  ASSERT_TRUE(find(fewer, "3/3")) << ::testing::PrintToString(texts(fewer));
  EXPECT_EQ(kept.out.boxes, fewer.boxes);
  EXPECT_EQ(kept.out.named, fewer.named);
}

// "LAS" sits below left of a locked target's mark and "MSL" below right, each 16 points beyond its
// radius: the two boxes share their bottom edge and lie mirrored about the mark's centre.
TEST(LabelKinds, ALockedTargetCarriesTheTagOfEachWeaponEngagedOnIt) {
  const struct {
    const char* what;
    std::optional<std::uint64_t> lasers;
    std::optional<std::uint64_t> missiles;
    bool las;
    bool msl;
  } cases[] = {
      {"both weapons", 11, 11, true, true},
      {"lasers alone", 11, std::nullopt, true, false},
      {"missiles alone", std::nullopt, 11, false, true},
      {"engaged on a ship it has no lock on", 12, 12, false, false},
      {"neither", std::nullopt, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    KindsRig rig;
    rig.settings.bearing_labels = settings::BearingLabels::Off;
    rig.enemy(11, KindsRig::ahead_of_selected(3000, 10));
    rig.enemy(12, KindsRig::ahead_of_selected(3000, -10));
    rig.lock(kSelected, 11, vey_protocol::lock_state::Held{});
    std::optional<vey_protocol::MissileEngagement> engagement;
    if (c.missiles) engagement = vey_protocol::MissileEngagement{ship(*c.missiles), std::nullopt};
    rig.picture->contents.ships.standing(
        ship(kSelected), vey_protocol::StandingOrders{vey_protocol::movement::Holding{}, std::nullopt,
                                                     c.lasers ? std::optional(ship(*c.lasers)) : std::nullopt, engagement});
    const LabelsOut out = rig.frame();
    const LabelBox* las = find(out, "LAS");
    const LabelBox* msl = find(out, "MSL");
    EXPECT_EQ(las != nullptr, c.las) << c.what << ": " << ::testing::PrintToString(texts(out));
    EXPECT_EQ(msl != nullptr, c.msl) << c.what;
    if (las != nullptr) {
      EXPECT_EQ(las->tip, LabelTip(std::string_view("The selected ship's lasers are engaged on it")));
    }
    if (msl != nullptr) {
      EXPECT_EQ(msl->tip, LabelTip(std::string_view("The selected ship's missiles are engaged on it")));
    }
    if (las == nullptr || msl == nullptr) continue;
    const auto mark = mark_place(rig.view(), rig.ui.labels.push, rig.projection, rig.time, ship(11));
    ASSERT_TRUE(mark);
    EXPECT_NEAR(las->rect.max.x, mark->at.x - mark->radius - 16, 1e-3);
    EXPECT_NEAR(msl->rect.min.x, mark->at.x + mark->radius + 16, 1e-3);
    EXPECT_NEAR(las->rect.max.y, mark->at.y + mark->radius + 14, 1e-3);
    EXPECT_EQ(las->rect.max.y, msl->rect.max.y);
  }
}

// Waypoints 2 km ahead whose marks lie at known points: each facing mark's box starts 8 points
// right of its point and 2 below it; an aimed ship is named, one not seen is "a ship".
TEST(LabelKinds, AWaypointWithAFacingCarriesTheFacingMarkAndNamesAnAimedShip) {
  KindsRig rig;
  rig.settings.bearing_labels = settings::BearingLabels::Off;
  rig.enemy(11, KindsRig::on_ray(5000, 20));
  namespace aim = vey_protocol::aim;
  const struct {
    Vec2 at;
    std::optional<vey_protocol::Aim> aim;
    const char* text;  // none: no facing mark
    const char* tip;
  } points[] = {
      {{300, 300}, aim::Direction{*vey_protocol::Direction::of(1, 0, 0)}, "⌖", "The leg's heading: a direction"},
      {{500, 300}, aim::Ship{ship(11)}, "⌖ Frigate 11", "The leg's heading: aimed at that ship"},
      {{700, 300}, aim::Ship{ship(99)}, "⌖ a ship", "The leg's heading: aimed at that ship"},
      {{900, 300}, aim::Missile{picture::testing::missile(40)}, "⌖", "The leg's heading: aimed at that volley"},
      {{1100, 300}, aim::Rock{0}, "⌖", "The leg's heading: aimed at that rock"},
      {{640, 550}, std::nullopt, nullptr, nullptr},
  };
  std::vector<vey_protocol::Waypoint> path;
  for (const auto& p : points) {
    std::optional<vey_protocol::Facing> facing;
    if (p.aim) facing = vey_protocol::Facing{*p.aim, std::nullopt};
    path.push_back(vey_protocol::Waypoint{vey_protocol::WaypointId{std::uint8_t(path.size() + 1)},
                                          *vey_protocol::WirePosition::round(testing::MarksRig::at_pixel(2000, p.at.x, p.at.y)),
                                          facing});
  }
  rig.picture->contents.ships.standing(
      ship(kSelected), vey_protocol::StandingOrders{vey_protocol::movement::Path{*vey_protocol::Path::make(path)},
                                                   std::nullopt, std::nullopt, std::nullopt});
  const LabelsOut out = rig.frame();
  std::vector<const LabelBox*> marks;
  for (const LabelBox& box : out.boxes) {
    if (box.text.starts_with("⌖")) marks.push_back(&box);
  }
  ASSERT_EQ(marks.size(), 5u) << ::testing::PrintToString(texts(out));
  for (std::size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(marks[i]->text, points[i].text);
    EXPECT_EQ(marks[i]->tip, LabelTip(std::string_view(points[i].tip))) << points[i].text;
    // A grid step off after the wire's rounding, 2.3 m a pixel at 2 km.
    EXPECT_NEAR(marks[i]->rect.min.x, points[i].at.x + 8, 0.1) << points[i].text;
    EXPECT_NEAR(marks[i]->rect.min.y, points[i].at.y + 2, 0.1) << points[i].text;
  }
  EXPECT_TRUE(find(out, "6")) << "the point without a facing is numbered all the same";
}

TEST(LabelKinds, APathBeingPlacedSkipsItsNewPointInNumbersAndTheEta) {
  KindsRig rig;
  rig.settings.bearing_labels = settings::BearingLabels::Off;
  // Four points 500 m apart straight on from ship 1, the third new and being placed.
  PathDraft draft{{}, std::nullopt, ship(kSelected), 2};
  for (std::uint8_t i = 0; i < 4; ++i) {
    draft.points.push_back(vey_protocol::Waypoint{vey_protocol::WaypointId{std::uint8_t(i + 1)},
                                                  *vey_protocol::WirePosition::round(
                                                      KindsRig::ahead_of_selected(500.0 * (i + 1), 20)),
                                                  std::nullopt});
  }
  rig.ui.drafts.slot = drafting::Path{draft};
  const LabelsOut out = rig.frame();
  std::vector<std::string> numbers;
  for (const std::string& text : texts(out)) {
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) numbers.push_back(text);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3"}));
  // The route skips the new point: 2000 m in all at the frigate's 100 m/s.
  EXPECT_TRUE(find(out, "ETA ~20s")) << ::testing::PrintToString(texts(out));

  draft.editing = true;  // an existing point: counted, and on the route
  rig.ui.drafts.slot = drafting::Path{draft};
  const LabelsOut editing = rig.frame();
  EXPECT_TRUE(find(editing, "ETA ~20s"));
  EXPECT_TRUE(find(editing, "4"));
}

TEST(LabelKinds, RingsAndBearingsReadTheirDistancesAndDegrees) {
  KindsRig rig;
  rig.rings.centre = GridPos{0, -100 * 128, -3000 * 128};
  rig.rings.step = 100.0f;
  rig.rings.rings = {{500.0f, tactical::RingOf::Plane}, {12000.0f, tactical::RingOf::Radar}, {1500.0f, tactical::RingOf::Lasers}};
  rig.settings.bearing_labels = settings::BearingLabels::Every45;
  const LabelsOut out = rig.frame();
  const LabelBox* plane = find(out, "500 m");
  ASSERT_TRUE(plane) << ::testing::PrintToString(texts(out));
  EXPECT_EQ(plane->tip, LabelTip(std::string_view("A range ring: its distance from the reference point")));
  EXPECT_TRUE(find(out, "lasers 1.5 km"));
  std::vector<std::string> bearings;
  for (const std::string& text : texts(out)) {
    if (text.ends_with("°")) bearings.push_back(text);
  }
  // Every45: at most the eight from 000° to 315°, in that order, those without room left out.
  const std::vector<std::string> every45 = {"000°", "045°", "090°", "135°", "180°", "225°", "270°", "315°"};
  auto next = every45.begin();
  for (const std::string& b : bearings) {
    next = std::find(next, every45.end(), b);
    ASSERT_NE(next, every45.end()) << b << " in " << ::testing::PrintToString(bearings);
    ++next;
  }
  EXPECT_GE(bearings.size(), 4u) << ::testing::PrintToString(bearings);
}

TEST(LabelKinds, AHoveredGroupShowsItsFadedOutlineAndItsBreakdownBelowItsCentre) {
  KindsRig rig;
  rig.settings.bearing_labels = settings::BearingLabels::Off;
  rig.ui.selection.ship.reset();
  for (std::uint64_t id = 11; id <= 13; ++id) rig.enemy(id, KindsRig::on_ray(4000, double(id) - 12.0));
  rig.ui.labels.groups = {Group{{ship(11), ship(12), ship(13)}, ship(11)}};
  rig.ui.hover.under = Under{under::Group{ship(11)}, 0.0f};
  RecordingUiContext context({testing::kRigWidth, testing::kRigHeight});
  const PictureView seen = rig.view();
  const LabelIn in{seen, rig.ui, rig.settings, rig.bindings, rig.projection, rig.time, rig.rings, {}};
  const LabelsOut out = one_pass(context, in, {});
  ASSERT_EQ(texts(out), std::vector<std::string>{"Frigate ×3"});
  // Three members on a line: one segment, each end grown 8 points; the enemy red at 0.6.
  std::vector<RecordingUiContext::Line> lines;
  for (const auto& call : context.on(kLabelLayer)) {
    if (const auto* line = std::get_if<RecordingUiContext::Line>(&call)) lines.push_back(*line);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].stroke, (pass::Stroke{1.0f, Premul{153, 54, 44, 153}}));
  const float centre_x = (lines[0].from.x + lines[0].to.x) / 2;
  EXPECT_NEAR(out.boxes[0].rect.min.x + out.boxes[0].rect.max.x, 2 * centre_x, 1e-2) << "centred below the centre";
  EXPECT_NEAR(out.boxes[0].rect.min.y, lines[0].from.y + 18, 1e-2);

  // A panel over the label drops it (the outline stays).
  const Rect panel{{0, 0}, {testing::kRigWidth, testing::kRigHeight}};
  RecordingUiContext covered({testing::kRigWidth, testing::kRigHeight});
  EXPECT_TRUE(one_pass(covered, in, {&panel, 1}).boxes.empty());
}

TEST(LabelKinds, ShipsWithNoPlaceGetNoLabel) {
  KindsRig rig;
  rig.enemy(11, GridPos{0, 0, 10 * 128});  // behind the camera
  rig.lock(kSelected, 11, vey_protocol::lock_state::Making{80});
  rig.lock(kSelected, 99, vey_protocol::lock_state::Making{80});  // not seen
  rig.rings.rings = {{NAN, tactical::RingOf::Plane}, {INFINITY, tactical::RingOf::Radar}};
  const LabelsOut out = rig.frame();
  EXPECT_EQ(texts(out), std::vector<std::string>{"Frigate 1"});
}

}  // namespace
}  // namespace vey_client::play::ui::labels
