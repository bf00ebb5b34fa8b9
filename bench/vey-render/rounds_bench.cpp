// The rounds pass at 1280×720 on the machine's Vulkan device: 50 firings of 32 latched rounds each
// flying away from the eye across the view, one of every five stopped by a ship's shield, drawn
// into the scene pass's four-sample targets, recorded, submitted and waited for.
// `RoundsDrawConstant` is the floor: the same draw (layout, vertex program, instances, depth and
// blending) with a fragment program of one constant colour, so `RoundsDraw` ÷ it is the cost of
// the capsule's coverage and depth; `RoundsScenePassOnly` is the scene pass with nothing drawn.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "shader-common/src/rounds.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/rounds/pass.hpp"
#include "vey_render_bench_shaders.hpp"

namespace {

using namespace vey_render;
using namespace vey_render::bench;
namespace sc = vey_shader_common;

constexpr std::uint32_t kRoundFirings = 50;
constexpr std::uint32_t kRoundsStart = 10000;

// The tables one view's draw reads: a shooter behind the eye, a shield ship 600 m ahead with a
// 40 m shield, 50 open firings from muzzles spread over the view.
struct RoundsTables {
  std::vector<sc::FiringRow> firings;
  std::vector<sc::RoundLatch> latches;
  std::vector<sc::ShipRow> ships;
  std::vector<sc::Pose> poses;
  std::vector<sc::EffectKindRow> kinds;

  static RoundsTables make() {
    RoundsTables t;
    sc::ShipRow ship{};
    ship.live = 1;
    ship.kind_word = 1;
    ship.identity_word = 1u << 16;
    t.ships = {ship, ship};
    sc::Pose behind{}, ahead{};
    behind.position[3] = ahead.position[3] = behind.rotation[3] = ahead.rotation[3] = 1.0f;
    behind.position[2] = 50.0f;
    ahead.position[2] = -600.0f;
    t.poses = {behind, ahead};
    sc::EffectKindRow kind{};
    kind.semi_axes = {40.0f, 40.0f, 40.0f};
    t.kinds = {kind};
    for (std::uint32_t r = 0; r < kRoundFirings; ++r) {
      sc::FiringRow f{};
      f.shooter_word = 1;
      f.shield_word = 2;
      f.start_tick = kRoundsStart;
      f.end_tick = kRoundsStart - 0x80000000u;
      f.interval_s = 0.05f;
      f.flight_s = 2.0f;
      f.generation = 1 + r;
      f.shield_flag = 1;
      t.firings.push_back(f);
      const float a = 0.7f * float(r);
      const sc::vec3 muzzle(std::cos(a) * 40.0f, std::sin(a) * 25.0f, -100.0f);
      // One firing in five aims at the shield ship; the others fan out past it.
      const sc::vec3 aim = r % 5 == 0 ? sc::vec3(0.0f, 0.0f, -600.0f) - muzzle
                                      : sc::vec3(std::sin(1.3f * float(r)) * 600.0f, std::cos(0.9f * float(r)) * 350.0f, -3000.0f);
      const sc::vec3 v = sc::unit_or_zero(aim) * 3000.0f;
      for (std::uint32_t n = 0; n < 32; ++n) {
        sc::RoundLatch l{};
        l.start = sc::GridPos(int(muzzle.x * 128.0f), int(muzzle.y * 128.0f), int(muzzle.z * 128.0f));
        l.number_word = n + 1;
        l.velocity = sc::float3_of(v);
        l.generation = f.generation;
        t.latches.push_back(l);
      }
    }
    return t;
  }
};

// The tables on the device, the view's uniforms and the scene pass's targets.
struct RoundsRig {
  explicit RoundsRig(const vk::Device& device) : device(device) {
    const auto t = RoundsTables::make();
    // Rounds 0 to 31 fired; the oldest 1.55 s out.
    const auto view = sc::View::make({0, 0, 0}, {0, 0, 0, 1}, kRoundsStart + 31, 0.5f, 1.0f, float(kWidth),
                                     float(kHeight), 0.5f);
    const sc::RoundParams params{kRoundFirings, 0.03f, 1.0f, 1.0f, 10.0f, 3.0f, 1.0f, 0.3f};
    view_buffer = uniform("view", view);
    params_buffer = uniform("round params", params);
    firings = storage("firing table", t.firings);
    latches = storage("round latches", t.latches);
    poses = storage("cull poses", t.poses);
    ships = storage("ship table", t.ships);
    kinds = storage("effect kinds", t.kinds);
    const auto texture = [&](const char* label, std::uint32_t samples, vk::TextureFormat format) {
      return device.create_texture({label, {kWidth, kHeight, 1}, 1, samples, vk::TextureDimension::D2, format,
                                    vk::TextureUsage::kRenderAttachment});
    };
    colour = texture("scene", 4, vk::TextureFormat::Rgba16Float);
    resolved = texture("resolved", 1, vk::TextureFormat::Rgba16Float);
    depth = texture("depth", 4, vk::TextureFormat::Depth32Float);
  }

