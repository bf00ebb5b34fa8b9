// The effects pass's view half on the device: rings and rows filled by hand, a four-sample depth
// cleared to a known value, the soft draws recorded over a cleared 128 × 128 resolved target, and
// the planar depth and colour read back. Blast sizes are checked in pixels against the blast
// formulas worked here, not through the shared code the programs run.
#include "vey-render/src/effects/pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "shader-common/src/effects.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"
#include "vey-render/tests/support/pixels.hpp"

namespace vey_render::effects {
namespace {

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;
using sc::vec3;

constexpr std::uint32_t kSide = 128;
constexpr std::uint32_t kTick = 1000;
constexpr float kNear = 0.5f;
constexpr float kFov = 1.0f;

sc::EffectParams default_params(std::uint32_t tick, float fraction) {
  sc::EffectParams p{};
  p.tick = tick;
  p.fraction = fraction;
  const auto looks = quality::Tuning::defaults().effects;
  std::memcpy(&p.tuning, looks.data(), sizeof(p.tuning));
  return p;
}

sc::GridPos grid_of(vec3 m) {
  return sc::GridPos(int(std::lround(m.x * 128.0f)), int(std::lround(m.y * 128.0f)), int(std::lround(m.z * 128.0f)));
}

// What one view draws: the camera at the grid origin looking along −z at tick kTick.
struct SoftScene {
  std::vector<sc::ShipRow> ships{sc::ShipRow{}};
  std::vector<sc::Pose> poses{sc::Pose{}};
  std::vector<std::uint32_t> decisions{0, 0, 0, 127, 0};
  std::vector<sc::EffectKindRow> effect_kinds{sc::EffectKindRow{}};
  std::vector<sc::EngineRow> engines{sc::EngineRow{}};
  std::vector<sc::KindRow> kinds{sc::KindRow{}};
  std::vector<sc::BeamEntry> beams{sc::BeamEntry{}};
  std::vector<sc::BlastEntry> blasts{sc::BlastEntry{}};
  std::uint64_t ship_rows = 0;
  std::uint32_t tick = kTick;
  float fraction = 0.0f;
  float depth = 0.0f;                 // the four-sample depth everywhere (reversed: 0 is far)
  vk::Color clear{0.0, 0.0, 0.0, 0.0};  // the resolved target before the soft passes
  bool shield_hits = true;
  std::uint32_t ribbon_cap = 40;  // the Ribbons level's samples

  sc::View view() const {
    return sc::View::make({0, 0, 0}, {0, 0, 0, 1}, tick, fraction, kFov, float(kSide), float(kSide), kNear);
  }
  // A blast of `kind` at `at` (m from the eye) that started `age_ticks` before the view.
  void blast(std::uint32_t kind, vec3 at, float age_ticks) {
    sc::BlastEntry b{};
    b.position = grid_of(at);
    const float whole = std::floor(age_ticks);
    // It starts at the whole ticks before the view's tick; the view's fraction makes up the rest.
    b.tick_word = tick - std::uint32_t(whole) + 1u;
    b.tick_fraction = 0.0f;
    fraction = age_ticks - whole;
    b.kind = kind;
    blasts[0] = b;
  }
  // Ship row 0, live and drawn at `at` with a shield of `semi` axes.
  void shielded_ship(vec3 at, vec3 semi) {
    ships[0].live = 1;
    ships[0].kind_word = 1;
    ships[0].orientation.largest = 3;
    poses[0].position[0] = at.x;
    poses[0].position[1] = at.y;
    poses[0].position[2] = at.z;
    poses[0].position[3] = 1.0f;
    poses[0].rotation[3] = 1.0f;
    effect_kinds[0].semi_axes = sc::float3_of(semi);
    decisions = {1, 0, 0, 127, 0};
    ship_rows = 1;
  }
};

struct SoftImage {
  std::vector<std::uint32_t> draws;  // the three indirect draw records
  std::vector<float> planar;  // kSide × kSide, rows from the top
  std::vector<float> rgba;    // 4 a pixel
  std::uint64_t groups_made = 0;  // the bind groups the read frame's recording made
  float channel(int x, int y, int c) const { return rgba[(std::size_t(y) * kSide + std::size_t(x)) * 4 + std::size_t(c)]; }
  // Pixels of row y whose channel c is above `floor`.
  int lit_in_row(int y, int c, float floor) const {
    int n = 0;
    for (int x = 0; x < int(kSide); ++x) n += channel(x, y, c) > floor ? 1 : 0;
    return n;
  }
};

class EffectsDrawsTest : public vey_render::test::GpuPassTest<EffectsPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    if (HasFatalFailure()) return;
    build_pipelines();
  }

