#pragma once
// The failure slot of a device: its lost callback and uncaptured-error handler record into it. Apart
// from failure.hpp, whose records and slot need no device, so that code which only records and reads
// failures links without the GPU layer.
#include "vey-render/src/gpu/failure.hpp"
#include "vey-render/src/vk/device.hpp"

namespace vey_render::gpu::failure {

// An empty slot, with the device's lost callback and uncaptured-error handler recording into it.
[[nodiscard]] Slot failure_slot(const vk::Device& device);

}  // namespace vey_render::gpu::failure
