// The rounds pass on the device: rounds from firing rows and latches filled by hand, drawn into a
// 128 × 128 four-sample scene target over a cleared depth and read back resolved, each checked
// against where the view's projection, done here on the CPU, puts the muzzle, the head and the
// shield.
#include "vey-render/src/rounds/pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "shader-common/src/rounds.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"
#include "vey-render/tests/support/pixels.hpp"

namespace vey_render::rounds {
namespace {

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;
using sc::vec3;

constexpr std::uint32_t kSide = 128;
constexpr std::uint32_t kStart = 5000;  // the firings' start tick
constexpr std::uint32_t kGeneration = 7;
constexpr std::uint32_t kTeam = 1u << 16;

sc::GridPos grid_of(vec3 metres) {
  return sc::GridPos(int(std::lround(metres.x * 128.0f)), int(std::lround(metres.y * 128.0f)),
                     int(std::lround(metres.z * 128.0f)));
}

// Where the view puts a point (metres from the eye): pixel column and row (from the top) and depth.
struct Projected {
  float x, y, depth;
};

struct RoundImage {
  std::vector<float> red;  // the resolved target's red channel, row by row from the top
  float at(int x, int y) const {
    if (x < 0 || y < 0 || x >= int(kSide) || y >= int(kSide)) return 0.0f;
    return red[std::size_t(y) * kSide + std::size_t(x)];
  }
  // Lit anywhere within `reach` pixels of (x, y).
  bool lit_near(float x, float y, int reach = 1) const {
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx)
        if (at(int(std::floor(x)) + dx, int(std::floor(y)) + dy) > 0.5f) return true;
    return false;
  }
  float total() const {
    float sum = 0.0f;
    for (const float v : red) sum += v;
    return sum;
  }
};

// One ship that fires (row 0) and one whose shield may stop its rounds (row 1): a 20 m sphere
// 200 m ahead of the eye, on the firing's side.
struct RoundScene {
  std::vector<sc::FiringRow> firings;
  std::vector<sc::RoundLatch> latches;  // 32 a firing row
  std::vector<sc::ShipRow> ships;
  std::vector<sc::Pose> poses;
  std::vector<sc::EffectKindRow> kinds;
  sc::RoundParams params{1, 0.03f, 1.0f, 1.0f, 10.0f, 3.0f, 1.0f, 0.3f};
  std::uint64_t ship_poses = 2;
  std::uint32_t tick = kStart;
  float fraction = 0.0f;
  float fov = 1.0f;
  float clear_depth = 0.0f;

  static RoundScene with_shield_ship() {
    RoundScene s;
    sc::ShipRow shooter{}, shield{};
    shooter.live = shield.live = 1;
    shooter.identity_word = shield.identity_word = kTeam | 3u;
    shooter.kind_word = shield.kind_word = 1;
    s.ships = {shooter, shield};
    sc::Pose behind{}, ahead{};
    behind.position[3] = ahead.position[3] = 1.0f;
    behind.rotation[3] = ahead.rotation[3] = 1.0f;
    behind.position[2] = 50.0f;
    ahead.position[2] = -200.0f;
    s.poses = {behind, ahead};
    sc::EffectKindRow kind{};
    kind.semi_axes = {20.0f, 20.0f, 20.0f};
    s.kinds = {kind};
    return s;
  }

  // A firing of row 0 at a round every `interval_s`; its latches empty.
  sc::FiringRow& fire(float interval_s, float flight_s) {
    sc::FiringRow f{};
    f.shooter_word = 1;
    f.shield_word = 2;
    f.start_tick = kStart;
    f.end_tick = kStart - 0x80000000u;
    f.interval_s = interval_s;
    f.flight_s = flight_s;
    f.generation = kGeneration + std::uint32_t(firings.size());
    f.shield_flag = 1;
    firings.push_back(f);
    latches.resize(latches.size() + 32);
    params.firing_rows = std::uint32_t(firings.size());
    return firings.back();
  }
  // Latches round n of firing row r, leaving `start` (metres from the eye) at `velocity`.
  void latch(std::uint32_t r, std::uint32_t n, vec3 start, vec3 velocity) {
    sc::RoundLatch& l = latches[r * 32 + n % 32];
    l.start = grid_of(start);
    l.number_word = n + 1;
    l.velocity = sc::float3_of(velocity);
    l.generation = firings[r].generation;
  }
  // The view `age_ticks` after the firing's start.
  void at(float age_ticks) {
    tick = kStart + std::uint32_t(std::floor(age_ticks));
    fraction = age_ticks - std::floor(age_ticks);
  }