  vk::Texture texture(const char* label, std::uint32_t samples, vk::TextureFormat format, std::uint32_t use) {
    return device_->create_texture({label, {kSide, kSide, 1}, 1, samples, vk::TextureDimension::D2, format, use});
  }

  // Records the view's soft stage with `pass` (the fixture's when none) and reads both targets;
  // `frames_before` earlier frames of the same view over the same buffers and targets come first.
  SoftImage render(const SoftScene& s, EffectsPass* pass = nullptr, timing::ViewTiming* timing = nullptr,
                   int frames_before = 0) {
    auto view_handle = (pass ? *pass : *pass_).open_view(context());
    EXPECT_TRUE(view_handle);
    EffectsView& effects = *view_handle;
    sc::EffectParams params = default_params(s.tick, s.fraction);
    params.ship_rows = std::uint32_t(s.ship_rows);
    params.ribbon_cap = s.ribbon_cap;
    device_->queue().write_buffer(effects.params.get(), 0, std::as_bytes(std::span(&params, 1)));
    const sc::View record = s.view();
    const auto view = uniform_of("view", record);
    struct CullBlock {
      sc::vec4 planes[5];
      sc::vec4 rest[4];
    } cull{};
    const sc::Frustum frustum = sc::Frustum::of(record.view_projection);
    std::copy(std::begin(frustum.planes), std::end(frustum.planes), std::begin(cull.planes));
    const auto cull_params = uniform_of("cull params", cull);
    const auto ships = storage_of("ship table", s.ships);
    const auto poses = storage_of("cull poses", s.poses);
    const auto decisions = storage_of("cull decisions", s.decisions);
    const auto effect_kinds = storage_of("effect kinds", s.effect_kinds);
    const auto engines = storage_of("engines", s.engines);
    const auto kinds = storage_of("kind rows", s.kinds);
    std::vector<sc::BeamEntry> beam_rows = s.beams;
    beam_rows.resize(4096);
    std::vector<sc::BlastEntry> blast_rows = s.blasts;
    blast_rows.resize(8192);
    const auto beams = storage_of("beam ring", beam_rows);
    const auto blasts = storage_of("blast ring", blast_rows);
    const auto ribbons = storage_of("ribbon rings", std::vector<sc::RibbonSample>(41 * std::max<std::size_t>(1, s.ships.size())));
    const auto cleared = storage_of("cleared ship slots", std::vector<std::uint32_t>{0});
    const auto blast_list = storage_of("blast list", std::vector<sc::BlastRow>{sc::BlastRow{}});
    const auto chains = storage_of("chain table", std::vector<sc::ChainRow>{sc::ChainRow{}});

    namespace usage = vk::TextureUsage;
    auto depth = texture("depth", 4, vk::TextureFormat::Depth32Float, usage::kRenderAttachment | usage::kTextureBinding);
    auto planar = texture("planar depth", 1, vk::TextureFormat::R32Float,
                          usage::kRenderAttachment | usage::kTextureBinding | usage::kCopySrc);
    auto resolved = texture("resolved", 1, vk::TextureFormat::Rgba16Float, usage::kRenderAttachment | usage::kCopySrc);
    auto planar_out = device_->create_buffer({"planar out", std::uint64_t{kSide} * kSide * 4, vk::BufferUsage::kCopyDst | vk::BufferUsage::kCopySrc});
    auto colour_out = device_->create_buffer({"colour out", std::uint64_t{kSide} * kSide * 8, vk::BufferUsage::kCopyDst | vk::BufferUsage::kCopySrc});

    auto encoder = device_->create_command_encoder("frame");
    {
      auto scene_depth = encoder.begin_render_pass(
          {"scene depth", {}, vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear, vk::StoreOp::Store, s.depth},
           std::nullopt});
      scene_depth.end();
      auto scene_colour = encoder.begin_render_pass(
          {"scene colour", {{resolved, {}, vk::LoadOp::Clear, vk::StoreOp::Store, s.clear}}, std::nullopt, std::nullopt});
      scene_colour.end();
    }
    const ViewFrame frame{*device_,
                          SceneBuffers{ships, ribbons, cleared, beams, blasts, blast_list, chains},
                          s.ship_rows,
                          effects,
                          view,
                          cull_params,
                          decisions,
                          poses,
                          KindRows{effect_kinds, engines, kinds},
                          depth,
                          planar,
                          resolved,
                          pass::Viewport{0, 0, kSide, kSide},
                          s.shield_hits,
                          true,
                          timing};
    for (int f = 0; f < frames_before; ++f) {
      auto earlier = device_->create_command_encoder("earlier frame");
      (pass ? *pass : *pass_).record(earlier, frame, SoftSmoke{});
      device_->queue().submit(earlier.finish());
    }
    const std::uint64_t groups_before = vk::testing::bind_groups_made(*device_);
    (pass ? *pass : *pass_).record(encoder, frame, SoftSmoke{});
    const std::uint64_t groups_made = vk::testing::bind_groups_made(*device_) - groups_before;
    encoder.copy_texture_to_buffer(planar, 0, planar_out, 0, kSide * 4);
    encoder.copy_texture_to_buffer(resolved, 0, colour_out, 0, kSide * 8);
    device_->queue().submit(encoder.finish());

