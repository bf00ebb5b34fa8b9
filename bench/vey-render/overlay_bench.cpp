// The overlay pass over a scene of 200 ships, 500 overlay items (dots at fixed places) and 50
// volley chains launched from ship 1.
//
// `OverlayRecord`: the CPU time of preparing one view (its 500 items built and uploaded, the shared
// buffers grown) and recording it (params, counts, groups, compute pass, render pass with eight
// indirect draws), against `OverlayRecordFloor`, the same writes, dispatches and draws recorded on
// the layer with every bind group made beforehand; goal ≤ 2×. "allocs/frame" counts heap
// allocations of a steady frame (goal 0; 0 for both since the layer's render pass descriptor holds
// its colour attachments inline). Submission is outside the timing.
//
// The floor writes the pass's own params: with zeroed ones (as it once did) its kernels dropped
// every mark and drew nothing, lavapipe's next recording was cheaper for it, and the ratio read
// 3.7×; with the same work on the device it reads 1.35–1.5× (8 threads) and 1.3–1.8× (2) by CPU
// time, two runs on a machine at a load of 6–12 on 8 cores (earlier 1.2× and 1.3×).
//
// `OverlayMarks`: the GPU time of the marks' render pass (200 rings and heading ticks, 500 rings
// of 32 quads, 50 filled arrow heads, on a 1280 × 720 target at pixel scale 1) against
// `OverlayMarksFloor`, the same pass with a constant-colour fragment program; goal ≤ 2×.
// FIXME: not shown at or below 2× in repeated runs. On lavapipe mark_fs paid on every fragment
// for the colour word (unpacked, its sRGB powers) and the pulse and blink sines, a short branch
// being computed both ways with one side kept, and for the depth texel's float-to-int conversion,
// run lane by lane with range checks. The vertex programs now hand over the tint and both factors
// (in a branch a batch of vertices without an sRGB target or an animated mark skips), and the
// texel's coordinates come from the bits of its floor; the picture is the same bit for bit (its
// hash compared, and with an sRGB target and pulsing and blinking marks too). Interleaved runs
// (medians of 5, LP_NUM_THREADS=2 on two cores, eight runs a side at loads 6 to 20 on 8 cores):
// 1.72–2.44× (2.06 the runs' median) against 1.74–2.39× (2.10), the marks 61.6–89.6 ms (75.4)
// against 66.4–93.7 (81.7), lower in six runs of eight, while the floor moved from 28.8 to 45.1 ms
// between runs; the process's CPU time a frame (both benchmarks) 67.7–70.8 ms against 75.6–78.6,
// lower in all five runs that measured it. At loads 2 to 6, with the tint worked out on every
// vertex (three runs a side): 1.77× (62.5 against 35.4 ms) against 2.28× (69.4 against 30.4). At
// LP_NUM_THREADS=8 (one run a side, load 13): 2.04× (69.0 against 33.8 ms) against 2.10×. What is
// left is the distance itself, the dash, the depth fetch (a call a row of eight fragments) and the
// divisions by the pixel scale and the rectangles, which the picture's bits depend on. Before, on
// a quiet machine (load 2): 1.93× at 8 threads (37.3 against 19.3 ms) and 2.07× at 2 (52.9
// against 25.5 ms).
//
// `OverlayGlyphs`: the GPU time of the label glyphs' render pass (512 half-clear boxes of 72 × 18 px,
// each under eight glyphs of 7 × 12 px whose coverage comes from the atlas, on a 1280 × 720 target)
// against `OverlayGlyphsFloor`, the same quads with a constant-colour fragment program; on a plain
// target (srgb:0) and an sRGB one (srgb:1). "hash" is the last picture's.
// glyph_fs unpacked the colour word and made it linear on every fragment, lavapipe computing the
// sRGB powers whatever params.srgb said; glyph_vs now hands over the linear tint, and the picture
// is the same bit for bit (the hash compared, plain and sRGB, also with 4,608 distinct colour
// words). Interleaved runs (medians of 5, LP_NUM_THREADS=2 on two cores, six runs a side at loads
// 5 to 8.5 on 8 cores), before → after: plain 1.69–2.30× (1.85 the runs' median, 23.9 against
// 12.9 ms) → 1.32–1.59× (1.42, 19.4 against 13.6 ms); sRGB 1.60–1.90× (1.70, 28.1 against
// 16.2 ms) → 1.18–1.34× (1.31, 22.3 against 17.2 ms); the glyphs' own time lower in every run
// (0.60–0.91 of before).
//
// `LabelLayout` (below): the grouping kernels over 4,096 labels against the tests' grouping model
// on one core (`LabelLayoutModel`); goal ≤ 1.0× at LP_NUM_THREADS=8.
// FIXME: still above the goal. On a quiet machine (medians of 5, load 1-6, two runs): 1.11× and
// 1.18× at 8 threads, 2.15× and 1.99× at 2.
// Three dispatches (the cell scan done by label_bin's last workgroup);
// interleaved runs at a load of 19 to 23 on 8 cores (medians of 3, three runs each): 1.66×, 1.77×
// and 2.37× at 8 threads and 2.17×, 2.18× and 2.69× at 2, the model itself at 1.6 to 2.1 ms and
// the pass's GPU time at 2.7 to 3.7 ms. `LabelLayoutFloor`, the dispatches with every invocation
// idle, is 0.5–0.7× the model at 8 threads and 0.3–0.5× at 2 (1.03× in a run at loads of 10–34).
// Earlier: 1.7–1.9× at 8 threads and 1.5–1.8× at 2 at loads of 6 to 12, 4.9× and 5.8× with
// seventeen dispatches.
// label_lead is most of the device time (about two thirds on one thread). Tried and not kept: the
// roots and group records taken by label_lead's last workgroup (two dispatches rather than three):
// 1.74×, 2.05× and 2.14× at 8 threads and 2.30× and 2.44× at 2 in the same interleaved runs, no
// gain beside the noise: one worker walking all 4,096 leader chains costs about what the saved
// wake does. Tried and slower on lavapipe: the window read into shared memory per cell (1,050
// workgroups) or per workgroup of 64 cell-ordered labels (2–5×: barriers and idle lanes), dropping
// window columns beyond the hold distance (lanes of one cell diverge), and an index-ordered scatter
// that lets a ship leave a cell early (the serial scatter costs what the early exits save).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "bench/support/allocation_counter.hpp"
#include "bench/vey-render/bench_device.hpp"
#include "bench/vey-render/stage_times.hpp"
#include "shader-common/src/overlay.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/overlay/kept/class_tables.hpp"
#include "vey-render/src/overlay/kept/scene_overlays.hpp"
#include "vey-render/src/overlay/label_dispatches.hpp"
#include "vey-render/src/overlay/params.hpp"
#include "vey-render/src/overlay/pass.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/shader/module.hpp"
#include "vey-render/src/timing/view_timing.hpp"
#include "vey-render/tests/reference/labels_reference.hpp"
#include "vey_render_bench_shaders.hpp"

