// The effects pass at 1280×720 on the machine's Vulkan device: 20 ships 300 m to 700 m ahead, each
// with a full ribbon of 40 samples, two burning engines and four lit thrusters; 200 live beams
// between them and 100 live blasts (balls and flashes) among them.
//
// `SoftDraws`: the GPU time of one view's soft stage (the list, the depth resolve and the soft
// pass), submitted and waited for, against `SoftDrawsFloor`, the same recording with the six soft
// draws' fragment programs replaced by one constant colour; goal ≤ 2×.
//
// `EffectsRecord`: the CPU time of recording the scene's kernels and the view's soft stage (the
// four recordings: scene kernels, list, depth resolve, soft pass) against `EffectsRecordFloor`,
// the same writes, dispatches and draws recorded on the layer with every bind group made
// beforehand; goal ≤ 2×. Submission is outside the timing; each waits for a frame of soft draws
// on the device, so both run a fixed 300 frames rather than to a minimum recording time.
// Measured (medians of 5; the shared machine loaded by other builds): once the view and scene keep
// their bind groups (binding::KeptGroup), 1.01× its floor in CPU time at LP_NUM_THREADS=8 (load
// 18 to 59) and 1.14× at 2 (load 18 to 39); before, when every frame made up to nine of them,
// 9.0× at 8 (load 18 to 36) and 8.0× at 2 (the same run as 1.14×). Measured again later, within
// the goal: 1.17× at 8 (205 against 175 µs, load 18) and 1.86× at 2 (208 against 112 µs, load 20);
// and again by CPU time: 0.74× at 8 (177 against 238 µs, load 32), 1.06× at 2 (120 against 113 µs,
// load 22).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "shader-common/src/effects.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/effects/pass.hpp"
#include "vey-render/src/effects/scene/scene_effects.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey_render_bench_shaders.hpp"

namespace {
// Its own namespace: the benchmarks build as one unit, beside others with names like these.
namespace effects_bench {

using namespace vey_render;
using namespace vey_render::bench;
namespace sc = vey_shader_common;
using sc::vec3;

constexpr std::uint32_t kShips = 20;
constexpr std::uint32_t kBeams = 200;
constexpr std::uint32_t kBlasts = 100;
constexpr std::uint32_t kTick = 20000;  // even: the view's sample is tick / 2
constexpr float kFraction = 0.5f;

sc::GridPos grid_of(vec3 m) {
  return sc::GridPos(int(std::lround(m.x * 128.0f)), int(std::lround(m.y * 128.0f)), int(std::lround(m.z * 128.0f)));
}

// Where ship i is: a 5 × 4 grid across the view, 300 m to 700 m ahead.
vec3 ship_at(std::uint32_t i) {
  return vec3(-240.0f + 120.0f * float(i % 5), -90.0f + 60.0f * float(i / 5 % 4), -300.0f - 20.0f * float(i));
}

// The rows one view reads.
struct EffectsTables {
  std::vector<sc::ShipRow> ships;
  std::vector<sc::Pose> poses;
  std::vector<std::uint32_t> decisions;
  std::vector<sc::EffectKindRow> effect_kinds;
  std::vector<sc::EngineRow> engines;
  std::vector<sc::KindRow> kinds;
  std::vector<sc::RibbonSample> ribbons;
  std::vector<sc::BeamEntry> beams;
  std::vector<sc::BlastEntry> blasts;

  static EffectsTables make() {
    EffectsTables t;
    // One kind: a 30 m hull seen at its dot tier, two engines at the back, four thrusters round its
    // middle, a 3 m ribbon that lives 4 s, a 20 m shield.
    sc::EffectKindRow kind{};
    kind.semi_axes = {30.0f, 20.0f, 20.0f};
    kind.first_engine = 0;
    kind.plume_colour = {1.0f, 0.6f, 0.3f};
    kind.engine_count = 2;
    kind.plume_length = 40.0f;
    kind.thruster_count = 4;
    kind.trail_origin = {-30.0f, 0.0f, 0.0f};
    kind.trail_direction = {-1.0f, 0.0f, 0.0f};
    const float look[9] = {0.55f, 0.8f, 1.0f, 3.0f, 0.1f, 0.32f, 1.0f, 4.0f, 1.0f};
    std::memcpy(kind.ribbon.values, look, sizeof(look));
    t.effect_kinds = {kind};
    for (const float y : {-3.0f, 3.0f}) t.engines.push_back({{-30.0f, y, 0.0f}, 3.0f, {-1.0f, 0.0f, 0.0f}, 0});
    for (const vec3 d : {vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1)})
      t.engines.push_back({sc::float3_of(d * 6.0f), 1.0f, sc::float3_of(d), 0});
    sc::KindRow row{};
    row.radius = 30.0f;
    row.tier_count = 1;
    t.kinds = {row};