  sc::View view() const {
    return sc::View::make({0, 0, 0}, {0, 0, 0, 1}, tick, fraction, fov, float(kSide), float(kSide), 0.5f);
  }
  Projected project(vec3 p) const {
    const sc::mat4& m = view().view_projection;
    float clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = m[0][r] * p.x + m[1][r] * p.y + m[2][r] * p.z + m[3][r];
    return {(clip[0] / clip[3] * 0.5f + 0.5f) * float(kSide), (0.5f - clip[1] / clip[3] * 0.5f) * float(kSide),
            clip[2] / clip[3]};
  }
};

class RoundsPassTest : public vey_render::test::GpuPassTest<RoundsPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    if (HasFatalFailure()) return;
    build_pipelines();
  }

  vk::Texture texture(const char* label, std::uint32_t samples, vk::TextureFormat format, std::uint32_t use) {
    return device_->create_texture({label, {kSide, kSide, 1}, 1, samples, vk::TextureDimension::D2, format, use});
  }

  // Draws the scene's rounds with `pass` (the fixture's when none) and reads the resolved target.
  RoundImage render(const RoundScene& s, const RoundsPass* pass = nullptr, bool* drew = nullptr) {
    const auto view = uniform_of("view", s.view());
    const auto params = uniform_of("round params", s.params);
    const auto firings = storage_of("firing table", s.firings);
    const auto latches = storage_of("round latches", s.latches);
    const auto poses = storage_of("cull poses", s.poses);
    const auto ships = storage_of("ship table", s.ships);
    const auto kinds = storage_of("effect kinds", s.kinds);
    namespace usage = vk::TextureUsage;
    auto colour = texture("scene", 4, vk::TextureFormat::Rgba16Float, usage::kRenderAttachment);
    auto resolved = texture("resolved", 1, vk::TextureFormat::Rgba16Float, usage::kRenderAttachment | usage::kCopySrc);
    auto depth = texture("depth", 4, vk::TextureFormat::Depth32Float, usage::kRenderAttachment);
    auto out = device_->create_buffer({"pixels", std::uint64_t{kSide} * kSide * 8, vk::BufferUsage::kCopyDst | vk::BufferUsage::kCopySrc});
    auto encoder = device_->create_command_encoder("frame");
    auto scene = encoder.begin_render_pass(
        {"scene", {{colour, resolved, vk::LoadOp::Clear, vk::StoreOp::Discard, {0, 0, 0, 0}}},
         vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear, vk::StoreOp::Store, s.clear_depth},
         std::nullopt});
    const RoundsFrame frame{view,  params, firings, latches, poses, ships, kinds, s.firings.size(), s.ship_poses};
    const bool drawn = (pass ? *pass : *pass_).draw(*device_, scene, frame);
    if (drew) *drew = drawn;
    scene.end();
    encoder.copy_texture_to_buffer(resolved, 0, out, 0, kSide * 8);
    device_->queue().submit(encoder.finish());
    const auto bytes = read(out, 0, std::uint64_t{kSide} * kSide * 8);
    RoundImage image{std::vector<float>(std::size_t{kSide} * kSide)};
    for (std::size_t p = 0; p < image.red.size(); ++p) {
      std::uint16_t h;
      std::memcpy(&h, bytes.data() + p * 8, 2);
      image.red[p] = vey_render::test::half_to_float(h);
    }
    save(image);
    return image;
  }

  // The image as an 8-bit grey PNG, for a look.
  static void save(const RoundImage& image) {
    if (!std::getenv("VEY_TEST_IMAGES")) return;
    std::vector<std::uint8_t> grey(image.red.size());
    std::ranges::transform(image.red, grey.begin(), [](float v) { return vey_render::test::unorm(v / 10.0f); });
    vey_render::test::save_png("rounds.png", kSide, kSide, 1, grey);
  }

};