  template <class T>
  vk::Buffer storage(const char* label, const std::vector<T>& rows) {
    auto b = device.create_buffer({label, rows.size() * sizeof(T), vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst});
    device.queue().write_buffer(b, 0, std::as_bytes(std::span(rows)));
    return b;
  }
  template <class T>
  vk::Buffer uniform(const char* label, const T& value) {
    auto b = device.create_buffer({label, sizeof(T), vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
    device.queue().write_buffer(b, 0, std::as_bytes(std::span(&value, 1)));
    return b;
  }

  [[nodiscard]] rounds::RoundsFrame frame() const {
    return {view_buffer, params_buffer, firings, latches, poses, ships, kinds, kRoundFirings, 2};
  }

  // The scene pass cleared, `record` inside it, submitted and waited for.
  template <class Record>
  void run(const Record& record) {
    auto encoder = device.create_command_encoder();
    auto scene = encoder.begin_render_pass(
        {"scene", {{colour, resolved, vk::LoadOp::Clear, vk::StoreOp::Discard, {0, 0, 0, 1}}},
         vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f}, std::nullopt});
    record(scene);
    scene.end();
    device.queue().submit(encoder.finish());
    device.poll(vk::Wait::yes);
  }

  const vk::Device& device;
  vk::Buffer view_buffer, params_buffer, firings, latches, poses, ships, kinds;
  vk::Texture colour, resolved, depth;
};

void RoundsDraw(benchmark::State& state) {
  PassBench s;
  std::vector<pipeline::PipelineJob> jobs;
  auto pass = *rounds::RoundsPass::make(s.context, jobs);
  s.build(jobs);
  RoundsRig rig(s.device);
  const auto frame = [&] { rig.run([&](vk::RenderPass& p) { pass.draw(s.device, p, rig.frame()); }); };
  for (int i = 0; i < 10; ++i) frame();
  for (auto _ : state) frame();
}
BENCHMARK(RoundsDraw)->Unit(benchmark::kMicrosecond);

void RoundsDrawConstant(benchmark::State& state) {
  PassBench s;
  std::vector<pipeline::PipelineJob> jobs;
  auto pass = *rounds::RoundsPass::make(s.context, jobs);
  const pipeline::PipelineContext build{s.device, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
  vk::RenderPipelineDescriptor d;
  d.label = "rounds constant";
  const std::array layouts{pass.layout()};
  d.layout = s.device.create_pipeline_layout("rounds constant", layouts);
  d.vertex_module = build.module(shader::Module::rounds);
  d.vertex_entry = "rounds_vs";
  d.fragment_module = s.device.create_shader_module("constant round", vey_render_bench_shaders::constant_round_frag());
  d.fragment_entry = "main";
  const vk::BlendComponent over{vk::BlendFactor::One, vk::BlendFactor::OneMinusSrcAlpha};
  d.targets = {{vk::TextureFormat::Rgba16Float, vk::BlendState{over, over}, vk::ColorWrite::kAll}};
  d.depth_stencil = vk::DepthStencilState{vk::TextureFormat::Depth32Float, false, vk::CompareFunction::Greater};
  d.sample_count = 4;
  const auto pipeline = s.device.create_render_pipeline(d);
  RoundsRig rig(s.device);
  const auto frame = [&] {
    rig.run([&](vk::RenderPass& p) {
      const auto f = rig.frame();
      const auto group = binding::group(
          s.device, rounds::kRoundsGroup, pass.layout(),
          {binding::whole(f.view), binding::whole(f.round_params), binding::whole(f.firings), binding::whole(f.latches),
           binding::range(f.poses, 0, f.ship_poses * rounds::kPoseBytes), binding::whole(f.ships),
           binding::whole(f.effect_kinds)});
      p.set_pipeline(pipeline);
      p.set_bind_group(0, group);
      p.set_index_buffer(pass.indices(), vk::IndexFormat::Uint32);
      p.draw_indexed(6, rounds::round_instances(f.firing_rows), 0, 0, 0);
    });
  };
  for (int i = 0; i < 10; ++i) frame();
  for (auto _ : state) frame();
}
BENCHMARK(RoundsDrawConstant)->Unit(benchmark::kMicrosecond);

// The scene pass of the same targets with nothing drawn: what both draws above cost before a round.
void RoundsScenePassOnly(benchmark::State& state) {
  PassBench s;
  RoundsRig rig(s.device);
  const auto frame = [&] { rig.run([](vk::RenderPass&) {}); };
  for (int i = 0; i < 10; ++i) frame();
  for (auto _ : state) frame();
}
BENCHMARK(RoundsScenePassOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
