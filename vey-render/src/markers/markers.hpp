#pragma once
// Debug markers: the renderer names its work as debug groups only when the process is started with
// VEY_GPU_MARKERS=1 (exactly that byte); the GPU instance then also takes the API's debug flag.
// Without it the same commands are recorded with no group at all.
//
//   auto uploaded = encoder_group(encoder, "SceneUploads", [&](vk::CommandEncoder& e) {
//     return upload(e);                  // a std::expected passes through the group unchanged
//   });
//
// A group is popped on the encoder or pass it was pushed on, after the work, whatever it returned.
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vey-render/src/vk/device.hpp"

namespace vey_render::markers {

inline constexpr std::string_view kVariable = "VEY_GPU_MARKERS";
inline constexpr std::string_view kMarkersOn = "VEY_GPU_MARKERS=1: GPU debug groups are on, and the GPU instance takes the API's debug flag";

// Whether the variable's value switches groups on: exactly "1".
[[nodiscard]] bool switches_on(std::optional<std::string_view> value);

// Read from the environment the first time anyone asks (logging INFO once when on), then kept for
// the life of the process. Any thread; later callers wait for the first.
[[nodiscard]] bool on();

namespace detail {
// The groups as `on` would have them be `groups`.
template <class Target, class Work>
decltype(auto) group(bool groups, Target& target, std::string_view label, Work&& work) {
  if (!groups) return std::forward<Work>(work)(target);
  target.push_debug_group(label);
  struct Pop {
    Target& target;
    ~Pop() { target.pop_debug_group(); }
  } pop{target};
  return std::forward<Work>(work)(target);
}
}  // namespace detail

template <class Work>
decltype(auto) encoder_group(vk::CommandEncoder& encoder, std::string_view label, Work&& work) {
  return detail::group(on(), encoder, label, std::forward<Work>(work));
}

template <class Work>
decltype(auto) pass_group(vk::RenderPass& pass, std::string_view label, Work&& work) {
  return detail::group(on(), pass, label, std::forward<Work>(work));
}

}  // namespace vey_render::markers
