// The frame's draw on the device: the order and groups of a two-view frame, the bytes each view's
// writes leave in its buffers, the surface's clear colour, and which of the plan's entries draw.
#include "vey-render/src/frame/draw.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "shader-common/src/light_bins.hpp"
#include "shader-common/src/view.hpp"
#include "vey-asset/tests/forge/body_writer.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-render/src/frame/plan.hpp"
#include "vey-render/src/frame/writes.hpp"
#include "vey-render/src/gpu/ui_steps.hpp"
#include "vey-render/src/labels/label_frame.hpp"
#include "vey-render/src/overlay/kept/scene_overlays.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/overlay/kept/overlays.hpp"
#include "vey-render/src/overlay/label_dispatches.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/markers_on.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::frame {
namespace {

// No model kind installed: the mirror's books find no kind.
const vey_render::assets::KindTables kNoTables{};

namespace vk = vey_render::vk;
using renderer::Renderer;
using renderer::ViewHandle;

constexpr Size kWindow{64, 32};

std::uint32_t f(float x) { return std::bit_cast<std::uint32_t>(x); }

class DrawTest : public vk::test::GpuMemoryTest {
 protected:
  void SetUp() override {
    GpuMemoryTest::SetUp();
    if (HasFatalFailure()) return;
    auto made = Renderer::make(context(), kWindow, {8192, 4096}, jobs_);
    ASSERT_TRUE(made);
    renderer_.emplace(std::move(*made));
    for (auto& v : views_) {
      auto opened = renderer_->open_view(context());
      ASSERT_TRUE(opened);
      v.emplace(std::move(*opened));
    }
    // Band A from 0.5 s to 1.5 s, the rest passed through.
    for (const auto& [i, x] : std::array<std::pair<int, float>, 6>{
             {{0, 0.5f}, {1, 1.5f}, {2, 0.75f}, {3, 3.0f}, {4, 2.0f}, {5, 0.125f}}}) {
      tuning_.clip[i] = f(x);
    }
    scenes_[0].firing_rows = 4;
    scenes_[1].firing_rows = 1ull << 40;
    surface_ = device_->create_texture({"surface", {kWindow.width, kWindow.height, 1}, 1, 1, vk::TextureDimension::D2,
                                        vk::TextureFormat::Rgba8Unorm,
                                        vk::TextureUsage::kRenderAttachment | vk::TextureUsage::kCopySrc});
  }
  void TearDown() override {
    if (device_) vk::testing::log_commands(*device_, nullptr);
    for (auto& v : views_) v.reset();
    renderer_.reset();
    GpuTest::TearDown();
  }

  DrawTest() : GpuMemoryTest(vk::TextureFormat::Rgba8Unorm) {}

  // Request i on view i and scene i, side by side across the window.
  ViewRequest request(std::size_t i) {
    return ViewRequest{view::CameraPose{1, 4.0f * static_cast<float>(i + 1), {1, 2, 3}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f},
                       {},
                       &*views_[i],
                       &scenes_[i],
                       &quality_,
                       &tuning_,
                       {32 * static_cast<std::uint32_t>(i), 0},
                       {32, 32},
                       view::RenderTime{100 + i, 0.5f}};
  }

  // Records one frame of `requests` with `plan`, submits it and waits; the lines it recorded.
  std::vector<std::string> draw(std::span<const ViewRequest> requests, const pass::FramePlan& plan,
                                const cull::ReadyKernels* cull_kernels = nullptr,
                                const std::optional<gpu::FontAtlas>& atlas = std::nullopt) {
    auto log = std::make_shared<vk::testing::CommandLog>();
    vk::testing::log_commands(*device_, log);
    auto encoder = device_->create_command_encoder("frame");
    frame::draw(*renderer_, *device_, device_->queue(), encoder, surface_, gpu::FrameRequest{requests, nullptr}, plan,
                cull_kernels, std::chrono::steady_clock::now(), atlas);
    device_->queue().submit(encoder.finish());
    device_->poll(vk::Wait::yes);
    vk::testing::log_commands(*device_, nullptr);
    return log->lines();
  }

