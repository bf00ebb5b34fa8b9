// The GPU built for a real window (X11 under Xvfb) and its frame driver, with the surface's
// statuses scripted: every way a frame ends, the failures that end the run, the UI's texture
// frees on every path, residency while pipelines build, and the build's own failures.
#include "vey-render/src/gpu_root/gpu.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <volk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "vey-asset/src/smoke.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/failure_report/dir.hpp"
#include "vey-common/src/panic_hook/context.hpp"
#include "vey-common/src/panic_hook/reports.hpp"
#include "vey-common/src/recorder/recorder.hpp"
#include "vey-common/src/runlog/header.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/tests/helpers/environment_variable.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-common/tests/scratch_folder.hpp"
#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/overlay/kept/scene_overlays.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/render_pipeline.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/shader/module.hpp"
#include "vey-render/src/ui/frame.hpp"
#include "vey-render/tests/support/markers_on.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::gpu {
namespace {

using namespace std::chrono_literals;
using vey_common::error::debug_text;

// The UI renderer as the frame driver sees it: it notes each step and draws a loaded pass.
struct UiNotes {
  std::vector<std::string> steps;
  bool draws = true;
  std::optional<std::uint64_t> key;  // the picture's key it gives; none: never compared
  std::optional<vk::Color> fill;     // the colour its pass clears the target to; none: it loads it
};

class NotingUi final : public UiSteps {
 public:
  explicit NotingUi(std::shared_ptr<UiNotes> notes) : notes_(std::move(notes)) {}
  void upload(const vk::Device&, const ui::UiFrame*) override { notes_->steps.emplace_back("upload"); }
  [[nodiscard]] bool draws(const ui::UiFrame*) const override { return notes_->draws; }
  std::expected<void, memory::OutOfBudget> record(const vk::Device&, vk::CommandEncoder& encoder, const ui::UiFrame*,
                                                  const vk::Texture& target) override {
    notes_->steps.emplace_back("record");
    const auto load = notes_->fill ? vk::LoadOp::Clear : vk::LoadOp::Load;
    auto pass = encoder.begin_render_pass(
        {"ui", {{target, {}, load, vk::StoreOp::Store, notes_->fill.value_or(vk::Color{})}}, {}, {}});
    pass.end();
    return {};
  }
  void release(const ui::UiFrame*) override { notes_->steps.emplace_back("release"); }
  [[nodiscard]] std::optional<std::uint64_t> picture_key(const ui::UiFrame*) const override { return notes_->key; }
  [[nodiscard]] std::optional<FontAtlas> font_atlas() const override { return std::nullopt; }

 private:
  std::shared_ptr<UiNotes> notes_;
};

[[nodiscard]] bool drawn(const std::expected<Frame, FrameError>& f) { return f && std::holds_alternative<Drawn>(*f); }

class GpuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // The instance takes the validation layer (with synchronisation checks) and the debug groups
    // (vey-render/tests/support/markers_on.hpp).
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("vey gpu test", 0, 0, 64, 48, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    hooks_.make_ui = [notes = notes_](const vk::Device&, const memory::Memory&, vk::TextureFormat,
                                      std::vector<pipeline::PipelineJob>&) {
      return std::make_unique<NotingUi>(notes);
    };
    // No helpers compile ahead, as on a GPU: the frame's device draws each pipeline once itself.
    hooks_.helpers = 0;
  }
  void TearDown() override {
    if (tree_) {
      gpu().context().device.poll(vk::Wait::yes);
      EXPECT_EQ(gpu().instance().validation_messages(), 0u) << gpu().instance().last_validation_message();
      tree_->finish_dropping(5s);
      tree_.reset();
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  [[nodiscard]] std::expected<vey_common::isolation::tree::SpawnTree<gpu_root::Gpu>, GpuBuildError> try_build(
      bool after_device_lost = false) {
    return gpu_root::Gpu::build(recorded_, window_, after_device_lost, settings_, hooks_);
  }
  void build() {
    auto built = try_build();
    ASSERT_TRUE(built) << debug_text(built.error());
    tree_.emplace(std::move(*built));
  }
  // Builds a GPU root whose one pipeline is a probe, and returns once the probe is built.
  void build_with_only_a_probe();
  gpu_root::Gpu& gpu() { return tree_->value(); }
  std::expected<Frame, FrameError> frame() { return gpu().frame(window_, {}); }
  // Draws frames until `done`, handing each to `check`. What the tests wait for (the pool's end,
  // the warm-up's draws) comes from other threads and the driver's queue, which no count of frames
  // is sure to outlast on a loaded machine; the deadline only ends a run that would hang.
  void frames_until(const std::function<bool()>& done,
                    const std::function<void(const std::expected<Frame, FrameError>&)>& check) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!done() && !HasFatalFailure() && std::chrono::steady_clock::now() < deadline) {
      check(frame());
      std::this_thread::sleep_for(1ms);
    }
  }
  void frames_until_warmed() {
    frames_until([&] { return gpu().warmed(); }, [](const auto& f) { ASSERT_TRUE(drawn(f)); });
  }
  void script(std::vector<int> acquire, std::vector<int> present = {}) {
    vk::testing::script_surface(gpu().surface(), std::move(acquire), std::move(present));
  }

  SDL_Window* window_ = nullptr;
  vey_common::isolation::record::StuckRecord record_ =
      vey_common::isolation::record::StuckRecord::make([] {}, 1s).value();
  std::shared_ptr<vey_common::isolation::record::Recorded> recorded_ = record_.recorded();
  quality::RenderSettings settings_ = quality::RenderSettings::defaults();
  gpu_root::BuildHooks hooks_ = gpu_root::BuildHooks::system();
  std::shared_ptr<UiNotes> notes_ = std::make_shared<UiNotes>();
  std::optional<vey_common::isolation::tree::SpawnTree<gpu_root::Gpu>> tree_;
};

[[nodiscard]] std::optional<Skipped> skipped(const std::expected<Frame, FrameError>& f) {
  if (!f || !std::holds_alternative<Skipped>(*f)) return std::nullopt;
  return std::get<Skipped>(*f);
}

struct CapturedLog {
  std::shared_ptr<vey_common::logging::testing::CapturedLines> lines =
      std::make_shared<vey_common::logging::testing::CapturedLines>();
  std::unique_ptr<vey_common::logging::Subscriber> subscriber =
      vey_common::logging::Subscriber::Builder()
          .with(std::make_unique<vey_common::logging::JsonLinesLayer>(lines),
                vey_common::logging::level_filter(vey_common::logging::Level::Info))
          .build();
  vey_common::logging::ScopedDefault scoped{*subscriber};
  [[nodiscard]] std::vector<nlohmann::json> with_message(std::string_view message) const {
    std::vector<nlohmann::json> out;
    for (const auto& line : lines->lines) {
      auto event = nlohmann::json::parse(line);
      if (event["fields"]["message"] == message) out.push_back(std::move(event));
    }
    return out;
  }
};

