#pragma once
// One run of the first picture: the scripted match (field_match.hpp) in a shown window, drawn
// until every pipeline is built, residency is settled and the presented image has stopped changing.
//
//   RunResult run = run_picture({.shot = field_shot(), .render_scale = 8});
//   EXPECT_TRUE(run.failures.empty());
//   run.image.write_png(…);
//
// Needs DISPLAY set to an X server; SDL is started and stopped inside.
#include <cstdint>
#include <string>
#include <vector>

#include "vey-client/tests/first_picture/field_match.hpp"
#include "vey-client/tests/first_picture/image.hpp"
#include "vey-render/src/face/quality.hpp"

namespace vey_client::first_picture {

// The image must stay the same over this many frames in a row before it counts as settled; more
// than the swapchain's images, so that the window system shows it too.
inline constexpr int kSettledFrames = 4;
// A run that has not settled after this many frames (40 s of the stepped clock) fails.
inline constexpr int kMaxFrames = 400;

struct RunResult {
  std::vector<std::string> failures;  // why the run did not reach a settled picture; empty when it did
  RgbImage image;                     // the last presented image
  int frames = 0;                     // frames drawn
  std::vector<vey_render::quality::StageTimes> stage_times;  // those of the settled frames
  std::uint64_t validation_messages = 0;
  std::string last_validation_message;
};

// Draws one run in a shown window of the request's size at the screen's top-left corner.
[[nodiscard]] RunResult run_picture(const RunRequest& request);

}  // namespace vey_client::first_picture