    const std::uint32_t newest = kTick / 2;
    for (std::uint32_t i = 0; i < kShips; ++i) {
      const vec3 at = ship_at(i);
      sc::ShipRow ship{};
      ship.position = grid_of(at);
      ship.start_tick = kTick;
      ship.acceleration = {12 * 256, 5 * 256, 0};  // full throttle forward and a push sideways
      ship.orientation.largest = 3;
      ship.kind_word = 1;
      ship.live = 1;
      ship.identity_word = (i % 2) << 16;
      t.ships.push_back(ship);
      sc::Pose pose{};
      pose.position[0] = at.x;
      pose.position[1] = at.y;
      pose.position[2] = at.z;
      pose.position[3] = 1.0f;
      pose.rotation[3] = 1.0f;
      t.poses.push_back(pose);
      for (const std::uint32_t w : {1u, 0u, 0u, 127u, 0u}) t.decisions.push_back(w);
      // The last 41 samples, 10 m apart back along the track, bright.
      std::vector<sc::RibbonSample> ring(41);
      for (std::uint32_t back = 0; back < 41; ++back) {
        const std::uint32_t m = newest - back;
        sc::RibbonSample& r = ring[m % 41];
        r.position = grid_of(at - vec3(10.0f * float(back), 0.0f, 0.0f));
        r.stamp = sc::ribbon_stamp(m) | (230u << 24);
        r.rotation[3] = 1.0f;
      }
      t.ribbons.insert(t.ribbons.end(), ring.begin(), ring.end());
    }
    for (std::uint32_t b = 0; b < kBeams; ++b) {
      sc::BeamEntry beam{};
      beam.mount_offset = {20.0f, 0.0f, 2.0f};
      beam.shooter_word = b % kShips + 1;
      beam.target_word = (b * 7 + 3) % kShips + 1;
      if (beam.target_word == beam.shooter_word) beam.target_word = beam.shooter_word % kShips + 1;
      beam.tick = kTick - b % 2;
      beam.hit = b % 2;
      beam.seed = b * 2654435761u;
      beam.drawn_fraction = 1.0f;
      t.beams.push_back(beam);
    }
    for (std::uint32_t b = 0; b < kBlasts; ++b) {
      sc::BlastEntry blast{};
      blast.position = grid_of(ship_at(b % kShips) + vec3(float(b % 7) * 5.0f, 10.0f, 0.0f));
      blast.tick_word = kTick - b % 20 / (b % 2 == 0 ? 1 : 20) + 1;
      blast.kind = b % 2;
      if (b % 4 == 0) {
        blast.shield_word = b % kShips + 1;
        blast.hit = {0.0f, 1.0f, 0.0f};
      }
      t.blasts.push_back(blast);
    }
    return t;
  }
};

// The pass, an opened scene for its scene half, the rows and targets of one view, and the
// view's effect buffers.
struct EffectsRig {
  EffectsRig() {
    std::vector<pipeline::PipelineJob> jobs;
    pass.emplace(*effects::EffectsPass::make(s.context, jobs));
    s.build(jobs);
    auto opened = scene::Scene::open(
        s.context, nullptr, [](const vey_protocol::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
        vey_render::renderer::scene_parts());
    handle.emplace(std::move(*opened));
    handle->ship_rows = kShips;
    const auto& d = s.device;
    const auto t = EffectsTables::make();
    const auto view_record = sc::View::make({0, 0, 0}, {0, 0, 0, 1}, kTick, kFraction, 1.0f, float(kWidth),
                                            float(kHeight), 0.5f);
    view = uniform("view", view_record);
    struct CullBlock {
      sc::vec4 planes[5];
      sc::vec4 rest[4];
    } cull{};
    const sc::Frustum frustum = sc::Frustum::of(view_record.view_projection);
    for (int i = 0; i < 5; ++i) cull.planes[i] = frustum.planes[i];
    cull_params = uniform("cull params", cull);
    ships = storage("ship table", t.ships);
    poses = storage("cull poses", t.poses);
    decisions = storage("cull decisions", t.decisions);
    effect_kinds = storage("effect kinds", t.effect_kinds);
    engines = storage("engines", t.engines);
    kinds = storage("kind rows", t.kinds);
    ribbons = storage("ribbon rings", t.ribbons);
    auto beam_rows = t.beams;
    beam_rows.resize(4096);
    beams = storage("beam ring", beam_rows);
    auto blast_rows = t.blasts;
    blast_rows.resize(8192);
    blasts = storage("blast ring", blast_rows);
    cleared = storage("cleared ship slots", std::vector<std::uint32_t>{0});
    blast_list = storage("blast list", std::vector<sc::BlastRow>(1));
    chains = storage("chain table", std::vector<sc::ChainRow>(1));
    effects_view.emplace(*pass->open_view(s.context));
    // The lists for 20 ships.
    pass::ViewRequest request{};
    request.scene = &*handle;
    (void)pass->prepare(s.context, std::span(&request, 1));
    sc::EffectParams params{};
    params.tick = kTick;
    params.fraction = kFraction;
    params.ship_rows = kShips;
    params.ribbon_cap = 40;
    const auto looks = quality::Tuning::defaults().effects;
    std::memcpy(&params.tuning, looks.data(), sizeof(params.tuning));
    d.queue().write_buffer(effects_view->params.get(), 0, std::as_bytes(std::span(&params, 1)));
    namespace usage = vk::TextureUsage;
    const auto texture = [&](const char* label, std::uint32_t samples, vk::TextureFormat format) {
      return d.create_texture({label, {kWidth, kHeight, 1}, 1, samples, vk::TextureDimension::D2, format,
                               usage::kRenderAttachment | usage::kTextureBinding});
    };
    depth = texture("depth", 4, vk::TextureFormat::Depth32Float);
    planar = texture("planar depth", 1, vk::TextureFormat::R32Float);
    resolved = texture("resolved", 1, vk::TextureFormat::Rgba16Float);
    // A far scene: depth 0.001 everywhere.
    auto encoder = d.create_command_encoder();
    auto clear = encoder.begin_render_pass(
        {"scene depth", {}, vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear, vk::StoreOp::Store, 0.001f},
         std::nullopt});
    clear.end();
    d.queue().submit(encoder.finish());
    d.poll(vk::Wait::yes);
  }