    SoftImage image;
    image.groups_made = groups_made;
    const auto draw_bytes = read(vk::test::storage_copy(*device_, effects.draws.get()), 0, 48);
    image.draws.resize(12);
    std::memcpy(image.draws.data(), draw_bytes.data(), 48);
    const auto planar_bytes = read(planar_out, 0, std::uint64_t{kSide} * kSide * 4);
    image.planar.resize(std::size_t{kSide} * kSide);
    std::memcpy(image.planar.data(), planar_bytes.data(), planar_bytes.size());
    const auto colour_bytes = read(colour_out, 0, std::uint64_t{kSide} * kSide * 8);
    image.rgba = vey_render::test::half_floats(colour_bytes);
    save(image);
    return image;
  }

  // The colour as an 8-bit PNG (each channel over 4, clamped), for a look.
  static void save(const SoftImage& image) {
    if (!std::getenv("VEY_TEST_IMAGES")) return;
    std::vector<std::uint8_t> rgb(std::size_t{kSide} * kSide * 3);
    for (std::size_t p = 0; p < std::size_t{kSide} * kSide; ++p)
      for (std::size_t c = 0; c < 3; ++c) rgb[p * 3 + c] = vey_render::test::unorm(image.rgba[p * 4 + c] / 4.0f);
    vey_render::test::save_png("effects.png", kSide, kSide, 3, rgb);
  }

};

// The planar depth is near ÷ the nearest sample's depth, exactly as the CPU divides; where nothing
// was drawn (depth 0) it is the largest float, so soft effects are never clipped there.
TEST_F(EffectsDrawsTest, TheDepthResolveWritesNearOverDepthExactly) {
  for (const float d : {0.25f, 0.3f, 0.7f, 1.0f, 0.0f}) {
    SoftScene s;
    s.depth = d;
    const SoftImage image = render(s);
    const float expected = d > 0.0f ? kNear / d : std::numeric_limits<float>::max();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(image.planar[0]), std::bit_cast<std::uint32_t>(expected)) << d;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(image.planar[kSide * kSide / 2 + 17]), std::bit_cast<std::uint32_t>(expected))
        << d;
  }
  EXPECT_EQ(sc::planar_depth(0.5f, 0.25f), 2.0f);
}

