#pragma once
// Why the GPU could not be built for the window, and why the renderer's first resources did not
// fit. The client words each build failure for the player; a failed thread start becomes the
// run's error instead.
//
//   auto tree = Gpu::build(…);
//   if (!tree) log_error(json(tree.error()));   // {"OutOfMemory":{"adapter":{…},"failure":{"OverBudget":{…}}}}
//
// JSON forms and debug texts come from the descriptions below (error/json.hpp, error/debug_text.hpp).
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-render/src/gpu/failure.hpp"
#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"

namespace vey_render::gpu {

namespace fit_failure {
// The memory line refused one of the renderer's first resources. Checked first: a GPU error that
// the same attempt raised is a consequence and is dropped.
struct OverBudget {
  memory::OutOfBudget refusal;
  friend bool operator==(const OverBudget&, const OverBudget&) = default;
};
// The memory line granted everything, but the driver ran out of memory while the renderer was
// made (the out-of-memory error scope around the attempt caught it).
struct Gpu {
  GpuFailure failure;
  friend bool operator==(const Gpu&, const Gpu&) = default;
};
inline auto describe(const OverBudget& f) {
  return vey_common::error::describing::newtype_variant("OverBudget", f.refusal);
}
inline auto describe(const Gpu& f) { return vey_common::error::describing::newtype_variant("Gpu", f.failure); }
}  // namespace fit_failure

// Why the last attempt of the fit failed, at RenderScale level 0.
using FitFailure = std::variant<fit_failure::OverBudget, fit_failure::Gpu>;

namespace build_error {
// No device to draw with: the window's surface could not be made or no adapter was found
// (`adapter` absent), or the adapter refused the device request (`adapter` present). `error` is
// the GPU layer's own text of the failure.
struct NoDevice {
  std::optional<AdapterSummary> adapter;
  std::string error;
  friend bool operator==(const NoDevice&, const NoDevice&) = default;
};
// An adapter was found but lacks required features or limits; nothing was asked of its driver.
struct Unsupported {
  AdapterSummary adapter;
  Missing missing;
  friend bool operator==(const Unsupported&, const Unsupported&) = default;
};
// The adapter can make the device, but the window's surface offers it no texture format.
struct NoSurfaceFormat {
  AdapterSummary adapter;
  friend bool operator==(const NoSurfaceFormat&, const NoSurfaceFormat&) = default;
};
// The device was made, but the renderer's first resources did not fit even at RenderScale 0.
struct OutOfMemory {
  AdapterSummary adapter;
  FitFailure failure;
  friend bool operator==(const OutOfMemory&, const OutOfMemory&) = default;
};
// Everything was built, but a pipeline build thread could not be started: the run's error, not a
// player notice.
struct Spawn {
  vey_common::isolation::SpawnError error;
  friend bool operator==(const Spawn&, const Spawn&) = default;
};

inline auto describe(const NoDevice& e) {
  using namespace vey_common::error::describing;
  return variant("NoDevice", field("adapter", e.adapter), field("error", e.error));
}
inline auto describe(const Unsupported& e) {
  using namespace vey_common::error::describing;
  return variant("Unsupported", field("adapter", e.adapter), field("missing", e.missing));
}
inline auto describe(const NoSurfaceFormat& e) {
  using namespace vey_common::error::describing;
  return variant("NoSurfaceFormat", field("adapter", e.adapter));
}
inline auto describe(const OutOfMemory& e) {
  using namespace vey_common::error::describing;
  return variant("OutOfMemory", field("adapter", e.adapter), field("failure", e.failure));
}
inline auto describe(const Spawn& e) { return vey_common::error::describing::newtype_variant("Spawn", e.error); }
}  // namespace build_error

using GpuBuildError = std::variant<build_error::NoDevice, build_error::Unsupported, build_error::NoSurfaceFormat,
                                   build_error::OutOfMemory, build_error::Spawn>;

}  // namespace vey_render::gpu
