// The lights pass on the device against the CPU reference (tests/reference/lights_reference):
// the kept lights, their order, the z-bins and the tile masks, on scenes of every source kind, and
// the selection's edge cases. Every test runs under the validation layer with synchronisation
// checks; a message fails it.
#include "vey-render/src/lights/pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"
#include "vey-render/tests/reference/lights_reference.hpp"

namespace vey_render::lights {
namespace {

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;
using reference::LightsInput;
using reference::LightsOutput;
using sc::vec3;
using sc::vec4;

// Every age in these tests is this tick less a small number, at most 40 here, taken as unsigned; a
// tick smaller than the largest age would wrap the subtraction.
constexpr std::uint32_t kTick = 5000;
constexpr float kWidth = 1280.0f;
constexpr float kHeight = 720.0f;

// The light block of the tuning's defaults, written out from their definitions.
std::array<std::uint32_t, 36> light_block() {
  constexpr float kPi = 3.14159265f;
  // The 36 words are written as floats and then carried over by bit pattern. The 0.0f at index 15
  // only holds a place, since that word is an integer and is overwritten below; adding or dropping
  // a figure before it would shift every later word.
  const std::array<float, 36> f{1.0f,   10000.0f, 1.0f,   0.25f,          1200 * kPi, 12.0f, 30.0f, 600.0f, 500.0f,
                                150 * kPi, 150.0f, 100 * kPi, 40.0f,     2000.0f,    1.0f,  0.0f,  0.9917f, 0.7124f,
                                0.3462f, 10000 * kPi, 1.0f, 0.72f,        0.42f,      500000 * kPi, 1.0f, 0.75f, 0.35f,
                                100000 * kPi, 30.0f, 1.0f, 0.02f,         1.0f,       0.0f,  0.0f,  0.0f,  0.0f};
  std::array<std::uint32_t, 36> words{};
  for (std::size_t i = 0; i < 36; ++i) words[i] = std::bit_cast<std::uint32_t>(f[i]);
  // Word 15 is stored as the integer 16 itself. Left to the loop, a 16.0f would have gone in as
  // 0x41800000.
  words[15] = 16;
  return words;
}

// The defaults give an unturned, unscaled pose: the scale sits in the fourth component beside the
// position, and the quaternion keeps its real part last.
sc::Pose pose_at(vec3 p, float scale = 1.0f, vec4 q = vec4(0.0f, 0.0f, 0.0f, 1.0f)) {
  return sc::Pose{{p.x, p.y, p.z, scale}, {q.x, q.y, q.z, q.w}};
}

// There are 128 grid units to a metre, so -0.25 m becomes -32. The cast truncates toward zero,
// which loses anything finer than 1/128 m, and a coordinate must stay below about 16.7 million
// metres to fit an int.
sc::GridPos grid_at(vec3 metres) {
  return {static_cast<int>(metres.x * 128.0f), static_cast<int>(metres.y * 128.0f), static_cast<int>(metres.z * 128.0f)};
}

// A scene seen by a camera at the grid origin looking along −z, with the effect tuning's blast,
// beam and engine words set to simple figures.
LightsInput empty_scene(std::uint32_t cap) {
  LightsInput in;
  in.view = sc::View::make({0, 0, 0}, vec4(0.0f, 0.0f, 0.0f, 1.0f), kTick, 0.25f, 1.2f, kWidth, kHeight, 0.5f);
  // The tick and the fraction go into both the view and the effect record, and the two must agree
  // for ages to come out the same wherever they are computed.
  in.effect.tick = kTick;
  in.effect.fraction = 0.25f;
  // The tuning is an array of four-component rows, so word n lies at row n / 4, component n % 4;
  // word 41, which two tests write directly, is [10][1].
  const auto set = [&](int n, float v) { in.effect.tuning[n / 4][n % 4] = v; };
  set(sc::kLookFullThrottle, 50.0f);
  set(sc::kLookBeamBrightness, 2.0f), set(sc::kLookBeamLife, 1.0f);
  set(sc::kLookBeamColour, 1.0f), set(sc::kLookBeamColour + 1, 0.5f), set(sc::kLookBeamColour + 2, 0.25f);
  set(sc::kLookBeamRun, 1.5f), set(sc::kLookBeamMiss, 1.2f), set(sc::kLookBeamLeastSize, 2.0f);
  set(sc::kLookBallLife, 2.0f), set(sc::kLookBallStartRadius, 1.0f), set(sc::kLookBallFadeExponent, 2.0f);
  set(sc::kLookBallGrowth, 1.0f), set(sc::kLookBallGrowthExponent, 1.0f), set(sc::kLookBallScale, 1.0f);
  set(sc::kLookFlashLife, 2.0f), set(sc::kLookFlashStartRadius, 1.0f), set(sc::kLookFlashGrowth, 3.0f);
  set(sc::kLookFlashScale, 1.0f);
  in.rounds = {0, 0.03f, 1.0f, 10.0f, 10.0f, 3.0f, 1.0f, 0.3f};
  // The cap comes first, then four row counts, all zero. Blasts have no count here, so a scene
  // that only adds blasts is ready to run, while one that adds ships, missiles or firings must
  // call set_counts first.
  in.params = sc::LightParams::make({cap, 0, 0, 0, 0}, 0.0f, 0.0f, light_block());
  in.cull = sc::CullParams::make(in.view, 0, 0, 0, 1, 1.0f, 0);
  return in;
}

// Call this once the rows are in place. It rebuilds the whole light record from the default block
// and keeps only the cap, so a test that changes a word of light_block has to do so afterwards or
// lose the change.
void set_counts(LightsInput& in) {
  const auto ships = static_cast<std::uint32_t>(in.ships.size());
  const auto missiles = static_cast<std::uint32_t>(in.missiles.size());
  const auto firings = static_cast<std::uint32_t>(in.firings.size());
  // The ship count is passed twice because the fourth count covers ships and placed rows together,
  // and these scenes have no placed rows.
  in.params = sc::LightParams::make({in.params.light_count, ships, missiles, ships, firings}, 0.0f, 0.0f, light_block());
  // The firing count is held in the round record as well as the light record; both are written
  // here so that they cannot drift apart.
  in.rounds.firing_rows = firings;
  in.cull = sc::CullParams::make(in.view, ships, 0, missiles, 1, 1.0f, 0);
}

sc::BlastEntry blast(vec3 at, std::uint32_t kind, std::uint32_t tick = kTick) {
  sc::BlastEntry b{};
  b.position = grid_at(at);
  // The tick is stored plus one, so kTick becomes 5001 and tick 0 would still differ from a zeroed
  // entry.
  b.tick_word = tick + 1;
  b.kind = kind;
  b.tick_fraction = 0.0f;
  return b;
}

// One view and its four uniform buffers serve every run call within a test, so what one run leaves
// in the light lists is still there when the next begins. Some tests depend on that to show that
// old contents are cleared.
class LightsPassTest : public vey_render::test::GpuPassTest<LightsPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    // A fatal assertion returns only from the function it is in, so a failure in the base set-up
    // has to be checked for here before the device and the pass are used.
    if (HasFatalFailure()) return;
    const auto uniform = [&](const char* label, std::uint64_t bytes) {
      return device_->create_buffer({label, bytes, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
    };
    view_ = uniform("view", sizeof(sc::View));
    effect_ = uniform("effect params", sizeof(sc::EffectParams));
    rounds_ = uniform("round params", sizeof(sc::RoundParams));
    cull_ = uniform("cull params", sizeof(sc::CullParams));
    auto view = pass_->open_view(context(), {view_, effect_, rounds_, cull_});
    // If the view cannot be opened, GoogleTest skips the test body, which is why run can
    // dereference lights_ without a check.
    ASSERT_TRUE(view);
    lights_.emplace(std::move(*view));
  }

  LightsPassTest() : GpuPassTest(vk::TextureFormat::Rgba8Unorm) {}

  // Copies one record's raw bytes to the start of the buffer, so T must be trivially copyable,
  // laid out as the shaders read it, and no larger than the buffer.
  template <class T>
  void put(const vk::Buffer& buffer, const T& record) {
    device_->queue().write_buffer(buffer, 0, std::as_bytes(std::span(&record, 1)));
  }

  // Runs the pass on `in` (or, `without_sources`, its record for a view with none) and reads back
  // what shading reads, with the raw counters.
  LightsOutput run(const LightsInput& in, std::array<std::uint32_t, 8>* counters = nullptr,
                   bool without_sources = false) {
    put(view_, in.view);
    put(effect_, in.effect);
    put(rounds_, in.rounds);
    put(cull_, in.cull);
    // This buffer belongs to the opened view, unlike the four above, which the fixture made and
    // handed to open_view.
    put(lights_->shading.params.get(), in.params);
    std::vector<std::uint32_t> decisions = in.decisions;
    const auto ships = storage_of("ship table", in.ships);
    const auto poses = storage_of("cull poses", in.poses);
    const auto missiles = storage_of("missile table", in.missiles);
    const auto chains = storage_of("chain table", in.chains);
    const auto firings = storage_of("firing table", in.firings);
    const auto latches = storage_of("round latches", in.latches);
    const auto beams = storage_of("beam ring", in.beams);
    const auto blasts = storage_of("blast ring", in.blasts);
    const auto decided = storage_of("cull decisions", decisions);
    const auto kinds = storage_of("kind rows", in.kinds);
    const auto effect_kinds = storage_of("effect kinds", in.effect_kinds);
    auto encoder = device_->create_command_encoder("lights");
    // The empty record is given none of the source buffers, even though they have been created and
    // filled above.
    if (without_sources) {
      pass_->record_empty(encoder, *lights_, nullptr);
    } else {
      // The buffers are matched by position, so their order here matters. The counts come from the
      // same record that was just uploaded, which keeps the sizes the pass is recorded with equal
      // to those the shaders read.
      pass_->record(*device_, encoder, *lights_, counts_of(in.params),
                    {ships, poses, missiles, chains, firings, latches, beams, blasts, decided, kinds, effect_kinds},
                    nullptr);
    }
    device_->queue().submit(encoder.finish());
    // The source buffers are locals of this function; waiting here means the submitted work has
    // finished before they are destroyed.
    device_->poll(vk::Wait::yes);
    LightsOutput out;
    // Words 6 and 7 of the eight counters hold the numbers of large and other lights. The rest are
    // of use only to tests that ask for the raw counters and index them by the shared kCounter
    // constants.
    const auto words = read_words(lights_->shading.counts.get(), 8);
    if (counters) std::copy(words.begin(), words.end(), counters->begin());
    out.large = words[6];
    out.other = words[7];
    const auto kept = read(lights_->shading.lights.get(), 0, sc::kMaxLights * sizeof(sc::Light));
    // The whole fixed-size list is read back, but only its counted front is kept. The clamp holds
    // the copy inside the bytes that were read, whatever the counters say.
    out.lights.resize(std::min<std::size_t>(out.large + out.other, sc::kMaxLights));
    std::memcpy(out.lights.data(), kept.data(), out.lights.size() * sizeof(sc::Light));
    const auto zbins = read(lights_->shading.zbins.get(), 0, sizeof(out.zbins));
    std::memcpy(out.zbins.data(), zbins.data(), sizeof(out.zbins));
    // Each tile has kMaskWords consecutive words, so tile t starts at t * kMaskWords. The product
    // is widened first so that it is formed in 64 bits.
    out.masks = read_words(lights_->shading.masks.get(), std::uint64_t{sc::kTiles} * sc::kMaskWords);
    out.tile_words = read_words(lights_->tile_words.get(), sc::kTileWords);
    return out;
  }

  // Both the shader record and the recorded counts follow from in.params, so a test that sets
  // light_count to 0 there changes both at once.
  static sc::LightCounts counts_of(const sc::LightParams& p) {
    return {p.light_count, p.ship_rows, p.missile_rows, p.ship_and_placed_rows, p.firing_rows};
  }

  // Empty until SetUp, because opening a view needs the uniform buffers and they need the device.
  std::optional<LightsView> lights_;
  vk::Buffer view_, effect_, rounds_, cull_;
};

// A source word holds the kind in its top four bits and the index below them, so 0x10000007 prints
// as 1:7.
std::string describe(const sc::Light& l) {
  return "source " + std::to_string(l.source >> 28) + ":" + std::to_string(l.source & sc::kSourceIndexMask) +
         " at (" + std::to_string(l.first.x) + ", " + std::to_string(l.first.y) + ", " + std::to_string(l.first.z) +
         ") r " + std::to_string(l.radius);
}

// Counts the representable floats between two values by mapping each to an integer that rises with
// it: 1.0f and the next float above it are 1 apart.
std::uint32_t ulps(float a, float b) {
  const auto ordered = [](float f) {
    const auto bits = std::bit_cast<std::int32_t>(f);
    // A non-negative float's bits already rise with its value, while a negative one's run the
    // other way and are mirrored. Negative zero has the bits INT32_MIN and maps to 0, the same as
    // positive zero; the smallest negative float maps to -1. Using 64 bits keeps the later
    // subtraction from overflowing.
    return bits < 0 ? std::int64_t{INT32_MIN} - bits : std::int64_t{bits};
  };
  const std::int64_t d = ordered(a) - ordered(b);
  return static_cast<std::uint32_t>(d < 0 ? -d : d);
}

// The same lights in the same order, bit for bit; only a blast's colour may differ: its glow is a
// power, which the device rounds within 2 ulp of the C library's, and three roundings follow.
void expect_same_lights(const LightsOutput& gpu, const LightsOutput& cpu) {
  EXPECT_EQ(gpu.large, cpu.large);
  EXPECT_EQ(gpu.other, cpu.other);
  // The loop indexes both lists, so a difference in length has to end the comparison here.
  ASSERT_EQ(gpu.lights.size(), cpu.lights.size());
  for (std::size_t i = 0; i < gpu.lights.size(); ++i) {
    const sc::Light& g = gpu.lights[i];
    const sc::Light& c = cpu.lights[i];
    // Once the order differs, each later pair would compare unrelated lights, so the first
    // mismatch stops this helper. The calling test carries on with its next statement.
    ASSERT_EQ(g.source, c.source) << i << ": " << describe(g);
    sc::Light g_shape = g, c_shape = c;
    // Blanking the colours in copies lets one memcmp cover every remaining byte of the light, so
    // it also tells apart values that compare equal, such as the two zeros.
    g_shape.colour = c_shape.colour = {};
    EXPECT_EQ(std::memcmp(&g_shape, &c_shape, sizeof(sc::Light)), 0) << i << ": " << describe(g) << " vs " << describe(c);
    // For a blast, 2 ulp from the power and half an ulp from each of three roundings come to 3.5,
    // hence 4. Colours from any other source must match to 0 ulp.
    const std::uint32_t allowed = (g.source >> 28) == sc::kSourceBlast ? 4 : 0;
    EXPECT_LE(ulps(g.colour.x, c.colour.x), allowed) << i << ": " << describe(g);
    EXPECT_LE(ulps(g.colour.y, c.colour.y), allowed) << i << ": " << describe(g);
    EXPECT_LE(ulps(g.colour.z, c.colour.z), allowed) << i << ": " << describe(g);
  }
}

// Bins and masks refer to lights by their place in the list, so this comparison means something
// only when expect_same_lights has found the same order.
void expect_same_clusters(const LightsOutput& gpu, const LightsOutput& cpu) {
  for (std::uint32_t z = 0; z < sc::kDepthCodes; ++z) {
    EXPECT_EQ(gpu.zbins[z].first, cpu.zbins[z].first) << "z-bin " << z;
    EXPECT_EQ(gpu.zbins[z].last, cpu.zbins[z].last) << "z-bin " << z;
  }
  EXPECT_EQ(gpu.tile_words, cpu.tile_words);
  std::size_t differing = 0;
  // Differing words are counted rather than checked one by one, so a wrong mask gives a single
  // message instead of thousands. The reference's masks must have the same length, as the index is
  // shared.
  for (std::size_t w = 0; w < gpu.masks.size(); ++w) differing += gpu.masks[w] != cpu.masks[w] ? 1 : 0;
  EXPECT_EQ(differing, 0u) << "mask words that differ";
}

TEST_F(LightsPassTest, NothingIsRecordedUntilAllFourteenKernelsAreBuilt) {
  // The build jobs are still queued because this test does not call build_pipelines, so the run
  // below meets a pass without its kernels.
  EXPECT_EQ(jobs_.size(), 14u);
  LightsInput in = empty_scene(256);
  in.blasts = {blast(vec3(0.0f, 0.0f, -100.0f), 1)};
  auto log = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(*device_, log);
  // The result is dropped on purpose: only the command log matters here, not what the buffers
  // hold.
  static_cast<void>(run(in));
  for (const std::string& line : log->lines()) EXPECT_EQ(line.find("dispatch"), std::string::npos) << line;
  vk::testing::log_commands(*device_, nullptr);
}

// A cap of 0 (lights off), or a view without sources to read, runs `clear` alone and empties the
// lists that an earlier run filled.
TEST_F(LightsPassTest, ACapOfZeroOrNoSourcesRunsOnlyClearAndLeavesTheListsEmpty) {
  build_pipelines();
  for (const bool without_sources : {false, true}) {
    SCOPED_TRACE(without_sources ? "no sources" : "a cap of 0");
    LightsInput in = empty_scene(256);
    in.blasts = {blast(vec3(0.0f, 0.0f, -100.0f), 1)};
    // Without lights left by an earlier run, the checks for empty lists would pass even if clear
    // did nothing.
    ASSERT_EQ(run(in).other, 1u) << "a first run fills the lists";
    // For the view without sources the cap stays at 256, so record_empty has to empty the lists by
    // itself and not because of a zero cap.
    if (!without_sources) in.params.light_count = 0;
    auto log = std::make_shared<vk::testing::CommandLog>();
    vk::testing::log_commands(*device_, log);
    const LightsOutput out = run(in, nullptr, without_sources);
    vk::testing::log_commands(*device_, nullptr);
    std::vector<std::string> dispatches;
    for (const std::string& line : log->lines())
      if (line.starts_with("dispatch")) dispatches.push_back(line);
    EXPECT_EQ(dispatches, (std::vector<std::string>{"dispatch 2304 1 1"})) << "clear alone";
    EXPECT_EQ(out.large + out.other, 0u);
    // An empty bin is written as a range whose first index lies above its last.
    for (const auto& z : out.zbins) EXPECT_GT(z.first, z.last);
    EXPECT_TRUE(std::ranges::all_of(out.masks, [](std::uint32_t w) { return w == 0; }));
  }
}

// A scene with every source kind: ships with engines (some the beams' and rounds' targets),
// missiles, firings with live rounds, beams that hit and miss, and blasts of both kinds.
LightsInput mixed_scene(std::uint32_t cap, std::uint32_t seed) {
  // The seed fixes the generator's sequence, but the standard leaves the distribution's algorithm
  // to the library, so figures may vary between platforms. Device and reference are given the same
  // LightsInput, so the comparison still holds. An extra draw changes everything drawn after it.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  LightsInput in = empty_scene(cap);
  // The sideways spread grows with depth, keeping points in a cone ahead of the camera: at 300 m,
  // x lies within 180 m and y within 105 m of the axis.
  const auto ahead = [&](float depth) { return vec3(u(rng) * depth * 0.6f, u(rng) * depth * 0.35f, -depth); };
  sc::KindRow kind{};
  kind.centre = {0.5f, 0.0f, 0.0f};
  kind.radius = 20.0f;
  // Of the three tiers the first two are meshes. The ships below cycle through tiers 0 to 2, so a
  // third of them are not drawn with a mesh and should not mark occupancy.
  kind.tier_count = 3;
  kind.mesh_tiers = 2;
  in.kinds = {kind};
  sc::EffectKindRow effect{};
  effect.semi_axes = {15.0f, 8.0f, 6.0f};
  effect.engine_count = 2;
  effect.plume_colour = {1.0f, 0.6f, 0.3f};
  effect.trail_origin = {-18.0f, 0.0f, 0.0f};
  effect.ribbon.values[3] = 3.0f;
  in.effect_kinds = {effect};
  for (std::uint32_t i = 0; i < 60; ++i) {
    sc::ShipRow row{};
    // References to other rows are an index plus one here, so 1 names the only kind; the chain,
    // shooter, target and shield words work the same way.
    row.kind_word = 1;
    row.live = 1;
    row.start_tick = kTick - 20;
    row.velocity = sc::Fixed<sc::ShipVelocity>(int(u(rng) * 6400), int(u(rng) * 6400), int(u(rng) * 6400));
    // The first component lies between 1000 and 9000, so no ship is left without acceleration
    // along that axis.
    row.acceleration = sc::Fixed<sc::ShipAcceleration>(int(5000 + u(rng) * 4000), int(u(rng) * 2000), 0);
    row.orientation.largest = 3;
    // Bit 16 holds the ship's side, which the firings below read back: ship 5 gets 0x10002 and is
    // on side 1.
    row.identity_word = (i % 3) | ((i % 2) << 16);
    in.ships.push_back(row);
    in.poses.push_back(pose_at(ahead(200.0f + 3000.0f * std::abs(u(rng))), 1.0f));
    // Each ship takes five decision words, the second being its tier, so the groups must be
    // appended in the order of the ships.
    in.decisions.insert(in.decisions.end(), {1u, i % 3u, 0u, 0u, 0u});
  }
  sc::ChainRow chain{};
  chain.kind_word = 1;
  chain.flight.boost_acceleration = 40.0f;
  chain.flight.cruise_acceleration = 20.0f;
  chain.flight.rise_acceleration = 60.0f;
  in.chains = {chain};
  for (std::uint32_t i = 0; i < 40; ++i) {
    sc::MissileRow m{};
    m.chain_word = 1;
    // The 40 missiles go through phases 0 to 4 evenly, eight of each.
    m.phase = i % 5;
    in.missiles.push_back(m);
  }
  // The missiles' poses follow all the ships' poses in the same array, at 60 to 99 here, so this
  // loop has to come after the one that adds the ships.
  for (std::uint32_t i = 0; i < 40; ++i) in.poses.push_back(pose_at(ahead(100.0f + 2000.0f * std::abs(u(rng))), 0.2f));
  for (std::uint32_t i = 0; i < 12; ++i) {
    sc::FiringRow f{};
    // At 20 ticks a second, 40 ticks are 2 s. With a round every 0.1 s that gives rounds 0 to 20,
    // and none has reached the end of its 3 s flight.
    f.start_tick = kTick - 40;
    f.end_tick = kTick + 100;
    f.interval_s = 0.1f;
    f.flight_s = 3.0f;
    // By i mod 4: no shield ship; the shooter is the shield ship (nothing stops its rounds); the
    // rounds aim at another ship's shield on the firing's side (they stop there); the same on the
    // other side (they fly through).
    const std::uint32_t target = i % 4 == 0 ? 0u : 1 + i;
    f.shield_word = target;
    // Shooters other than the shield ship have words 30 to 41 while the targets stop at 12, so the
    // two coincide only in the case that means them to.
    f.shooter_word = i % 4 == 1 ? target : 30 + i;
    f.generation = 7 + i;
    const std::uint32_t side = (in.ships[target == 0 ? 0 : target - 1].identity_word >> 16) & 1u;
    // The target is ship i, whose side is i % 2. Firing 2 aims at side 0 with flag 0 and is
    // stopped; firing 3 aims at side 1 with flag 0 and flies through.
    f.shield_flag = i % 4 == 3 ? 1u - side : side;
    in.firings.push_back(f);
    const vec3 from = ahead(300.0f);
    vec3 v(u(rng) * 300.0f, u(rng) * 300.0f, -600.0f);
    if (i % 4 >= 2) {
      // A shield word is the ship's index plus one, and ships' poses come first in the array, so
      // target - 1 finds the pose of the ship aimed at.
      const sc::Pose& p = in.poses[target - 1];
      v = sc::unit_or_zero(vec3(p.position[0], p.position[1], p.position[2]) - from) * 3000.0f;
    }
    for (std::uint32_t slot = 0; slot < 32; ++slot) {
      sc::RoundLatch latch{};
      latch.start = grid_at(from);
      latch.velocity = {v.x, v.y, v.z};
      // The latches carry their firing's generation, which ties them to this use of the row.
      latch.generation = f.generation;
      in.latches.push_back(latch);
    }
    // Rounds 0 … 20 were fired; each latch slot holds round n with n mod 32 = slot.
    for (std::uint32_t n = 0; n <= 20; ++n) in.latches[i * 32 + n % 32].number_word = n + 1;
  }
  for (std::uint32_t i = 0; i < 50; ++i) {
    sc::BeamEntry b{};
    b.shooter_word = 1 + i % 60;
    // No beam targets its own shooter: that would need 6i + 3 to be a multiple of 60, which is
    // even while 6i + 3 is odd.
    b.target_word = 1 + (i * 7 + 3) % 60;
    b.tick = kTick - i % 10;
    b.hit = i % 2;
    b.seed = rng();
    b.drawn_fraction = 0.25f + 0.02f * float(i);
    b.mount_offset = {2.0f, 1.0f, 0.0f};
    in.beams.push_back(b);
  }
  // Depths from 50 to 5050 m and ages from 0 to 29 ticks put the blasts at many sizes and stages
  // of fading.
  for (std::uint32_t i = 0; i < 800; ++i) in.blasts.push_back(blast(ahead(50.0f + 5000.0f * std::abs(u(rng))), i % 3, kTick - i % 30));
  set_counts(in);
  return in;
}

TEST_F(LightsPassTest, MixedScenesKeepTheReferencesLightsInItsOrderWithItsBinsAndMasks) {
  build_pipelines();
  struct Case {
    std::uint32_t cap;
    std::uint32_t seed;
  };
  // The scene has 60 ships, 40 missiles, 252 rounds, 50 beams and 800 blasts, 1202 sources in all.
  // A cap of 2048 has room for a light from each, while the smaller caps can make the selection
  // cut.
  for (const Case c : {Case{2048, 1}, Case{256, 2}, Case{1024, 3}}) {
    SCOPED_TRACE("cap " + std::to_string(c.cap));
    const LightsInput in = mixed_scene(c.cap, c.seed);
    const LightsOutput cpu = reference::run(in);
    ASSERT_GT(cpu.lights.size(), 100u) << "the scene lights";
    // At the full cap every source kind is kept; below it the blasts and missiles outshine the rest.
    std::array<int, 5> kinds{};
    // Kinds above 4 are counted with kind 4 so that an unexpected source word cannot index past
    // the array.
    for (const auto& l : cpu.lights) ++kinds[std::min<std::size_t>(l.source >> 28, 4)];
    for (std::size_t k = 0; k < kinds.size() && c.cap == 2048; ++k) EXPECT_GT(kinds[k], 0) << "source kind " << k;
    const LightsOutput gpu = run(in);
    expect_same_lights(gpu, cpu);
    expect_same_clusters(gpu, cpu);
  }
}


// A view keeps its lists from record to record: what a crowded record binned must not reach the
// masks of a sparse one that follows, nor of a crowded one after that.
TEST_F(LightsPassTest, ARecordKeepsNothingOfTheViewsEarlierRecords) {
  build_pipelines();
  LightsInput sparse = empty_scene(256);
  for (std::uint32_t i = 0; i < 12; ++i) sparse.blasts.push_back(blast(vec3(float(i) * 20.0f - 120.0f, 5.0f, -300.0f), 1));
  // All three records go through the same view: crowded, then 12 blasts, then crowded again with
  // another seed and a lower cap.
  const std::array<LightsInput, 3> records{mixed_scene(2048, 4), sparse, mixed_scene(1024, 5)};
  for (std::size_t r = 0; r < records.size(); ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const LightsOutput cpu = reference::run(records[r]);
    ASSERT_GT(cpu.lights.size(), 0u);
    const LightsOutput gpu = run(records[r]);
    expect_same_lights(gpu, cpu);
    expect_same_clusters(gpu, cpu);
  }
}

std::uint32_t index_of(const sc::Light& l) { return l.source & sc::kSourceIndexMask; }
std::uint32_t kind_of(const sc::Light& l) { return l.source >> 28; }

TEST_F(LightsPassTest, FewerLightsThanTheCapAllFitInTheFirstPass) {
  build_pipelines();
  LightsInput in = empty_scene(256);
  for (std::uint32_t i = 0; i < 100; ++i) in.blasts.push_back(blast(vec3(float(i) * 3.0f - 150.0f, 0.0f, -400.0f), 1));
  std::array<std::uint32_t, 8> counters{};
  const LightsOutput gpu = run(in, &counters);
  EXPECT_EQ(counters[sc::kCounterFirstThreshold], sc::kThresholdAllFit) << "cut: everything fits";
  EXPECT_EQ(counters[sc::kCounterSecondThreshold], sc::kThresholdUnset) << "refine did nothing";
  EXPECT_EQ(counters[sc::kCounterCandidates], 100u) << "the second and third passes emitted nothing more";
  EXPECT_EQ(gpu.large + gpu.other, 100u);
  expect_same_lights(gpu, reference::run(in));
}

TEST_F(LightsPassTest, EqualKeysBeyondTheCapAreDecidedByTheSmallerSourceWord) {
  build_pipelines();
  LightsInput in = empty_scene(256);
  // 300 blasts at one place: one key; the ring's later entries hold the smaller indices.
  in.blasts.assign(300, blast(vec3(10.0f, 5.0f, -300.0f), 1));
  std::array<std::uint32_t, 8> counters{};
  const LightsOutput gpu = run(in, &counters);
  // All 300 blasts share the key at the threshold, so the whole crowd counts as tied although only
  // 256 can be kept.
  EXPECT_EQ(counters[sc::kCounterTies], 300u);
  ASSERT_EQ(gpu.large + gpu.other, 256u);
  std::vector<std::uint32_t> kept;
  for (const auto& l : gpu.lights) kept.push_back(index_of(l));
  std::vector<std::uint32_t> first(256);
  for (std::uint32_t i = 0; i < 256; ++i) first[i] = i;
  EXPECT_EQ(kept, first) << "the 256 smallest source words, in source order (one depth code)";
  expect_same_lights(gpu, reference::run(in));
}

TEST_F(LightsPassTest, MoreThan2048TiesAtTheThresholdKeepNoneOfThem) {
  build_pipelines();
  LightsInput in = empty_scene(256);
  // 100 bright blasts, then 2100 dimmer ones of one key where the cap falls.
  for (std::uint32_t i = 0; i < 100; ++i) in.blasts.push_back(blast(vec3(float(i) - 50.0f, 0.0f, -300.0f), 1));
  // The bright blasts leave 156 places under the cap, and 2100 equal keys compete for them. That
  // is over the 2048 ties, so all are dropped and the list ends at 100.
  for (std::uint32_t i = 0; i < 2100; ++i) in.blasts.push_back(blast(vec3(40.0f, -20.0f, -3000.0f), 1));
  const LightsOutput gpu = run(in);
  ASSERT_EQ(gpu.large + gpu.other, 100u) << "fewer than the cap";
  for (const auto& l : gpu.lights) EXPECT_LT(index_of(l), 100u) << describe(l);
  expect_same_lights(gpu, reference::run(in));
}

TEST_F(LightsPassTest, AtMostEightLargeLightsComeFirstAndBlastsAreNeverLarge) {
  build_pipelines();
  LightsInput in = empty_scene(2048);
  // Large from 400 m of extent (set below): the 500 m missile lights are large, the 2000 m blasts
  // are not.
  sc::ChainRow chain{};
  chain.flight.boost_acceleration = 1.0f;
  in.chains = {chain};
  for (std::uint32_t i = 0; i < 12; ++i) {
    sc::MissileRow m{};
    m.chain_word = 1;
    m.phase = 1;
    in.missiles.push_back(m);
    in.poses.push_back(pose_at(vec3(float(i) * 40.0f - 200.0f, 30.0f, -1500.0f - 100.0f * float(i)), 1.0f));
  }
  for (std::uint32_t i = 0; i < 30; ++i) in.blasts.push_back(blast(vec3(float(i) * 20.0f - 300.0f, 0.0f, -600.0f - 50.0f * float(i)), 0));
  set_counts(in);
  // This has to follow set_counts, which would put back the default of 10000 and leave the 500 m
  // missile lights below the limit.
  in.params.light_block[0][1] = 400.0f;
  const LightsOutput gpu = run(in);
  ASSERT_EQ(gpu.large, 8u);
  // Twelve missiles and thirty blasts make 42 lights. Eight missiles fill the large places, and
  // the other four join the blasts in the ordinary part.
  ASSERT_EQ(gpu.other, 34u);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(kind_of(gpu.lights[i]), sc::kSourceMissile) << i;
  for (std::uint32_t i = 8; i < gpu.lights.size(); ++i) {
    const sc::Light& l = gpu.lights[i];
    // The large lights are not part of the depth order, so the first ordinary light, at index 8,
    // has no neighbour to be compared with.
    if (i > 8) {
      const sc::Light& p = gpu.lights[i - 1];
      const auto vp = in.view.view_projection;
      const auto code = [&](const sc::Light& x) { return sc::light_depth_code(sc::light_front_depth(x, vp)); };
      EXPECT_TRUE(code(p) < code(l) || (code(p) == code(l) && p.source < l.source)) << i;
    }
  }
  // The large lights are walked by every pixel: none is binned.
  for (const auto& z : gpu.zbins) {
    if (z.first <= z.last) {
      EXPECT_GE(z.first, 8u);
    }
  }
  // Bit n of a tile's mask stands for light n of the list, so the low byte of its first word
  // covers the eight large lights.
  for (std::size_t tile = 0; tile < sc::kTiles; ++tile) EXPECT_EQ(gpu.masks[tile * sc::kMaskWords] & 0xFFu, 0u) << tile;
  const LightsOutput cpu = reference::run(in);
  expect_same_lights(gpu, cpu);
  expect_same_clusters(gpu, cpu);
}

TEST_F(LightsPassTest, EveryFiringRowLightsItsRoundsWith32InvocationsARow) {
  build_pipelines();
  LightsInput in = empty_scene(2048);
  for (std::uint32_t i = 0; i < 100; ++i) {
    sc::FiringRow f{};
    f.start_tick = kTick - 38;  // rounds 0 … 19 fired at 10 a second
    f.end_tick = kTick + 1000;
    f.interval_s = 0.1f;
    f.flight_s = 10.0f;
    f.generation = 1 + i;
    // A hundred rows with 20 live rounds each give 2000 lights, just under the cap of 2048, so
    // none is lost to the selection.
    in.firings.push_back(f);
    for (std::uint32_t slot = 0; slot < 32; ++slot) {
      sc::RoundLatch latch{};
      latch.start = grid_at(vec3(float(i % 10) * 30.0f - 150.0f, float(i / 10) * 20.0f - 100.0f, -500.0f));
      latch.velocity = {0.0f, 0.0f, -300.0f};
      latch.number_word = slot < 20 ? slot + 1 : 0;
      latch.generation = f.generation;
      in.latches.push_back(latch);
    }
  }
  set_counts(in);
  const LightsOutput gpu = run(in);
  ASSERT_EQ(gpu.large + gpu.other, 2000u);
  std::vector<std::uint32_t> per_row(100, 0);
  for (const auto& l : gpu.lights) {
    ASSERT_EQ(kind_of(l), sc::kSourceRound);
    // A round's index is its row times 32 plus its slot, so dividing by 32 gives back the firing
    // row.
    ++per_row[index_of(l) / 32];
  }
  EXPECT_EQ(per_row, std::vector<std::uint32_t>(100, 20u));
  expect_same_lights(gpu, reference::run(in));
}

// A round fired 0.0625 s ago from 100 m left of a ship with a 20 m shield, straight at it: it met
// the shield after 80 m, so it gives no light, unless the shield is the shooter's own or on the
// other side of the firing.
TEST_F(LightsPassTest, ARoundStoppedByAnotherShipsShieldGivesNoLight) {
  build_pipelines();
  struct Case {
    const char* what;
    std::uint32_t shooter_word, shield_flag, lights;
  };
  for (const Case c : {Case{"another ship on the firing's side", 1, 1, 0}, Case{"the shooter's own shield", 2, 1, 1},
                       Case{"a shield of the other side", 1, 0, 1}}) {
    SCOPED_TRACE(c.what);
    LightsInput in = empty_scene(64);
    sc::EffectKindRow shield{};
    shield.semi_axes = {20.0f, 20.0f, 20.0f};
    in.effect_kinds = {shield};
    in.kinds = {sc::KindRow{}};
    // The first ship is 50 m behind the camera and serves only as the other shooter; the second,
    // 400 m ahead, carries the shield that word 2 names.
    for (const vec3 at : {vec3(0.0f, 0.0f, 50.0f), vec3(0.0f, 0.0f, -400.0f)}) {
      sc::ShipRow row{};
      row.kind_word = 1;
      row.live = 1;
      row.orientation.largest = 3;
      row.identity_word = 1u << 16;
      in.ships.push_back(row);
      in.poses.push_back(pose_at(at));
      in.decisions.insert(in.decisions.end(), {1u, 0u, 0u, 0u, 0u});
    }
    sc::FiringRow f{};
    f.shooter_word = c.shooter_word;
    f.shield_word = 2;
    f.start_tick = kTick - 1;
    // The subtraction wraps: from 4999 it gives 2147488647, half the 32-bit range away and so as
    // far from the start as a wrapping tick can be.
    f.end_tick = f.start_tick - 0x80000000u;
    f.interval_s = 0.05f;
    f.flight_s = 1.2f;
    f.generation = 3;
    f.shield_flag = c.shield_flag;
    in.firings = {f};
    // Slots other than the first stay zeroed. A second round is due after 0.05 s, but with no
    // number in its latch it adds no light, so the count is 0 or 1.
    in.latches.resize(32);
    in.latches[0].start = grid_at(vec3(-100.0f, 0.0f, -400.0f));
    in.latches[0].number_word = 1;
    // After 0.0625 s at 3000 m/s the round would be 187.5 m along, well past the 80 m at which it
    // meets the shield.
    in.latches[0].velocity = {3000.0f, 0.0f, 0.0f};
    in.latches[0].generation = 3;
    set_counts(in);
    const LightsOutput gpu = run(in);
    // Only rounds are counted, as the ships in the scene may give lights of their own.
    const auto rounds = std::ranges::count_if(gpu.lights, [](const auto& l) { return kind_of(l) == sc::kSourceRound; });
    EXPECT_EQ(rounds, c.lights);
    expect_same_lights(gpu, reference::run(in));
  }
}

TEST_F(LightsPassTest, OnlyShipsDrawnWithAMeshMarkOccupancy) {
  build_pipelines();
  LightsInput in = empty_scene(256);
  sc::KindRow kind{};
  kind.radius = 30.0f;
  kind.tier_count = 4;
  kind.mesh_tiers = 2;
  in.kinds = {kind};
  struct Case {
    std::uint32_t tier;
    bool marks;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};  // meshes, impostor, dot
  for (const Case c : cases) {
    in.ships.assign(1, sc::ShipRow{});
    in.poses.assign(1, pose_at(vec3(0.0f, 0.0f, -300.0f)));
    in.decisions = {1u, c.tier, 0u, 0u, 0u};
    set_counts(in);
    const LightsOutput gpu = run(in);
    // The first kTiles words of tile_words hold the occupancy; the comparison with the reference
    // below covers the words after them too.
    const bool any = std::ranges::any_of(std::span(gpu.tile_words).first(sc::kTiles), [](std::uint32_t w) { return w != 0; });
    EXPECT_EQ(any, c.marks) << "tier " << c.tier;
    EXPECT_EQ(gpu.tile_words, reference::run(in).tile_words) << "tier " << c.tier;
  }
}

TEST_F(LightsPassTest, ALightReachingBehindTheNearDistanceCoversTheWholeGrid) {
  build_pipelines();
  LightsInput in = empty_scene(256);
  in.blasts = {blast(vec3(0.0f, 0.0f, -0.25f), 1)};
  in.effect.tuning[41 / 4][41 % 4] = 50.0f;  // a 50 m light around the camera
  const LightsOutput gpu = run(in);
  ASSERT_EQ(gpu.other, 1u);
  // The light is the only one in the list, so each tile's first mask word must be exactly bit 0.
  for (std::size_t tile = 0; tile < sc::kTiles; ++tile) EXPECT_EQ(gpu.masks[tile * sc::kMaskWords], 1u) << tile;
  EXPECT_EQ(gpu.zbins[0].first, 0u) << "its depth reaches code 0";
  expect_same_clusters(gpu, reference::run(in));
}

TEST_F(LightsPassTest, ATileKeepsAtMostSixteenLightsADepthSlice) {
  build_pipelines();
  LightsInput in = empty_scene(256);
  // 40 blasts in one spot at one depth, all strong enough to reach the same tiles.
  for (std::uint32_t i = 0; i < 40; ++i) in.blasts.push_back(blast(vec3(float(i) * 0.25f, 0.0f, -300.0f), 1));
  const LightsOutput gpu = run(in);
  ASSERT_EQ(gpu.other, 40u);
  // Tiles are numbered row by row; this is column 32 of row 18, close to where the blasts appear.
  const std::uint32_t centre = 18 * sc::kTileColumns + 32;
  std::uint32_t lit = 0;
  // Forty lights need more than one 32-bit word, so the bits are summed over all of the tile's
  // mask words.
  for (std::uint32_t m = 0; m < sc::kMaskWords; ++m) lit += std::popcount(gpu.masks[centre * sc::kMaskWords + m]);
  EXPECT_EQ(lit, 16u) << "one slice, limit 16";
  expect_same_clusters(gpu, reference::run(in));
}


// A light's tiles are shared out over a workgroup's lanes in turn: a light of a tile or two, one
// whose tiles run past the 64 lanes by a part of a row, one over the whole grid, and a crowd of
// such lights side by side.
TEST_F(LightsPassTest, ALightsTilesAreAllBinnedWhateverTheirCount) {
  build_pipelines();
  struct Case {
    const char* name;
    float size;    // the blasts' size multiplier
    float depth;   // m ahead of the camera
    std::uint32_t lights;
    std::uint32_t fewest;  // tiles the first light must reach
    std::uint32_t most;
  };
  const Case cases[] = {{"one tile", 1.0f, -300.0f, 1, 1, 4},
                        {"past a workgroup", 30.0f, -180.0f, 1, 65, 127},
                        {"the whole grid", 50.0f, -0.25f, 1, sc::kTiles, sc::kTiles},
                        {"side by side", 30.0f, -180.0f, 90, 65, sc::kTiles}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightsInput in = empty_scene(256);
    for (std::uint32_t i = 0; i < c.lights; ++i)
      in.blasts.push_back(blast(vec3(float(i % 10) * 15.0f, float(i / 10) * 9.0f, c.depth), 1));
    in.effect.tuning[41 / 4][41 % 4] = c.size;
    const LightsOutput gpu = run(in);
    ASSERT_EQ(gpu.other, c.lights);
    std::uint32_t reached = 0;
    // Bit 0 of a tile's first mask word belongs to light 0 of the list, so this counts the tiles
    // that one light reached, even in the crowded case.
    for (std::size_t tile = 0; tile < sc::kTiles; ++tile) reached += gpu.masks[tile * sc::kMaskWords] & 1u;
    EXPECT_GE(reached, c.fewest);
    EXPECT_LE(reached, c.most);
    expect_same_clusters(gpu, reference::run(in));
  }
}

}  // namespace
}  // namespace vey_render::lights