TEST_F(GpuWindow, BuildsForTheWindowAndDrawsAFrameWithNoViews) {
  CapturedLog log;
  build();
  const auto& context = gpu().context();
  EXPECT_EQ(context.config.format, vk::TextureFormat::Bgra8UnormSrgb) << "the first sRGB format offered";
  EXPECT_EQ(context.config.width, 64u);
  EXPECT_EQ(context.config.height, 48u);
  EXPECT_EQ(context.settings.quality, quality::Quality::highest());
  const auto modes = log.with_message("the present mode the build configures");
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0]["level"], "INFO");
  EXPECT_EQ(modes[0]["fields"]["mode"], "AutoVsync");
  EXPECT_NE(modes[0]["fields"]["offered"].get<std::string>().find("Fifo"), std::string::npos) << modes[0];
  const auto taken = log.with_message("the adapter the build takes");
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0]["fields"]["type"], "CPU") << "lavapipe";
  EXPECT_NE(taken[0]["fields"]["offered"].get<std::string>().find("(CPU)"), std::string::npos) << taken[0];

  auto commands = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(context.device, commands);
  const auto first = frame();
  ASSERT_TRUE(drawn(first)) << (first ? "skipped" : debug_text(first.error()));
  const auto& report = std::get<Drawn>(*first);
  EXPECT_EQ(report.pixels, 64u * 48u);
  EXPECT_EQ(report.reserved_a, 0u);
  EXPECT_EQ(report.reserved_b, 0u);
  EXPECT_EQ(report.reserved_c, 0u);
  EXPECT_TRUE(report.stage_times.empty()) << "no view, no timing";
  EXPECT_EQ(notes_->steps, (std::vector<std::string>{"upload", "record", "release"}));
  // With no view the mesh pass is not prepared; the cull, effects, sprites and overlay passes are.
  const auto prepared = [](const auto& pass) {
    const auto names = pass.log().names();
    return std::count(names.begin(), names.end(), std::string_view("prepare"));
  };
  auto& passes = gpu().renderer();
  EXPECT_EQ(prepared(passes.mesh()), 0);
  EXPECT_EQ(prepared(passes.cull()), 1);
  EXPECT_EQ(prepared(passes.effects()), 1);
  EXPECT_EQ(prepared(passes.sprites()), 1);
  EXPECT_EQ(prepared(passes.overlay()), 1);
  const auto lines = commands->lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "push_debug_group UI"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "begin_render_pass ui"), lines.end());
  vk::testing::log_commands(context.device, nullptr);
}

TEST_F(GpuWindow, TheIndirectValidationSwitchIsReadOnceByTheBuild) {
  CapturedLog log;
  {
    const vey_common::testing::EnvironmentVariable off("VEY_NO_INDIRECT_VALIDATION", "1");
    build();
  }
  const auto off = log.with_message("the GPU layer's validation of indirect calls is off");
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0]["fields"]["variable"], "VEY_NO_INDIRECT_VALIDATION");
  EXPECT_TRUE(drawn(frame())) << "the device works without robust buffer access";
}

TEST_F(GpuWindow, WithoutSystemFiguresTheFrameReportsTheCountedTotalTwice) {
  hooks_.device_made = [](const vk::Device& device) { vk::testing::fake_memory_figures(device, std::nullopt); };
  build();
  const auto f = frame();
  ASSERT_TRUE(drawn(f));
  const auto& memory = std::get<Drawn>(*f).memory;
  EXPECT_EQ(memory.source, FrameMemory::Source::Counted);
  EXPECT_GT(memory.working_set, 0u) << "the targets are counted";
  EXPECT_EQ(memory.working_set, gpu().context().memory.total());
  EXPECT_EQ(memory.allocated, memory.working_set);
}

TEST_F(GpuWindow, AZeroSideSkipsWithoutRetryAndNeverTouchesTheSurface) {
  build();
  gpu().configure(0, 600);
  EXPECT_EQ(gpu().context().config.width, 0u);
  EXPECT_EQ(gpu().context().config.height, 600u);
  EXPECT_EQ(gpu().renderer().targets().size(), (pass::Size{1, 600})) << "the renderer was resized";
  script({VK_ERROR_OUT_OF_DATE_KHR});
  EXPECT_EQ(skipped(frame()), Skipped{false});
  EXPECT_EQ(skipped(frame()), Skipped{false});
  // The surface kept its last configuration and the scripted status is still there to take.
  auto direct = gpu().surface().acquire();
  EXPECT_EQ(direct.status, vk::AcquireStatus::Outdated);
  auto next = gpu().surface().acquire();
  ASSERT_EQ(next.status, vk::AcquireStatus::Good);
  EXPECT_EQ(next.texture->texture.descriptor().size.width, 64u) << "not reconfigured to a zero width";
  static_cast<void>(gpu().surface().present(std::move(*next.texture)));
  gpu().configure(64, 48);
  EXPECT_TRUE(drawn(frame()));
  EXPECT_FALSE(failure::recorded(gpu().failure_slot()));
}

// lavapipe makes an image view under its queue's lock, behind whatever the queue thread runs (a
// compile, at a cold start): a swapchain image keeps its texture, and so its one view, from acquire
// to acquire, until the swapchain is made anew.
TEST_F(GpuWindow, ASwapchainImageKeepsItsTextureUntilTheSurfaceIsConfiguredAgain) {
  build();
  auto& surface = gpu().surface();
  std::map<std::uint32_t, vk::Texture> seen;
  bool repeated = false;
  for (int i = 0; i < 8 && !repeated; ++i) {
    auto next = surface.acquire();
    ASSERT_EQ(next.status, vk::AcquireStatus::Good);
    const auto [at, fresh] = seen.emplace(next.texture->index, next.texture->texture);
    if (!fresh) {
      EXPECT_TRUE(at->second == next.texture->texture) << "image " << next.texture->index << " got a new texture";
      repeated = true;
    }
    static_cast<void>(surface.present(std::move(*next.texture)));
  }
  ASSERT_TRUE(repeated) << "no image came twice in 8 acquires";
  gpu().configure(96, 72);  // a new swapchain (of the window's own size, which X11 keeps)
  auto after = surface.acquire();
  ASSERT_EQ(after.status, vk::AcquireStatus::Good);
  ASSERT_TRUE(seen.contains(after.texture->index));
  EXPECT_FALSE(seen.at(after.texture->index) == after.texture->texture) << "the old swapchain's texture";
  static_cast<void>(surface.present(std::move(*after.texture)));
  EXPECT_FALSE(failure::recorded(gpu().failure_slot()));
}

TEST_F(GpuWindow, EachSurfaceStateEndsTheFrameAsItShould) {
  build();
  const struct {
    int status;
    Skipped expected;
  } cases[] = {
      {VK_TIMEOUT, {true}},
      {VK_NOT_READY, {true}},
      {VK_ERROR_OUT_OF_DATE_KHR, {true}},
      {VK_ERROR_VALIDATION_FAILED_EXT, {true}},
  };
  for (const auto& c : cases) {
    script({c.status});
    EXPECT_EQ(skipped(frame()), c.expected) << c.status;
    EXPECT_TRUE(drawn(frame())) << "the frame after " << c.status << " draws";
  }
  // An occluded surface: the layer's surface has no extent to draw into.
  gpu().surface().configure(gpu().context().device, {vk::TextureFormat::Bgra8UnormSrgb, 0, 0});
  EXPECT_EQ(skipped(frame()), Skipped{false});
  EXPECT_FALSE(failure::recorded(gpu().failure_slot())) << "no state above is a failure";
}

TEST_F(GpuWindow, ASuboptimalTextureIsPresented) {
  build();
  script({VK_SUBOPTIMAL_KHR}, {VK_SUCCESS});
  EXPECT_TRUE(drawn(frame()));
  // The scripted presentation was taken: the frame presented. The next frame draws on the surface
  // configured anew.
  EXPECT_TRUE(drawn(frame()));
  EXPECT_FALSE(failure::recorded(gpu().failure_slot()));
}

