#pragma once
// GPU failures outside the frame's own flow, and the slot that keeps the first of them.
//
// The device-lost callback, the uncaptured-error handler and operations that cannot return a
// memory-line refusal all record into one slot; the frame driver reads it once per frame and ends
// the frame with what it holds. Only the first failure is kept; later ones are logged and dropped.
//
//   auto slot = failure::failure_slot(device);              // failure_watch.hpp: both device callbacks
//   failure::record_failure(slot, OverBudget{refusal});      // any thread
//   if (auto first = failure::recorded(slot)) end_frame(*first);
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/error.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"

namespace vey_render::gpu {

using LostReason = vk::LostReason;

// The device is gone; `reason` and `message` are the API's.
struct DeviceLost {
  LostReason reason = LostReason::Unknown;
  std::string message;
  friend bool operator==(const DeviceLost&, const DeviceLost&) = default;
};
// The GPU ran out of memory; `source` is the chain text of what failed underneath.
struct OutOfMemory {
  std::string source;
  friend bool operator==(const OutOfMemory&, const OutOfMemory&) = default;
};
// The memory line refused a resource inside an operation that cannot return the refusal.
struct OverBudget {
  memory::OutOfBudget refusal;
  friend bool operator==(const OverBudget&, const OverBudget&) = default;
};
// A call the API forbids; a bug of ours.
struct Validation {
  std::string description;
  friend bool operator==(const Validation&, const Validation&) = default;
};
// The driver failed in another way.
struct Internal {
  std::string description;
  friend bool operator==(const Internal&, const Internal&) = default;
};

using GpuFailure = std::variant<DeviceLost, OutOfMemory, OverBudget, Validation, Internal>;

inline auto describe(const DeviceLost& f) {
  using namespace vey_common::error::describing;
  return variant("DeviceLost", field("reason", f.reason), field("message", f.message));
}
inline auto describe(const OutOfMemory& f) {
  using namespace vey_common::error::describing;
  return variant("OutOfMemory", field("source", f.source));
}
inline auto describe(const OverBudget& f) {
  return vey_common::error::describing::newtype_variant("OverBudget", f.refusal);
}
inline auto describe(const Validation& f) {
  using namespace vey_common::error::describing;
  return variant("Validation", field("description", f.description));
}
inline auto describe(const Internal& f) {
  using namespace vey_common::error::describing;
  return variant("Internal", field("description", f.description));
}

// A failure that ends the run converts into the run's error under this name.
constexpr std::string_view escalated_type_name(std::type_identity<GpuFailure>) {
  return "vey_render::gpu::GpuFailure";
}

namespace failure {

class Cell;

// A shared handle to the set-once cell of the first failure.
using Slot = std::shared_ptr<Cell>;

// An empty slot on no device (for callers that record without one, and for tests).
[[nodiscard]] Slot empty_slot();

// Stores `failure` when the slot is empty; otherwise logs the WARN "a GPU failure after the first"
// with the failure's debug text and drops it. Never blocks on another recorder.
void record_failure(const Slot& slot, GpuFailure failure);

// A copy of the stored failure, or none while the slot is empty. The frame driver wraps it as the
// frame's `Gpu` error.
[[nodiscard]] std::optional<GpuFailure> recorded(const Slot& slot);

// The API error as a failure: out of memory with the chain text of its source, the others with
// their description.
[[nodiscard]] GpuFailure gpu_failure(const vk::GpuError& error);

// The display text of the error followed by those of its causes, first cause first, joined by ": ".
[[nodiscard]] std::string chain_text(const vk::ErrorSource& error);

}  // namespace failure

}  // namespace vey_render::gpu
