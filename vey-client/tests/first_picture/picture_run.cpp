/*
 * Draws the match frame by frame, reading back each presented image, until enough frames in a row
 * repeat the one before with residency settled. Each frame's capture is requested first, then the
 * frame is drawn, then the device is polled so that the capture can be checked. Once settled, the
 * X server is synced before the request's callback runs, and the validation counts are read last.
 * A failure returns early with the frames and stage times gathered so far.
 */
#include "vey-client/tests/first_picture/picture_run.hpp"

#include <SDL2/SDL.h>

#include <optional>

#include <fmt/format.h>

#include "vey-client/tests/first_picture/window_sync.hpp"
#include "vey-render/src/face/gpu.hpp"

namespace vey_client::first_picture {

namespace {

namespace gpu = vey_render::gpu;
namespace vk = vey_render::vk;

}  // namespace

RunResult run_picture(const RunRequest& request) {
  RunResult result;
  const auto fail = [&](std::string why) {
    result.failures.push_back(std::move(why));
    return std::move(result);
  };
  // The instance takes the validation layer (with synchronisation checks) and the debug groups
  // (vey-render/tests/support/markers_on.hpp, for the whole program).
  FieldWindow window(request.width, request.height);
  if (!window.raw) return fail(fmt::format("no window: {}", SDL_GetError()));
  // Declared after the window, so the match is destroyed before the window it draws into.
  auto opened = FieldMatch::open(window.raw, request);
  if (!opened) return fail(opened.error());
  FieldMatch& match = **opened;
  vey_render::gpu_root::Gpu& real = match.gpu();

  std::optional<RgbImage> previous;
  int same = 0;
  for (; result.frames < kMaxFrames && same < kSettledFrames; ++result.frames) {
    const auto capture = vk::testing::capture_next_present(real.surface());
    auto drawn = match.frame();
    if (!drawn) return fail(fmt::format("frame {}: {}", result.frames, drawn.error()));
    real.context().device.poll(vk::Wait::yes);
    if (!capture->done || capture->status != vk::MapStatus::Success) {
      return fail(fmt::format("frame {}: the presented image was not read back", result.frames));
    }
    RgbImage image = RgbImage::from_bgra(capture->width, capture->height, capture->pixels);
    // The first frame has no predecessor and cannot count, so the shortest run is five frames.
    const bool settled = drawn->residency == gpu::kResidencySettled && previous && *previous == image;
    same = settled ? same + 1 : 0;
    // An unsettled frame drops the earlier times but then adds its own. For images A, B, B, B, B,
    // B with residency settled, `same` runs 0, 0, 1, 2, 3, 4 and the times of all five B frames
    // remain.
    if (same == 0) result.stage_times.clear();
    result.stage_times.insert(result.stage_times.end(), drawn->stage_times.begin(), drawn->stage_times.end());
    previous = std::move(image);
  }
  if (same < kSettledFrames) return fail(fmt::format("not settled after {} frames", result.frames));
  result.image = std::move(*previous);
  sync_with_x_server(window.raw);
  if (request.on_settled) request.on_settled();
  // Waits for GPU work the callback may have submitted, so that its validation messages are
  // counted below.
  real.context().device.poll(vk::Wait::yes);
  result.validation_messages = real.instance().validation_messages();
  result.last_validation_message = real.instance().last_validation_message();
  return result;
}

}  // namespace vey_client::first_picture