  // The surface's texels, rows packed.
  std::vector<std::uint8_t> read_surface() {
    const std::uint32_t row = kWindow.width * 4;
    const std::uint32_t stride = (row + 255) / 256 * 256;
    auto out = device_->create_buffer({"out", std::uint64_t{stride} * kWindow.height,
                                       vk::BufferUsage::kCopySrc | vk::BufferUsage::kCopyDst});
    auto encoder = device_->create_command_encoder("read");
    encoder.copy_texture_to_buffer(surface_, 0, out, 0, stride);
    device_->queue().submit(encoder.finish());
    const auto bytes = read(out, 0, std::uint64_t{stride} * kWindow.height);
    std::vector<std::uint8_t> packed;
    for (std::uint32_t r = 0; r < kWindow.height && bytes.size() >= std::size_t{stride} * kWindow.height; ++r) {
      const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data()) + std::size_t{r} * stride;
      packed.insert(packed.end(), first, first + row);
    }
    return packed;
  }

  // A uniform buffer's words, copied out by a compute program (uniform buffers are no copy source).
  std::vector<std::uint32_t> uniform_words(std::span<const std::uint32_t> shader, const vk::Buffer& uniform,
                                           std::uint64_t count) {
    auto& device = *device_;
    const std::array<vk::BindGroupLayout, 1> layouts{device.create_bind_group_layout(
        {"words", {{0, vk::BindingType::Storage}, {1, vk::BindingType::Uniform}}})};
    auto pipeline = device.create_compute_pipeline({"words", device.create_pipeline_layout("words", layouts),
                                                    device.create_shader_module("words", shader), "main"});
    auto out = device.create_buffer({"words", count * 4, vk::BufferUsage::kStorage | vk::BufferUsage::kCopySrc});
    auto group = device.create_bind_group({"words", layouts[0], {{0, out}, {1, uniform}}});
    auto encoder = device.create_command_encoder("words");
    auto pass = encoder.begin_compute_pass("words");
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, group);
    pass.dispatch(1);
    pass.end();
    device.queue().submit(encoder.finish());
    return read_words(out, count);
  }

  // Builds the renderer's jobs whose labels `pick` takes, as one build worker would.
  template <class Pick>
  void build(Pick pick) {
    const pipeline::PipelineContext built{*device_, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
    for (auto& job : jobs_) {
      if (pick(std::string_view(job.label))) pipeline::settle(job.slot, job.build(built));
    }
  }
  static bool cull_kernel(std::string_view label) {
    const auto& names = kernels::KernelSet<cull::Kernel>::kEntryPoints;
    return std::ranges::find(names, label) != names.end();
  }
  static bool lights_kernel(std::string_view label) {
    const auto& names = kernels::KernelSet<lights::Kernel>::kEntryPoints;
    return std::ranges::find(names, label) != names.end();
  }

  std::vector<pipeline::PipelineJob> jobs_;
  std::optional<Renderer> renderer_;
  std::array<std::optional<ViewHandle>, 2> views_;
  std::array<scene::SceneHandle, 2> scenes_;
  quality::Quality quality_ = quality::Quality::highest();
  quality::Tuning tuning_{};
  vk::Texture surface_;
};

const std::vector<std::string> kClearLines{"push_debug_group Clear", "begin_render_pass clear", "end_render_pass",
                                           "pop_debug_group"};
// A view while its passes' pipelines are not built: no "Smoke", no sky draw, no meshes (the
// impostors' group only), no "Flare".
const std::vector<std::string> kViewLines{
    "push_debug_group Cull",   "pop_debug_group",
    "push_debug_group Lights", "pop_debug_group",
    "push_debug_group Scene",  "begin_render_pass scene",
    "push_debug_group Scene/sky", "pop_debug_group",
    "push_debug_group Scene/impostors", "pop_debug_group",
    "push_debug_group Scene/rounds", "pop_debug_group",
    "end_render_pass",         "pop_debug_group",
    "push_debug_group Soft",   "pop_debug_group"};