// Named rather than anonymous: the program is built as one unit with the other benchmarks.
namespace overlay_bench {

using namespace vey_render;
namespace proto = vey_protocol;
namespace vsc = vey_shader_common;
using bench::kHeight;
using bench::kWidth;

constexpr std::uint64_t kShips = 200;
constexpr std::uint32_t kItems = 500;
constexpr std::uint32_t kChains = 50;

scene::SceneChange moved(std::uint64_t id) {
  vsc::MotionSegment s{};
  s.orientation = *vsc::Orientation::round(vsc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  s.position = {static_cast<int>(id % 20) * 640 - 6400, static_cast<int>(id / 20) * 640 - 3200, -64000};
  return scene::ShipMoved{*proto::ShipId::make(id), 1, {1, s}};
}

// Salvo c of four missiles from ship 1 at ship 2.
scene::SceneChange chain(std::uint32_t c) {
  const std::uint64_t first = 100000 + std::uint64_t{c} * 4;
  const proto::Launch launch{*proto::ShipId::make(1), *proto::MissileIdBlock::make(first, 4), *proto::ShipId::make(2), 1, 0, 0,
                             *proto::Direction::of(0.0f, 0.0f, 1.0f), false};
  return scene::ChainLaunched{scene::SceneChain{.kind = scene::SceneChain::Kind::Launched,
                                                .freeze = std::nullopt,
                                                .chain = proto::LaunchChain{launch, std::nullopt},
                                                .tick = 1,
                                                .class_id = proto::ClassId{0},
                                                .team = proto::Team::Alpha,
                                                .target = *proto::ShipId::make(2)}};
}

// A pass, a scene of 200 ships and 50 chains with kept overlays of 500 items, and everything one
// view of it records from.
struct OverlayRig : bench::PassBench {
  OverlayRig() {
    pass.emplace(*overlay::OverlayPass::make(context, jobs));
    build(jobs);
    auto opened = scene::Scene::open(
        context, nullptr, [](const proto::AssetName&) { return std::nullopt; }, vey_render::renderer::scene_parts());
    scene.emplace(std::move(*opened));
    scene::SceneChanges changes;
    for (std::uint64_t id = 1; id <= kShips; ++id) {
      changes.push_back(scene::ShipAppeared{{*proto::ShipId::make(id), proto::ClassId{0}, proto::Team::Alpha,
                                             proto::owner::Player{*proto::PlayerId::make(id % 9 + 1)},
                                             *proto::NonZeroU16::make(1)}});
      changes.push_back(moved(id));
    }
    for (std::uint32_t c = 0; c < kChains; ++c) changes.push_back(chain(c));
    scene::PendingRows pending;
    (void)scene->apply(context, 1, 0.0f, changes, pending, {}, vey_render::assets::KindTables{});
    overlay::Overlays overlays;
    for (std::uint32_t i = 0; i < kItems; ++i) {
      const vsc::GridPos at{static_cast<int>(i % 25) * 256 - 3200, static_cast<int>(i / 25) * 256 - 2560, -64000};
      overlays.entries.push_back({overlay::target::Fixed{at}, overlay::entry::Dot{{0xFF40FFFFu, 1.5f}, 8.0f, 4.0f}});
    }
    (void)scene->part<vey_render::overlay::SceneOverlays>().set_overlays(context, overlays);
    view.emplace(*pass->open_view(context));
    using namespace vk::BufferUsage;
    record = vsc::View::make({0, 0, 0}, vsc::vec4(0, 0, 0, 1), 1, 0.0f, std::numbers::pi_v<float> / 3, kWidth, kHeight, 0.5f);
    view_uniform = device.create_buffer({"view", 192, kUniform | kCopyDst});
    device.queue().write_buffer(view_uniform, 0, std::as_bytes(std::span(&record, 1)));
    decisions = device.create_buffer({"cull decisions", kShips * 20, kStorage});
    poses = device.create_buffer({"cull poses", kShips * 32, kStorage});
    kinds = device.create_buffer({"kinds", 64, kStorage});
    namespace usage = vk::TextureUsage;
    depth = device.create_texture({"depth", {kWidth, kHeight, 1}, 1, 4, vk::TextureDimension::D2, vk::TextureFormat::Depth32Float,
                                   usage::kRenderAttachment | usage::kTextureBinding});
    colour = device.create_texture({"colour", {kWidth, kHeight, 1}, 1, 1, vk::TextureDimension::D2, vk::TextureFormat::Rgba8Unorm,
                                    usage::kRenderAttachment});
    // The depth is cleared once, as the scene pass would leave it.
    auto encoder = device.create_command_encoder();
    encoder.begin_render_pass({"depth", {}, vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f},
                               std::nullopt}).end();
    device.queue().submit(encoder.finish());
    device.poll(vk::Wait::yes);
  }

  [[nodiscard]] overlay::OverlayFrame frame() {
    return {device, frame_queue, *scene, *view, view_uniform, record, decisions, poses, kinds, depth, colour,
            {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}, 1.0f, {1, 0.0f}, nullptr};
  }
  void submit(vk::CommandEncoder& encoder) {
    device.queue().submit(encoder.finish());
    device.poll(vk::Wait::yes);
  }

  pass::Jobs jobs;
  std::optional<overlay::OverlayPass> pass;
  std::optional<scene::Scene> scene;
  std::optional<overlay::OverlayView> view;
  vsc::View record{};
  vk::Buffer view_uniform, decisions, poses, kinds;
  vk::Texture depth, colour;
  vk::Queue frame_queue = device.queue();  // kept here: a frame holds a reference to it
};

// Times `record`, which makes one frame's command encoder, after three warm frames; only the
// recording is timed, and the heap allocations it makes are counted per frame.
template <class Record>
void time_recordings(benchmark::State& state, OverlayRig& s, Record&& record) {
  for (int warm = 0; warm < 3; ++warm) {
    auto encoder = record();
    s.submit(encoder);
  }
  std::uint64_t counted = 0;
  for (auto _ : state) {
    const auto before = allocations.load();
    auto encoder = record();
    counted += allocations.load() - before;
    state.PauseTiming();
    s.submit(encoder);
    state.ResumeTiming();
  }
  state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
}

void OverlayRecord(benchmark::State& state) {
  OverlayRig s;
  const overlay::Need need = overlay::Need::of_view(kShips, kChains, kItems);
  const auto once = [&] {
    (void)s.pass->prepare_view(s.context, *s.scene, {1, 0.0f}, *s.view);
    (void)s.pass->grow(s.context, need);
    auto encoder = s.device.create_command_encoder();
    s.pass->record(encoder, s.frame());
    return encoder;
  };
  time_recordings(state, s, once);
  state.counters["items"] = static_cast<double>(s.view->item_count);
  state.counters["chains"] =
      static_cast<double>(s.scene->part<vey_render::missiles::Mirror>().chain_table().size() / 192);
}
BENCHMARK(OverlayRecord)->Unit(benchmark::kMicrosecond);

// The view's share of `OverlayRecord` alone: its 500 items built and uploaded (the upload taken
// by the next submission, outside the timing).
void OverlayPrepareView(benchmark::State& state) {
  OverlayRig s;
  time_recordings(state, s, [&] {
    (void)s.pass->prepare_view(s.context, *s.scene, {1, 0.0f}, *s.view);
    return s.device.create_command_encoder();
  });
}
BENCHMARK(OverlayPrepareView)->Unit(benchmark::kMicrosecond);

void OverlayRecordFloor(benchmark::State& state) {
  OverlayRig s;
  (void)s.pass->prepare_view(s.context, *s.scene, {1, 0.0f}, *s.view);  // the items buffer at its size
  (void)s.pass->grow(s.context, overlay::Need::of_view(kShips, kChains, kItems));
  const auto& p = *s.pass;
  const auto& l = p.layouts();
  const auto& kept = *s.scene->part<vey_render::overlay::SceneOverlays>().kept_overlays();
  const auto& mirror = s.scene->part<vey_render::missiles::Mirror>();
  using binding::whole;
  const auto& d = s.device;
  const auto view_group = binding::group(d, "overlay view", l.view,
                                         {whole(s.view_uniform), whole(s.view->params.get()), whole(s.view->items.get()),
                                          whole(kept.shapes().get()), whole(kept.classes().get()), whole(p.marks()),
                                          whole(p.lists()), whole(p.counts()), whole(p.draws())});
  const auto scene_group = binding::group(d, "overlay scene", l.scene,
                                          {whole(s.scene->ship_table().get()), whole(mirror.chain_table().get()),
                                           whole(mirror.volley_sums().get())});
  const auto cull_group = binding::group(d, "overlay cull", l.cull, {whole(s.decisions), whole(s.poses), whole(s.kinds)});
  const auto label_group = s.view->labels.with_words(d, l.labels, p.glyph_quads());
  const auto draw_view = binding::group(d, "overlay draw view", l.draw_view,
                                        {whole(s.view_uniform), whole(s.view->params.get()), whole(kept.shapes().get()),
                                         whole(p.marks())});
  const auto depth_group = binding::group(d, "overlay scene depth", l.scene_depth, {binding::texture(s.depth)});
  std::vector<vk::BindGroup> tiers;
  const std::uint64_t list_bytes = p.mark_capacity() * 4;
  for (std::uint32_t i = 0; i < 8; ++i) {
    tiers.push_back(binding::group(d, "overlay tier", l.tier, {binding::range(p.lists(), i * list_bytes, list_bytes)}));
  }
  const auto kernels = *p.kernels().ready();
  const std::uint64_t chains = s.scene->part<vey_render::missiles::Mirror>().chain_table().size() / 192;
  // The pass's own params (the label params too), so that the floor's kernels and draws do the
  // same work on the device: lavapipe's recording of a frame pays for what the last one left.
  const overlay::OverlayParams params =
      overlay::overlay_params(*s.scene->part<vey_render::overlay::SceneOverlays>().overlays(),
                              {.rect = {0, 0, float(kWidth), float(kHeight)},
                               .depth_rect = {0, 0, float(kWidth), float(kHeight)},
                               .ship_rows = std::uint32_t(kShips),
                               .item_count = kItems,
                               .chain_rows = std::uint32_t(chains),
                               .mark_capacity = std::uint32_t(p.mark_capacity()),
                               .time = {1, 0.0f},
                               .view_projection = s.record.view_projection});
  const auto label_params = s.view->labels.params(false, {}, std::uint32_t(p.glyph_sections().boxes),
                                                   std::uint32_t(p.glyph_sections().glyphs));
  const std::vector<vsc::OverlayItem> item_rows = s.view->item_rows;
  const auto once = [&] {
    d.queue().write_buffer(s.view->items.get(), 0, std::as_bytes(std::span(item_rows)));
    d.queue().write_buffer(s.view->params.get(), 0, std::as_bytes(std::span(&params, 1)));
    d.queue().write_buffer(s.view->labels.params_buffer(), 0, std::as_bytes(std::span(&label_params, 1)));
    auto encoder = d.create_command_encoder();
    encoder.clear_buffer(p.counts());
    auto compute = encoder.begin_compute_pass("overlay");
    for (const auto& [kernel, n] : {std::pair{overlay::Kernel::ship_marks, kShips},
                                    std::pair{overlay::Kernel::item_marks, std::uint64_t{kItems}},
                                    std::pair{overlay::Kernel::volley_marks, chains},
                                    std::pair{overlay::Kernel::finish, std::uint64_t{1}}}) {
      compute.set_pipeline(kernels[kernel]);
      compute.set_bind_group(0, view_group);
      compute.set_bind_group(1, scene_group);
      compute.set_bind_group(2, cull_group);
      compute.set_bind_group(3, label_group);
      compute.dispatch(static_cast<std::uint32_t>((n + 63) / 64));
    }
    compute.end();
    auto pass = encoder.begin_render_pass(
        {"overlay", {{s.colour, {}, vk::LoadOp::Load, vk::StoreOp::Store, {}}}, std::nullopt, std::nullopt});
    pass.set_viewport(0, 0, kWidth, kHeight, 0.0f, 1.0f);
    pass.set_scissor_rect(0, 0, kWidth, kHeight);
    pass.set_pipeline(*p.draw_slots().marks->get());
    pass.set_bind_group(0, draw_view);
    pass.set_bind_group(2, depth_group);
    pass.set_index_buffer(p.quads(), vk::IndexFormat::Uint32);
    for (std::uint32_t i = 0; i < 8; ++i) {
      pass.set_bind_group(1, tiers[i]);
      pass.draw_indexed_indirect(p.draws(), std::uint64_t{i} * 20);
    }
    pass.end();
    return encoder;
  };
  time_recordings(state, s, once);
}
BENCHMARK(OverlayRecordFloor)->Unit(benchmark::kMicrosecond);

// The marks of the OverlayMarks pair, written on the CPU: per ship a ring and a heading tick, per
// item a ring in space of 32 quads, per chain a filled arrow head; all 3 px wide, in front.
struct MarkScene {
  std::vector<overlay::MarkRow> marks;
  std::array<std::vector<std::uint32_t>, 8> lists;

