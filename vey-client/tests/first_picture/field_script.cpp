#include "vey-client/tests/first_picture/field_script.hpp"

#include <cmath>
#include <numbers>

#include "shader-common/src/motion.hpp"
#include "vey-client/tests/support/picture/fixture.hpp"
#include "vey-client/tests/support/picture/stand_ins.hpp"

namespace vey_client::first_picture {

namespace {

namespace proto = vey_protocol;
namespace pt = play::picture::testing;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;

constexpr float kFov = 1.0471976f;  // 60 degrees
constexpr double kGridPerM = 128.0;
constexpr int kGridPerWire = 8;
// The stations' positions in the "tiny" field, metres.
constexpr double kStationX = 10000.0;

// A ship id per role.
constexpr std::uint64_t kAlphaStation = 1;
constexpr std::uint64_t kBravoStation = 2;
constexpr std::uint64_t kNear = 11;
constexpr std::uint64_t kMid = 12;
constexpr std::uint64_t kFar = 13;
constexpr std::uint64_t kPushing = 14;
constexpr std::uint64_t kTurning = 15;

GridPos grid(vec3 m) {
  return GridPos{int(std::lround(m.x * kGridPerM)), int(std::lround(m.y * kGridPerM)), int(std::lround(m.z * kGridPerM))};
}
vec3 metres(GridPos g) { return vec3(float(g.x / kGridPerM), float(g.y / kGridPerM), float(g.z / kGridPerM)); }

// The field shot's camera orbits a point this far ahead of its eye. The clip bands grow with the
// orbit distance (objects within a tenth of it fade out or are cut), so a short one leaves every
// frigate of the shot whole.
constexpr float kFocusM = 1000.0f;

// The eye of an orbit camera around `target` (metres) at `distance_m`, looking at it through a
// focus kFocusM ahead, and the frigates laid out along its view.
Shot shot_at(vec3 target, float distance_m, float yaw, float pitch, std::array<float, 3> ahead,
             std::array<vec3, 3> aside) {
  const vec3 far_eye = metres(*vey_render::view::orbit_eye(grid(target), distance_m, yaw, pitch));
  const vec3 view = vey_shader_common::unit_or_zero(target - far_eye);
  const GridPos eye = *vey_render::view::orbit_eye(grid(far_eye + view * kFocusM), kFocusM, yaw, pitch);
  Shot shot{vey_render::view::CameraPose{1, kFocusM, eye, vey_render::view::orbit_rotation(yaw, pitch), kFov}, {}};
  const vec3 from = metres(eye);
  for (std::size_t i = 0; i < 3; ++i) shot.frigates.push_back(from + view * ahead[i] + aside[i]);
  return shot;
}

proto::WirePosition wire_at(vec3 m) {
  const GridPos g = grid(m);
  return *proto::WirePosition::from_wire(g.x / kGridPerWire, g.y / kGridPerWire, g.z / kGridPerWire);
}

proto::ShipWhole whole(std::uint64_t id, vec3 at, std::optional<proto::Fixed<vey_shader_common::ShipAcceleration>> a = {},
                       std::optional<proto::Fixed<vey_shader_common::ShipAngularVelocity>> w = {},
                       std::optional<proto::Fixed<vey_shader_common::ShipAngularAcceleration>> dw = {}) {
  return proto::ShipWhole{pt::ship(id),
                          proto::WireMotion{kBatchTick, proto::WireSegment{wire_at(at), {0, 0, 0}, a, w, dw,
                                                                           *vey_shader_common::Orientation::round(
                                                                               vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f))}}};
}

// The classes: the frigate (class 0) with its launcher and turret point defence that fires a round
// every 0.1 s out to 800 m, so that a firing shows a few rounds at once; the station (class 1).
proto::ShownClasses field_classes() {
  vey_protocol::testing::ClassSpec frigate = pt::class_specs().front();
  frigate.point_defence = true;
  frigate.pd_fixed = false;
  frigate.pd = {800.0f, 0.1f, 1.0f, 0.5f, 1.0f};
  return pt::shown_classes({frigate, vey_protocol::testing::station_spec()});
}

// The missiles: eight from the near frigate's two launch cells at the mid frigate, one every
// 2 ticks from the batch's tick, all inside their guidance window at the render time; then one
// burns out (an event), one hits (gone reason 0), one is shot down (reason 3), and the mid
// frigate's turret fires at the first from tick 34 (four rounds in flight at the render time).
// A hit's flash lives 0.08 s and lies inside its ball, so a stray missile from the turning frigate
// at the far one shows a flash of its own: it ends at the render tick with gone reason 2, a flash
// and no ball, away from the salvo's glow.
constexpr std::uint64_t kFirstMissile = 100;
constexpr std::uint32_t kSalvo = 8;
constexpr std::uint32_t kSalvoSpacing = 2;  // ticks between members
constexpr std::uint64_t kFiringFrom = 34;

constexpr std::uint64_t kStray = 108;

void add_salvo(std::vector<std::pair<std::uint64_t, proto::StreamRecord>>& batch) {
  batch.emplace_back(kBatchTick, pt::launch(pt::ship(kNear), kFirstMissile, kSalvo, pt::ship(kMid), kBatchTick,
                                            kSalvoSpacing));
  batch.emplace_back(kBatchTick, pt::launch(pt::ship(kTurning), kStray, 1, pt::ship(kFar), kBatchTick, 0));
}

void add_salvo_events(std::vector<std::pair<std::uint64_t, proto::StreamRecord>>& batch) {
  batch.emplace_back(kFiringFrom, proto::PdFire{proto::MountRef{pt::ship(kMid), 0},
                                                proto::PdSeries{pt::missile(kFirstMissile), kFiringFrom}});
  batch.emplace_back(36, proto::Burnout{pt::missile(kFirstMissile + 1)});
  batch.emplace_back(37, proto::MissileGone{pt::missile(kFirstMissile + 2), proto::missile_gone_why::Kind0{}});
  batch.emplace_back(38, proto::MissileGone{pt::missile(kFirstMissile + 3), proto::missile_gone_why::Kind3{}});
  batch.emplace_back(kRenderTime.tick, proto::MissileGone{pt::missile(kStray), proto::missile_gone_why::Kind2{0}});
}

// The engines' effects: a frigate between the near and the mid one, 1.3 km from the field shot's
// eye (near enough for a plume two pixels wide, far enough to be drawn as its impostor, the tiers
// that list plumes), at rest until it lights its engines at full throttle (field_ignition), and one
// between the camera and the near one that pushes while it turns about its up axis (its thrusters
// light, its ribbon bends).

void add_effects(std::vector<std::pair<std::uint64_t, proto::StreamRecord>>& batch, const Shot& shot) {
  constexpr std::uint16_t kFrigateClass = 0;
  using Accel = proto::Fixed<vey_shader_common::ShipAcceleration>;
  const Accel full_ahead(4096, 0, 0);  // 16 m/s² along the frigate's +x: full throttle
  const vec3 pushing = shot.frigates[1] + (shot.frigates[0] - shot.frigates[1]) * 0.4f + vec3(-450.0f, 220.0f, 0.0f);
  const vec3 turning = shot.frigates[0] + vec3(-120.0f, 50.0f, -90.0f);
  batch.emplace_back(kBatchTick, pt::appears(kPushing, 1, proto::Team::Alpha, 4, kFrigateClass));
  batch.emplace_back(kBatchTick, whole(kPushing, pushing));
  batch.emplace_back(kBatchTick, pt::appears(kTurning, 1, proto::Team::Alpha, 5, kFrigateClass));
  batch.emplace_back(kBatchTick, whole(kTurning, turning, full_ahead,
                                       proto::Fixed<vey_shader_common::ShipAngularVelocity>(0, 1638, 0),        // 0.4 rad/s
                                       proto::Fixed<vey_shader_common::ShipAngularAcceleration>(0, 4915, 0)));  // 0.3 rad/s²
}

// The crowd (Shot::crowd): launched with the salvo by a frigate 3 km behind the eye at one 3 km
// further on, so that neither they, their smoke nor their light reaches the picture.
constexpr std::uint64_t kCrowdLauncher = 16;
constexpr std::uint64_t kCrowdTarget = 17;
constexpr std::uint64_t kFirstCrowdMissile = 1000;

void add_crowd(std::vector<std::pair<std::uint64_t, proto::StreamRecord>>& batch, const Shot& shot) {
  constexpr std::uint16_t kFrigateClass = 0;
  const vec3 eye = metres(shot.pose.eye);
  const vec3 back = vey_shader_common::unit_or_zero(eye - shot.frigates[0]);
  batch.emplace_back(kBatchTick, pt::appears(kCrowdLauncher, 1, proto::Team::Alpha, 6, kFrigateClass));
  batch.emplace_back(kBatchTick, whole(kCrowdLauncher, eye + back * 3000.0f));
  batch.emplace_back(kBatchTick, pt::appears(kCrowdTarget, std::nullopt, proto::Team::Bravo, 7, kFrigateClass));
  batch.emplace_back(kBatchTick, whole(kCrowdTarget, eye + back * 6000.0f));
  batch.emplace_back(kBatchTick, pt::launch(pt::ship(kCrowdLauncher), kFirstCrowdMissile, shot.crowd,
                                            pt::ship(kCrowdTarget), kBatchTick, 0));
}

}  // namespace