TEST(RoundInstances, ThirtyTwoAFiringRowSaturatingAtTheLargestCount) {
  EXPECT_EQ(round_instances(0), 0u);
  EXPECT_EQ(round_instances(3), 96u);
  EXPECT_EQ(round_instances(0x7FFFFFF), 0xFFFFFFE0u);
  EXPECT_EQ(round_instances(0x8000000), 0xFFFFFFFFu);
  EXPECT_EQ(round_instances(1ull << 40), 0xFFFFFFFFu);
}

TEST_F(RoundsPassTest, ARefusedIndexBufferFailsTheMakingAndQueuesNothing) {
  pass_.reset();  // counted under the line this test replaces
  // The line's making reads the true figures; the index buffer finds nothing left below it.
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{256ull << 20, 0}, 1);
  memory_.emplace(memory::Memory::of(*device_));
  std::vector<pipeline::PipelineJob> jobs;
  const auto refused = RoundsPass::make(context(), jobs);
  vk::testing::real_memory_figures(*device_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (memory::OutOfBudget{memory::Subsystem::Mesh, quality::Bytes{24}}));
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(memory_->total(), 0u);
}

TEST_F(RoundsPassTest, MakesItsIndexBufferAndOneRequiredJob) {
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_[0].label, "rounds");
  EXPECT_FALSE(jobs_[0].optional);
  EXPECT_EQ(pass_->indices().size(), 24u);
  EXPECT_EQ(memory_->counted(memory::Subsystem::Mesh), 24u);
}

// A round 0.02 s into its flight, beside one that could draw, in every way the draw gets nothing.
TEST_F(RoundsPassTest, NothingIsDrawnWithoutARoundToDraw) {
  const auto scene = [](const std::function<void(RoundScene&)>& change) {
    RoundScene s = RoundScene::with_shield_ship();
    s.fire(0.1f, 1.2f);
    s.latch(0, 0, vec3(-80, 0, -300), vec3(2000, 0, 0));
    s.at(0.4f);
    change(s);
    return s;
  };
  ASSERT_GT(render(scene([](RoundScene&) {})).total(), 10.0f) << "the round itself draws";
  struct Case {
    const char* what;
    std::function<void(RoundScene&)> change;
    bool records;
  };
  const Case cases[] = {
      {"an interval of 0", [](RoundScene& s) { s.firings[0].interval_s = 0.0f; }, true},
      {"a negative interval", [](RoundScene& s) { s.firings[0].interval_s = -0.1f; }, true},
      {"before the firing's start", [](RoundScene& s) { s.tick = kStart - 1; }, true},
      {"a latch of another firing", [](RoundScene& s) { s.latches[0].generation = kGeneration + 1; }, true},
      {"a latch still empty", [](RoundScene& s) { s.latches[0] = {}; }, true},
      {"no firing rows in the round parameters", [](RoundScene& s) { s.params.firing_rows = 0; }, true},
      {"a round past its flight time", [](RoundScene& s) { s.at(25.0f); }, true},
      {"no ship poses in the view", [](RoundScene& s) { s.ship_poses = 0; }, false},
  };
  for (const Case& c : cases) {
    bool drew = false;
    const RoundImage image = render(scene(c.change), nullptr, &drew);
    EXPECT_EQ(image.total(), 0.0f) << c.what;
    EXPECT_EQ(drew, c.records) << c.what;
  }
  std::vector<pipeline::PipelineJob> jobs;
  auto unbuilt = RoundsPass::make(context(), jobs);
  ASSERT_TRUE(unbuilt);
  bool drew = true;
  EXPECT_EQ(render(scene([](RoundScene&) {}), &*unbuilt, &drew).total(), 0.0f) << "pipeline not built";
  EXPECT_FALSE(drew);
}