TEST_F(GpuWindow, ALostSurfaceIsMadeAnewOrEndsTheRun) {
  int made = 0;
  bool refuse = false;
  hooks_.make_surface = [&](const vk::Instance& instance,
                            SDL_Window* window) -> std::expected<vk::Surface, vk::SetupError> {
    ++made;
    if (refuse) return std::unexpected(vk::setup_error::SurfaceRefused{"the window is gone"});
    return vk::Surface::create(instance, window);
  };
  build();
  ASSERT_EQ(made, 1);
  script({VK_ERROR_SURFACE_LOST_KHR});
  EXPECT_EQ(skipped(frame()), Skipped{true});
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(drawn(frame())) << "the next frame uses the new surface";

  refuse = true;
  script({VK_ERROR_SURFACE_LOST_KHR});
  const auto f = frame();
  ASSERT_FALSE(f);
  ASSERT_TRUE(std::holds_alternative<frame_error::Surface>(f.error()));
  EXPECT_NE(std::get<frame_error::Surface>(f.error()).repair.error.find("the window is gone"), std::string::npos);
}

// A device lost (or memory exhausted) while acquiring or presenting would otherwise be skipped
// frame after frame: the layer records it, and the next frame ends the run.
class FailedAcquire : public GpuWindow, public ::testing::WithParamInterface<int> {};

TEST_P(FailedAcquire, SkipsThenEndsTheNextFrame) {
  build();
  script({GetParam()});
  EXPECT_EQ(skipped(frame()), Skipped{true});
  const auto next = frame();
  ASSERT_FALSE(next);
  ASSERT_TRUE(std::holds_alternative<frame_error::Gpu>(next.error()));
  const auto& failure = std::get<frame_error::Gpu>(next.error()).failure;
  if (GetParam() == VK_ERROR_DEVICE_LOST) {
    ASSERT_TRUE(std::holds_alternative<DeviceLost>(failure)) << debug_text(failure);
    EXPECT_EQ(std::get<DeviceLost>(failure).message, "vkAcquireNextImageKHR reported the device lost");
  } else {
    EXPECT_TRUE(std::holds_alternative<OutOfMemory>(failure)) << debug_text(failure);
  }
  EXPECT_FALSE(frame()) << "every later frame fails the same way";
}

INSTANTIATE_TEST_SUITE_P(LostOrOutOfMemory, FailedAcquire,
                         ::testing::Values(VK_ERROR_DEVICE_LOST, VK_ERROR_OUT_OF_DEVICE_MEMORY,
                                           VK_ERROR_OUT_OF_HOST_MEMORY),
                         [](const auto& info) {
                           switch (info.param) {
                             case VK_ERROR_DEVICE_LOST: return "DeviceLost";
                             case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "OutOfDeviceMemory";
                             default: return "OutOfHostMemory";
                           }
                         });

TEST_F(GpuWindow, ALostDeviceInPresentEndsTheNextFrame) {
  build();
  script({}, {VK_ERROR_OUT_OF_HOST_MEMORY});
  EXPECT_TRUE(drawn(frame()));
  const auto next = frame();
  ASSERT_FALSE(next);
  ASSERT_TRUE(std::holds_alternative<frame_error::Gpu>(next.error()));
  EXPECT_TRUE(std::holds_alternative<OutOfMemory>(std::get<frame_error::Gpu>(next.error()).failure));
}

// Figures as a GPU gives them, from the device's making on: the memory line reads them when it is
// made, and a CPU device (lavapipe) gives none, so the line would never refuse.
void with_gpu_figures(gpu_root::BuildHooks& hooks) {
  hooks.device_made = [](const vk::Device& device) {
    vk::testing::fake_memory_figures(device, vk::MemoryFigures{64ull << 30, 0});
  };
}

TEST_F(GpuWindow, ARefusedResizeEndsTheNextFrameWithOverBudget) {
  with_gpu_figures(hooks_);
  build();
  // Only after the build: its 179 MB sky image is larger than any target.
  vk::testing::fake_memory_figures(gpu().context().device, vk::MemoryFigures{268'435'456ull + 1'000'000, 0});
  gpu().configure(1920, 1080);  // a 4-sample scene target of 66 MB
  EXPECT_EQ(gpu().renderer().targets().size(), (pass::Size{64, 48})) << "the old targets stay";
  const auto f = frame();
  ASSERT_FALSE(f);
  ASSERT_TRUE(std::holds_alternative<frame_error::Gpu>(f.error()));
  const auto& failure = std::get<frame_error::Gpu>(f.error()).failure;
  ASSERT_TRUE(std::holds_alternative<OverBudget>(failure)) << debug_text(failure);
  EXPECT_EQ(std::get<OverBudget>(failure).refusal.subsystem, memory::Subsystem::Targets);
}

TEST_F(GpuWindow, TheUiFreesItsTexturesOnEveryPathOut) {
  int made = 0;
  hooks_.make_surface = [&](const vk::Instance& instance,
                            SDL_Window* window) -> std::expected<vk::Surface, vk::SetupError> {
    if (++made > 1) return std::unexpected(vk::setup_error::SurfaceRefused{"gone"});
    return vk::Surface::create(instance, window);
  };
  build();
  notes_->draws = false;
  EXPECT_TRUE(drawn(frame()));
  gpu().configure(0, 48);
  EXPECT_TRUE(skipped(frame()));
  gpu().configure(64, 48);
  script({VK_ERROR_SURFACE_LOST_KHR});
  EXPECT_FALSE(frame());
  failure::record_failure(gpu().failure_slot(), Validation{"a bad call"});
  EXPECT_FALSE(frame());
  const std::vector<std::string> once{"upload", "release"};
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i) expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(notes_->steps, expected) << "no UI primitives: nothing recorded, yet uploaded and freed each frame";
}

// A frame whose picture the window shows already is reported drawn and kept, with nothing
// recorded, acquired or presented; a changed UI, a resize, an expose, a surface configured anew
// after a suboptimal present or an acquire that ended the frame each draw the next frame.
TEST_F(GpuWindow, AFrameOfThePictureShownIsKeptUntilSomethingChanges) {
  build();
  auto commands = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(gpu().context().device, commands);
  // Whether the frame was drawn and presented anew: its report, its UI step and its commands agree.
  const auto drawn_anew = [&](std::string_view when) {
    notes_->steps.clear();
    commands->entries.clear();
    const auto f = frame();
    EXPECT_TRUE(drawn(f)) << when << ": " << (f ? "skipped" : debug_text(f.error()));
    if (!drawn(f)) return false;
    const bool kept = std::get<Drawn>(*f).kept;
    const auto lines = commands->lines();
    const bool cleared = std::find(lines.begin(), lines.end(), "begin_render_pass clear") != lines.end();
    const bool recorded = std::ranges::find(notes_->steps, "record") != notes_->steps.end();
    EXPECT_EQ(cleared, !kept) << when;
    EXPECT_EQ(recorded, !kept) << when;
    EXPECT_EQ(std::get<Drawn>(*f).pixels, gpu().context().config.width * gpu().context().config.height) << when;
    return !kept;
  };
  notes_->key = 7;
  EXPECT_TRUE(drawn_anew("the first frame"));
  EXPECT_FALSE(drawn_anew("the same picture"));
  EXPECT_FALSE(drawn_anew("the same picture again"));
  notes_->key = 8;
  EXPECT_TRUE(drawn_anew("a changed UI"));
  EXPECT_FALSE(drawn_anew("the changed UI again"));
  notes_->key = std::nullopt;
  EXPECT_TRUE(drawn_anew("a UI that cannot be compared"));
  EXPECT_TRUE(drawn_anew("a UI that cannot be compared, again"));
  notes_->key = 8;
  EXPECT_TRUE(drawn_anew("after a frame without a key"));
  gpu().configure(80, 60);
  EXPECT_TRUE(drawn_anew("a resize"));
  EXPECT_FALSE(drawn_anew("the resized picture again"));
  gpu().configure(80, 60);
  EXPECT_TRUE(drawn_anew("the same size configured again"));
  gpu().image_lost();
  EXPECT_TRUE(drawn_anew("an expose"));
  EXPECT_FALSE(drawn_anew("after the expose"));
  script({VK_SUBOPTIMAL_KHR}, {VK_SUCCESS});
  notes_->key = 9;
  EXPECT_TRUE(drawn_anew("a suboptimal texture"));
  EXPECT_TRUE(drawn_anew("the surface configured anew"));
  // An acquire that ends the frame (here: the surface configured anew for an out-of-date one)
  // leaves the picture before it in doubt.
  notes_->key = 10;
  script({VK_ERROR_OUT_OF_DATE_KHR});
  EXPECT_EQ(skipped(frame()), Skipped{true});
  notes_->key = 9;
  EXPECT_TRUE(drawn_anew("after an out-of-date surface"));
  // A failure still ends the run rather than keep the picture.
  failure::record_failure(gpu().failure_slot(), Validation{"a bad call"});
  EXPECT_FALSE(frame());
  vk::testing::log_commands(gpu().context().device, nullptr);
}

