// Error scopes and callbacks: an error goes to the calling thread's innermost scope of its kind
// for the device, else to the uncaptured-error callback; a loss goes once to the lost callback.
#include <iterator>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

namespace internal {

namespace {

// Error scopes of this thread, innermost last.
thread_local std::vector<ErrorScope> scopes;

// Builds a two-link chain, the failed call first and the driver's result as its cause:
// "vkAllocateMemory failed", then "out of device memory (VkResult -2)".
std::shared_ptr<const ErrorSource> vk_source(VkResult result, std::string_view call) {
  const char* what = result == VK_ERROR_OUT_OF_HOST_MEMORY     ? "out of host memory"
                     : result == VK_ERROR_OUT_OF_DEVICE_MEMORY ? "out of device memory"
                                                               : "the driver failed";
  auto cause = std::make_shared<const ErrorSource>(ErrorSource{fmt::format("{} (VkResult {})", what, static_cast<int>(result)), {}});
  return std::make_shared<const ErrorSource>(ErrorSource{fmt::format("{} failed", call), std::move(cause)});
}

}  // namespace

void DeviceCore::raise(GpuError error) const {
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    if (it->device == this && it->filter == error.kind) {
      // The return below stands outside this test, so a second matching error is dropped and does
      // not pass on to an outer scope.
      if (!it->caught) it->caught = std::move(error);
      return;
    }
  }
  // The handler is copied under the lock and called after its release, so it may itself call
  // on_uncaptured_error without a deadlock.
  std::function<void(GpuError)> callback;
  {
    std::lock_guard lock(const_cast<std::mutex&>(callback_mutex));
    callback = uncaptured_callback;
  }
  if (callback) callback(std::move(error));
}

void DeviceCore::failed(VkResult result, std::string_view call) const {
  if (result == VK_ERROR_DEVICE_LOST) {
    lose(LostReason::Unknown, fmt::format("{} reported the device lost", call));
  } else if (result == VK_ERROR_OUT_OF_HOST_MEMORY || result == VK_ERROR_OUT_OF_DEVICE_MEMORY) {
    raise(GpuError{ErrorFilter::OutOfMemory, "out of memory", vk_source(result, call)});
  } else {
    raise(GpuError{ErrorFilter::Internal, fmt::format("{} failed (VkResult {})", call, static_cast<int>(result)),
                   vk_source(result, call)});
  }
}

void DeviceCore::lose(LostReason reason, std::string message) const {
  // exchange hands back the old value, so of several threads reporting a loss one goes on. The
  // flag is set even with no callback, so one registered later hears nothing of it.
  if (const_cast<std::atomic<bool>&>(lost).exchange(true)) return;
  std::function<void(LostReason, std::string)> callback;
  {
    std::lock_guard lock(const_cast<std::mutex&>(callback_mutex));
    callback = lost_callback;
  }
  if (callback) callback(reason, std::move(message));
}

}  // namespace internal

void Device::push_error_scope(ErrorFilter filter) const { internal::scopes.push_back({core_.get(), filter, std::nullopt}); }

// Pops the thread's innermost scope of this device, whatever its filter. An empty result means
// that the scope caught nothing or that there was none.
std::optional<GpuError> Device::pop_error_scope() const {
  auto& scopes = internal::scopes;
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    if (it->device == core_.get()) {
      auto caught = std::move(it->caught);
      // erase needs a forward iterator, and base() points one past the reverse one. With three
      // scopes and it at the last, it.base() is end() and std::next(it).base() is index 2.
      scopes.erase(std::next(it).base());
      return caught;
    }
  }
  // The loop found no scope of this device on this thread, so this error goes to the
  // uncaptured-error callback.
  core_->raise(ErrorFilter::Validation, "pop_error_scope without a pushed scope");
  return std::nullopt;
}

void Device::on_lost(std::function<void(LostReason, std::string)> callback) const {
  std::lock_guard lock(core_->callback_mutex);
  core_->lost_callback = std::move(callback);
}

void Device::on_uncaptured_error(std::function<void(GpuError)> callback) const {
  std::lock_guard lock(core_->callback_mutex);
  core_->uncaptured_callback = std::move(callback);
}

}  // namespace vey_render::vk