  static MarkScene make() {
    using overlay::MarkKind;
    using overlay::mark_head;
    MarkScene m;
    const auto add = [&](overlay::MarkRow row) {
      const std::uint32_t quads = row.head >> 16;
      std::uint32_t list = 0;
      while ((1u << list) < quads && list < 7) ++list;
      m.lists[list].push_back(static_cast<std::uint32_t>(m.marks.size()));
      m.marks.push_back(row);
    };
    const auto at = [](std::uint32_t i, std::uint32_t n) {
      return std::array<float, 3>{(float(i % 20) - 10.0f) * 4.0f, (float(i / 20 % 10) - 5.0f) * 4.0f, -50.0f - float(i / n)};
    };
    for (std::uint32_t i = 0; i < kShips; ++i) {
      const auto p = at(i, 200);
      add({mark_head(MarkKind::Ring, 0, 1), 0xFF40FF40u, 1.5f, 1.0f, {p[0], p[1], p[2], 5.0f}, {}, {0, 0, 0, 6.2831853f}});
      add({mark_head(MarkKind::Shape, 0, 1), 0xFF40FF40u, 1.0f, 1.0f, {p[0], p[1], p[2], -1.5707963f}, {0, 9, 3, 0},
           {overlay::word_as_float(8), overlay::word_as_float(2), 0, 0}});
    }
    for (std::uint32_t i = 0; i < kItems; ++i) {
      const auto p = at(i, 200);
      add({mark_head(MarkKind::Arc, overlay::mark_flag::kDashed, 32), 0xFF4040FFu, 3.0f, 0.0f, {p[0], p[1], p[2], 0.0f},
           {3, 0, 0, 6.2831853f}, {0, 3, 0, 0}});
    }
    for (std::uint32_t i = 0; i < kChains; ++i) {
      const auto p = at(i * 4 + 1, 200);
      add({mark_head(MarkKind::Shape, overlay::mark_flag::kFilled, 1), 0xFFFF4040u, 1.5f, 0.0f, {p[0], p[1], p[2], 0.5f},
           {0, 2.3333333f, 1, 0}, {overlay::word_as_float(13), overlay::word_as_float(3), 1, 0}});
    }
    return m;
  }
};

// One of the OverlayMarks pair: the marks drawn through `fragment` (the module's mark_fs or the
// constant-colour floor).
void marks_pass(benchmark::State& state, bool flat) {
  OverlayRig s;
  const auto& d = s.device;
  const auto& l = s.pass->layouts();
  const MarkScene scene = MarkScene::make();
  using namespace vk::BufferUsage;
  auto marks = d.create_buffer({"overlay marks", scene.marks.size() * 64, kStorage | kCopyDst});
  d.queue().write_buffer(marks, 0, std::as_bytes(std::span(scene.marks)));
  std::vector<std::array<float, 2>> points;
  for (const auto& point : overlay::items::kBuiltInShapes) points.push_back({point.x, point.y});
  auto shapes = d.create_buffer({"overlay shapes", points.size() * 8, kStorage | kCopyDst});
  d.queue().write_buffer(shapes, 0, std::as_bytes(std::span(points)));
  overlay::OverlayParams params;
  params.viewport = {0, 0, kWidth, kHeight};
  params.depth_rect = {0, 0, kWidth, kHeight};
  params.pixel_scale = 1.0f;
  d.queue().write_buffer(s.view->params.get(), 0, std::as_bytes(std::span(&params, 1)));
  std::vector<vk::Buffer> list_buffers;
  std::vector<vk::BindGroup> tiers;
  for (const auto& list : scene.lists) {
    list_buffers.push_back(d.create_buffer({"overlay lists", std::max<std::size_t>(1, list.size()) * 4, kStorage | kCopyDst}));
    if (!list.empty()) d.queue().write_buffer(list_buffers.back(), 0, std::as_bytes(std::span(list)));
    tiers.push_back(binding::group(d, "overlay tier", l.tier, {binding::whole(list_buffers.back())}));
  }
  using binding::whole;
  const auto draw_view = binding::group(d, "overlay draw view", l.draw_view,
                                        {whole(s.view_uniform), whole(s.view->params.get()), whole(shapes), whole(marks)});
  const auto depth_group = binding::group(d, "overlay scene depth", l.scene_depth, {binding::texture(s.depth)});

  const shader::Module overlay_module{shader::Module::overlay};
  vk::RenderPipelineDescriptor descriptor;
  descriptor.label = flat ? "overlay marks floor" : "overlay marks";
  descriptor.layout = d.create_pipeline_layout(descriptor.label, std::array{l.draw_view, l.tier, l.scene_depth});
  descriptor.vertex_module = d.create_shader_module("overlay", overlay_module.words());
  descriptor.vertex_entry = "mark_vs";
  descriptor.fragment_module =
      flat ? d.create_shader_module("mark flat", vey_render_bench_shaders::mark_flat_frag()) : descriptor.vertex_module;
  descriptor.fragment_entry = flat ? "main" : "mark_fs";
  descriptor.targets = {{vk::TextureFormat::Rgba8Unorm,
                         vk::BlendState{{vk::BlendFactor::SrcAlpha, vk::BlendFactor::OneMinusSrcAlpha},
                                        {vk::BlendFactor::One, vk::BlendFactor::OneMinusSrcAlpha}}}};
  const auto pipeline = d.create_render_pipeline(descriptor);
  const auto once = [&] {
    auto encoder = d.create_command_encoder();
    auto pass = encoder.begin_render_pass(
        {"overlay", {{s.colour, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0, 0, 0, 1}}}, std::nullopt, std::nullopt});
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, draw_view);
    pass.set_bind_group(2, depth_group);
    pass.set_index_buffer(s.pass->quads(), vk::IndexFormat::Uint32);
    for (std::uint32_t i = 0; i < 8; ++i) {
      if (scene.lists[i].empty()) continue;
      pass.set_bind_group(1, tiers[i]);
      pass.draw_indexed(6u << i, static_cast<std::uint32_t>(scene.lists[i].size()));
    }
    pass.end();
    s.submit(encoder);
  };
  once();
  for (auto _ : state) once();
  state.counters["marks"] = static_cast<double>(scene.marks.size());
}
void OverlayMarks(benchmark::State& state) { marks_pass(state, false); }
void OverlayMarksFloor(benchmark::State& state) { marks_pass(state, true); }
BENCHMARK(OverlayMarks)->Unit(benchmark::kMicrosecond);
BENCHMARK(OverlayMarksFloor)->Unit(benchmark::kMicrosecond);

