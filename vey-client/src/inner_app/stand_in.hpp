#pragma once
// A stand-in for the game's app until the game root lives in the window: it clears the window
// through the GPU layer's surface, shows the window after its first clear, redraws when the window
// asks (a resize, an un-occlusion), and answers a close with `Quit`. No session is ever under way,
// so the loop sleeps until events.
#include <expected>
#include <memory>

#include "vey-client/src/inner_app/inner_app.hpp"

namespace vey_client::inner_app {

inline constexpr std::string_view NO_GPU_DEVICE = "no GPU device for the window";

// Builds the stand-in in the window of `context`; no device gives the notice `NoGraphics`.
[[nodiscard]] std::expected<std::unique_ptr<InnerApp>, InnerAppFailure> build_stand_in(const BuildContext& context);

}  // namespace vey_client::inner_app
