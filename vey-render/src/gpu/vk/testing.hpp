#pragma once
// Test hooks of the GPU layer: ways to reach states that a healthy machine never shows on demand.
// Only tests call these.
#include <cstdint>
#include <optional>

#include "vey-render/src/gpu/vk/device.hpp"

namespace vey_render::gpu::vk::testing {

// After `n` more successful memory allocations every further one fails as out of device memory;
// a negative `n` lifts the limit.
void fail_allocations_after(const Device& device, std::int64_t n);

// Behaves as if the driver reported the device lost: the lost callback runs (once) and later
// submissions are dropped.
void lose(const Device& device);

// Replaces the device's memory figures: `figures` (none: "unavailable") until `real_memory_figures`.
void fake_memory_figures(const Device& device, std::optional<MemoryFigures> figures);
void real_memory_figures(const Device& device);

// Makes the next submission wait until `release_submission` is called.
void hold_next_submission(const Device& device);
void release_submission(const Device& device);

}  // namespace vey_render::gpu::vk::testing