// The labels of the OverlayGlyphs pair, written on the CPU: 512 labels on a grid of 16 × 32 over
// the target, each a half-clear box of 72 × 18 px and eight glyphs of 7 × 12 px over it, in one of
// four colours; every quad anchored 50 m ahead and placed by its pixel offset. The boxes come
// first, as the pass draws its two sections.
constexpr std::uint32_t kGlyphLabels = 512, kGlyphsPerLabel = 8, kAtlasSide = 128;

std::vector<overlay::GlyphQuad> glyph_scene() {
  constexpr std::array<std::uint32_t, 4> kColours{0xFF40FF40u, 0xFF4040FFu, 0xFFFF4040u, 0xFFFFFFFFu};
  std::vector<overlay::GlyphQuad> boxes, glyphs;
  for (std::uint32_t l = 0; l < kGlyphLabels; ++l) {
    const float x = float(l % 16) * 80.0f - float(kWidth) / 2.0f, y = float(l / 16) * 22.5f - float(kHeight) / 2.0f;
    overlay::GlyphQuad box;
    box.position = {0.0f, 0.0f, -50.0f};
    box.offset = {x, y};
    box.size = {72.0f, 18.0f};
    box.rgba = (kColours[l % 4] & 0x00FFFFFFu) | 0x60000000u;
    box.flags = 1;
    boxes.push_back(box);
    for (std::uint32_t g = 0; g < kGlyphsPerLabel; ++g) {
      overlay::GlyphQuad glyph = box;
      glyph.offset = {x + 4.0f + float(g) * 8.0f, y + 3.0f};
      glyph.size = {7.0f, 12.0f};
      const float left = float((l * kGlyphsPerLabel + g) % 16 * 8);
      glyph.atlas = {left, 0.0f, left + 7.0f, 12.0f};
      glyph.rgba = kColours[(l + g) % 4];
      glyph.flags = 0;
      glyphs.push_back(glyph);
    }
  }
  boxes.insert(boxes.end(), glyphs.begin(), glyphs.end());
  return boxes;
}

