// The frame's draw on the device: the order and groups of a two-view frame, the bytes each view's
// writes leave in its buffers, the surface's clear colour, and which of the plan's entries draw.
#include "vey-render/src/frame/draw.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "shader-common/src/view.hpp"
#include "vey-render/src/frame/plan.hpp"
#include "vey-render/src/frame/writes.hpp"
#include "vey-render/src/gpu/vk/testing.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/tests/gpu/fixture.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::frame {
namespace {

namespace vk = gpu::vk;
using renderer::Renderer;
using renderer::ViewHandle;

constexpr Size kWindow{64, 32};

std::uint32_t f(float x) { return std::bit_cast<std::uint32_t>(x); }

class DrawTest : public vk::test::GpuTest {
 protected:
  void SetUp() override {
    // Each case runs in a process of its own, so this is the first time the variable is read.
    ::setenv("VEY_GPU_MARKERS", "1", 1);
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    memory_.emplace(memory::Memory::of(*device_));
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

  gpu::ContextView context() { return {*device_, *memory_, settings_, vk::TextureFormat::Rgba8Unorm}; }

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
  std::vector<std::string> draw(std::span<const ViewRequest> requests, const renderer::FramePlan& plan,
                                const cull::ReadyKernels* cull_kernels = nullptr) {
    auto log = std::make_shared<vk::testing::CommandLog>();
    vk::testing::log_commands(*device_, log);
    auto encoder = device_->create_command_encoder("frame");
    frame::draw(*renderer_, *device_, device_->queue(), encoder, surface_, gpu::FrameRequest{requests, nullptr}, plan,
                cull_kernels, std::chrono::steady_clock::now(), std::nullopt);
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

  std::optional<memory::Memory> memory_;
  quality::RenderSettings settings_ = quality::RenderSettings::defaults();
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
    std::vector<std::optional<renderer::DrawnView>> entries;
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
    renderer::FramePlan plan{full.scenes, c.entries};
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
  auto opened = scene::Scene::open(context(), nullptr, [](const vey_protocol::AssetName&) -> std::optional<scene::KindId> {
    return std::nullopt;
  });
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

}  // namespace
}  // namespace vey_render::frame