Shot field_shot() {
  Shot shot = shot_at(vec3(0.0f, 5000.0f, 0.0f), 25000.0f, std::numbers::pi_v<float>, -0.3f, {250.0f, 2000.0f, 14000.0f},
                      {vec3(40.0f, -25.0f, 0.0f), vec3(-350.0f, -60.0f, 0.0f), vec3(1400.0f, 200.0f, 0.0f)});
  shot.overlays = field_overlays();
  return shot;
}

Shot close_frigate_shot() {
  Shot shot = field_shot();
  shot.overlays = {};  // an empty overlay: the pass runs and draws nothing
  const vec3 near = shot.frigates[0];
  // Yaw an eighth of a turn puts the eye on −x and +z of the frigate: behind its engine (which
  // faces −x) and on the sun's side, so that its sunlit half faces the camera.
  constexpr float kYaw = std::numbers::pi_v<float> / 4.0f;
  const GridPos eye = *vey_render::view::orbit_eye(grid(near), 110.0f, kYaw, 0.35f);
  shot.pose = vey_render::view::CameraPose{1, 110.0f, eye, vey_render::view::orbit_rotation(kYaw, 0.35f), kFov};
  return shot;
}

Shot close_crowd_shot() {
  Shot shot = close_frigate_shot();
  shot.crowd = kCrowd;
  return shot;
}