// FNV-1a of the target's bytes: a picture that changes in any bit changes it (a whole u32, which a
// counter's double holds exactly).
std::uint32_t picture_hash(const vk::Device& d, const vk::Texture& target) {
  using namespace vk::BufferUsage;
  auto copy = d.create_buffer({"picture", std::uint64_t{kWidth} * kHeight * 4, kCopyDst | kMapRead});
  auto encoder = d.create_command_encoder();
  encoder.copy_texture_to_buffer(target, 0, copy, 0, kWidth * 4);
  d.queue().submit(encoder.finish());
  std::optional<vk::MapStatus> status;
  copy.map_async(0, copy.size(), [&](vk::MapStatus m) { status = m; });
  d.poll(vk::Wait::yes);
  if (status != vk::MapStatus::Success) return 0;
  std::uint32_t h = 2166136261u;
  for (const std::byte b : copy.mapped_range(0, copy.size())) h = (h ^ std::to_integer<std::uint32_t>(b)) * 16777619u;
  copy.unmap();
  return h;
}

// One of the OverlayGlyphs pair: the label boxes and glyphs drawn through glyph_fs or the
// constant-colour floor, on a plain target (srgb 0) or an sRGB one with the params saying so (1).
// "hash" is the last picture's, to show a change to the glyph programs leaves it bit for bit.
void glyphs_pass(benchmark::State& state, bool flat) {
  const bool srgb = state.range(0) != 0;
  OverlayRig s;
  const auto& d = s.device;
  const auto& l = s.pass->layouts();
  using namespace vk::BufferUsage;
  const std::vector<overlay::GlyphQuad> quads = glyph_scene();
  auto quad_buffer = d.create_buffer({"overlay glyph quads", quads.size() * sizeof(overlay::GlyphQuad), kStorage | kCopyDst});
  d.queue().write_buffer(quad_buffer, 0, std::as_bytes(std::span(quads)));
  overlay::OverlayParams params;
  params.viewport = {0, 0, kWidth, kHeight};
  params.depth_rect = {0, 0, kWidth, kHeight};
  params.pixel_scale = 1.0f;
  params.srgb = srgb ? 1u : 0u;
  d.queue().write_buffer(s.view->params.get(), 0, std::as_bytes(std::span(&params, 1)));
  std::array<std::uint32_t, 44> label_words{};
  const std::array<float, 2> atlas_size{float(kAtlasSide), float(kAtlasSide)};
  std::memcpy(&label_words[12], atlas_size.data(), sizeof(atlas_size));
  auto label_params = d.create_buffer({"overlay label params", 176, kUniform | kCopyDst});
  d.queue().write_buffer(label_params, 0, std::as_bytes(std::span(label_words)));
  // Coverage that varies texel by texel, as a glyph's edges do.
  namespace usage = vk::TextureUsage;
  auto atlas = d.create_texture({"overlay atlas", {kAtlasSide, kAtlasSide, 1}, 1, 1, vk::TextureDimension::D2,
                                 vk::TextureFormat::Rgba8Unorm, usage::kTextureBinding | usage::kCopyDst});
  std::vector<std::uint8_t> texels(std::size_t{kAtlasSide} * kAtlasSide * 4, 255);
  for (std::size_t i = 0; i < texels.size() / 4; ++i) texels[i * 4 + 3] = std::uint8_t(i * 37 % 256);
  d.queue().write_texture(atlas, 0, std::as_bytes(std::span(texels)), kAtlasSide * 4);
  auto sampler = d.create_sampler(overlay::atlas_sampler_descriptor());
  auto shapes = d.create_buffer({"overlay shapes", 8, kStorage});
  auto marks = d.create_buffer({"overlay marks", 64, kStorage});
  using binding::whole;
  const auto draw_view = binding::group(d, "overlay draw view", l.draw_view,
                                        {whole(s.view_uniform), whole(s.view->params.get()), whole(shapes), whole(marks)});
  const auto glyphs = binding::group(d, "overlay glyphs", l.glyphs,
                                     {whole(label_params), whole(quad_buffer), binding::texture(atlas), binding::sampler(sampler)});
  const vk::TextureFormat format = srgb ? vk::TextureFormat::Rgba8UnormSrgb : vk::TextureFormat::Rgba8Unorm;
  auto target = d.create_texture({"colour", {kWidth, kHeight, 1}, 1, 1, vk::TextureDimension::D2, format,
                                  usage::kRenderAttachment | usage::kCopySrc});

  const shader::Module overlay_module{shader::Module::overlay};
  vk::RenderPipelineDescriptor descriptor;
  descriptor.label = flat ? "overlay glyphs floor" : "overlay glyphs";
  descriptor.layout = d.create_pipeline_layout(descriptor.label, std::array{l.draw_view, l.glyphs});
  descriptor.vertex_module = d.create_shader_module("overlay", overlay_module.words());
  descriptor.vertex_entry = "glyph_vs";
  descriptor.fragment_module =
      flat ? d.create_shader_module("mark flat", vey_render_bench_shaders::mark_flat_frag()) : descriptor.vertex_module;
  descriptor.fragment_entry = flat ? "main" : "glyph_fs";
  descriptor.targets = {{format, vk::BlendState{{vk::BlendFactor::SrcAlpha, vk::BlendFactor::OneMinusSrcAlpha},
                                                {vk::BlendFactor::One, vk::BlendFactor::OneMinusSrcAlpha}}}};
  const auto pipeline = d.create_render_pipeline(descriptor);
  const auto once = [&] {
    auto encoder = d.create_command_encoder();
    auto pass = encoder.begin_render_pass(
        {"overlay", {{target, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0, 0, 0, 1}}}, std::nullopt, std::nullopt});
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, draw_view);
    pass.set_bind_group(1, glyphs);
    pass.draw(6, static_cast<std::uint32_t>(quads.size()));
    pass.end();
    s.submit(encoder);
  };
  once();
  for (auto _ : state) once();
  state.counters["quads"] = static_cast<double>(quads.size());
  state.counters["hash"] = static_cast<double>(picture_hash(d, target));
}
void OverlayGlyphs(benchmark::State& state) { glyphs_pass(state, false); }
void OverlayGlyphsFloor(benchmark::State& state) { glyphs_pass(state, true); }
BENCHMARK(OverlayGlyphs)->ArgName("srgb")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(OverlayGlyphsFloor)->ArgName("srgb")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace overlay_bench

