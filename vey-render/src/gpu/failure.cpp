#include "vey-render/src/gpu/failure.hpp"

#include <atomic>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_render::gpu::failure {

VEY_LOG_TARGET("vey_render::gpu::failure");

constexpr std::string_view kFailureAfterTheFirst = "a GPU failure after the first";

// The supervision's set-once cells are taken by their one reader; this slot is read every frame and
// never emptied, so it keeps a cell of its own. The first writer wins the state word; readers see
// the value only once it is fully written.
class Cell {
 public:
  bool set(GpuFailure failure) {
    std::uint8_t expected = kEmpty;
    if (!state_.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) return false;
    value_.emplace(std::move(failure));
    state_.store(kFull, std::memory_order_release);
    return true;
  }
  [[nodiscard]] std::optional<GpuFailure> get() const {
    if (state_.load(std::memory_order_acquire) != kFull) return std::nullopt;
    return *value_;
  }

 private:
  static constexpr std::uint8_t kEmpty = 0, kWriting = 1, kFull = 2;
  std::atomic<std::uint8_t> state_{kEmpty};
  std::optional<GpuFailure> value_;
};

Slot empty_slot() { return std::make_shared<Cell>(); }

void record_failure(const Slot& slot, GpuFailure failure) {
  if (slot->set(failure)) return;
  VEY_WARN(kFailureAfterTheFirst, "failure"_f = vey_common::error::debug_text(failure));
}

std::optional<GpuFailure> recorded(const Slot& slot) { return slot->get(); }

GpuFailure gpu_failure(const vk::GpuError& error) {
  switch (error.kind) {
    case vk::ErrorFilter::OutOfMemory:
      return OutOfMemory{error.source ? chain_text(*error.source) : error.description};
    case vk::ErrorFilter::Validation:
      return Validation{error.description};
    case vk::ErrorFilter::Internal:
      break;
  }
  return Internal{error.description};
}

std::string chain_text(const vk::ErrorSource& error) {
  std::string text = error.text;
  for (const vk::ErrorSource* cause = error.cause.get(); cause; cause = cause->cause.get()) {
    text += ": ";
    text += cause->text;
  }
  return text;
}

}  // namespace vey_render::gpu::failure
