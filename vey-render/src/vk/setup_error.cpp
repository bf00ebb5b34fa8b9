/*
 * Turns a failed GPU set-up into one line of text for a notice. `display` visits the variant with
 * one lambda per alternative and no catch-all, so an alternative added to `SetupError` does not
 * compile until it is worded here.
 */
#include "vey-render/src/vk/setup_error.hpp"

#include <fmt/format.h>

#include "vey-common/src/overloaded.hpp"

namespace vey_render::vk {

std::string display(const SetupError& error) {
  using namespace setup_error;
  // Each lambda must return the same type for `std::visit`, which is why plain literals are
  // wrapped in `std::string`. Driver results are printed as their number: an `InstanceRefused` of
  // -9 reads "vkCreateInstance failed (-9)".
  return std::visit(
      vey_common::Overloaded{
          [](const NoLoader&) { return std::string("no Vulkan loader"); },
          [](const InstanceRefused& e) { return fmt::format("vkCreateInstance failed ({})", e.result); },
          [](const NoAdapter&) { return std::string("no Vulkan 1.3 adapter with a graphics and compute queue"); },
          [](const NoPresentingAdapter& e) {
            return fmt::format("none of the {} Vulkan adapters can present to the window", e.adapters);
          },
          [](const MissingFeature& e) { return fmt::format("the adapter lacks the feature {}", name(e.feature)); },
          [](const LimitShort& e) {
            return fmt::format("the adapter's {} is {}, {} was requested", name(e.limit), e.offered, e.requested);
          },
          [](const MissingCore&) {
            return std::string("the adapter lacks timeline semaphores, synchronization2 or dynamic rendering");
          },
          [](const DeviceRefused& e) { return fmt::format("vkCreateDevice failed ({})", e.result); },
          [](const DeviceParts&) { return std::string("the device's semaphore or command pool could not be made"); },
          [](const SurfaceRefused& e) {
            return fmt::format("the window's Vulkan surface could not be made: {}", e.reason);
          },
      },
      error);
}

}  // namespace vey_render::vk
