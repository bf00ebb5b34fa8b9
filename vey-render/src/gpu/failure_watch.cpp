/*
 * Ties a device's two failure callbacks to one new slot, which the caller reads.
 */
#include "vey-render/src/gpu/failure_watch.hpp"

#include <string>
#include <utility>

namespace vey_render::gpu::failure {

Slot failure_slot(const vk::Device& device) {
  auto slot = empty_slot();
  // Each callback holds its own copy of the shared handle, keeping the cell alive.
  device.on_lost([slot](LostReason reason, std::string message) {
    record_failure(slot, DeviceLost{reason, std::move(message)});
  });
  device.on_uncaptured_error([slot](vk::GpuError error) { record_failure(slot, gpu_failure(error)); });
  return slot;
}

}  // namespace vey_render::gpu::failure