TEST_F(DrawTest, ATwoViewFrameClearsOnceThenRecordsEachViewsGroupsInOrder) {
  const std::array requests{request(0), request(1)};
  const auto plan = frame::plan(*renderer_, requests, kWindow);
  ASSERT_TRUE(plan.views[0] && plan.views[1]);

  std::vector<std::string> expected = kClearLines;
  expected.insert(expected.end(), kViewLines.begin(), kViewLines.end());
  expected.insert(expected.end(), kViewLines.begin(), kViewLines.end());
  EXPECT_EQ(draw(requests, plan), expected);

  // Under every view the surface holds the clear colour.
  const auto bytes = read_surface();
  ASSERT_EQ(bytes.size(), std::size_t{kWindow.width} * kWindow.height * 4);
  for (std::size_t p = 0; p < bytes.size(); p += 4) {
    ASSERT_EQ((std::array{bytes[p], bytes[p + 1], bytes[p + 2], bytes[p + 3]}),
              (std::array<std::uint8_t, 4>{5, 5, 13, 255}))
        << "pixel " << p / 4;
  }
}

TEST_F(DrawTest, OnceTheSkyPipelinesAreBuiltEachViewDrawsTheSkyAndItsFlare) {
  // Only the sky pass's jobs: the other passes keep recording nothing of their own.
  const pipeline::PipelineContext built{*device_, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
  for (auto& job : jobs_) {
    if (job.label == "sky" || job.label == "flare coverage" || job.label == "flare") {
      pipeline::settle(job.slot, job.build(built));
    }
  }
  const std::array requests{request(0), request(1)};
  const auto plan = frame::plan(*renderer_, requests, kWindow);
  const std::vector<std::string> view{
      "push_debug_group Cull",   "pop_debug_group",
      "push_debug_group Lights", "pop_debug_group",
      "push_debug_group Scene",  "begin_render_pass scene",
      "push_debug_group Scene/sky", "set_pipeline", "set_bind_group 0", "set_bind_group 1", "draw 3 1 0 0",
      "pop_debug_group",
      "push_debug_group Scene/impostors", "pop_debug_group",
      "push_debug_group Scene/rounds", "pop_debug_group",
      "end_render_pass",         "pop_debug_group",
      "push_debug_group Soft",   "pop_debug_group",
      "push_debug_group Flare",
      "begin_render_pass flare coverage", "set_pipeline", "set_bind_group 0", "set_bind_group 1", "draw 1 1 0 0",
      "end_render_pass",
      "begin_render_pass flare", "set_pipeline", "set_bind_group 0", "draw 4 3 0 0", "end_render_pass",
      "pop_debug_group"};
  std::vector<std::string> expected = kClearLines;
  expected.insert(expected.end(), view.begin(), view.end());
  expected.insert(expected.end(), view.begin(), view.end());
  EXPECT_EQ(draw(requests, plan), expected);
}

TEST_F(DrawTest, EachViewsUniformAndRoundParametersLandInItsBuffers) {
  const std::array requests{request(0), request(1)};
  const auto plan = frame::plan(*renderer_, requests, kWindow);
  static_cast<void>(draw(requests, plan));

  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const float s = 4.0f * static_cast<float>(i + 1);  // the orbit distance
    const auto camera =
        vey_shader_common::View::make({1, 2, 3}, {0.0f, 0.0f, 0.0f, 1.0f}, 100 + static_cast<std::uint32_t>(i), 0.5f,
                                      1.0f, 32.0f, 32.0f, 0.5f);
    std::array<std::uint32_t, 48> want{};
    std::memcpy(want.data(), &camera, sizeof(camera));
    want[37] = f(1.5f * s);                      // the end of band A
    want[38] = f(1.0f / (1.5f * s - 0.5f * s));  // one over its width
    want[39] = f(0.75f);
    want[45] = f(0.125f);
    const auto got = uniform_words(vey_render_test_shaders::view_words_comp(), views_[i]->view.get(), 48);
    EXPECT_EQ(got, std::vector(want.begin(), want.end()));

    const std::uint32_t firing = i == 0 ? 4u : 0xFFFFFFFFu;
    EXPECT_EQ(uniform_words(vey_render_test_shaders::round_words_comp(), views_[i]->round_params.get(), 8),
              (std::vector<std::uint32_t>{firing, f(0.03f), f(1.0f), f(1.0f), f(10.0f), f(3.0f), f(1.0f), f(0.3f)}));
  }
}