// A ball grows from 9 m to 78 m over its 1.37 s and a flash from 4 m to 32 m over its 0.08 s; seen
// 100 m or 400 m away, the lit run through the blast's centre spans the sphere's silhouette.
TEST_F(EffectsDrawsTest, BallsAndFlashesAreAsWideInPixelsAsTheirRadiiSay) {
  struct Case {
    std::uint32_t kind;
    float age_ticks;
    float distance;
    float radius;  // m: ball (30 + 230 √x) × 0.3, flash (20 + 140 x) × 0.2, x the age over the life
  };
  const auto ball = [](float ticks) { return (30.0f + 230.0f * std::sqrt(ticks * 0.05f / 1.37f)) * 0.3f; };
  const auto flash = [](float ticks) { return (20.0f + 140.0f * (ticks * 0.05f / 0.08f)) * 0.2f; };
  const Case cases[] = {
      {0, 0.0f, 100.0f, 9.0f},
      {0, 26.0f, 400.0f, ball(26.0f)},
      {1, 0.0f, 100.0f, 4.0f},
      {1, 1.5f, 100.0f, flash(1.5f)},
  };
  for (const Case& c : cases) {
    SoftScene s;
    s.blast(c.kind, vec3(0.0f, 0.0f, -c.distance), c.age_ticks);
    const SoftImage image = render(s);
    // A ray passes within the radius of the centre out to the angle asin(radius / distance).
    const float pixels = std::tan(std::asin(c.radius / c.distance)) * s.view().projection_scale() * float(kSide) * 0.5f;
    const int lit = image.lit_in_row(kSide / 2, 0, 1e-3f);
    EXPECT_NEAR(float(lit) * 0.5f, pixels, 1.5f) << "kind " << c.kind << " age " << c.age_ticks;
  }
  EXPECT_NEAR(ball(27.4f), 78.0f, 1e-3f);
  EXPECT_NEAR(flash(1.6f), 32.0f, 1e-3f);
}

// The soft draws write alpha 0 and blend by maximum: over a green of 100 a flash keeps the
// green and brings its own red and blue. Shields add: the same green rises.
TEST_F(EffectsDrawsTest, MaximumBlendKeepsTheBrighterChannelAndShieldsAdd) {
  SoftScene s;
  s.clear = {0.5, 100.0, 0.0, 1.0};
  s.blast(1, vec3(0.0f, 0.0f, -100.0f), 0.0f);
  const SoftImage flash = render(s);
  const int c = kSide / 2;
  EXPECT_NEAR(flash.channel(c, c, 0), 8.0f, 0.01f);  // (1.0, 0.75, 0.35) × 8
  EXPECT_EQ(flash.channel(c, c, 1), 100.0f);
  EXPECT_NEAR(flash.channel(c, c, 2), 2.8f, 0.01f);
  EXPECT_EQ(flash.channel(c, c, 3), 1.0f) << "alpha stays";
  EXPECT_EQ(flash.channel(2, 2, 0), 0.5f) << "away from the flash";

  SoftScene shield;
  shield.clear = {0.0, 100.0, 0.0, 1.0};
  shield.shielded_ship(vec3(0.0f, 0.0f, -200.0f), vec3(40.0f, 40.0f, 40.0f));
  // A hit on the near side of the shield, right now: kind 7 draws no blast of its own.
  shield.blasts[0] = sc::BlastEntry{grid_of(vec3(0, 0, -160)), kTick + 1, {0.0f, 0.0f, 1.0f}, 1, 7, 0.0f, {0, 0}};
  const SoftImage hit = render(shield);
  EXPECT_GT(hit.channel(c, c, 1), 100.5f) << "added to the green";
  EXPECT_GT(hit.channel(c, c, 2), 1.0f);
  EXPECT_EQ(hit.channel(2, 2, 1), 100.0f) << "outside the shield's square";

  shield.shield_hits = false;
  const SoftImage off = render(shield);
  EXPECT_EQ(off.channel(c, c, 1), 100.0f) << "ShieldHits 0 draws no shields";
  EXPECT_EQ(off.channel(c, c, 2), 0.0f);
}

// With the eye inside a shield's bounding sphere the shield's square is the whole viewport: its
// rim floor lights every pixel, corners included.
TEST_F(EffectsDrawsTest, AnEyeInsideAShieldSphereShadesTheWholeViewport) {
  SoftScene s;
  s.shielded_ship(vec3(0.0f, 0.0f, -30.0f), vec3(50.0f, 50.0f, 50.0f));
  s.blasts[0] = sc::BlastEntry{grid_of(vec3(0, 0, -80)), kTick + 1, {0.0f, 0.0f, -1.0f}, 1, 7, 0.0f, {0, 0}};
  const SoftImage image = render(s);
  int dark = 0;
  for (int y = 0; y < int(kSide); ++y)
    for (int x = 0; x < int(kSide); ++x) dark += image.channel(x, y, 2) > 0.0f ? 0 : 1;
  EXPECT_EQ(dark, 0);
  EXPECT_GT(image.channel(kSide / 2, kSide / 2, 2), image.channel(0, 0, 2)) << "the hit's spot is straight ahead";
}