namespace {

namespace ov = vey_render::overlay;

// Packed RGBA, red in the low byte.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

ov::Overlay on_ship(std::uint64_t id, ov::OverlayKind kind) { return ov::Overlay{ov::target::Ship{pt::ship(id)}, std::move(kind)}; }

// The viewer, the three relation styles and the class marks of the frigate (a ring, class 0) and
// the stations (a square with a bar across, class 1).
void overlay_styles(ov::Overlays& o) {
  o.viewer = pt::player(1);
  o.team = proto::Team::Alpha;
  o.own = ov::Style{rgba(90, 230, 120, 255), 1.5f};
  o.friendly = ov::Style{rgba(90, 170, 255, 255), 1.5f};
  o.enemy = ov::Style{rgba(255, 80, 70, 255), 1.5f};
  o.class_marks = {ov::ClassMark{std::nullopt, 6.0f, 0, 0}, ov::ClassMark{std::nullopt, 9.0f, 1, 1}};
}

// A held lock on the mid frigate, and one on the far frigate made from tick 30 to tick 50: at the
// shot's render time (tick 40.25) a little over half of its arc.
void overlay_locks(ov::Overlays& o) {
  const ov::Style lock{rgba(255, 210, 60, 255), 1.5f, false, true};
  o.entries.push_back(on_ship(kMid, ov::entry::Lock{lock, std::nullopt}));
  o.entries.push_back(on_ship(kFar, ov::entry::Lock{lock, ov::LockTimes{{30, 0.0f}, {50, 0.0f}}}));
}

// A screen ring on the alpha station and corner brackets on the bravo station.
void overlay_station_marks(ov::Overlays& o) {
  o.entries.push_back(on_ship(kAlphaStation, ov::entry::ScreenRing{ov::Style{rgba(90, 170, 255, 200), 1.0f}, 16.0f, 4.0f}));
  o.entries.push_back(on_ship(kBravoStation, ov::entry::Halo{ov::Style{rgba(255, 80, 70, 255), 1.5f}}));
}

// Around the near frigate: two dashed range rings in its horizontal plane and a ring of arrows
// turning about its up axis.
void overlay_rings(ov::Overlays& o) {
  o.spoke = ov::target::Ship{pt::ship(kNear)};
  o.rings = {ov::RangeRing{60.0f, ov::Style{rgba(200, 200, 200, 160), 1.0f, true}},
             ov::RangeRing{120.0f, ov::Style{rgba(200, 200, 200, 120), 1.0f, true}}};
  o.entries.push_back(on_ship(kNear, ov::entry::Ring{{0.0f, 1.0f, 0.0f}, ov::Style{rgba(90, 230, 120, 220), 2.0f}, 90.0f, 0}));
}

}  // namespace