// Only the common prefix of the plan's entries and the requests is drawn, and absent entries are
// skipped.
TEST_F(DrawTest, OnlyPresentEntriesOfTheCommonPrefixDraw) {
  const std::array requests{request(0), request(1)};
  const auto full = frame::plan(*renderer_, requests, kWindow);
  struct Case {
    const char* name;
    std::size_t requests;
    std::vector<std::optional<pass::DrawnView>> entries;
    std::size_t views_drawn;
  };
  const Case cases[] = {
      {"no requests", 0, {}, 0},
      {"more entries than requests", 1, {full.views[0], full.views[1], full.views[1]}, 1},
      {"more requests than entries", 2, {full.views[0]}, 1},
      {"an absent entry", 2, {std::nullopt, full.views[1]}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pass::FramePlan plan{full.scenes, c.entries};
    std::vector<std::string> expected = kClearLines;
    for (std::size_t v = 0; v < c.views_drawn; ++v) expected.insert(expected.end(), kViewLines.begin(), kViewLines.end());
    std::array<std::uint64_t, 2> frames{};
    for (std::size_t v = 0; v < 2; ++v) frames[v] = views_[v]->timing ? views_[v]->timing->frame() : 0;
    EXPECT_EQ(draw(std::span(requests).first(c.requests), plan), expected);
    // A drawn view resolves its timing once; a skipped one not at all.
    for (std::size_t v = 0; v < 2; ++v) {
      if (!views_[v]->timing) continue;
      const bool drawn = v < std::min(c.requests, c.entries.size()) && c.entries[v].has_value();
      EXPECT_EQ(views_[v]->timing->frame(), frames[v] + (drawn ? 1 : 0)) << "view " << v;
    }
  }
}


TEST_F(DrawTest, OnceTheCullKernelsAreBuiltAViewOfASceneWithTablesCullsInItsGroup) {
  auto opened = scene::Scene::open(
      context(), nullptr, [](const vey_protocol::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
      renderer::scene_parts());
  ASSERT_TRUE(opened);
  scenes_[0] = scene::SceneHandle(std::move(*opened));
  scenes_[0].ship_rows = 70;  // two blocks of 64 objects
  const pipeline::PipelineContext built{*device_, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
  for (auto& job : jobs_) {
    if (std::ranges::find(kernels::KernelSet<cull::Kernel>::kEntryPoints, job.label) ==
        kernels::KernelSet<cull::Kernel>::kEntryPoints.end()) {
      continue;
    }
    auto made = job.build(built);
    std::get<pipeline::ComputeSlot>(job.slot)->set(std::get<vk::ComputePipeline>(std::move(made)));
  }
  const auto kernels = renderer_->cull().kernels();
  ASSERT_TRUE(kernels);
  const std::array requests{request(0), request(1)};
  ASSERT_TRUE(renderer_->prepare(context(), requests));
  const auto plan = frame::plan(*renderer_, requests, kWindow);
  ASSERT_TRUE(plan.views[0] && plan.views[1]);
  const auto lines = draw(requests, plan, &*kernels);
  std::vector<std::vector<std::string>> groups;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "push_debug_group Cull") continue;
    groups.emplace_back();
    for (std::size_t j = i + 1; j < lines.size() && lines[j] != "pop_debug_group"; ++j) groups.back().push_back(lines[j]);
  }
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_FALSE(groups[0].empty());
  EXPECT_EQ(groups[0].front(), "begin_compute_pass cull");
  EXPECT_EQ(groups[0].back(), "end_compute_pass");
  // cull_ships over two workgroups; count, scan (the fallback's one tier row), bases, place_draws
  // (one record) and scatter over one.
  EXPECT_EQ(std::ranges::count(groups[0], std::string("dispatch 2 1 1")), 1);
  EXPECT_EQ(std::ranges::count(groups[0], std::string("dispatch 1 1 1")), 5);
  EXPECT_TRUE(groups[1].empty()) << "a scene without tables has nothing to cull";
}

// The lines recorded inside each occurrence of the debug group `name`, in order.
std::vector<std::vector<std::string>> group_lines(const std::vector<std::string>& lines, std::string_view name) {
  std::vector<std::vector<std::string>> groups;
  const std::string push = "push_debug_group " + std::string(name);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != push) continue;
    groups.emplace_back();
    for (std::size_t j = i + 1; j < lines.size() && lines[j] != "pop_debug_group"; ++j) groups.back().push_back(lines[j]);
  }
  return groups;
}