// One ship 200 m ahead pushing forward at full throttle and sideways along +y: it lists its ribbon,
// a plume for each of its two engines while it is seen at a distant tier, and the one of its four
// thrusters that faces −y. The draws' instance counts are what `list_effects` counted, and the
// listed plumes draw their orange light, as bright as the ship's distant share.
TEST_F(EffectsDrawsTest, AShipListsItsRibbonPlumesAndLitThrusters) {
  SoftScene base;
  base.shielded_ship(vec3(0.0f, 0.0f, -200.0f), vec3(0.0f));
  base.ships[0].acceleration = {12 * 256, 5 * 256, 0};
  sc::EffectKindRow& kind = base.effect_kinds[0];
  kind.engine_count = 2;
  kind.thruster_count = 4;
  kind.plume_colour = {1.0f, 0.5f, 0.2f};
  kind.plume_length = 20.0f;
  kind.trail_origin = {-30.0f, 0.0f, 0.0f};
  kind.trail_direction = {-1.0f, 0.0f, 0.0f};
  const float ribbon[9] = {0.55f, 0.8f, 1.0f, 3.0f, 0.1f, 0.32f, 1.0f, 4.0f, 1.0f};
  std::memcpy(kind.ribbon.values, ribbon, sizeof(ribbon));
  base.engines.clear();
  for (const float y : {-3.0f, 3.0f}) base.engines.push_back({{-30.0f, y, 0.0f}, 3.0f, {-1.0f, 0.0f, 0.0f}, 0});
  for (const vec3 d : {vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1)})
    base.engines.push_back({sc::float3_of(d * 6.0f), 1.0f, sc::float3_of(d), 0});
  base.kinds[0].tier_count = 5;  // mesh tiers 0 to 2, the impostor 3, the dot 4
  base.kinds[0].mesh_tiers = 3;
  struct Case {
    const char* what;
    std::vector<std::uint32_t> decision;
    std::uint32_t ribbon_cap;
    float pose_scale;
    std::uint32_t ribbons, plumes, thrusters;
  };
  const Case cases[] = {
      {"at the dot tier", {1, 4, 0, 127, 0}, 40, 1.0f, 1, 2, 1},
      {"at the impostor tier", {1, 3, 0, 127, 0}, 40, 1.0f, 1, 2, 1},
      {"at a mesh tier: no plumes", {1, 1, 0, 127, 0}, 40, 1.0f, 1, 0, 1},
      {"fading from a mesh tier into the impostor", {1, 3, 3, 64, 0}, 40, 1.0f, 1, 2, 1},
      {"Ribbons 0: no ribbon", {1, 4, 0, 127, 0}, 0, 1.0f, 0, 2, 1},
      {"not drawn: no pose, no ribbon", {0, 0, 0, 127, 0}, 40, 0.0f, 0, 0, 0},
  };
  std::map<std::string, float> nozzle_red;
  for (const Case& c : cases) {
    SoftScene s = base;
    s.decisions = c.decision;
    s.ribbon_cap = c.ribbon_cap;
    s.poses[0].position[3] = c.pose_scale;
    const SoftImage image = render(s);
    EXPECT_EQ(image.draws[0], 720u) << c.what;
    EXPECT_EQ(image.draws[1], c.ribbons) << c.what;
    EXPECT_EQ(image.draws[5], c.plumes) << c.what;
    EXPECT_EQ(image.draws[9], c.thrusters) << c.what;
    // The plumes' orange (red above blue) shows only where plumes are listed: the ribbon and the
    // thrusters are bluish. The brightest red is the plumes' nozzles.
    int orange = 0;
    float red = 0.0f;
    for (int y = 0; y < int(kSide); ++y) {
      for (int x = 0; x < int(kSide); ++x) {
        orange += image.channel(x, y, 0) > image.channel(x, y, 2) ? 1 : 0;
        red = std::max(red, image.channel(x, y, 0));
      }
    }
    EXPECT_EQ(orange > 0, c.plumes > 0) << c.what << ": " << orange << " orange pixels";
    nozzle_red[c.what] = red;
  }
  // Halfway through the fade (64 of 127) from a mesh tier the plume is half as bright.
  EXPECT_NEAR(nozzle_red["fading from a mesh tier into the impostor"] / nozzle_red["at the impostor tier"],
              64.0f / 127.0f, 0.01f);
}

