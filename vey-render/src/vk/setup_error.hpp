#pragma once
// Why the GPU could not be set up: the instance, its adapter, the device or the window's surface.
// One type for the four steps, so that a caller that sets them up in a row passes any failure on
// with `VEY_TRY`:
//
//   auto instance = VEY_TRY(Instance::create({}));
//   auto device = VEY_TRY(VEY_TRY(instance.request_adapter()).request_device(descriptor));
//
// `display` words a failure for a notice; the JSON and debug forms name the variant and its fields.
#include <cstdint>
#include <string>
#include <variant>

#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/vk/limits.hpp"

namespace vey_render::vk {

namespace setup_error {
// `Instance::create`: the Vulkan loader library could not be opened; nothing of Vulkan is present.
struct NoLoader {
  friend bool operator==(const NoLoader&, const NoLoader&) = default;
};
// `Instance::create`: the loader was found but refused to make an instance; `result` is its
// VkResult (an incompatible driver, a missing layer or extension).
struct InstanceRefused {
  std::int32_t result;
  friend bool operator==(const InstanceRefused&, const InstanceRefused&) = default;
};
// `Instance::request_adapter`: the instance lists no device of Vulkan 1.3 whose first queue family
// draws and computes.
struct NoAdapter {
  friend bool operator==(const NoAdapter&, const NoAdapter&) = default;
};
// The GPU build's adapter request: the instance lists `adapters` usable adapters (at least one;
// none at all is `NoAdapter`), but none of them can present to the window's surface.
struct NoPresentingAdapter {
  std::uint32_t adapters;
  friend bool operator==(const NoPresentingAdapter&, const NoPresentingAdapter&) = default;
};
// `Adapter::request_device`: a feature the descriptor requires is not offered by the adapter.
// Checked before the limits; nothing was asked of the driver.
struct MissingFeature {
  Feature feature;
  friend bool operator==(const MissingFeature&, const MissingFeature&) = default;
};
// `Adapter::request_device`: the adapter's `limit` is `offered`, which does not satisfy the
// `requested` one (too small, or for an alignment too coarse). Nothing was asked of the driver.
struct LimitShort {
  Limit limit;
  std::uint64_t offered;
  std::uint64_t requested;
  friend bool operator==(const LimitShort&, const LimitShort&) = default;
};
// `Adapter::request_device`: the adapter lacks one of what this layer always needs (timeline
// semaphores, synchronization2, dynamic rendering), whatever the descriptor asks.
struct MissingCore {
  friend bool operator==(const MissingCore&, const MissingCore&) = default;
};
// `Adapter::request_device`: every check passed but the driver refused the device; `result` is
// its VkResult.
struct DeviceRefused {
  std::int32_t result;
  friend bool operator==(const DeviceRefused&, const DeviceRefused&) = default;
};
// `Adapter::request_device`: the device was made but its timeline semaphore or command pool could
// not be (the driver ran out of memory); the device is destroyed again.
struct DeviceParts {
  friend bool operator==(const DeviceParts&, const DeviceParts&) = default;
};
// `Surface::create`: the window system gave no Vulkan surface for the window; `reason` is SDL's
// text of the failure.
struct SurfaceRefused {
  std::string reason;
  friend bool operator==(const SurfaceRefused&, const SurfaceRefused&) = default;
};

[[nodiscard]] inline auto describe(const NoLoader&) { return vey_common::error::describing::unit_variant("NoLoader"); }
[[nodiscard]] inline auto describe(const InstanceRefused& e) {
  using namespace vey_common::error::describing;
  return variant("InstanceRefused", field("result", e.result));
}
[[nodiscard]] inline auto describe(const NoAdapter&) {
  return vey_common::error::describing::unit_variant("NoAdapter");
}
[[nodiscard]] inline auto describe(const NoPresentingAdapter& e) {
  using namespace vey_common::error::describing;
  return variant("NoPresentingAdapter", field("adapters", e.adapters));
}
[[nodiscard]] inline auto describe(const MissingFeature& e) {
  using namespace vey_common::error::describing;
  return variant("MissingFeature", field("feature", shown(std::string(name(e.feature)))));
}
[[nodiscard]] inline auto describe(const LimitShort& e) {
  using namespace vey_common::error::describing;
  return variant("LimitShort", field("limit", shown(std::string(name(e.limit)))), field("offered", e.offered),
                 field("requested", e.requested));
}
[[nodiscard]] inline auto describe(const MissingCore&) {
  return vey_common::error::describing::unit_variant("MissingCore");
}
[[nodiscard]] inline auto describe(const DeviceRefused& e) {
  using namespace vey_common::error::describing;
  return variant("DeviceRefused", field("result", e.result));
}
[[nodiscard]] inline auto describe(const DeviceParts&) {
  return vey_common::error::describing::unit_variant("DeviceParts");
}
[[nodiscard]] inline auto describe(const SurfaceRefused& e) {
  using namespace vey_common::error::describing;
  return variant("SurfaceRefused", field("reason", e.reason));
}
}  // namespace setup_error

using SetupError =
    std::variant<setup_error::NoLoader, setup_error::InstanceRefused, setup_error::NoAdapter,
                 setup_error::NoPresentingAdapter, setup_error::MissingFeature, setup_error::LimitShort,
                 setup_error::MissingCore, setup_error::DeviceRefused, setup_error::DeviceParts,
                 setup_error::SurfaceRefused>;

// The failure in words: "the adapter's max_bind_groups is 4, 8 was requested".
[[nodiscard]] std::string display(const SetupError& error);

}  // namespace vey_render::vk
