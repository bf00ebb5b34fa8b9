// The lights pass at 1280×720 on the machine's Vulkan device: 20,000 sources (8,192 blasts, 8,000
// ships with engines and 3,808 missiles, all in view) selected down to the 2,048 cap and clustered,
// recorded, submitted and waited for. `LayerEmptyFrame` runs in the same program, so the ratio of
// the two is the pass's cost in empty frames on this machine; `LightsReference` is the same scene
// through the CPU reference on one core. `lights_ms` is the pass's GPU time from its timestamps,
// averaged over the frames, without the submission and the wait.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "bench/vey-render/stage_times.hpp"
#include "vey-render/src/lights/pass.hpp"
#include "vey-render/tests/reference/lights_reference.hpp"

namespace {

using namespace vey_render;
using namespace vey_render::bench;
namespace sc = vey_shader_common;
using lights::reference::LightsInput;

// The scene's current tick. Ship starts and blast ticks are set relative to it, so changing it
// keeps their ages.
constexpr std::uint32_t kTick = 5000;

struct LightsSceneSize {
  std::uint32_t ships, missiles, blasts;
};
constexpr LightsSceneSize kLightsScene{8000, 3808, 8192};
// Three lights: what is left is the fixed cost of the chain's dispatches and barriers.
constexpr LightsSceneSize kLightsTinyScene{3, 0, 0};

// Builds the input that both the GPU pass and the CPU reference run on. The fixed seed makes each
// call with the same size give the same scene, which the comparison of the two depends on. Ship
// poses go into `in.poses` first and missile poses after them, so the two loops must keep their
// order.
LightsInput lights_scene(LightsSceneSize size) {
  LightsInput in;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  in.view = sc::View::make({0, 0, 0}, sc::vec4(0, 0, 0, 1), kTick, 0.5f, 1.2f, float(kWidth), float(kHeight), 0.5f);
  in.effect.tick = kTick;
  in.effect.fraction = 0.5f;
  in.effect.tuning[0][1] = 50.0f;                          // engines' full push
  in.effect.tuning[8][2] = 2.0f, in.effect.tuning[10][1] = 1.0f;  // kind 1 blasts: 2 s, grow from 1
  in.effect.tuning[9][3] = 3.0f;
  std::array<std::uint32_t, 36> block{};
  const std::array<float, 36> f{1, 10000, 1, 0.25f, 3770, 12, 30, 600, 500, 471, 150, 314, 40, 2000, 1, 0,
                                0.99f, 0.71f, 0.35f, 31416, 1, 0.72f, 0.42f, 1570796, 1, 0.75f, 0.35f, 314159,
                                30, 1, 0.02f, 1, 0, 0, 0, 0};
  // The block is made of 32-bit words, so the floats are stored by their bit patterns and not
  // converted to integers.
  for (std::size_t i = 0; i < 36; ++i) block[i] = std::bit_cast<std::uint32_t>(f[i]);
  // Word 15 holds an integer, which is why it is set after the loop: the bit pattern of 16.0f
  // would be a different number.
  block[15] = 16;
  // A random point in front of the camera, which looks along -z. The sideways spread grows with
  // depth: at 1,000 it is up to 600 in x and 350 in y, so near and far points fill the same part
  // of the picture.
  const auto ahead = [&](float depth) { return sc::vec3(u(rng) * depth * 0.6f, u(rng) * depth * 0.35f, -depth); };
  sc::KindRow kind{};
  kind.radius = 20.0f;
  kind.tier_count = 3;
  kind.mesh_tiers = 2;
  in.kinds = {kind};
  sc::EffectKindRow effect{};
  effect.semi_axes = {15, 8, 6};
  effect.engine_count = 2;
  effect.plume_colour = {1.0f, 0.6f, 0.3f};
  effect.trail_origin = {-18, 0, 0};
  effect.ribbon.values[3] = 3.0f;
  in.effect_kinds = {effect};
  for (std::uint32_t i = 0; i < size.ships; ++i) {
    sc::ShipRow row{};
    row.kind_word = 1;
    row.live = 1;
    row.start_tick = kTick - 20;
    // The x part lies between 1,000 and 9,000 and so is positive for each ship, while y may point
    // either way.
    row.acceleration = sc::Fixed<sc::ShipAcceleration>(int(5000 + u(rng) * 4000), int(u(rng) * 2000), 0);
    row.orientation.largest = 3;
    in.ships.push_back(row);
    const sc::vec3 p = ahead(300.0f + 8000.0f * std::abs(u(rng)));
    in.poses.push_back({{p.x, p.y, p.z, 1.0f}, {0, 0, 0, 1}});
    // Five words per ship, appended in ship order; the second cycles through 0, 1 and 2.
    in.decisions.insert(in.decisions.end(), {1u, i % 3u, 0u, 0u, 0u});
  }
  sc::ChainRow chain{};
  chain.flight.boost_acceleration = 1.0f;
  in.chains = {chain};
  for (std::uint32_t i = 0; i < size.missiles; ++i) {
    sc::MissileRow m{};
    m.chain_word = 1;
    m.phase = 1;
    in.missiles.push_back(m);
    const sc::vec3 p = ahead(200.0f + 6000.0f * std::abs(u(rng)));
    in.poses.push_back({{p.x, p.y, p.z, 0.2f}, {0, 0, 0, 1}});
  }
  for (std::uint32_t i = 0; i < size.blasts; ++i) {
    sc::BlastEntry b{};
    const sc::vec3 p = ahead(100.0f + 9000.0f * std::abs(u(rng)));
    // Positions are integers in steps of 1/128: x = 10 becomes 1,280. The greatest depth, 9,100,
    // becomes 1,164,800, well within an int.
    b.position = {int(p.x * 128), int(p.y * 128), int(p.z * 128)};
    // Runs from 5,001 for i = 0 down to 4,972 for i = 29 and then repeats, so the blasts differ in
    // age.
    b.tick_word = kTick - i % 30 + 1;
    b.kind = 1;
    in.blasts.push_back(b);
  }
  const auto ships = static_cast<std::uint32_t>(in.ships.size());
  const auto missiles = static_cast<std::uint32_t>(in.missiles.size());
  // The ship count appears twice: with no placed rows, ships and placed together are just the
  // ships. The last count, the firings, is zero.
  in.params = sc::LightParams::make({2048, ships, missiles, ships, 0}, 0.0f, 0.0f, block);
  in.cull = sc::CullParams::make(in.view, ships, 0, missiles, 1, 1.0f, 0);
  return in;
}


// Uploads rows as a storage buffer. Vulkan allows no buffer of size zero, so an empty table still
// gets room for one row, and its write is skipped.
template <class T>
vk::Buffer table(const vk::Device& device, const std::vector<T>& rows) {
  vk::Buffer b = device.create_buffer({"table", std::max<std::uint64_t>(sizeof(T), rows.size() * sizeof(T)),
                                       vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst});
  if (!rows.empty()) device.queue().write_buffer(b, 0, std::as_bytes(std::span(rows)));
  return b;
}
template <class T>
vk::Buffer uniform(const vk::Device& device, const T& record) {
  vk::Buffer b = device.create_buffer({"uniform", sizeof(T), vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
  device.queue().write_buffer(b, 0, std::as_bytes(std::span(&record, 1)));
  return b;
}

// Uploads the scene once and then repeats the same frame, so the loop times recording, submission
// and the wait, but no table uploads.
void lights_pass(benchmark::State& state, LightsSceneSize size) {
  PassBench s;
  const auto& context = s.context;
  std::vector<pipeline::PipelineJob> jobs;
  auto pass = *lights::LightsPass::make(context, jobs);
  // The pipelines have to be built from the collected jobs before the first frame records the
  // pass.
  s.build(jobs);
  const LightsInput in = lights_scene(size);
  const auto& d = s.device;
  auto view = uniform(d, in.view), effect = uniform(d, in.effect), rounds = uniform(d, in.rounds),
       cull = uniform(d, in.cull);
  auto opened = *pass.open_view(context, {view, effect, rounds, cull});
  // The parameter buffer belongs to the opened view, so it can be filled only after `open_view`.
  d.queue().write_buffer(opened.shading.params.get(), 0, std::as_bytes(std::span(&in.params, 1)));
  auto ships = table(d, in.ships), poses = table(d, in.poses), missiles = table(d, in.missiles),
       chains = table(d, in.chains), firings = table(d, in.firings), latches = table(d, in.latches),
       beams = table(d, in.beams), blasts = table(d, in.blasts), decisions = table(d, in.decisions),
       kinds = table(d, in.kinds), effect_kinds = table(d, in.effect_kinds);
  const lights::LightsScene tables{ships, poses, missiles, chains, firings, latches, beams, blasts, decisions, kinds,
                                   effect_kinds};
  // Taken from the uploaded parameters, so that the counts used in recording agree with those the
  // shaders read.
  const sc::LightCounts counts{in.params.light_count, in.params.ship_rows, in.params.missile_rows,
                               in.params.ship_and_placed_rows, in.params.firing_rows};
  // May be empty; the pass then runs without timestamps, hence the checks below.
  auto timing = *timing::ViewTiming::open(context);
  const auto frame = [&] {
    auto encoder = d.create_command_encoder();
    pass.record(d, encoder, opened, counts, tables, timing ? &*timing : nullptr);
    // After the pass has written its timestamps and before the encoder is finished, so that both
    // go in one submission.
    if (timing) timing->resolve(encoder);
    d.queue().submit(encoder.finish());
    d.poll(vk::Wait::yes);
  };
  for (int i = 0; i < 3; ++i) frame();
  // Takes the warm-up frames' times and drops them, to keep them out of `lights_ms`.
  if (timing) std::ignore = timing->arrived(d.timestamp_period());
  for (auto _ : state) frame();
  stage_counters(state, d, timing ? &*timing : nullptr, frame, {{"lights_ms", quality::Stage::Lights}});
}
void LightsFrom20000Sources(benchmark::State& state) { lights_pass(state, kLightsScene); }
BENCHMARK(LightsFrom20000Sources)->Unit(benchmark::kMicrosecond);

// The floor under `LightsFrom20000Sources`: the same chain over three lights.
void LightsDispatchFloor(benchmark::State& state) { lights_pass(state, kLightsTinyScene); }
BENCHMARK(LightsDispatchFloor)->Unit(benchmark::kMicrosecond);

void LightsReference(benchmark::State& state) {
  const LightsInput in = lights_scene(kLightsScene);
  // The scene is built outside the loop, so only the reference itself is timed; `DoNotOptimize`
  // keeps its unused result from being removed.
  for (auto _ : state) benchmark::DoNotOptimize(lights::reference::run(in));
}
BENCHMARK(LightsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