// The overlay of a view whose scene keeps overlays, after post: nothing while any of its 18
// pipelines is missing; then its compute pass (no label kernel without a label frame) and its
// render pass with one indirect draw per mark list. A view without a scene draws none.
TEST_F(DrawTest, TheOverlayDrawsAfterPostOnceAllEighteenOfItsPipelinesAreBuilt) {
  auto opened = scene::Scene::open(
      context(), nullptr, [](const vey_protocol::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
      renderer::scene_parts());
  ASSERT_TRUE(opened);
  scenes_[0] = scene::SceneHandle(std::move(*opened));
  ASSERT_TRUE(scenes_[0].scene()->part<overlay::SceneOverlays>().set_overlays(context(), overlay::Overlays{}));
  const std::array requests{request(0), request(1)};
  ASSERT_TRUE(renderer_->prepare(context(), requests));
  const auto plan = frame::plan(*renderer_, requests, kWindow);
  ASSERT_TRUE(plan.views[0] && plan.views[1]);
  const auto& overlay_jobs = kernels::KernelSet<overlay::Kernel>::kEntryPoints;
  const auto overlay_job = [&](std::string_view label) {
    return std::ranges::find(overlay_jobs, label) != overlay_jobs.end() || label.starts_with("overlay ");
  };

  build([&](std::string_view label) { return overlay_job(label) && label != "overlay glyphs"; });
  auto lines = draw(requests, plan);
  EXPECT_TRUE(group_lines(lines, "OverlayMarks").empty());
  EXPECT_TRUE(group_lines(lines, "Overlay").empty());

  build([](std::string_view label) { return label == "overlay glyphs"; });
  lines = draw(requests, plan);
  const auto compute = group_lines(lines, "OverlayMarks");
  ASSERT_EQ(compute.size(), 1u) << "only the view whose scene keeps overlays";
  // No ship rows and no items: the stand-in mirror's one chain row for volley_marks, then finish.
  EXPECT_EQ(compute[0].front(), "begin_compute_pass overlay");
  EXPECT_EQ(std::ranges::count(compute[0], std::string("set_pipeline")), 2);
  EXPECT_EQ(std::ranges::count(compute[0], std::string("dispatch 1 1 1")), 2);
  const auto draws = group_lines(lines, "Overlay");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].front(), "begin_render_pass overlay");
  std::vector<std::string> indirect;
  for (const auto& line : draws[0]) {
    if (line.starts_with("draw")) indirect.push_back(line);
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 8; ++i) expected.push_back("draw_indexed_indirect " + std::to_string(i * 20));
  EXPECT_EQ(indirect, expected);
  // The overlay comes after the view's scene and soft stages (post records nothing unbuilt).
  const auto at = [&](std::string_view line) { return std::ranges::find(lines, line) - lines.begin(); };
  EXPECT_LT(at("push_debug_group Soft"), at("push_debug_group OverlayMarks"));
}