  template <class T>
  vk::Buffer storage(const char* label, const std::vector<T>& rows) {
    auto b = s.device.create_buffer({label, std::max<std::size_t>(rows.size(), 1) * sizeof(T),
                                     vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst});
    s.device.queue().write_buffer(b, 0, std::as_bytes(std::span(rows)));
    return b;
  }
  template <class T>
  vk::Buffer uniform(const char* label, const T& value) {
    auto b = s.device.create_buffer({label, sizeof(T), vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
    s.device.queue().write_buffer(b, 0, std::as_bytes(std::span(&value, 1)));
    return b;
  }

  [[nodiscard]] effects::ViewFrame frame() {
    return effects::ViewFrame{s.device,
                              effects::SceneBuffers{ships, ribbons, cleared, beams, blasts, blast_list, chains},
                              kShips,
                              *effects_view,
                              view,
                              cull_params,
                              decisions,
                              poses,
                              effects::KindRows{effect_kinds, engines, kinds},
                              depth,
                              planar,
                              resolved,
                              pass::Viewport{0, 0, kWidth, kHeight},
                              true,
                              true};
  }

  void submit(vk::CommandEncoder& encoder) {
    s.device.queue().submit(encoder.finish());
    s.device.poll(vk::Wait::yes);
  }

  PassBench s;
  std::optional<effects::EffectsPass> pass;
  std::optional<scene::SceneHandle> handle;
  std::optional<effects::EffectsView> effects_view;
  vk::Buffer view, cull_params, ships, poses, decisions, effect_kinds, engines, kinds, ribbons, beams, blasts, cleared,
      blast_list, chains;
  vk::Texture depth, planar, resolved;
};

// The six soft draws with the constant-colour fragment program, over the pass's draw layouts.
effects::EffectsPass::SoftPipelines flat_pipelines(EffectsRig& rig, std::vector<vk::RenderPipeline>& kept) {
  const auto& d = rig.s.device;
  const pipeline::PipelineContext build{d, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
  const auto& l = rig.pass->draw_layouts();
  const std::array layouts{l.scene, l.kinds, l.view};
  const auto layout = d.create_pipeline_layout("effects flat", layouts);
  const auto fragment = d.create_shader_module("effect flat", vey_render_bench_shaders::effect_flat_frag());
  kept.clear();
  for (std::size_t i = 1; i < effects::kDrawCount; ++i) {
    const effects::DrawEntry& entry = effects::kDraws[i];
    vk::RenderPipelineDescriptor desc;
    desc.label = std::string(entry.label) + " flat";
    desc.layout = layout;
    desc.vertex_module = build.module(shader::Module::effects);
    desc.vertex_entry = std::string(entry.vertex);
    desc.fragment_module = fragment;
    desc.fragment_entry = "main";
    const vk::BlendOperation op = entry.blend == effects::Blend::add ? vk::BlendOperation::Add : vk::BlendOperation::Max;
    const vk::BlendComponent c{vk::BlendFactor::One, vk::BlendFactor::One, op};
    desc.targets = {{vk::TextureFormat::Rgba16Float, vk::BlendState{c, c}, vk::ColorWrite::kAll}};
    kept.push_back(d.create_render_pipeline(desc));
  }
  effects::EffectsPass::SoftPipelines soft{};
  for (std::size_t i = 0; i < soft.size(); ++i) soft[i] = &kept[i];
  return soft;
}

void soft_draws(benchmark::State& state, bool flat) {
  EffectsRig rig;
  std::vector<vk::RenderPipeline> kept;
  effects::EffectsPass::SoftPipelines soft{};
  if (flat) {
    soft = flat_pipelines(rig, kept);
  } else {
    for (std::size_t i = 0; i < soft.size(); ++i) soft[i] = rig.pass->draw_pipeline(effects::Draw(i + 1));
  }
  const auto frame = [&] {
    auto encoder = rig.s.device.create_command_encoder();
    rig.pass->record(encoder, rig.frame(), effects::SoftSmoke{}, soft);
    rig.submit(encoder);
  };
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
}

void SoftDraws(benchmark::State& state) { soft_draws(state, false); }
void SoftDrawsFloor(benchmark::State& state) { soft_draws(state, true); }
BENCHMARK(SoftDraws)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SoftDrawsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times `record`, which makes one frame's command encoder, after three warm frames; only the
// recording is timed.
template <class Record>
void time_recordings(benchmark::State& state, EffectsRig& rig, Record&& record) {
  for (int warm = 0; warm < 3; ++warm) {
    auto encoder = record();
    rig.submit(encoder);
  }
  for (auto _ : state) {
    auto encoder = record();
    state.PauseTiming();
    rig.submit(encoder);
    state.ResumeTiming();
  }
}

void EffectsRecord(benchmark::State& state) {
  EffectsRig rig;
  const auto looks = quality::Tuning::defaults().effects;
  std::uint64_t tick = kTick;
  const auto& kind_buffers = effects::KindRows{rig.effect_kinds, rig.engines, rig.kinds};
  const auto once = [&] {
    auto encoder = rig.s.device.create_command_encoder();
    const pass::FrameScene scene{&*rig.handle, &looks, view::RenderTime{++tick, 0.0f}, nullptr, {}};
    rig.pass->record_scene(rig.s.context, encoder, kind_buffers, scene, nullptr);
    rig.pass->record(encoder, rig.frame(), effects::SoftSmoke{});
    return encoder;
  };
  time_recordings(state, rig, once);
}
BENCHMARK(EffectsRecord)->Unit(benchmark::kMicrosecond)->Iterations(300);

void EffectsRecordFloor(benchmark::State& state) {
  EffectsRig rig;
  const auto& d = rig.s.device;
  const auto& p = *rig.pass;
  const auto kernels = *p.kernels().ready();
  const auto& rings = rig.handle->scene()->part<vey_render::effects::scene::SceneEffects>();
  const auto& mirror = rig.handle->scene()->part<vey_render::missiles::Mirror>();
  using binding::whole;
  const auto& kl = p.kernel_layouts();
  const auto& dl = p.draw_layouts();
  const auto scene_kernels = binding::group(
      d, "effects scene", kl.scene,
      {whole(rings.params().get()), whole(rig.handle->scene()->ship_table().get()), whole(rings.ribbon_rings().get()),
       whole(rings.cleared_slots().get()), whole(rings.beam_ring().get()), whole(rings.blast_ring().get()),
       whole(mirror.blast_list().get()), whole(mirror.chain_table().get())});
  const auto view_scene = [&](const effects::GroupLayouts& l) {
    return binding::group(d, "effects scene", l.scene,
                          {whole(rig.effects_view->params.get()), whole(rig.ships), whole(rig.ribbons),
                           whole(rig.cleared), whole(rig.beams), whole(rig.blasts), whole(rig.blast_list),
                           whole(rig.chains)});
  };
  const auto kinds_of = [&](const effects::GroupLayouts& l) {
    return binding::group(d, "effects kinds", l.kinds, {whole(rig.effect_kinds), whole(rig.engines), whole(rig.kinds)});
  };
  std::vector<binding::Resource> view_resources{whole(rig.view),         whole(rig.cull_params),
                                                whole(rig.decisions),    whole(rig.poses),
                                                whole(rig.effects_view->draws.get()), whole(p.ribbon_list()),
                                                whole(p.plume_list()),   whole(p.thruster_list())};
  const auto kernel_scene_view = view_scene(kl);
  const auto kernel_kinds = kinds_of(kl);
  const auto kernel_view = binding::group(d, "effects view", kl.view, view_resources);
  view_resources.push_back(binding::texture(rig.planar));
  const auto draw_scene = view_scene(dl);
  const auto draw_kinds = kinds_of(dl);
  const auto draw_view = binding::group(d, "effect draws view", dl.view, view_resources);
  const auto resolve = binding::group(d, "effects depth resolve", p.resolve_layout(), {whole(rig.view), binding::texture(rig.depth)});
  const sc::EffectParams params{};
  const std::array<std::uint32_t, 12> empty{720, 0, 0, 0, 6, 0, 0, 0, 6, 0, 0, 0};
  const auto pipeline = [&](effects::Draw draw) -> const vk::RenderPipeline& { return *p.draw_pipeline(draw); };
  const auto once = [&] {
    d.queue().write_buffer(rings.params().get(), 0, std::as_bytes(std::span(&params, 1)));
    auto encoder = d.create_command_encoder();
    auto scene_pass = encoder.begin_compute_pass("effects");
    scene_pass.set_pipeline(kernels[effects::Kernel::sample_ribbons]);
    scene_pass.set_bind_group(0, scene_kernels);
    scene_pass.dispatch(1);
    scene_pass.end();
    d.queue().write_buffer(rig.effects_view->draws.get(), 0, std::as_bytes(std::span(empty)));
    auto list = encoder.begin_compute_pass("effects list");
    list.set_pipeline(kernels[effects::Kernel::list_effects]);
    list.set_bind_group(0, kernel_scene_view);
    list.set_bind_group(1, kernel_kinds);
    list.set_bind_group(2, kernel_view);
    list.dispatch(1);
    list.end();
    auto depth = encoder.begin_render_pass(
        {"effects depth resolve", {{rig.planar, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {}}}, std::nullopt, std::nullopt});
    depth.set_viewport(0, 0, kWidth, kHeight, 0.0f, 1.0f);
    depth.set_scissor_rect(0, 0, kWidth, kHeight);
    depth.set_pipeline(pipeline(effects::Draw::depth_resolve));
    depth.set_bind_group(0, resolve);
    depth.draw(3);
    depth.end();
    auto soft = encoder.begin_render_pass(
        {"soft", {{rig.resolved, {}, vk::LoadOp::Load, vk::StoreOp::Store, {}}}, std::nullopt, std::nullopt});
    soft.set_viewport(0, 0, kWidth, kHeight, 0.0f, 1.0f);
    soft.set_scissor_rect(0, 0, kWidth, kHeight);
    const auto bind = [&](effects::Draw draw) {
      soft.set_pipeline(pipeline(draw));
      soft.set_bind_group(0, draw_scene);
      soft.set_bind_group(1, draw_kinds);
      soft.set_bind_group(2, draw_view);
    };
    const auto& records = rig.effects_view->draws.get();
    bind(effects::Draw::ribbons);
    soft.draw_indirect(records, 0);
    bind(effects::Draw::plumes);
    soft.draw_indirect(records, 16);
    bind(effects::Draw::thrusters);
    soft.draw_indirect(records, 32);
    bind(effects::Draw::beams);
    soft.draw(6, 4096);
    bind(effects::Draw::blasts);
    soft.draw(6, 8192);
    bind(effects::Draw::shields);
    soft.draw(6, 12288);
    soft.end();
    return encoder;
  };
  time_recordings(state, rig, once);
}
BENCHMARK(EffectsRecordFloor)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace effects_bench
}  // namespace