// Younger than the streak (0.03 s), a round draws from its muzzle to its head; older, only the
// streak behind its head.
TEST_F(RoundsPassTest, AYoungRoundDrawsAStreakFromTheMuzzleToItsHead) {
  RoundScene s = RoundScene::with_shield_ship();
  s.kinds[0].semi_axes = {0.0f, 0.0f, 0.0f};  // nothing in the way
  s.fire(0.1f, 1.2f);
  const vec3 muzzle(-80, 0, -200), v(2000, 0, 0);
  s.latch(0, 0, muzzle, v);
  struct Case {
    float age_ticks;
    vec3 tail, head;
  };
  // At 0.02 s the head is 40 m out and the tail on the muzzle; at 0.05 s the head is 100 m out and
  // the tail 0.03 s (60 m) behind it.
  for (const Case c : {Case{0.4f, muzzle, vec3(-40, 0, -200)}, Case{1.0f, vec3(-40, 0, -200), vec3(20, 0, -200)}}) {
    SCOPED_TRACE(c.age_ticks);
    s.at(c.age_ticks);
    const RoundImage image = render(s);
    const Projected tail = s.project(c.tail), head = s.project(c.head), start = s.project(muzzle);
    ASSERT_NEAR(tail.y, 64.0f, 1e-3f);
    // Along the streak's row every column from tail to head is lit; three pixels beyond either end
    // (the quad reaches the radius, about half a pixel, and one pixel more) nothing is.
    for (int x = int(std::ceil(tail.x)); x < int(head.x); ++x) EXPECT_TRUE(image.lit_near(float(x), 63.5f, 0)) << x;
    for (int x = 0; x < int(tail.x) - 3; ++x) EXPECT_FALSE(image.lit_near(float(x), 63.5f)) << x;
    for (int x = int(head.x) + 4; x < int(kSide); ++x) EXPECT_FALSE(image.lit_near(float(x), 63.5f)) << x;
    for (int y = 0; y < int(kSide); ++y) {
      if (std::abs(float(y) - 63.5f) > 3.0f) {
        EXPECT_FALSE(image.lit_near(tail.x + 10.0f, float(y), 0)) << y;
      }
    }
    if (c.age_ticks > 0.6f) {
      EXPECT_FALSE(image.lit_near(start.x + 2.0f, 63.5f)) << "the muzzle left behind";
    }
  }
}