namespace overlay_bench {

// `LabelLayout`: the label grouping kernels (bin with the cell scan and the scatter, lead with the
// volley hold timers, sum with the root walk: overlay::label_dispatches) over 4,096 labels (3,584
// ships and 512 volleys in 256 crowds of 16 on a 1280 × 720 view) recorded, submitted and waited
// for, frame after frame over one arena; `gpu_ms` is the compute pass's own time from its
// timestamps. `LabelLayoutModel` is the same frames through the
// grouping model of the tests (vey-render/tests/reference/labels_reference.hpp) on one core.
// "agree" is the share of labels whose root the device and the model give alike in the last frame
// (points projected on the device may differ from the model's in the last bits).
constexpr std::uint32_t kLabelShips = 3584;
constexpr std::uint32_t kLabelVolleys = 512;
constexpr std::uint32_t kLabels = kLabelShips + kLabelVolleys;
constexpr float kLabelDepth = 90.0f;                              // m ahead
constexpr float kLabelPxPerMetre = float(kHeight) / 2.0f / kLabelDepth;  // with a 90° field
constexpr float kJoinPx = 16.0f, kHoldPx = 24.0f, kFrameS = 1.0f / 60.0f;

// Every label's screen point, kind and count, as the model takes them; ships first.
std::vector<overlay::labels::reference::Label> label_scene() {
  std::vector<overlay::labels::reference::Label> out;
  std::uint32_t seed = 7;
  const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (std::uint32_t crowd = 0; crowd < kLabels / 16; ++crowd) {
    const float cx = 40.0f + float(next() % (kWidth - 80)), cy = 40.0f + float(next() % (kHeight - 80));
    for (std::uint32_t k = 0; k < 16; ++k) {
      const std::uint32_t x = std::uint32_t(out.size());
      const bool volley = x >= kLabelShips;
      const std::uint32_t who = next() % (volley ? 2 : 3);
      out.push_back({cx + float(next() % 41) - 20.0f, cy + float(next() % 41) - 20.0f, volley ? 3 + who : who, 1,
                     volley ? 1 + next() % 4 : next() % 5});
    }
  }
  std::ranges::stable_partition(out, [](const auto& l) { return l.kind < 3; });
  return out;
}

overlay::labels::reference::Grid label_grid() {
  const auto layout = vsc::LabelParams::layout(kLabels, vsc::vec4(0, 0, float(kWidth), float(kHeight)), 0, 0, 0).first;
  return {layout.bin_origin[0], layout.bin_origin[1], layout.bins_x, layout.bins_y, kJoinPx, kHoldPx, kFrameS, kLabelShips};
}

// `active`: the labels laid out; 0 leaves every kernel's invocations idle, which is the floor of
// the three dispatches and their barriers (the workgroups as many as for 4,096 labels).
void label_layout(benchmark::State& state, std::uint32_t active) {
  bench::PassBench s;
  pass::Jobs jobs;
  auto pass = *overlay::OverlayPass::make(s.context, jobs);
  s.build(jobs);
  const auto& d = s.device;
  using namespace vk::BufferUsage;
  const auto labels = label_scene();
  const vsc::View record = vsc::View::make({0, 0, 0}, vsc::vec4(0, 0, 0, 1), 1, 0.0f, std::numbers::pi_v<float> / 2.0f,
                                           float(kWidth), float(kHeight), 0.5f);
  // Where a screen point stands at the label depth, camera-relative.
  const auto ahead = [](float x, float y) {
    return std::array<float, 3>{(x - kWidth / 2.0f) / kLabelPxPerMetre, (kHeight / 2.0f - y) / kLabelPxPerMetre, -kLabelDepth};
  };
  std::vector<std::array<std::uint32_t, 28>> ships(kLabelShips);
  std::vector<std::array<std::uint32_t, 5>> decisions(kLabelShips);
  std::vector<std::array<float, 8>> poses(kLabelShips);
  const std::array<float, 16> kind_row{0, 0, 0, 1.0f};  // a 1 m radius: 4 px on screen
  constexpr std::array<std::int32_t, 3> kOwners{5, 8, 9};  // own, friendly, enemy
  for (std::uint32_t i = 0; i < kLabelShips; ++i) {
    const auto& l = labels[i];
    ships[i][7] = 1;
    ships[i][23] = 1;
    ships[i][27] = l.count | (l.kind == 2 ? 1u : 0u) << 16 | std::uint32_t(kOwners[l.kind]) << 17;
    decisions[i][0] = i + 1;
    const auto at = ahead(l.x, l.y);
    poses[i] = {at[0], at[1], at[2], 1.0f, 0, 0, 0, 1};
  }
  std::vector<std::array<std::uint32_t, 48>> chains(kLabelVolleys);
  std::vector<std::array<float, 8>> sums(kLabelVolleys);
  for (std::uint32_t c = 0; c < kLabelVolleys; ++c) {
    const auto& l = labels[kLabelShips + c];
    chains[c][43] = l.kind == 3 ? 0 : 1;
    const auto at = ahead(l.x, l.y);
    sums[c] = {at[0], at[1], at[2], std::bit_cast<float>(l.count), 1.0f, 0, 0, 0};
  }
  const auto table = [&](const char* label, const auto& rows) {
    auto b = d.create_buffer({label, rows.size() * sizeof(rows[0]), kStorage | kCopyDst});
    d.queue().write_buffer(b, 0, std::as_bytes(std::span(rows)));
    return b;
  };
  auto ship_buffer = table("ships", ships), decision_buffer = table("decisions", decisions), pose_buffer = table("poses", poses);
  auto kind_buffer = table("kinds", std::vector<std::array<float, 16>>{kind_row});
  auto chain_buffer = table("chains", chains), sum_buffer = table("sums", sums);
  auto empty = d.create_buffer({"empty", 256, kStorage});
  auto view_buffer = d.create_buffer({"view", 192, kUniform | kCopyDst});
  d.queue().write_buffer(view_buffer, 0, std::as_bytes(std::span(&record, 1)));
  overlay::OverlayParams p;
  p.owner = kOwners[0];
  p.viewport = {0, 0, float(kWidth), float(kHeight)};
  p.depth_rect = p.viewport;
  p.ship_rows = kLabelShips;
  p.chain_rows = kLabelVolleys;
  p.mark_capacity = std::uint32_t(pass.mark_capacity());
  p.pixel_scale = 1.0f;
  auto params = d.create_buffer({"overlay params", 240, kUniform | kCopyDst});
  d.queue().write_buffer(params, 0, std::as_bytes(std::span(&p, 1)));

  auto [layout, r] = vsc::LabelParams::layout(kLabels, vsc::vec4(0, 0, float(kWidth), float(kHeight)), 0, 0, 0);
  static_cast<void>(r);
  const auto grid = label_grid();
  layout.values[0] = kJoinPx;
  layout.values[1] = kHoldPx;
  layout.values[2] = 12.0f;
  layout.values[4] = kFrameS;
  layout.values[5] = 0.3f;
  layout.values[6] = 4.0f;
  layout.sections[0] = 1u;  // labels on, names off
  layout.sections[2] = std::uint32_t(pass.glyph_sections().boxes);
  layout.sections[3] = std::uint32_t(pass.glyph_sections().glyphs);
  layout.sections[26] = overlay::labels::reference::kNone;
  layout.sections[27] = kLabelShips;
  layout.sections[28] = active;
  auto label_params = d.create_buffer({"overlay label params", 176, kUniform | kCopyDst});
  d.queue().write_buffer(label_params, 0, std::as_bytes(std::span(&layout, 1)));
  const std::uint32_t total = layout.sections[24];
  auto words = d.create_buffer({"overlay label words", std::bit_ceil(total) * 4ull, kStorage | kCopyDst | kCopySrc});
  const std::vector<std::uint32_t> none(kLabels, overlay::labels::reference::kNone);
  d.queue().write_buffer(words, 0, std::as_bytes(std::span(none)));

  const auto& l = pass.layouts();
  using binding::whole;
  const auto g0 = binding::group(d, "overlay view", l.view,
                                 {whole(view_buffer), whole(params), whole(empty), whole(empty), whole(empty), whole(pass.marks()),
                                  whole(pass.lists()), whole(pass.counts()), whole(pass.draws())});
  const auto g1 = binding::group(d, "overlay scene", l.scene, {whole(ship_buffer), whole(chain_buffer), whole(sum_buffer)});
  const auto g2 = binding::group(d, "overlay cull", l.cull, {whole(decision_buffer), whole(pose_buffer), whole(kind_buffer)});
  const auto g3 = binding::group(d, "overlay labels", l.labels, {whole(label_params), whole(words), whole(pass.glyph_quads())});
  const auto kernels = *pass.kernels().ready();
  auto timing = *timing::ViewTiming::open(s.context);
  const auto frame = [&] {
    auto encoder = d.create_command_encoder();
    encoder.clear_buffer(words, layout.sections[15] * 4ull, std::uint64_t{grid.cells_x} * grid.cells_y * 4);
    encoder.clear_buffer(words, layout.sections[22] * 4ull, 11ull * kLabels * 4);
    encoder.clear_buffer(words, layout.sections[23] * 4ull, 8);
    auto compute = encoder.begin_compute_pass("overlay", timing ? std::optional(timing->writes(24, 25)) : std::nullopt);
    const auto dispatch = [&](overlay::Kernel k, std::uint32_t n) {
      compute.set_pipeline(kernels[k]);
      for (std::uint32_t set = 0; const auto* g : {&g0, &g1, &g2, &g3}) compute.set_bind_group(set++, *g);
      compute.dispatch((n + 63) / 64);
    };
    for (const overlay::LabelDispatch& step : overlay::label_dispatches(kLabels)) {
      dispatch(step.kernel, step.invocations);
    }
    compute.end();
    if (timing) timing->resolve(encoder);
    d.queue().submit(encoder.finish());
    d.poll(vk::Wait::yes);
  };
  for (int i = 0; i < 3; ++i) frame();
  if (timing) std::ignore = timing->arrived(d.timestamp_period());
  for (auto _ : state) frame();
  stage_counters(state, d, timing ? &*timing : nullptr, frame, {{"gpu_ms", quality::Stage::OverlayCompute}});
  if (active == 0) return;

  // The device's roots of the last frame against the model's after as many frames.
  auto copy = d.create_buffer({"roots", kLabels * 4ull, kCopyDst | vk::BufferUsage::kMapRead});
  auto encoder = d.create_command_encoder();
  encoder.copy_buffer_to_buffer(words, 0, copy, 0, kLabels * 4ull);
  d.queue().submit(encoder.finish());
  std::optional<vk::MapStatus> status;
  copy.map_async(0, copy.size(), [&](vk::MapStatus m) { status = m; });
  d.poll(vk::Wait::yes);
  if (status != vk::MapStatus::Success) return;
  std::vector<std::uint32_t> roots(kLabels);
  std::memcpy(roots.data(), copy.mapped_range(0, copy.size()).data(), copy.size());
  copy.unmap();
  // The crowds stand still, so both settle within a second of frames (volleys join after 0.3 s).
  overlay::labels::reference::Memory memory(kLabels);
  overlay::labels::reference::Frame model;
  for (std::int64_t f = 0; f < std::min<std::int64_t>(state.iterations() + 4, 60); ++f) {
    model = overlay::labels::reference::frame(labels, grid, memory);
  }
  std::uint32_t alike = 0;
  for (std::uint32_t x = 0; x < kLabels; ++x) alike += roots[x] == model.roots[x] ? 1 : 0;
  state.counters["agree"] = double(alike) / kLabels;
}
void LabelLayout(benchmark::State& state) { label_layout(state, kLabels); }
void LabelLayoutFloor(benchmark::State& state) { label_layout(state, 0); }
BENCHMARK(LabelLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(LabelLayoutFloor)->Unit(benchmark::kMicrosecond);

void LabelLayoutModel(benchmark::State& state) {
  const auto labels = label_scene();
  const auto grid = label_grid();
  overlay::labels::reference::Memory memory(kLabels);
  for (auto _ : state) benchmark::DoNotOptimize(overlay::labels::reference::frame(labels, grid, memory));
}
BENCHMARK(LabelLayoutModel)->Unit(benchmark::kMicrosecond);

}  // namespace overlay_bench
