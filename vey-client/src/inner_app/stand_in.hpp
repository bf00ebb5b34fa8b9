#pragma once
// A stand-in for the game's app until the game root lives in the window: it clears the window
// through the GPU layer's surface, shows the window after its first clear, redraws when the window
// asks (a resize, an un-occlusion), and answers a close with `Quit`. No session is ever under way,
// so the loop sleeps until events.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "vey-client/src/inner_app/inner_app.hpp"

namespace vey_client::inner_app {

inline constexpr std::string_view kNoGpuDevice = "no GPU device for the window";

// For tests: the GPU under the validation layer, and what it said, told when the app is dropped.
struct StandInChecks {
  bool validation = false;
  std::function<void(std::uint64_t messages, std::string last)> on_drop;
};

// Builds the stand-in in the window of `context`; no device gives the notice `NoGraphics`.
[[nodiscard]] std::expected<std::unique_ptr<InnerApp>, InnerAppFailure> build_stand_in(const BuildContext& context,
                                                                                        StandInChecks checks = {});

}  // namespace vey_client::inner_app
