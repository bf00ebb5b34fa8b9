#include "vey-client/tests/first_picture/picture_run.hpp"

#include "vey-client/tests/first_picture/window_sync.hpp"

#include <SDL2/SDL.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "vey-client/src/inner_app/render_gpu.hpp"
#include "vey-client/src/play/assets/assets.hpp"
#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/tests/support/long_wait.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"
#include "vey-render/src/gpu/gpu.hpp"
#include "vey-render/src/gpu/vk/surface.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/ui/frame.hpp"

namespace vey_client::first_picture {

namespace {

using namespace std::chrono_literals;
using vey_common::error::debug_text;
namespace gpu = vey_render::gpu;
namespace vk = vey_render::gpu::vk;

constexpr auto kFrameStep = 100ms;

// The window and SDL's video, for the run.
struct Window {
  Window() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    raw = SDL_CreateWindow("vey first picture", 0, 0, int(kWidth), int(kHeight), SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
  }
  ~Window() {
    if (raw) SDL_DestroyWindow(raw);
    SDL_Quit();
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  SDL_Window* raw = nullptr;
};

// The clip block of the default look, as the near objects' reach reads it.
std::array<float, 6> default_clip() {
  const auto words = vey_render::quality::Tuning::defaults().clip;
  std::array<float, 6> floats{};
  for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = std::bit_cast<float>(words[i]);
  return floats;
}

// Receives every file and makes every install, waiting on the workers' channel between calls.
std::optional<std::string> install_all(play::assets::Assets& assets, play::assets::InstallGpu& gpu) {
  while (!assets.all_installed()) {
    if (auto installed = assets.install(gpu); !installed) return "asset loading: " + debug_text(installed.error());
    if (std::holds_alternative<play::assets::stage::Loading>(assets.stage) &&
        !assets.receiver.ready_within(testing::kLongWait)) {
      return std::string("the asset workers hung");
    }
  }
  return std::nullopt;
}

}  // namespace

RunResult run_picture(const RunRequest& request) {
  RunResult result;
  const auto fail = [&](std::string why) {
    result.failures.push_back(std::move(why));
    return std::move(result);
  };
  // The instance takes the validation layer (with synchronisation checks) and the debug groups.
  setenv("VEY_GPU_MARKERS", "1", 1);
  Window window;
  if (!window.raw) return fail(fmt::format("no window: {}", SDL_GetError()));

  auto record = vey_common::isolation::record::StuckRecord::make([] {}, 1s).value();
  auto clock = std::make_shared<std::chrono::steady_clock::time_point>();
  gpu::BuildHooks hooks = gpu::BuildHooks::system();
  hooks.frame_clock = [clock] { return *clock; };
  auto built = gpu::Gpu::build(record.recorded(), window.raw, false, vey_render::quality::RenderSettings::defaults(),
                               std::move(hooks));
  if (!built) return fail("GPU build: " + debug_text(built.error()));
  gpu::Gpu& real = built->value();
  inner_app::RenderGpu render(real, window.raw);

  {
    vey_common::isolation::testing::RootTree tree("inner-app");
    auto started = play::assets::Assets::start(tree.root(), vey_common::testing::test_path("VEY_TINY_ASSETS"));
    if (!started) return fail("asset loading: " + debug_text(started.error()));
    play::assets::Assets& assets = *started;
    if (auto failed = install_all(assets, render)) return fail(*failed);

    const auto field = assets.field_layouts.find(*vey_protocol::AssetName::make(kField));
    if (field == assets.field_layouts.end()) return fail("the set has no field \"arena\"");
    const vey_protocol::Welcome welcome = field_welcome();
    auto opened = play::picture::Picture::open(render, welcome, kWelcomeTick, field->second, assets.tables);
    if (!opened) return fail("picture: " + debug_text(opened.error()));
    play::picture::Picture& picture = *opened;
    play::picture::orders::OrderList orders(41, welcome.last_order);
    const auto batch = field_batch(request.shot);
    if (auto applied = picture.apply(batch, orders, assets.tables.kinds, kRenderTime, assets.tables.bodies); !applied) {
      return fail("picture apply: " + debug_text(applied.error()));
    }
    if (auto flushed = render.apply_scene(*picture.scene(), picture.contents.changes, kRenderTime); !flushed) {
      return fail("scene apply: " + debug_text(flushed.error()));
    }
    picture.contents.changes.clear();

    auto view = render.open_view();
    if (!view) return fail("view: " + debug_text(view.error()));
    vey_render::quality::Quality quality = render.quality();
    quality[vey_render::quality::Knob::RenderScale] = vey_render::quality::Level{request.render_scale};
    const auto clip = default_clip();
    const play::MatchViewRequest views{.scene = picture.scene(),
                                       .view = view->get(),
                                       .quality = quality,
                                       .size = {kWidth, kHeight},
                                       .pose = request.shot.pose,
                                       .near = picture.near_objects(assets.tables, request.shot.pose, kRenderTime, clip),
                                       .time = kRenderTime};
    const vey_render::ui::UiFrame ui{};

    std::optional<RgbImage> previous;
    int same = 0;
    for (; result.frames < kMaxFrames && same < kSettledFrames; ++result.frames) {
      *clock += kFrameStep;
      const auto capture = vk::testing::capture_next_present(real.surface());
      auto frame = render.frame(std::span(&views, 1), ui);
      if (!frame) return fail("frame: " + debug_text(frame.error()));
      const auto* drawn = std::get_if<gpu::Drawn>(&*frame);
      if (!drawn) return fail(fmt::format("frame {} skipped", result.frames));
      real.context().device.poll(vk::Wait::yes);
      if (!capture->done || capture->status != vk::MapStatus::Success) {
        return fail(fmt::format("frame {}: the presented image was not read back", result.frames));
      }
      RgbImage image = RgbImage::from_bgra(capture->width, capture->height, capture->pixels);
      const bool settled = drawn->residency == gpu::kResidencySettled && previous && *previous == image;
      same = settled ? same + 1 : 0;
      if (same == 0) result.stage_times.clear();
      result.stage_times.insert(result.stage_times.end(), drawn->stage_times.begin(), drawn->stage_times.end());
      previous = std::move(image);
    }
    if (same < kSettledFrames) return fail(fmt::format("not settled after {} frames", result.frames));
    result.image = std::move(*previous);
    sync_with_x_server(window.raw);
    if (request.on_settled) request.on_settled();
    real.context().device.poll(vk::Wait::yes);
  }
  result.validation_messages = real.instance().validation_messages();
  result.last_validation_message = real.instance().last_validation_message();
  built->finish_dropping(5s);
  return result;
}

}  // namespace vey_client::first_picture