// A view's second frame over the same buffers and targets binds the groups of its first: it makes
// none, and draws the same picture.
TEST_F(EffectsDrawsTest, ASteadyViewsFrameMakesNoBindGroupAndDrawsTheSame) {
  SoftScene s;
  s.shielded_ship(vec3(0.0f, 0.0f, -200.0f), vec3(0.0f));
  s.blast(1, vec3(0.0f, 0.0f, -100.0f), 0.0f);
  const SoftImage first = render(s);
  const SoftImage steady = render(s, nullptr, nullptr, 1);
  EXPECT_EQ(first.groups_made, 7u) << "the list's three, the resolve's and the draws' three";
  EXPECT_EQ(steady.groups_made, 0u);
  EXPECT_EQ(steady.draws, first.draws);
  EXPECT_EQ(steady.planar, first.planar);
  EXPECT_EQ(steady.rgba, first.rgba);
}

// A beam that misses runs 1.5 times as far as the point 12 m (1.2 × the least target size of
// 10 m) beside its target: from the shooter 100 m left of the target, 1.5 × √(100² + 12²) =
// 151.08 m. The light is made from the same capsule, so it ends where the drawn beam does: the
// lit run of pixels ends at the capsule's head.
TEST_F(EffectsDrawsTest, AMissedBeamEndsWhereItsLightDoes) {
  SoftScene s;
  s.ships.assign(2, sc::ShipRow{});
  s.poses.assign(2, sc::Pose{});
  const vec3 at[2] = {vec3(-50.0f, 0.0f, -200.0f), vec3(50.0f, 0.0f, -200.0f)};
  for (int i = 0; i < 2; ++i) {
    s.ships[i].live = 1;
    s.ships[i].kind_word = 1;
    s.ships[i].orientation.largest = 3;
    s.poses[i].position[0] = at[i].x;
    s.poses[i].position[1] = at[i].y;
    s.poses[i].position[2] = at[i].z;
    s.poses[i].position[3] = 1.0f;
    s.poses[i].rotation[3] = 1.0f;
  }
  s.decisions.assign(10, 0);
  s.ship_rows = 2;
  sc::BeamEntry beam{};
  beam.shooter_word = 1;
  beam.target_word = 2;
  beam.tick = kTick;
  beam.hit = 0;
  beam.seed = 0x40000000u;  // a quarter turn about the line of fire
  beam.drawn_fraction = 1.0f;
  s.beams[0] = beam;
  const SoftImage image = render(s);

  const sc::EffectParams e = default_params(kTick, 0.0f);
  const sc::LightTarget target = sc::beam_target(true, s.poses[1], true, s.effect_kinds[0], true, s.kinds[0]);
  const sc::Capsule drawn = sc::beam_capsule(beam, true, s.poses[0], target, e);
  ASSERT_TRUE(drawn.drawn);
  EXPECT_NEAR(sc::length3(drawn.head - drawn.tail), 1.5f * std::sqrt(100.0f * 100.0f + 12.0f * 12.0f), 1e-2f);

  // Where the view puts a point, in pixels from the top left.
  const sc::mat4& m = s.view().view_projection;
  const auto pixel_of = [&](vec3 p) {
    float c[4];
    for (int r = 0; r < 4; ++r) c[r] = m[0][r] * p.x + m[1][r] * p.y + m[2][r] * p.z + m[3][r];
    return std::pair{(c[0] / c[3] * 0.5f + 0.5f) * float(kSide), (0.5f - c[1] / c[3] * 0.5f) * float(kSide)};
  };
  const auto [tail_x, tail_y] = pixel_of(drawn.tail);
  const auto [head_x, head_y] = pixel_of(drawn.head);
  const float dx = head_x - tail_x;
  const float dy = head_y - tail_y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // The furthest lit pixel along the beam from its tail.
  float reach = 0.0f;
  for (int y = 0; y < int(kSide); ++y)
    for (int x = 0; x < int(kSide); ++x)
      if (image.channel(x, y, 2) > 0.5f)
        reach = std::max(reach, ((float(x) + 0.5f - tail_x) * dx + (float(y) + 0.5f - tail_y) * dy) / length);
  EXPECT_NEAR(reach, length, 2.0f) << "the drawn beam ends at the head its light ends at";
}