// The label kernels run only for a view prepared with a label frame and drawn with a glyph atlas:
// without either the overlay's compute pass holds only its mark kernels and the groups stay as
// they were; with both it dispatches the label layout's steps first (its one volley label).
TEST_F(DrawTest, LabelKernelsRunOnlyWithALabelFrameAndAnAtlas) {
  auto opened = scene::Scene::open(
      context(), nullptr, [](const vey_protocol::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
      renderer::scene_parts());
  ASSERT_TRUE(opened);
  scenes_[0] = scene::SceneHandle(std::move(*opened));
  ASSERT_TRUE(scenes_[0].scene()->part<overlay::SceneOverlays>().set_overlays(context(), overlay::Overlays{}));
  const std::array requests{request(0)};
  const auto plan = frame::plan(*renderer_, requests, kWindow);
  build([](std::string_view) { return true; });
  const gpu::FontAtlas atlas{device_->create_texture({"atlas", {8, 8, 1}, 1, 1, vk::TextureDimension::D2,
                                                      vk::TextureFormat::Rgba8Unorm, vk::TextureUsage::kTextureBinding}),
                             8, 8};
  const labels::LabelFrame label_frame{};
  const auto pipelines = [&](const std::vector<std::string>& lines) {
    const auto compute = group_lines(lines, "OverlayMarks");
    return compute.size() == 1 ? std::ranges::count(compute[0], std::string("set_pipeline")) : -1;
  };
  struct Case {
    const char* what;
    bool frame, atlas;
    long pipelines;
  };
  for (const Case& c : {Case{"neither", false, false, 2}, Case{"no atlas", true, false, 2},
                        Case{"no label frame", false, true, 2}, Case{"both", true, true, 2 + long(overlay::label_dispatches(1).size())}}) {
    ASSERT_TRUE(renderer_->prepare(context(), requests, c.frame ? &label_frame : nullptr));
    const auto lines = draw(requests, plan, nullptr, c.atlas ? std::optional(atlas) : std::nullopt);
    EXPECT_EQ(pipelines(lines), c.pipelines) << c.what;
    EXPECT_EQ(views_[0]->label_groups(), labels::LabelGroups{}) << c.what;
  }
}

// `clear` alone: every mask word of the tile grid, in 2304 workgroups.
const std::vector<std::string> kClearOnly{"begin_compute_pass lights", "set_pipeline", "dispatch 2304 1 1",
                                          "end_compute_pass"};

// A view's lights read the poses and decisions its own cull has just written; a view that was not
// culled (its scene has no tables, or the cull kernels are not built) only clears its lists, so
// shading never walks lights placed for another view or an earlier frame.
TEST_F(DrawTest, TheLightsRunTheirChainRightAfterTheViewsCullAndOnlyClearWithoutOne) {
  auto opened = scene::Scene::open(
      context(), nullptr, [](const vey_protocol::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
      renderer::scene_parts());
  ASSERT_TRUE(opened);
  scenes_[0] = scene::SceneHandle(std::move(*opened));
  scenes_[0].ship_rows = 70;  // two workgroups of `occupy` and of `emit_engines`
  build(lights_kernel);
  ASSERT_TRUE(renderer_->lights().ready());
  const std::array requests{request(0), request(1)};
  ASSERT_TRUE(renderer_->prepare(context(), requests));
  const auto plan = frame::plan(*renderer_, requests, kWindow);
  ASSERT_TRUE(plan.views[0] && plan.views[1]);

  // Without cull kernels no view is culled.
  EXPECT_EQ(group_lines(draw(requests, plan), kLightsGroup), (std::vector{kClearOnly, kClearOnly}));

  build(cull_kernel);
  const auto kernels = renderer_->cull().kernels();
  ASSERT_TRUE(kernels);
  const auto lines = draw(requests, plan, &*kernels);
  const auto lights = group_lines(lines, kLightsGroup);
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_EQ(lights[1], kClearOnly) << "a scene without tables has no sources";
  const auto& chain = lights[0];
  ASSERT_GT(chain.size(), kClearOnly.size());
  EXPECT_EQ(std::vector(chain.begin(), chain.begin() + 3), std::vector(kClearOnly.begin(), kClearOnly.begin() + 3));
  EXPECT_EQ(chain.back(), "end_compute_pass");
  // `occupy` and the three passes of `emit_engines` over 70 ships; `assign` over the cap of 2048
  // in 36 tile rows.
  EXPECT_EQ(std::ranges::count(chain, std::string("dispatch 2 1 1")), 4);
  EXPECT_EQ(std::ranges::count(chain, std::string("dispatch 32 36 1")), 1);
  // The first view's groups in the frame's order: its cull, then its lights, then its scene.
  const auto at = [&](std::string_view group) {
    return std::ranges::find(lines, "push_debug_group " + std::string(group)) - lines.begin();
  };
  EXPECT_LT(at(kCullGroup), at(kLightsGroup));
  EXPECT_LT(at(kLightsGroup), at(kSceneGroup));
}

// The rounds read the poses of their view's own cull: a view of a scene with firing rows draws
// them (32 instances a row) in "Scene/rounds" only once it was culled; a view of a handle without
// a scene draws none.
TEST_F(DrawTest, TheRoundsDrawAfterTheViewsCullOnly) {
  auto opened = scene::Scene::open(
      context(), nullptr, [](const vey_protocol::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
      renderer::scene_parts());
  ASSERT_TRUE(opened);
  scenes_[0] = scene::SceneHandle(std::move(*opened));
  scenes_[0].ship_rows = 70;
  scenes_[0].firing_rows = 3;
  build([](std::string_view label) { return label == "rounds"; });
  ASSERT_TRUE(renderer_->rounds().ready());
  const std::array requests{request(0), request(1)};
  ASSERT_TRUE(renderer_->prepare(context(), requests));
  const auto plan = frame::plan(*renderer_, requests, kWindow);
  ASSERT_TRUE(plan.views[0] && plan.views[1]);
  const std::vector<std::vector<std::string>> none{{}, {}};
  EXPECT_EQ(group_lines(draw(requests, plan), kRoundsGroup), none) << "no view was culled";

  build(cull_kernel);
  const auto kernels = renderer_->cull().kernels();
  ASSERT_TRUE(kernels);
  const std::vector<std::string> drawn{"set_pipeline", "set_bind_group 0", "set_index_buffer", "draw_indexed 6 96 0 0 0"};
  EXPECT_EQ(group_lines(draw(requests, plan, &*kernels), kRoundsGroup), (std::vector{drawn, std::vector<std::string>{}}));
}

// The lit frame end to end: a ship whose engine burns (it accelerates forward) lights the face of
// the ship beside it that turns towards it. The light goes from the ship's row through the cull's
// pose, the lights pass's selection and tile lists, into the mesh shading of the neighbour.
class EngineLightTest : public DrawTest {
 protected:
  static constexpr std::uint32_t kTick = 200;

  // A 2 m grey box with one engine at its back, installed as class 0's model.
  void install_kind() {
    auto spec = vey_asset::forge::MeshSpec::box();
    spec.materials = {vey_asset::forge::MaterialSpec{.look = {0.8f, 0.8f, 0.8f, 1, 0, 0, 0, 0, 0, 0.5f}}};
    for (auto& primitive : spec.primitives) primitive.material = 0;
    // Drawn as a mesh down to a tenth of the screen; its corners' normals point away from its centre.
    spec.tiers[0].coverage = 0.1f;
    for (const auto& p : spec.positions) {
      const float r = std::sqrt(3.0f);
      spec.normals.push_back({p[0] / r, p[1] / r, p[2] / r});
      spec.uvs.push_back({0.0f, 0.0f});
    }
    const auto mesh_bytes = spec.write();
    auto mesh = vey_asset::mesh::MeshFile::decode(mesh_bytes);
    ASSERT_TRUE(mesh);
    vey_asset::forge::BodySpec body_spec;
    body_spec.ellipsoid = {1, 1, 1};
    body_spec.engines = {{{{-1.0f, 0.0f, 0.0f}, {0, 0, 0, 1}}, 1.0f}};
    const auto body_bytes = body_spec.write();
    auto body = vey_asset::body::BodyFile::decode(body_bytes);
    ASSERT_TRUE(body);
    auto kind = renderer_->mesh().install(
        context(), *vey_protocol::AssetName::make("engine-box"),
        {std::make_shared<const vey_asset::body::BodyFile>(std::move(*body)), std::nullopt,
         vey_asset::hash::ContentHash::of(mesh_bytes),
         std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*mesh)), std::nullopt});
    ASSERT_TRUE(kind);
    kind_ = *kind;
  }

  static scene::SceneChange appeared(std::uint64_t id) {
    return scene::ShipAppeared{{*vey_protocol::ShipId::make(id), vey_protocol::ClassId{0}, vey_protocol::Team::Bravo,
                                vey_protocol::owner::Station{}, *vey_protocol::NonZeroU16::make(1)}};
  }
  // A ship at rest at (x, 0, z) metres facing +x, or accelerating forward at 50 m/s².
  static scene::SceneChange moved(std::uint64_t id, float x, float z, bool burning) {
    vey_shader_common::MotionSegment s{};
    s.orientation.largest = 3;
    s.position = {static_cast<std::int32_t>(x * 128), 0, static_cast<std::int32_t>(z * 128)};
    if (burning) s.acceleration = vey_shader_common::Fixed<vey_shader_common::ShipAcceleration>(50 * 256, 0, 0);
    return scene::ShipMoved{*vey_protocol::ShipId::make(id), kTick, {kTick, s}};
  }

  // The burning ship to the left, between the camera and the other ship's lit face.
  void open_scene() {
    auto opened = scene::Scene::open(
        context(), nullptr, [](const vey_protocol::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
        renderer::scene_parts());
    ASSERT_TRUE(opened);
    scenes_[0] = scene::SceneHandle(std::move(*opened));
    scene::SceneChanges changes{scene::ClassModel{kind_, vey_protocol::ClassId{0}}, appeared(1), appeared(2),
                                moved(1, -2.5f, -8.0f, true), moved(2, 0.0f, -14.0f, false)};
    ASSERT_TRUE(scene::apply(scenes_[0], context(), kTick, 0.0f, changes, {}, kNoTables));
  }

  // One frame of view `v` over the whole window at LightCount `lights`; the surface it leaves.
  std::vector<std::uint8_t> frame(std::size_t v, std::uint8_t lights) {
    quality::Quality quality = quality::Quality::highest();
    quality[quality::Knob::LightCount] = quality::Level{lights};
    const std::array requests{ViewRequest{view::CameraPose{1, 1.0f, {0, 0, 0}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f},
                                          {},
                                          &*views_[v],
                                          &scenes_[0],
                                          &quality,
                                          &tuning_,
                                          {0, 0},
                                          {kWindow.width, kWindow.height},
                                          view::RenderTime{kTick, 0.5f}}};
    EXPECT_TRUE(renderer_->prepare(context(), requests));
    const auto plan = frame::plan(*renderer_, requests, kWindow);
    const auto kernels = renderer_->cull().kernels();
    EXPECT_TRUE(kernels);
    auto encoder = device_->create_command_encoder("frame");
    EXPECT_TRUE(renderer_->upload(context(), encoder, &*kernels, plan));
    frame::draw(*renderer_, *device_, device_->queue(), encoder, surface_, gpu::FrameRequest{requests, nullptr}, plan,
                &*kernels, std::chrono::steady_clock::now(), std::nullopt);
    device_->queue().submit(encoder.finish());
    device_->poll(vk::Wait::yes);
    return read_surface();
  }

  assets::KindId kind_ = 0;
};

TEST_F(EngineLightTest, ABurningEngineIsKeptAsALightAndBrightensTheFaceOfTheShipBesideIt) {
  build([](std::string_view) { return true; });
  tuning_ = quality::Tuning::defaults();
  install_kind();
  if (HasFatalFailure()) return;
  open_scene();
  if (HasFatalFailure()) return;
  // Each view's first frame tone-maps at the same exposure, so the two surfaces differ only by
  // the point light.
  const auto dark = frame(0, 0);
  const auto lit = frame(1, 3);

  const auto counts = read_words(views_[1]->lights.shading.counts.get(), 8);
  ASSERT_EQ(counts[6] + counts[7], 1u) << "one engine burns; the other ship's is at rest";
  const auto kept = read(views_[1]->lights.shading.lights.get(), 0, sizeof(vey_shader_common::Light));
  vey_shader_common::Light light{};
  std::memcpy(&light, kept.data(), sizeof light);
  EXPECT_EQ(light.source >> 28, vey_shader_common::kSourceEngine);
  // At the engine, 1 m behind the centre, which has moved 50 × 0.025² / 2 m forward.
  EXPECT_FLOAT_EQ(light.first.x, -2.5f + 0.5f * 50.0f * 0.025f * 0.025f - 1.0f);
  EXPECT_FLOAT_EQ(light.first.z, -8.0f);
  EXPECT_EQ(read_words(views_[0]->lights.shading.counts.get(), 8)[7], 0u) << "a cap of 0 keeps no light";
  ASSERT_EQ(dark.size(), lit.size());
  const auto sum_at = [](const std::vector<std::uint8_t>& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * kWindow.width + x) * 4;
    return image[i] + image[i + 1] + image[i + 2];
  };
  // The face of the ship at rest, in the middle of the view, turns towards the engine.
  EXPECT_GT(sum_at(lit, kWindow.width / 2, kWindow.height / 2), sum_at(dark, kWindow.width / 2, kWindow.height / 2) + 150);
  std::size_t darker = 0;
  for (std::uint32_t y = 0; y < kWindow.height; ++y) {
    for (std::uint32_t x = 0; x < kWindow.width; ++x) darker += sum_at(lit, x, y) < sum_at(dark, x, y) ? 1 : 0;
  }
  EXPECT_EQ(darker, 0u) << "a light only adds";
}

}  // namespace
}  // namespace vey_render::frame