// A still picture is presented again from the copy kept of it once its last present is
// `KeptImage::kAgainAfter` old on the frame clock, without being drawn; a kept frame before then
// presents nothing. The window's rows (70 texels of 4 bytes) are not a multiple of a copy's 256.
TEST_F(GpuWindow, AStillPictureIsPresentedAgainFromItsCopyOnceItsLastPresentIsOld) {
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  hooks_.frame_clock = [&] { return now; };
  build();
  SDL_SetWindowSize(window_, 70, 5);
  SDL_PumpEvents();
  gpu().configure(70, 5);
  notes_->key = 7;
  notes_->fill = vk::Color{0.0, 1.0, 0.5, 1.0};
  ASSERT_TRUE(drawn(frame()));
  // The UI would clear to another colour now, but its key says that the picture is the same.
  notes_->fill = vk::Color{0.9, 0.05, 0.0, 1.0};
  auto capture = vk::testing::capture_next_present(gpu().surface());
  // Whether a kept frame `after` the last one presented the picture again.
  const auto presents_again = [&](std::chrono::nanoseconds after) {
    now += after;
    notes_->steps.clear();
    const auto f = frame();
    EXPECT_TRUE(drawn(f) && std::get<Drawn>(*f).kept);
    EXPECT_EQ(std::ranges::count(notes_->steps, "record"), 0) << "the UI was drawn again";
    gpu().context().device.poll(vk::Wait::yes);
    return capture->done;
  };
  EXPECT_FALSE(presents_again(KeptImage::kAgainAfter - 1ms)) << "too soon";
  EXPECT_TRUE(presents_again(1ms));
  ASSERT_EQ(capture->status, vk::MapStatus::Success);
  ASSERT_EQ(capture->pixels.size(), 70u * 5u * 4u);
  // The first colour's sRGB encoding, blue first.
  const std::array<int, 4> want{188, 255, 0, 255};
  std::size_t off = 0;
  for (std::size_t i = 0; i < capture->pixels.size(); ++i) off += std::abs(capture->pixels[i] - want[i % 4]) > 1;
  EXPECT_EQ(off, 0u) << "bytes off the first picture; first texel " << int(capture->pixels[0]) << " "
                     << int(capture->pixels[1]) << " " << int(capture->pixels[2]);
  capture = vk::testing::capture_next_present(gpu().surface());
  EXPECT_FALSE(presents_again(1ms)) << "just presented again";
  EXPECT_TRUE(presents_again(KeptImage::kAgainAfter));
}

// A job that waits for the test to open its gate, or one whose pipeline fails to build.
pipeline::PipelineJob gated(std::latch& gate) {
  return pipeline::PipelineJob{std::make_shared<pipeline::Slot<vk::ComputePipeline>>(),
                               [&gate](const pipeline::PipelineContext&) -> pipeline::Built {
                                 gate.wait();
                                 return vk::ComputePipeline{};
                               },
                               "gated", false};
}
pipeline::PipelineJob failing(std::string_view label, bool optional) {
  return pipeline::PipelineJob{std::make_shared<pipeline::Slot<vk::ComputePipeline>>(),
                               [](const pipeline::PipelineContext& c) -> pipeline::Built {
                                 return render_pipeline::compute_pipeline(c, shader::Module::cull, "no_such_kernel",
                                                                          {});
                               },
                               label, optional};
}

// A lobby's field view under an unchanged UI (the UI notes' key): an empty scene seen from one
// pose, its render time moving on from frame to frame as a lobby's does, at the frame clock `now`,
// which each frame moves on.
class LobbyView {
 public:
  LobbyView(gpu_root::Gpu& gpu, SDL_Window* window, std::chrono::steady_clock::time_point& now)
      : gpu_(gpu), window_(window), now_(now), scene(gpu.open_scene(std::nullopt)), view(gpu.open_view()) {
    if (scene && view) request.emplace(pass::ViewRequest{view::CameraPose{1, 4.0f, {1, 2, 3}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f},
                                                         {},
                                                         &*view,
                                                         &*scene,
                                                         &quality_,
                                                         &tuning_,
                                                         {0, 0},
                                                         {64, 48},
                                                         view::RenderTime{100, 0.5f}});
  }
  [[nodiscard]] bool opened() const { return request.has_value(); }
  // The frame `after` the last one.
  std::expected<Frame, FrameError> frame(std::chrono::nanoseconds after) {
    now_ += after;
    request->time.tick += 1;
    return gpu_.frame(window_, {std::span(&*request, 1), nullptr});
  }
  // Whether the frame `after` the last one was drawn anew.
  bool drawn_anew(std::chrono::nanoseconds after, std::string_view when) {
    const auto f = frame(after);
    EXPECT_TRUE(drawn(f)) << when << ": " << (f ? "skipped" : debug_text(f.error()));
    return drawn(f) && !std::get<Drawn>(*f).kept;
  }
  // Frames from a change on: drawn until the view stood still for the settling time, then kept.
  void settle(std::string_view what) {
    EXPECT_TRUE(drawn_anew(16ms, what));
    EXPECT_TRUE(drawn_anew(kSettle - 1ms, what)) << "still settling";
    EXPECT_TRUE(drawn_anew(1ms, what)) << "the first frame with the views' key draws it";
    EXPECT_FALSE(drawn_anew(16ms, what)) << "settled";
    EXPECT_FALSE(drawn_anew(1h, what));
  }

 private:
  gpu_root::Gpu& gpu_;
  SDL_Window* window_;
  std::chrono::steady_clock::time_point& now_;
  const quality::Quality quality_ = quality::Quality::highest();
  const quality::Tuning tuning_ = quality::Tuning::defaults();

 public:
  std::expected<renderer::SceneHandle, renderer::OpenSceneError> scene;
  std::expected<renderer::ViewHandle, memory::OutOfBudget> view;
  std::optional<pass::ViewRequest> request;
};