// The round flies from 80 m left of the shield ship's centre towards it and meets its 20 m shield
// after 60 m (0.03 s); at 0.05 s it would be 20 m past the centre.
TEST_F(RoundsPassTest, ARoundStopsAtTheShieldOfAnotherShipOnTheFiringsSideOnly) {
  const vec3 muzzle(-80, 0, -200), v(2000, 0, 0);
  struct Case {
    const char* what;
    std::function<void(RoundScene&)> change;
    bool stopped;
  };
  const Case cases[] = {
      {"another ship on the firing's side", [](RoundScene&) {}, true},
      {"the shooter guarding itself", [](RoundScene& s) { s.firings[0].shooter_word = 2; }, false},
      {"a shield flag of the other side", [](RoundScene& s) { s.firings[0].shield_flag = 0; }, false},
      {"a shield ship no longer live", [](RoundScene& s) { s.ships[1].live = 0; }, false},
      {"a shield ship without a pose in this view", [](RoundScene& s) { s.ship_poses = 1; }, false},
      {"a kind without a shield", [](RoundScene& s) { s.kinds[0].semi_axes = {20.0f, 0.0f, 20.0f}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoundScene s = RoundScene::with_shield_ship();
    s.fire(0.1f, 1.2f);
    s.latch(0, 0, muzzle, v);
    c.change(s);
    s.at(0.5f);  // 0.025 s: 50 m out, short of the shield
    EXPECT_TRUE(render(s).lit_near(s.project(vec3(-30, 0, -200)).x, 63.5f));
    s.at(1.0f);
    const RoundImage past = render(s);
    EXPECT_EQ(past.lit_near(s.project(vec3(20, 0, -200)).x, 63.5f), !c.stopped);
    if (c.stopped) {
      EXPECT_EQ(past.total(), 0.0f);
    }
  }
}

TEST_F(RoundsPassTest, ARoundThatStartsInsideAnotherShipsShieldIsNotDrawn) {
  for (const std::uint32_t flag : {1u, 0u}) {
    RoundScene s = RoundScene::with_shield_ship();
    s.fire(0.1f, 1.2f);
    s.firings[0].shield_flag = flag;
    s.latch(0, 0, vec3(-10, 0, -200), vec3(0, 2000, 0));
    s.at(0.2f);
    const RoundImage image = render(s);
    if (flag == 1) {
      EXPECT_EQ(image.total(), 0.0f) << "inside the shield on the firing's side";
    } else {
      EXPECT_TRUE(image.lit_near(s.project(vec3(-10, 20, -200)).x, s.project(vec3(-10, 20, -200)).y))
          << "the other side's shield lets it fly";
    }
  }
}

// A round every tick, each latched at a place of its own on a grid 16 m apart, 200 m ahead. With
// 33 rounds fired the 33rd takes the oldest round's latch slot: the oldest stops drawing at once,
// and the newest only once its latch holds it.
TEST_F(RoundsPassTest, AThirtyThirdRoundReplacesTheOldestLatch) {
  const auto place = [](std::uint32_t n) { return vec3((float(n % 8) - 3.5f) * 16.0f, (float(n / 8) - 2.0f) * 16.0f, -200.0f); };
  RoundScene s = RoundScene::with_shield_ship();
  s.kinds[0].semi_axes = {0.0f, 0.0f, 0.0f};
  s.fire(0.05f, 5.0f);
  for (std::uint32_t n = 0; n < 32; ++n) s.latch(0, n, place(n), vec3(0, 1, 0));
  const auto lit = [&](const RoundImage& image, std::uint32_t n) {
    const Projected p = s.project(place(n));
    return image.lit_near(p.x, p.y);
  };

  s.at(31.5f);  // rounds 0 to 31
  const RoundImage all = render(s);
  for (std::uint32_t n = 0; n < 32; ++n) EXPECT_TRUE(lit(all, n)) << n;
  EXPECT_FALSE(lit(all, 32));

  s.at(32.5f);  // round 32 fired, not yet latched: slot 0 still holds round 0
  const RoundImage waiting = render(s);
  EXPECT_FALSE(lit(waiting, 0));
  EXPECT_FALSE(lit(waiting, 32));
  for (std::uint32_t n = 1; n < 32; ++n) EXPECT_TRUE(lit(waiting, n)) << n;

  s.latch(0, 32, place(32), vec3(0, 1, 0));
  const RoundImage latched = render(s);
  EXPECT_FALSE(lit(latched, 0));
  EXPECT_TRUE(lit(latched, 32));
  for (std::uint32_t n = 1; n < 32; ++n) EXPECT_TRUE(lit(latched, n)) << n;
}

// A round flying away from the eye at 45° across the view, over a depth cleared to that of a point
// 80 m ahead: only the part nearer than 80 m passes the depth test, and the cut falls where the
// projection puts the streak's point at that depth.
TEST_F(RoundsPassTest, EachFragmentTakesTheDepthOfItsNearestPointOfTheStreak) {
  RoundScene s = RoundScene::with_shield_ship();
  s.kinds[0].semi_axes = {0.0f, 0.0f, 0.0f};
  s.fov = 1.2f;
  s.fire(0.1f, 1.2f);
  const vec3 muzzle(-30, 0, -60);
  const vec3 v = vec3(3000, 0, -3000) * (1.0f / std::sqrt(2.0f));
  s.latch(0, 0, muzzle, v);
  s.at(0.4f);  // 0.02 s: the streak runs from the muzzle 60 m on
  const vec3 head = muzzle + v * 0.02f;
  const Projected tail_at = s.project(muzzle), head_at = s.project(head);
  // The streak's point 80 m ahead of the eye.
  const Projected cut = s.project(vec3(-10, 0, -80));
  ASSERT_NEAR(cut.depth, 0.5f / 80.0f, 1e-7f);
  ASSERT_LT(tail_at.x + 5.0f, cut.x);
  ASSERT_LT(cut.x + 5.0f, head_at.x);

  const RoundImage open = render(s);
  for (int x = int(std::ceil(tail_at.x)); x < int(head_at.x); ++x) EXPECT_TRUE(open.lit_near(float(x), 63.5f, 0)) << x;

  s.clear_depth = cut.depth;
  const RoundImage behind = render(s);
  for (int x = int(std::ceil(tail_at.x)); x < int(cut.x) - 1; ++x) EXPECT_TRUE(behind.lit_near(float(x), 63.5f, 0)) << x;
  for (int x = int(cut.x) + 2; x < int(kSide); ++x) EXPECT_FALSE(behind.lit_near(float(x), 63.5f)) << x;
}

}  // namespace
}  // namespace vey_render::rounds
