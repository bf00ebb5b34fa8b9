/*
 * Hands on the device's memory figures, keeping "unavailable" as nullopt apart from a reading of
 * zero.
 */
#include "vey-render/src/os/budget.hpp"

namespace vey_render::os::budget::imp {

std::optional<Figures> read(const vk::Device& device) {
  const auto figures = device.memory_figures();
  if (!figures) return std::nullopt;
  return Figures{figures->recommended, figures->current};
}

}  // namespace vey_render::os::budget::imp