// A lobby's frame: a field view under an unchanged UI. Once the view stood still for the settling
// time on the frame clock its frames are kept like a menu's; a moved camera, a ship in the scene or
// an install draws the next frame, and the view settles again before frames are kept.
TEST_F(GpuWindow, AFrameWithAStillViewIsKeptOnceSettledAndAChangedOneDrawn) {
  hooks_.jobs_made = [](std::vector<pipeline::PipelineJob>& jobs) { jobs.clear(); };
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  hooks_.frame_clock = [&] { return now; };
  build();
  notes_->key = 7;
  ASSERT_NO_FATAL_FAILURE(frames_until_warmed());
  ASSERT_TRUE(gpu().warmed());
  LobbyView lobby(gpu(), window_, now);
  ASSERT_TRUE(lobby.opened());
  lobby.settle("the first view");
  lobby.request->pose.eye = {4, 5, 6};
  lobby.settle("a moved camera");
  lobby.scene->live_ships = 1;
  EXPECT_TRUE(lobby.drawn_anew(16ms, "a ship"));
  EXPECT_TRUE(lobby.drawn_anew(kSettle * 2, "a ship moves with the render time"));
  lobby.scene->live_ships = 0;
  EXPECT_TRUE(lobby.drawn_anew(kSettle - 1ms, "after the ship"));
  EXPECT_TRUE(lobby.drawn_anew(1ms, "after the ship"));
  EXPECT_FALSE(lobby.drawn_anew(16ms, "after the ship, settled"));
  vey_asset::forge::SmokeSpec smoke;
  smoke.runs = {{0, 16}};
  ASSERT_TRUE(gpu().set_smoke(*vey_asset::smoke::SmokeFile::decode(smoke.write())));
  lobby.settle("an install");
  gpu().context().device.poll(vk::Wait::yes);
}

TEST_F(GpuWindow, ResidencyIsZeroWhileBuildingAndEachFailedFeatureIsReportedOnce) {
  std::latch gate(1);
  hooks_.jobs_made = [&](std::vector<pipeline::PipelineJob>& jobs) {
    jobs.push_back(gated(gate));
    for (const auto* label : {"first optional", "second optional", "third optional"})
      jobs.push_back(failing(label, true));
  };
  hooks_.spawn.processors = 3;  // one build thread: the gated job holds the rest back
  std::latch finished(4);
  // Only this test's four jobs count (see the next test).
  hooks_.spawn.bookkeeping = [&](std::string_view label) {
    if (label == "gated" || label.ends_with("optional")) finished.count_down();
  };
  build();
  for (int i = 0; i < 3; ++i) {
    const auto f = frame();
    ASSERT_TRUE(drawn(f));
    EXPECT_EQ(std::get<Drawn>(*f).residency, kResidencyBuilding);
    EXPECT_FALSE(std::get<Drawn>(*f).feature_off);
  }
  gate.count_down();
  finished.wait();
  // The pool's end is published as its build thread returns, just after its last job; frames go
  // on until one takes it.
  std::vector<std::string> turned_off;
  std::optional<std::uint8_t> residency;
  for (int i = 0; i < 100000 && turned_off.size() < 3; ++i) {
    const auto f = frame();
    ASSERT_TRUE(drawn(f)) << (f ? "skipped" : debug_text(f.error()));
    const auto& report = std::get<Drawn>(*f);
    if (report.residency != kResidencyBuilding && !residency) residency = report.residency;
    if (residency) {
      ASSERT_TRUE(report.feature_off) << "one per frame from the pool's end on";
      turned_off.push_back(report.feature_off->label);
    }
  }
  ASSERT_TRUE(residency);
  EXPECT_TRUE(*residency == kResidencyMoving || *residency == kResidencySettled);
  EXPECT_EQ(turned_off, (std::vector<std::string>{"first optional", "second optional", "third optional"}));
  const auto after = frame();
  ASSERT_TRUE(drawn(after));
  EXPECT_FALSE(std::get<Drawn>(*after).feature_off);
}

