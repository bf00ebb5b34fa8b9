#pragma once
// Test hooks of the GPU layer: ways to reach states that a healthy machine never shows on demand.
// Only tests call these.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vey-render/src/vk/device.hpp"

namespace vey_render::vk::testing {

// After `n` more successful memory allocations every further one fails as out of device memory;
// a negative `n` lifts the limit.
void fail_allocations_after(const Device& device, std::int64_t n);

// Behaves as if the driver reported the device lost: the lost callback runs (once) and later
// submissions are dropped.
void lose(const Device& device);

// Replaces the device's memory figures: `figures` (none: "unavailable") until `real_memory_figures`,
// from the reading after the next `after` ones, which give the figures in force before (the true
// ones, or an earlier fake's). The memory line reads the figures once per resource it makes, so
// `after` = n lets n resources through first.
void fake_memory_figures(const Device& device, std::optional<MemoryFigures> figures, std::uint64_t after = 0);
void real_memory_figures(const Device& device);

// Makes the next submission wait until `release_submission` is called.
void hold_next_submission(const Device& device);
void release_submission(const Device& device);

// The live buffers and textures that still owe (part of) their zeroing: no submission used them yet
// and zero steps have not paid it all.
[[nodiscard]] std::size_t zero_fills_pending(const Device& device);
[[nodiscard]] std::size_t texture_zeroing_pending(const Device& device);
// The bytes every submission of the device zeroed so far (buffers filled, textures cleared).
[[nodiscard]] std::uint64_t zeroed_bytes(const Device& device);

// The let-go objects the device still keeps for submissions it has not yet seen complete.
[[nodiscard]] std::size_t retired_objects(const Device& device);

// The bind groups the device has made since it was made, valid or not: a steady frame that
// keeps its groups makes none.
[[nodiscard]] std::uint64_t bind_groups_made(const Device& device);

// The texture views the device has made since it was made (each texture's, level view's and
// format view's at its first use, a swapchain's with it).
[[nodiscard]] std::uint64_t views_made(const Device& device);

// The bytes of host-visible staging memory the device holds for queue writes, in use or spare.
[[nodiscard]] std::uint64_t staging_bytes(const Device& device);

// What the device made and recorded, one line each, in order: "shader_module <label>",
// "compute_pipeline <label>", "render_pipeline <label>", "begin_compute_pass <label>",
// "begin_render_pass <label>", "end_compute_pass", "end_render_pass", "push_debug_group <label>",
// "pop_debug_group", "set_pipeline", "set_bind_group <index>[ <dynamic offsets>…]" (render passes),
// "set_vertex_buffer <slot>", "set_index_buffer", "dispatch x y z", "draw …", "draw_indexed …",
// "draw_indirect <offset>", "draw_indexed_indirect <offset>", "dispatch_indirect <offset>", and the
// state of each sampled texture or format view and each sampler made (`vk::state_text`). Any
// thread may add to it.
struct CommandLog {
  [[nodiscard]] std::vector<std::string> lines() const {
    std::lock_guard lock(mutex);
    return entries;
  }
  mutable std::mutex mutex;
  std::vector<std::string> entries;
};

// Attaches `log` to the device (none: detaches it). While none is attached, nothing is logged.
void log_commands(const Device& device, std::shared_ptr<CommandLog> log);

// Changes the description of every render pipeline with a fragment program before the device
// makes it (none: detaches it).
// Benchmarks use it to draw a frame's own passes with other fragment programs (a floor). Attach it
// before the pipelines are built; it runs on whichever thread builds one.
using RenderPipelineRewrite = std::function<void(RenderPipelineDescriptor&)>;
void rewrite_render_pipelines(const Device& device, std::optional<RenderPipelineRewrite> rewrite);

}  // namespace vey_render::vk::testing
