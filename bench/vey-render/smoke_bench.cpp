// The smoke sprites' seven kernels for 500 smoking missiles on the machine's Vulkan device: the
// same frame recorded, submitted and waited for. `SmokeReference` runs the kernels' work through
// the shared puff and shade model on one core (each lane enumerated twice, every key's puff
// rebuilt and shaded), so the ratio of the two is the pass against its one-core model; run with
// LP_NUM_THREADS set to compare lavapipe's threads. The argument is the SmokeDetail level.
// `smoke_ms` is the compute pass's GPU time from its timestamps; `keys` the puffs kept.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <random>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "bench/vey-render/stage_times.hpp"
#include "shader-common/src/smoke.hpp"
#include "shader-common/src/smoke_shade.hpp"
#include "shader-common/src/view.hpp"
#include "vey-asset/src/smoke.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/smoke/scaled.hpp"
#include "vey-render/src/smoke/sprites/pass.hpp"

namespace smoke_bench {

using namespace vey_render;
using namespace vey_render::bench;
namespace sc = vey_shader_common;

// The view's tick. The rings' base tick is set 100 below it, at 4900, so the trails are already
// under way when the frame is drawn.
constexpr std::uint32_t kTick = 5000;
constexpr std::uint32_t kMissiles = 500;

// `joints` is one flat table with 32 rows a ring in ring order, so joint k of ring i is row i * 32
// + k. The newest joint is not in it: each ring carries its own as `head_joint`.
struct SmokeScene {
  std::vector<sc::TrailRing> rings;
  std::vector<sc::TrailJoint> joints;
  sc::View view{};
};

// 500 emitting trails 300 m to 3 km ahead, each 20 joints a quarter second apart at 250 m/s.
SmokeScene smoke_scene() {
  SmokeScene s;
  // The fixed seed gives both benchmarks the same trails, without which their times could not be
  // compared.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  s.view = sc::View::make({0, 0, 0}, sc::vec4(0, 0, 0, 1), kTick, 0.5f, 1.2f, float(kWidth), float(kHeight), 0.5f);
  for (std::uint32_t i = 0; i < kMissiles; ++i) {
    // Folding the draw with abs keeps every trail ahead of the eye: a draw of -0.5 gives 300 +
    // 1350 = 1650 m.
    const float depth = 300.0f + 2700.0f * std::abs(u(rng));
    const sc::vec3 travel = sc::unit_or_zero(sc::vec3(u(rng), u(rng) * 0.5f, u(rng)));
    const sc::vec2 pair = sc::trail_octahedral(travel);
    sc::TrailRing r{};
    // Origins are integers in 1/128 m, so a depth of 300 m is stored as z = -38400. The sideways
    // spread grows with depth, which keeps near and far trails within the same angle of view.
    r.origin.x = int(u(rng) * depth * 0.6f * 128);
    r.origin.y = int(u(rng) * depth * 0.3f * 128);
    r.origin.z = int(-depth * 128);
    r.base_tick = kTick - 100;
    r.count = 20;
    r.seed = rng();
    r.flags = 3;
    r.owner = 0;
    // All 32 rows are written although `count` is 20, because the next ring's rows must start at a
    // multiple of 32.
    for (std::uint32_t k = 0; k < 32; ++k) {
      const float t = 0.25f * float(k);
      const sc::vec3 p = travel * (250.0f * t);
      s.joints.push_back(sc::TrailJoint{{p.x, p.y, p.z}, t, 1.0f, 250.0f, pair.x, pair.y});
    }
    // The head lies one step past the twentieth joint: joint 19 is at 4.75 s and 1187.5 m, the
    // head at 5 s and 1250 m.
    const sc::vec3 h = travel * (250.0f * 5.0f);
    r.head_joint = sc::TrailJoint{{h.x, h.y, h.z}, 5.0f, 1.0f, 250.0f, pair.x, pair.y};
    s.rings.push_back(r);
  }
  return s;
}

vey_asset::smoke::SmokeFile smoke_file() {
  vey_asset::forge::SmokeSpec spec;
  // The single run of 16 has its counterpart in `SmokeReference`, which puts 0 and 16 in the first
  // entry of its frame table.
  spec.runs = {{0, 16}};
  spec.textures = {vey_asset::forge::zstd_texture(146, 16, 16, 1), vey_asset::forge::zstd_texture(142, 16, 16, 1)};
  return std::move(*vey_asset::smoke::SmokeFile::decode(spec.write()));
}

// Builds on the CPU the frame constants that the shared puff model reads, from the view and the
// scaled trail settings. Only `SmokeReference` calls it; the GPU pass is handed the tuning and the
// level instead.
sc::SmokeFrame frame_of(const sc::View& view, const smoke::Scaled& s) {
  sc::SmokeFrame f{};
  f.row1 = sc::vec3(view.view_projection[0][1], view.view_projection[1][1], view.view_projection[2][1]);
  f.height = view.viewport[1];
  f.origin_x = view.origin.x;
  f.origin_y = view.origin.y;
  f.origin_z = view.origin.z;
  f.tick = view.tick;
  f.fraction = view.fraction;
  f.spacing = s.spacing;
  f.limit = s.limit;
  const auto frustum = sc::Frustum::of(view.view_projection);
  for (int i = 0; i < 5; ++i) f.planes[i] = frustum.planes[i];
  // The block's words are reinterpreted, not converted: the word 0x3F800000 becomes 1.0f, where a
  // cast would give 1065353216.0f.
  for (int i = 0; i < 32; ++i) f.w[i] = std::bit_cast<float>(s.block[i]);
  return f;
}

// Creates a storage buffer of at least `least` bytes and uploads the rows. The minimum matters for
// an empty table, as Vulkan does not allow a buffer of size zero.
template <class T>
vk::Buffer table(const vk::Device& device, const std::vector<T>& rows, std::uint64_t least = 4) {
  vk::Buffer b = device.create_buffer({"table", std::max<std::uint64_t>(least, rows.size() * sizeof(T)),
                                       vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst});
  if (!rows.empty()) device.queue().write_buffer(b, 0, std::as_bytes(std::span(rows)));
  return b;
}

void SmokeKernels(benchmark::State& state) {
  PassBench s;
  const auto& context = s.context;
  const auto& d = s.device;
  std::vector<pipeline::PipelineJob> jobs;
  auto pass = *smoke::sprites::SpritesPass::make(context, jobs);
  // The pass has put its pipelines into `jobs` by now; they have to be built before the first
  // frame is recorded.
  s.build(jobs);
  if (!pass.set_flipbook(context, smoke_file())) state.SkipWithError("no flipbook");
  const SmokeScene scene = smoke_scene();
  const auto uniform = [&](std::uint64_t bytes) {
    return d.create_buffer({"uniform", bytes, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
  };
  auto view = uniform(192), light = uniform(176), scene_light = uniform(176), sky = uniform(48), cull = uniform(144);
  d.queue().write_buffer(view, 0, std::as_bytes(std::span(&scene.view, 1)));
  const auto frustum = sc::Frustum::of(scene.view.view_projection);
  d.queue().write_buffer(cull, 0, std::as_bytes(std::span(frustum.planes)));
  auto sprites = *pass.open_view(context, {view, light, scene_light, sky, cull});
  auto rings = table(d, scene.rings), joints = table(d, scene.joints);
  // One 4096-byte buffer stands in for six of the frame's inputs, while the masks get their own of
  // 2304 * 256 = 589,824 bytes.
  auto empty = table(d, std::vector<std::uint32_t>{}, 4096);
  auto masks = table(d, std::vector<std::uint32_t>{}, 2304 * 256);
  pass.prepare_rings(context, kMissiles);
  const auto tuning = quality::Tuning::defaults();
  auto timing = *timing::ViewTiming::open(context);
  const smoke::sprites::SpritesFrame frame{d.queue(), d, sprites, smoke::sprites::RingSource{rings, joints, kMissiles},
                                           kMissiles, quality::Level{std::uint8_t(state.range(0))}, tuning.trail,
                                           empty, empty, empty, empty, empty, empty, masks,
                                           timing ? &*timing : nullptr};
  // The timestamps are resolved in the same encoder, after the pass and before `finish`. The
  // closing poll waits for the device, so an iteration covers the GPU's work and not just its
  // submission.
  const auto run = [&] {
    auto encoder = d.create_command_encoder();
    pass.record(encoder, frame);
    if (timing) timing->resolve(encoder);
    d.queue().submit(encoder.finish());
    d.poll(vk::Wait::yes);
  };
  // Three frames run untimed so that first-use costs stay out of the loop, and the timings that
  // have arrived by then are dropped from the `smoke_ms` mean.
  for (int i = 0; i < 3; ++i) run();
  if (timing) std::ignore = timing->arrived(d.timestamp_period());
  for (auto _ : state) run();
  stage_counters(state, d, timing ? &*timing : nullptr, run, {{"smoke_ms", quality::Stage::Smoke}});
}
BENCHMARK(SmokeKernels)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// The kernels' work on one core: count (every lane enumerated), the scan, write_keys (enumerated
// again) and shade_keys (each key's lane and puff rebuilt, lit and packed).
void SmokeReference(benchmark::State& state) {
  const SmokeScene scene = smoke_scene();
  const auto tuning = quality::Tuning::defaults();
  // The settings are scaled once outside the loop, so the reference's time leaves this step out.
  const auto scaled = smoke::scaled(tuning.trail, kMissiles, smoke::detail_pair(quality::Level{std::uint8_t(state.range(0))}));
  const sc::SmokeFrame f = frame_of(scene.view, scaled);
  sc::SmokeFrames frames{};
  frames.count = 1;
  frames.entries[0] = sc::vec4(0, 16, 0, 0);
  for (auto& cell : frames.cells) cell = sc::vec4(1, 1, 1, 4);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
  std::vector<sc::SmokeShade> shades;
  // Rebuilds one lane from its flat index: 70 is lane 6 of ring 2. It returns false for an
  // inactive lane, before `l` is written, and for one that places nothing, so callers must test
  // the result before they read `l`.
  const auto lane = [&](std::uint32_t index, sc::SmokeLane& l) {
    const std::uint32_t ring = index / 32;
    const sc::TrailRing& r = scene.rings[ring];
    if (!sc::lane_active(r, index % 32)) return false;
    std::uint32_t a, b, c;
    sc::lane_joints(r, ring, index % 32, a, b, c);
    // The row 0xFFFFFFFF means the ring's own head joint; used as an index it would run far past
    // the table.
    const auto at = [&](std::uint32_t row) { return row == 0xFFFFFFFFu ? r.head_joint : scene.joints[row]; };
    l = sc::smoke_lane(f, r, at(a), at(b), at(c));
    return l.places;
  };
  std::size_t kept = 0;
  for (auto _ : state) {
    // Clearing keeps the capacity, so later iterations fill both vectors without growing them
    // again.
    keys.clear();
    shades.clear();
    std::vector<std::uint32_t> counts(kMissiles * 32, 0);
    for (std::uint32_t i = 0; i < kMissiles * 32; ++i) {
      sc::SmokeLane l;
      if (!lane(i, l)) continue;
      for (std::uint32_t k = 0; k < l.run_count; ++k) {
        sc::SmokePuff p;
        // Each lane's count packs two numbers, narrow puffs in the low 16 bits and wide ones in
        // the high: three narrow and two wide give 0x00020003.
        if (sc::smoke_puff(f, l, sc::run_step(l, k), p)) counts[i] += p.wide ? 1u << 16 : 1u;
      }
    }
    std::uint32_t running = 0;
    // Only the total is kept, as the keys below are appended in order and need no offsets.
    // `DoNotOptimize` stops the compiler from dropping the sum.
    for (auto& c : counts) running += c;
    benchmark::DoNotOptimize(running);
    for (std::uint32_t i = 0; i < kMissiles * 32; ++i) {
      sc::SmokeLane l;
      // A lane without puffs is skipped before the cost of rebuilding it. For the others the call
      // to `lane` is also what fills `l`.
      if (counts[i] == 0 || !lane(i, l)) continue;
      for (std::uint32_t k = 0; k < l.run_count; ++k) {
        sc::SmokePuff p;
        const std::uint32_t step = sc::run_step(l, k);
        // This is the same test as in the counting loop, so there is one key for each puff
        // counted, ordered by lane and then by step.
        if (sc::smoke_puff(f, l, step, p)) keys.emplace_back(i, step);
      }
    }
    for (const auto& [index, step] : keys) {
      sc::SmokeLane l;
      sc::SmokePuff p;
      // Nothing is carried over from the earlier loops but the index and step, so lane and puff
      // are computed anew for every key, as the kernel does.
      if (!lane(index, l) || !sc::smoke_puff(f, l, step, p)) continue;
      const sc::vec3 e = sc::unit_or_zero(-p.centre);
      const sc::SmokeLit lit = sc::resolve_light(sc::no_smoke_light(), e, f.w[19], f.w[10]);
      shades.push_back(sc::pack_shade(f, p, frames, lit, sc::vec3(0.1f, 0.1f, 0.1f)));
    }
    // The scene never changes between iterations, so the last one's key count holds for all of
    // them.
    kept = keys.size();
    benchmark::DoNotOptimize(shades.data());
  }
  state.counters["keys"] = double(kept);
}
// The levels match those of `SmokeKernels`, so each result has its partner to be divided by.
BENCHMARK(SmokeReference)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace smoke_bench