TEST_F(GpuWindow, ARequiredPipelineThatFailedEndsTheFrame) {
  hooks_.jobs_made = [](std::vector<pipeline::PipelineJob>& jobs) { jobs.push_back(failing("required", false)); };
  std::latch finished(1);
  // Only the failing job counts: the renderer's own jobs pass through the bookkeeping too, and a
  // latch counted down past zero breaks its precondition (and never opens in practice).
  hooks_.spawn.bookkeeping = [&](std::string_view label) {
    if (label == "required") finished.count_down();
  };
  build();
  finished.wait();
  std::optional<FrameError> ended;
  for (int i = 0; i < 100000 && !ended; ++i) {
    auto f = frame();
    if (!f) ended = std::move(f.error());
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(std::holds_alternative<frame_error::Pipeline>(*ended)) << debug_text(*ended);
  EXPECT_EQ(std::get<frame_error::Pipeline>(*ended).failed.label, "required");
}

// A quick real job that builds at once on the frame's device.
pipeline::PipelineJob probe(std::string_view label) {
  return pipeline::PipelineJob{
      std::make_shared<pipeline::Slot<vk::ComputePipeline>>(),
      [](const pipeline::PipelineContext& c) -> pipeline::Built {
        const auto group = c.device.create_bind_group_layout(
            {"fill", {{0, vk::BindingType::Storage, false}, {1, vk::BindingType::Uniform, false}}});
        const std::array groups{group};
        return c.device.create_compute_pipeline({"fill", c.device.create_pipeline_layout("fill", groups),
                                                 c.device.create_shader_module("fill", vey_render_test_shaders::fill_comp()),
                                                 "main"});
      },
      label, false};
}

void GpuWindow::build_with_only_a_probe() {
  hooks_.jobs_made = [](std::vector<pipeline::PipelineJob>& jobs) {
    jobs.clear();
    jobs.push_back(probe("warm-up probe"));
  };
  std::latch built(1);
  hooks_.spawn.bookkeeping = [&](std::string_view label) {
    if (label == "warm-up probe") built.count_down();
  };
  build();
  if (!tree_) return;  // the build's failure is the test's
  built.wait();
}

// A helper device whose first submission never ends: nothing it compiles is passed to the frame's
// device.
std::optional<vk::Device> helper_that_never_ends() {
  auto instance = vk::Instance::create({.debug = true});
  auto adapter = instance->request_adapter();
  auto device = adapter->request_device(*device_descriptor(AdapterProfile::of(*adapter)));
  vk::testing::hold_next_submission(*device);
  return std::move(*device);
}

// While the pool still builds, the passes' pictures change as their pipelines come, so a still view
// is drawn however long it stood still. Once every pipeline is built the warm-up, which draws
// off-screen, changes no picture: the view settles and its frames are kept though the warm-up has
// not ended (here a helper that never ends its compile holds it back), leaving the queue to it.
TEST_F(GpuWindow, AStillViewIsKeptOnceThePipelinesAreBuiltThoughTheWarmUpStillRuns) {
  hooks_.jobs_made = [](std::vector<pipeline::PipelineJob>& jobs) {
    jobs.clear();
    jobs.push_back(probe("warm-up probe"));
  };
  hooks_.helpers = 1;
  hooks_.helper_device = helper_that_never_ends;
  // The build worker holds the probe back until the test lets it go, not until the helper passes
  // it: the pool ends while the warm-up cannot.
  std::atomic<bool> settle{false};
  hooks_.spawn.may_settle = [&](std::size_t) { return settle.load(); };
  std::latch finished(1);
  hooks_.spawn.bookkeeping = [&](std::string_view label) {
    if (label == "warm-up probe") finished.count_down();
  };
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  hooks_.frame_clock = [&] { return now; };
  build();
  notes_->key = 7;
  ASSERT_TRUE(drawn(frame()));
  LobbyView lobby(gpu(), window_, now);
  ASSERT_TRUE(lobby.opened());
  EXPECT_TRUE(lobby.drawn_anew(16ms, "while building"));
  EXPECT_TRUE(lobby.drawn_anew(kSettle * 2, "still building")) << "a pass may still get its pipeline";

  settle = true;
  finished.wait();
  // The pool's end is published as its build thread returns; frames go on (the clock standing
  // still) until one takes it, and the view settles from that frame on.
  bool built = false;
  for (int i = 0; i < 100000 && !built; ++i) {
    const auto f = lobby.frame(0ms);
    ASSERT_TRUE(drawn(f)) << (f ? "skipped" : debug_text(f.error()));
    built = std::get<Drawn>(*f).residency != kResidencyBuilding;
  }
  ASSERT_TRUE(built);
  EXPECT_TRUE(lobby.drawn_anew(kSettle - 1ms, "settling once built"));
  EXPECT_TRUE(lobby.drawn_anew(1ms, "the first frame with the views' key"));
  EXPECT_FALSE(lobby.drawn_anew(16ms, "settled")) << "kept though the warm-up has not ended";
  EXPECT_FALSE(gpu().warmed());
}

TEST_F(GpuWindow, NoWarmUpIsRecordedBeforeTheFirstPresent) {
  ASSERT_NO_FATAL_FAILURE(build_with_only_a_probe());
  auto commands = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(gpu().context().device, commands);
  const auto warm_ups = [&] {
    const auto lines = commands->lines();
    return std::count(lines.begin(), lines.end(), "begin_compute_pass warm-up probe");
  };
  ASSERT_TRUE(drawn(frame()));
  EXPECT_EQ(warm_ups(), 0) << "the first picture waits for no warm-up";
  ASSERT_NO_FATAL_FAILURE(frames_until_warmed());
  EXPECT_TRUE(gpu().warmed());
  EXPECT_EQ(warm_ups(), 1) << "drawn once, after the first present";
  vk::testing::log_commands(gpu().context().device, nullptr);
}

// The heap the build freed is handed back once, by the frame that finds the graphics ready (the
// system's hook trims it on a thread of its own: malloc_trim held that frame 0.3-0.6 s).
TEST_F(GpuWindow, TheHeapIsHandedBackOnceAsTheGraphicsGetReady) {
  auto handed = std::make_shared<int>(0);
  hooks_.hand_back_heap = [handed] { ++*handed; };
  const CapturedLog log;
  ASSERT_NO_FATAL_FAILURE(build_with_only_a_probe());
  ASSERT_TRUE(drawn(frame()));
  EXPECT_EQ(*handed, 0) << "handed back before the graphics were ready";
  const auto ready = [&] {
    if (!log.with_message(gpu_root::kGraphicsReady).empty()) return true;
    EXPECT_EQ(*handed, 0) << "handed back before the graphics were ready";
    return false;
  };
  frames_until(ready, [](const auto& f) { ASSERT_TRUE(drawn(f)); });
  ASSERT_EQ(log.with_message(gpu_root::kGraphicsReady).size(), 1u);
  EXPECT_EQ(*handed, 1);
  for (int i = 0; i < 3; ++i) static_cast<void>(frame());
  EXPECT_EQ(*handed, 1) << "handed back again by a later frame";
}

// Frames that present nothing after the first present: the graphics still get ready behind them.
enum class PresentsNothing { Minimised, EveryAcquireTimesOut };

void PrintTo(PresentsNothing p, std::ostream* os) {
  *os << (p == PresentsNothing::Minimised ? "Minimised" : "EveryAcquireTimesOut");
}

class FramesThatPresentNothing : public GpuWindow, public ::testing::WithParamInterface<PresentsNothing> {};

TEST_P(FramesThatPresentNothing, StillWarmUpAfterTheFirstPresent) {
  ASSERT_NO_FATAL_FAILURE(build_with_only_a_probe());
  ASSERT_TRUE(drawn(frame()));
  Skipped each_frame{};
  switch (GetParam()) {
    case PresentsNothing::Minimised:
      gpu().configure(0, 600);
      each_frame = Skipped{false};
      break;
    case PresentsNothing::EveryAcquireTimesOut:
      // A window system that stops handing back images (a stalled compositor) times every acquire out.
      script(std::vector<int>(100, VK_TIMEOUT));
      each_frame = Skipped{true};
      break;
  }
  frames_until([&] { return gpu().warmed(); },
               [&](const auto& f) {
                 EXPECT_EQ(skipped(f), each_frame);
                 gpu().context().device.poll(vk::Wait::yes);  // the warm-up's draw done before the next frame looks
               });
  EXPECT_TRUE(gpu().warmed());
}

INSTANTIATE_TEST_SUITE_P(Cases, FramesThatPresentNothing,
                         ::testing::Values(PresentsNothing::Minimised, PresentsNothing::EveryAcquireTimesOut),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// The window's first picture waits for the zeroing of what it draws with only: the renderer's other
// new memory (its sky image alone is 170 MiB) is zeroed by later frames, a step each, after their
// present.
TEST_F(GpuWindow, TheFirstFrameZeroesOnlyWhatItDrawsWithAndLaterFramesZeroTheRestInSteps) {
  ASSERT_NO_FATAL_FAILURE(build_with_only_a_probe());
  const vk::Device& device = gpu().context().device;
  const auto owed = [&] {
    return vk::testing::texture_zeroing_pending(device) + vk::testing::zero_fills_pending(device);
  };
  ASSERT_TRUE(drawn(frame()));
  EXPECT_GT(owed(), 0u);
  EXPECT_LT(vk::testing::zeroed_bytes(device), gpu_root::kZeroStepBytes);
  while (owed() > 0) {
    const std::uint64_t before = vk::testing::zeroed_bytes(device);
    const auto f = frame();
    ASSERT_TRUE(f) << debug_text(f.error());
    device.poll(vk::Wait::yes);  // the step done before the next frame looks
    EXPECT_LE(vk::testing::zeroed_bytes(device) - before, 2 * gpu_root::kZeroStepBytes);
  }
}

// A build whose pipelines a run before drew once on the frame's device finds the record of it in
// Mesa's cache folder (pipeline/warm_record.hpp) and starts no helper: the frame's device loads
// every pipeline itself. Another cache folder (an emptied cache) holds no record.
TEST_F(GpuWindow, ABuildAfterOneThatGotReadyWithTheSameCacheStartsNoHelper) {
  const vey_common::testing::ScratchFolder scratch("vey-warm-record");
  std::filesystem::create_directories(scratch.path / "mesa");
  std::filesystem::create_directories(scratch.path / "emptied");
  const vey_common::testing::EnvironmentVariable cache("MESA_SHADER_CACHE_DIR", (scratch.path / "mesa").string());
  hooks_.helpers.reset();
  std::atomic<int> helper_devices{0};
  // A helper that leaves at once: the frame's device compiles what it did not.
  hooks_.helper_device = [&]() -> std::optional<vk::Device> {
    ++helper_devices;
    return std::nullopt;
  };
  const auto start_to_ready = [&] {
    ASSERT_NO_FATAL_FAILURE(build_with_only_a_probe());
    ASSERT_NO_FATAL_FAILURE(frames_until_warmed());
    ASSERT_TRUE(gpu().warmed());
    gpu().context().device.poll(vk::Wait::yes);
    EXPECT_EQ(gpu().instance().validation_messages(), 0u) << gpu().instance().last_validation_message();
    tree_->finish_dropping(5s);
    tree_.reset();
  };
  ASSERT_NO_FATAL_FAILURE(start_to_ready());
  EXPECT_EQ(helper_devices.load(), 1) << "the first start compiles ahead";
  ASSERT_NO_FATAL_FAILURE(start_to_ready());
  EXPECT_EQ(helper_devices.load(), 1) << "the second finds the record and loads on the frame's device";

  cache.set((scratch.path / "emptied").string());
  ASSERT_NO_FATAL_FAILURE(start_to_ready());
  EXPECT_EQ(helper_devices.load(), 2) << "a cache without the record compiles ahead again";
}

TEST_F(GpuWindow, FramesGoOnWhileTheHelpersStillCompileAndTheGraphicsAreNotReadyBefore) {
  // One helper whose compile never ends: nothing is passed to the frame's device.
  hooks_.helpers = 1;
  hooks_.helper_device = helper_that_never_ends;
  build();
  // A frame that waited for the helper would never return. One may be skipped: on a loaded machine
  // the acquire can run into its one-second timeout (seen beside two busy loops on two cores).
  int drawn_frames = 0;
  for (int i = 0; i < 50 && drawn_frames < 5; ++i) {
    const auto f = frame();
    ASSERT_TRUE(f) << debug_text(f.error());
    drawn_frames += drawn(f) ? 1 : 0;
  }
  EXPECT_EQ(drawn_frames, 5);
  EXPECT_FALSE(gpu().warmed());
}

TEST_F(GpuWindow, BuildFailuresSayWhatWasMissing) {
  {
    // The GPU layer's own words for the refusal, as the build error carries them.
    const std::string kNoneOfThree = "none of the 3 Vulkan adapters can present to the window";
    int requests = 0;
    hooks_.request_adapter = [&](const vk::Instance&,
                                 const vk::Surface&) -> std::expected<vk::Adapter, vk::SetupError> {
      ++requests;
      return std::unexpected(vk::setup_error::NoPresentingAdapter{3});
    };
    const auto built = try_build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), GpuBuildError(build_error::NoDevice{std::nullopt, kNoneOfThree}));
    EXPECT_EQ(requests, 1) << "a first start asks once";
    // A successor after a lost device asks until 10 s have passed on the build's clock.
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    const auto start = now;
    hooks_.now = [&] { return now; };
    hooks_.sleep = [&](const vey_common::isolation::tree::ThreadSpawnTreeNode&, std::chrono::nanoseconds d) {
      EXPECT_LE(d, 1s);
      now += d;
      return false;
    };
    requests = 0;
    const auto successor = try_build(true);
    ASSERT_FALSE(successor);
    EXPECT_EQ(successor.error(), GpuBuildError(build_error::NoDevice{std::nullopt, kNoneOfThree}));
    EXPECT_GE(requests, 11);
    EXPECT_EQ(now, start + 10s);
    hooks_ = gpu_root::BuildHooks::system();
    hooks_.helpers = 0;  // as SetUp has it: no helper compiles for a build that fails
    hooks_.make_ui = [notes = notes_](const vk::Device&, const memory::Memory&, vk::TextureFormat,
                                      std::vector<pipeline::PipelineJob>&) {
      return std::make_unique<NotingUi>(notes);
    };
  }
  {
    // Reports carry the adapter only once the panic hook is installed.
    auto dir = vey_common::failure_report::FailureReportDir::open(std::filesystem::path(std::getenv("HOME")) / "data");
    ASSERT_TRUE(dir);
    ASSERT_TRUE(vey_common::panic_hook::install(
        dir->dir, vey_common::runlog::RunHeader::this_run(vey_common::runlog::role::Client{}),
        std::make_shared<vey_common::recorder::Recorder>(1 << 16)));
    hooks_.device_made = [](const vk::Device& device) {
      vk::testing::fake_memory_figures(device, vk::MemoryFigures{268'435'456ull + 100, 0});
    };
    const auto built = try_build();
    ASSERT_FALSE(built);
    const auto* oom = std::get_if<build_error::OutOfMemory>(&built.error());
    ASSERT_TRUE(oom) << debug_text(built.error());
    // Level 0 of a 64 × 48 window: a 32 × 24 scene target of four 8-byte samples.
    EXPECT_EQ(oom->failure,
              FitFailure(fit_failure::OverBudget{{memory::Subsystem::Targets, quality::Bytes{32u * 24 * 32}}}));
    EXPECT_EQ(oom->adapter.backend, "vulkan");
    EXPECT_FALSE(oom->adapter.name.empty());
    EXPECT_EQ(vey_common::panic_hook::report_context().adapter.copy(),
              std::optional<std::optional<std::string>>(display(oom->adapter)))
        << "the summary in the error is the one the failure reports carry";
    EXPECT_NE(display(oom->adapter).find(", vulkan, "), std::string::npos) << display(oom->adapter);
  }
}