ov::Overlays field_overlays() {
  ov::Overlays o;
  overlay_styles(o);
  overlay_locks(o);
  overlay_station_marks(o);
  overlay_rings(o);
  return o;
}

proto::Welcome field_welcome() {
  proto::Welcome welcome = pt::welcome(1);
  welcome.settings = pt::settings(kField);
  welcome.classes = field_classes();
  return welcome;
}

std::vector<std::pair<std::uint64_t, proto::StreamRecord>> field_batch(const Shot& shot) {
  using Batch = std::vector<std::pair<std::uint64_t, proto::StreamRecord>>;
  constexpr std::uint16_t kFrigateClass = 0;
  constexpr std::uint16_t kStationClass = 1;
  Batch batch{
      {kBatchTick, pt::appears(kAlphaStation, std::nullopt, proto::Team::Alpha, 1, kStationClass)},
      {kBatchTick, pt::appears(kBravoStation, std::nullopt, proto::Team::Bravo, 2, kStationClass)},
      {kBatchTick, whole(kAlphaStation, vec3(float(-kStationX), 0.0f, 0.0f))},
      {kBatchTick, whole(kBravoStation, vec3(float(kStationX), 0.0f, 0.0f))},
  };
  const std::array<std::uint64_t, 3> frigates{kNear, kMid, kFar};
  for (std::size_t i = 0; i < frigates.size(); ++i) {
    batch.emplace_back(kBatchTick, pt::appears(frigates[i], 1, proto::Team::Alpha, std::uint16_t(i + 1), kFrigateClass));
    std::optional<proto::Fixed<vey_shader_common::ShipAcceleration>> accelerating;
    // The near one thrusts, so that the close shot shows its engine's light on the hull.
    if (frigates[i] == kNear) accelerating = proto::Fixed<vey_shader_common::ShipAcceleration>(4096, 0, 0);
    batch.emplace_back(kBatchTick, whole(frigates[i], shot.frigates[i], accelerating));
  }
  add_salvo(batch);
  add_effects(batch, shot);
  if (shot.crowd > 0) add_crowd(batch, shot);
  return batch;
}

std::vector<std::pair<std::uint64_t, proto::StreamRecord>> field_beams() {
  return {{kBeamTick, proto::BeamShot{proto::MountRef{pt::ship(kTurning), 0}, pt::ship(kNear), true}},
          {kBeamTick, proto::BeamShot{proto::MountRef{pt::ship(kNear), 0}, pt::ship(kFar), false}}};
}

std::vector<std::pair<std::uint64_t, proto::StreamRecord>> field_ignition() {
  using Accel = proto::Fixed<vey_shader_common::ShipAcceleration>;
  using Turn = proto::Fixed<vey_shader_common::ShipAngularAcceleration>;
  return {{kIgnitionTick, proto::ShipChange{pt::ship(kPushing), Accel(4096, 0, 0), Turn(0, 0, 0)}}};
}

std::vector<std::pair<std::uint64_t, proto::StreamRecord>> field_later_batch() {
  std::vector<std::pair<std::uint64_t, proto::StreamRecord>> batch;
  add_salvo_events(batch);
  return batch;
}

}  // namespace vey_client::first_picture