// With the view's timing the soft stage writes the Effects stage's start (at the list, or at the
// depth resolve when no ship is listed), its end at the end of "soft", and the start of "soft":
// the stage and "soft" take time, the smoke's parts none.
TEST_F(EffectsDrawsTest, TheSoftStageTimesTheEffectsStageAndTheSoftPass) {
  using quality::Stage;
  SoftScene listed;
  listed.shielded_ship(vec3(0.0f, 0.0f, -200.0f), vec3(10.0f));
  SoftScene bare;
  bare.blast(1, vec3(0.0f, 0.0f, -100.0f), 0.0f);
  for (const SoftScene* s : {&listed, &bare}) {
    auto opened = timing::ViewTiming::open(context());
    ASSERT_TRUE(opened);
    if (!*opened) GTEST_SKIP() << "the device has no timestamp queries";
    timing::ViewTiming& timing = **opened;
    render(*s, nullptr, &timing);
    const auto start = 2 * static_cast<std::size_t>(Stage::Effects);
    EXPECT_TRUE(timing.written()[start] && timing.written()[start + 1] && timing.written()[32]) << s->ship_rows;
    EXPECT_EQ(timing.written().count(), 3u) << s->ship_rows;
    auto encoder = device_->create_command_encoder("resolve");
    timing.resolve(encoder);
    device_->queue().submit(encoder.finish());
    device_->poll(vk::Wait::yes);
    const auto arrived = timing.arrived(device_->timestamp_period());
    ASSERT_EQ(arrived.size(), 1u);
    const quality::StageTimes& times = arrived[0].second;
    EXPECT_GT(times[Stage::Effects], quality::Duration{0}) << s->ship_rows;
    ASSERT_TRUE(times.soft);
    EXPECT_GT(times.soft->soft_effects, quality::Duration{0});
    EXPECT_LE(times.soft->soft_effects, times[Stage::Effects]) << "\"soft\" is the stage's last part";
    EXPECT_EQ(times.soft->half, quality::Duration{0}) << "no smoke";
  }
}

// The lists start at one entry each and grow to the largest scene of the frame: a ribbon, four
// plumes and ten thrusters a ship row; a smaller frame leaves them as they are.
TEST_F(EffectsDrawsTest, TheListsGrowToTheLargestSceneOfTheFrame) {
  EXPECT_EQ(pass_->ribbon_list().size(), 4u);
  EXPECT_EQ(pass_->plume_list().size(), 8u);
  EXPECT_EQ(pass_->thruster_list().size(), 8u);
  vey_render::scene::SceneHandle small, large;
  small.ship_rows = 3;
  large.ship_rows = 5;
  std::array<pass::ViewRequest, 2> requests{};
  requests[0].scene = &small;
  requests[1].scene = &large;
  ASSERT_TRUE(pass_->prepare(context(), requests));
  EXPECT_EQ(pass_->ribbon_list().size(), 5u * 4);
  EXPECT_EQ(pass_->plume_list().size(), 5u * 4 * 8);
  EXPECT_EQ(pass_->thruster_list().size(), 5u * 10 * 8);
  ASSERT_TRUE(pass_->prepare(context(), std::span(requests).first(1)));
  EXPECT_EQ(pass_->thruster_list().size(), 5u * 10 * 8) << "lists never shrink";
}

// Until the last of the fourteen pipelines exists the view records nothing: no list, no planar
// depth, no soft pass.
TEST_F(EffectsDrawsTest, NothingIsRecordedBeforeAllFourteenPipelines) {
  std::vector<pipeline::PipelineJob> jobs;
  auto made = EffectsPass::make(context(), jobs);
  ASSERT_TRUE(made);
  ASSERT_EQ(jobs.size(), 14u);
  jobs.pop_back();
  test::build_jobs(*device_, jobs);
  EXPECT_FALSE(made->ready());
  SoftScene s;
  s.depth = 0.5f;
  s.clear = {1.0, 2.0, 3.0, 1.0};
  s.blast(1, vec3(0.0f, 0.0f, -100.0f), 0.0f);
  auto log = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(*device_, log);
  const SoftImage image = render(s, &*made);
  vk::testing::log_commands(*device_, nullptr);
  EXPECT_EQ(image.planar[kSide * kSide / 2 + kSide / 2], 0.0f);
  EXPECT_EQ(image.channel(kSide / 2, kSide / 2, 0), 1.0f);
  for (const std::string& line : log->lines()) {
    EXPECT_EQ(line.find("effects"), std::string::npos) << line;
    EXPECT_EQ(line.find("soft"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace vey_render::effects