TEST_F(GpuWindow, ACacheFolderThatCannotBeOpenedIsAWarningOnly) {
  const vey_common::testing::ScratchFolder scratch("vey-blocked-cache");
  const auto blocked = scratch.path / "not-a-folder";
  std::ofstream(blocked) << "a file where the cache folder should be";
  settings_.cache_dir = blocked / "pipeline-cache";
  CapturedLog log;
  build();
  const auto warnings = log.with_message("the pipeline cache didn't open");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0]["level"], "WARN");
  const auto error = nlohmann::json::parse(warnings[0]["fields"]["error"].get<std::string>());
  EXPECT_EQ(error["File"]["op"], "CreateDir") << error;
  EXPECT_TRUE(drawn(frame()));
}

TEST_F(GpuWindow, AScenesRockNamesNeedInstalledKinds) {
  build();
  const auto opened = gpu().open_scene(std::nullopt);
  ASSERT_TRUE(opened) << "a match without a field has no rocks to look up";
  EXPECT_TRUE(opened->rock_kinds.empty());
  vey_asset::field::FieldLayout field;
  field.rock_kinds = {*vey_protocol::AssetName::make("basalt"), *vey_protocol::AssetName::make("ice")};
  const auto missing = gpu().open_scene(field);
  ASSERT_FALSE(missing);
  EXPECT_EQ(
      missing.error(),
      renderer::OpenSceneError{renderer::OpenSceneError::RockKindMissing{*vey_protocol::AssetName::make("basalt")}})
      << "the first name, in the field's order";
}

// The smoke install reaches the sprites pass; a refusal of the memory line is the install's error
// and leaves the flipbook before in place.
TEST_F(GpuWindow, TheSmokeInstallSetsTheSpritesPassesFlipbookAndARefusalKeepsIt) {
  with_gpu_figures(hooks_);
  build();
  const auto smoke = [](std::vector<std::pair<std::uint8_t, std::uint8_t>> runs) {
    vey_asset::forge::SmokeSpec spec;
    spec.runs = std::move(runs);
    auto decoded = vey_asset::smoke::SmokeFile::decode(spec.write());
    EXPECT_TRUE(decoded.has_value());
    return std::move(*decoded);
  };
  ASSERT_TRUE(gpu().set_smoke(smoke({{0, 16}})));
  ASSERT_TRUE(gpu().renderer().sprites().flipbook().has_value());
  EXPECT_EQ(gpu().renderer().sprites().flipbook()->frame_count, 1u);

  vk::testing::fake_memory_figures(gpu().context().device, vk::MemoryFigures{256ull << 20, 0});
  const auto refused = gpu().set_smoke(smoke({{0, 8}, {8, 8}}));
  vk::testing::real_memory_figures(gpu().context().device);
  ASSERT_FALSE(refused);
  const auto* budget = std::get_if<assets::InstallError::OutOfBudget>(&refused.error().error);
  ASSERT_NE(budget, nullptr) << debug_text(refused.error());
  EXPECT_EQ(budget->refused.subsystem, memory::Subsystem::Textures);
  EXPECT_EQ(gpu().renderer().sprites().flipbook()->frame_count, 1u) << "the flipbook before stays";
  EXPECT_TRUE(drawn(frame())) << "a refused install is not the frame's failure";
}

// The client's overlays reach the open scene as a copy; a refusal of their kept buffers ends the
// next frame with `OverBudget`, and a handle without a scene takes nothing.
TEST_F(GpuWindow, OverlaysReachTheOpenSceneAndARefusalEndsTheNextFrame) {
  with_gpu_figures(hooks_);
  build();
  auto opened = gpu().open_scene(std::nullopt);
  ASSERT_TRUE(opened);
  overlay::Overlays overlays;
  overlays.class_marks = {{std::vector<std::array<float, 2>>{{1, 2}, {3, 4}}, 2.0f, 3, 1}};
  overlays.entries = {{overlay::target::Fixed{{5, 6, 7}}, overlay::entry::DropLine{{0xFFFFFFFFu, 1.0f}}}};
  gpu().set_overlays(*opened, overlays);
  ASSERT_TRUE(opened->scene()->part<overlay::SceneOverlays>().overlays().has_value());
  EXPECT_EQ(*opened->scene()->part<overlay::SceneOverlays>().overlays(), overlays);
  EXPECT_TRUE(opened->scene()->part<overlay::SceneOverlays>().kept_overlays().has_value());
  renderer::SceneHandle figures_only;
  gpu().set_overlays(figures_only, overlays);
  EXPECT_TRUE(drawn(frame()));

  overlay::Overlays other = overlays;
  other.class_marks.push_back({std::vector<std::array<float, 2>>{{9, 9}}, 1.0f, 4, 0});
  vk::testing::fake_memory_figures(gpu().context().device, vk::MemoryFigures{256ull << 20, 0});
  gpu().set_overlays(*opened, other);
  vk::testing::real_memory_figures(gpu().context().device);
  EXPECT_EQ(*opened->scene()->part<overlay::SceneOverlays>().overlays(), overlays) << "the scene keeps what it had";
  const auto f = frame();
  ASSERT_FALSE(f);
  ASSERT_TRUE(std::holds_alternative<frame_error::Gpu>(f.error()));
  const auto& failure = std::get<frame_error::Gpu>(f.error()).failure;
  ASSERT_TRUE(std::holds_alternative<OverBudget>(failure)) << debug_text(failure);
  EXPECT_EQ(std::get<OverBudget>(failure).refusal.subsystem, memory::Subsystem::Mesh);
}

// A toolkit context of 64 × 48 points at 60 frames a second, without a settings file, for one test.
struct SmallToolkit {
  ImGuiContext* context = ImGui::CreateContext();
  SmallToolkit() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {64, 48};
    io.DeltaTime = 1.0f / 60.0f;
  }
  SmallToolkit(const SmallToolkit&) = delete;
  SmallToolkit& operator=(const SmallToolkit&) = delete;
  ~SmallToolkit() { ImGui::DestroyContext(context); }
};

// The UI toolkit's frames through the frame driver and the real UI renderer: the atlas is set
// before the frame records, a frame with primitives records the group "UI" and the pass "ui", and
// a frame with texture changes but no primitives records neither.
TEST_F(GpuWindow, TheToolkitsFramesReachTheUiRenderer) {
  hooks_.make_ui = {};  // the machine's UI renderer
  build();
  const SmallToolkit toolkit;
  ImGuiIO& io = ImGui::GetIO();
  const auto toolkit_frame = [&](bool draw, ui::TexturesDelta textures) {
    ImGui::NewFrame();
    if (draw) ImGui::Button("go");
    ImGui::Render();
    ui::UiPrimitives primitives;
    if (draw) primitives.assign(*ImGui::GetDrawData());
    return ui::UiFrame::create(std::move(primitives), std::move(textures), 1.0f);
  };
  auto commands = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(gpu().context().device, commands);
  const auto has = [&](std::string_view line) {
    const auto lines = commands->lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };

  ui::TexturesDelta atlas;
  atlas.set[ui::kFontAtlasId] = {ui::font_atlas_image(*io.Fonts)};
  const auto first = toolkit_frame(true, std::move(atlas));
  ASSERT_FALSE(first.primitives.empty());
  EXPECT_TRUE(drawn(gpu().frame(window_, {{}, &first})));
  EXPECT_TRUE(has("push_debug_group UI"));
  EXPECT_TRUE(has("begin_render_pass ui"));

  commands->entries.clear();
  ui::TexturesDelta patch;
  patch.set[7] = {ui::ImageDelta{std::nullopt, 2, 2, std::vector<std::uint8_t>(16, 255)}};
  patch.free = {ui::kFontAtlasId};
  const auto second = toolkit_frame(false, std::move(patch));
  EXPECT_TRUE(drawn(gpu().frame(window_, {{}, &second})));
  EXPECT_FALSE(has("push_debug_group UI")) << "texture changes alone draw no UI";
  EXPECT_FALSE(has("begin_render_pass ui"));
  vk::testing::log_commands(gpu().context().device, nullptr);
}

// The machine's UI renderer tells the toolkit's frames apart: once its pipeline is built, the
// same frame again is kept, and one whose single vertex colour changed (a caret's blink) is drawn.
TEST_F(GpuWindow, TheToolkitsSameFrameIsKeptAndAChangedColourDrawn) {
  hooks_.make_ui = {};
  // Until the UI's pipelines are built its frames draw no UI and are never kept.
  std::latch built(2);
  hooks_.spawn.bookkeeping = [&](std::string_view label) {
    if (label == "ui pipeline" || label == "ui decoding pipeline") built.count_down();
  };
  build();
  built.wait();
  const SmallToolkit toolkit;
  ImGuiIO& io = ImGui::GetIO();
  const auto toolkit_frame = [&](ImU32 colour, ui::TexturesDelta textures) {
    ImGui::NewFrame();
    ImGui::GetForegroundDrawList()->AddRectFilled({2, 2}, {12, 12}, colour);
    ImGui::Render();
    ui::UiPrimitives primitives;
    primitives.assign(*ImGui::GetDrawData());
    return ui::UiFrame::create(std::move(primitives), std::move(textures), 1.0f);
  };
  const auto kept = [&](const ui::UiFrame& f) {
    const auto got = gpu().frame(window_, {{}, &f});
    EXPECT_TRUE(drawn(got));
    return drawn(got) && std::get<Drawn>(*got).kept;
  };
  ui::TexturesDelta atlas;
  atlas.set[ui::kFontAtlasId] = {ui::font_atlas_image(*io.Fonts)};
  EXPECT_FALSE(kept(toolkit_frame(IM_COL32(200, 10, 10, 255), std::move(atlas)))) << "nothing shown yet";
  const auto same = toolkit_frame(IM_COL32(200, 10, 10, 255), {});
  EXPECT_FALSE(kept(same)) << "the frame before set a texture";
  EXPECT_TRUE(kept(same));
  EXPECT_TRUE(kept(toolkit_frame(IM_COL32(200, 10, 10, 255), {}))) << "made again alike";
  const auto blinked = toolkit_frame(IM_COL32(200, 10, 11, 255), {});
  EXPECT_FALSE(kept(blinked));
  EXPECT_TRUE(kept(blinked));
  const auto scaled = ui::UiFrame::create(ui::UiPrimitives(blinked.primitives), {}, 2.0f);
  EXPECT_FALSE(kept(scaled)) << "another scale";
}

}  // namespace
}  // namespace vey_render::gpu
