// Polling and the deletion queue: `Device::poll` recycles what finished submissions used, completes
// buffer maps, and destroys the retired objects the GPU is done with.
#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

namespace internal {

// Tags the object with the newest submission's serial, replacing whatever the caller passed
// (destructors pass 0), since work submitted so far may still use it. With last_submitted 7 and
// seen_completed 7 it is destroyed at once; with seen_completed 6 it waits in the queue until a
// poll finds 7 done.
void DeviceCore::retire(Retired object) {
  object.serial = last_submitted.load();
  if (object.serial <= seen_completed.load()) {
    destroy(object);
    return;
  }
  std::lock_guard lock(retire_mutex);
  retired.push_back(object);
}

void DeviceCore::destroy(const Retired& r) const {
  switch (r.type) {
    case VK_OBJECT_TYPE_BUFFER:
      vkDestroyBuffer(device, reinterpret_cast<VkBuffer>(r.handle), nullptr);
      break;
    case VK_OBJECT_TYPE_QUERY_POOL:
      vkDestroyQueryPool(device, reinterpret_cast<VkQueryPool>(r.handle), nullptr);
      break;
    case VK_OBJECT_TYPE_IMAGE:
      vkDestroyImage(device, reinterpret_cast<VkImage>(r.handle), nullptr);
      break;
    case VK_OBJECT_TYPE_SHADER_MODULE:
      vkDestroyShaderModule(device, reinterpret_cast<VkShaderModule>(r.handle), nullptr);
      break;
    case VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT:
      vkDestroyDescriptorSetLayout(device, reinterpret_cast<VkDescriptorSetLayout>(r.handle), nullptr);
      break;
    case VK_OBJECT_TYPE_PIPELINE_LAYOUT:
      vkDestroyPipelineLayout(device, reinterpret_cast<VkPipelineLayout>(r.handle), nullptr);
      break;
    case VK_OBJECT_TYPE_PIPELINE:
      vkDestroyPipeline(device, reinterpret_cast<VkPipeline>(r.handle), nullptr);
      break;
    case VK_OBJECT_TYPE_IMAGE_VIEW:
      vkDestroyImageView(device, reinterpret_cast<VkImageView>(r.handle), nullptr);
      break;
    case VK_OBJECT_TYPE_SAMPLER:
      vkDestroySampler(device, reinterpret_cast<VkSampler>(r.handle), nullptr);
      break;
    case VK_OBJECT_TYPE_PIPELINE_CACHE:
      vkDestroyPipelineCache(device, reinterpret_cast<VkPipelineCache>(r.handle), nullptr);
      break;
    case VK_OBJECT_TYPE_DESCRIPTOR_SET: {
      auto set = reinterpret_cast<VkDescriptorSet>(r.handle);
      // Vulkan wants a descriptor pool used by one thread at a time. The method is const, hence
      // the cast.
      std::lock_guard lock(const_cast<std::mutex&>(descriptor_mutex));
      vkFreeDescriptorSets(device, r.pool, 1, &set);
      break;
    }
    default:
      break;
  }
  // Freed last, once the buffer or image that may be bound to it is gone.
  if (r.memory) vkFreeMemory(device, r.memory, nullptr);
}

// Gives the highest serial the GPU has finished, read from the timeline semaphore. After a loss or
// a failed query it gives the last submitted serial.
std::uint64_t DeviceCore::completed() const {
  if (lost.load()) {
    // A loss the driver did not report (the test hook) leaves work running: wait it out before
    // anything it uses is freed. A truly lost queue returns at once.
    if (!in_flight.empty()) vkQueueWaitIdle(queue);
    // Counting all work as finished lets poll drain its queues, which would otherwise wait for
    // serials that never arrive.
    return submitted;
  }
  std::uint64_t value = 0;
  if (const VkResult r = vkGetSemaphoreCounterValue(device, timeline, &value); r != VK_SUCCESS) {
    failed(r, "vkGetSemaphoreCounterValue");
    return submitted;
  }
  return value;
}

}  // namespace internal

using namespace internal;

// Only records the request; a later poll completes it and runs the callback. A refused request
// leaves the map state alone and calls back at once with ValidationError.
void Buffer::map_async(std::uint64_t offset, std::uint64_t size, MapCallback callback) const {
  auto& s = *state_;
  auto& core = *s.core;
  // The range test subtracts so that offset + size cannot wrap: in a 1024-byte buffer, offset 1000
  // with size 24 passes and with size 28 fails.
  if (!valid() || !(s.usage & BufferUsage::kMapRead) || s.map != BufferState::Map::unmapped || offset % 8 != 0 ||
      size % 4 != 0 || offset > s.size || size > s.size - offset) {
    core.raise(ErrorFilter::Validation, fmt::format("map_async of buffer \"{}\" [{}, +{}) is not allowed", s.label, offset, size));
    if (callback) callback(MapStatus::ValidationError);
    return;
  }
  s.map = BufferState::Map::pending;
  s.map_offset = offset;
  s.map_size = size;
  ++s.map_generation;
  // The stamp is the newest submission, so the range is not handed out before work submitted ahead
  // of the request is done.
  core.maps.push_back({core.submitted, state_, s.map_generation, offset, size, std::move(callback)});
}

// The offset counts from the start of the buffer, not of the mapped range. With [256, +512)
// mapped, offset 512 allows 256 bytes; 257 gives an empty span, as does a buffer that is not
// mapped.
std::span<const std::byte> Buffer::mapped_range(std::uint64_t offset, std::uint64_t size) const {
  if (!state_ || state_->map != BufferState::Map::mapped || offset < state_->map_offset ||
      offset - state_->map_offset > state_->map_size || size > state_->map_size - (offset - state_->map_offset)) {
    return {};
  }
  return {state_->mapped + offset, static_cast<std::size_t>(size)};
}

// The new generation makes a pending request stale, so poll answers it with Aborted.
void Buffer::unmap() const {
  if (!state_) return;
  state_->map = BufferState::Map::unmapped;
  ++state_->map_generation;
}

// Reads the completed serial once and holds submissions, maps and retired objects to that same
// value, in this order.
void Device::poll(Wait wait) const {
  auto& core = *core_;
  if (wait == Wait::yes && !core.lost.load() && core.submitted > 0) {
    VkSemaphoreWaitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
    info.semaphoreCount = 1;
    info.pSemaphores = &core.timeline;
    info.pValues = &core.submitted;
    if (VkResult r = vkWaitSemaphores(core.device, &info, UINT64_MAX); r != VK_SUCCESS) core.failed(r, "vkWaitSemaphores");
  }
  const std::uint64_t done = core.completed();
  std::uint64_t seen = core.seen_completed.load();
  // Only ever raises the shared value: a failed exchange reloads `seen`, and the loop stops if
  // another thread has stored as much or more.
  while (seen < done && !core.seen_completed.compare_exchange_weak(seen, done)) {
  }
  std::size_t finished = 0;
  for (auto& flight : core.in_flight) {
    // Submissions lie in serial order, so the first unfinished one ends the scan.
    if (flight.serial > done) break;
    ++finished;
    if (flight.prologue) core.free_command_buffers.push_back(flight.prologue);
    if (flight.recording) {
      auto& rec = *flight.recording;
      core.free_command_buffers.push_back(rec.commands);
      rec.commands = VK_NULL_HANDLE;
      rec.retained.clear();
      rec.used_buffers.clear();
      rec.used_textures.clear();
      rec.overwriting_uses.clear();
      rec.finished = rec.submitted = rec.open_pass = false;
      rec.debug_depth = 0;
      // Kept with its lists' capacity for the next encoder, so that steady frames do not allocate.
      if (flight.recording.use_count() == 1) core.free_recordings.push_back(std::move(flight.recording));
      flight.recording.reset();
    }
    // The spare blocks follow what the latest submission needed, so steady frames reuse theirs and
    // a one-off upload's blocks are freed once a smaller frame is done.
    std::size_t standard = 0;
    for (auto& block : flight.staging) {
      if (block.size != internal::kStagingBlockSize) {
        release_staging(core, block);
        continue;
      }
      ++standard;
      block.used = 0;
      core.free_staging.push_back(block);
    }
    while (core.free_staging.size() > std::max(internal::kSpareStagingBlocks, standard)) {
      release_staging(core, core.free_staging.back());
      core.free_staging.pop_back();
    }
    // Emptied before it is handed on, so the next user gets a clean list that keeps its capacity.
    flight.staging.clear();
    core.spare_staging_lists.push_back(std::move(flight.staging));
    flight.retained.clear();
    core.free_retained.push_back(std::move(flight.retained));
  }
  core.in_flight.erase(core.in_flight.begin(), core.in_flight.begin() + static_cast<std::ptrdiff_t>(finished));

  // Map callbacks may ask for new maps, so the ready ones move out first.
  core.ready_maps.clear();
  std::erase_if(core.maps, [&](internal::PendingMap& m) {
    if (m.serial > done) return false;
    core.ready_maps.push_back(std::move(m));
    return true;
  });
  for (auto& m : core.ready_maps) {
    // Suppose a request has generation 3, unmap makes it 4 and a new request 5. The buffer is
    // pending again, but 3 no longer matches, so the old callback gets Aborted and the new request
    // is untouched.
    const bool current = m.buffer->map_generation == m.generation && m.buffer->map == BufferState::Map::pending;
    const bool ok = current && !core.lost.load();
    // The state changes before the callback runs, so the callback can already read mapped_range.
    if (ok) m.buffer->map = BufferState::Map::mapped;
    if (current && !ok) m.buffer->map = BufferState::Map::unmapped;
    if (m.callback) m.callback(ok ? MapStatus::Success : MapStatus::Aborted);
  }
  core.ready_maps.clear();

  // Locked only after the callbacks and the clearing of ready_maps, since either may drop a last
  // reference and so enter retire, which takes this mutex.
  std::lock_guard lock(core.retire_mutex);
  std::erase_if(core.retired, [&](const internal::Retired& r) {
    if (r.serial > done) return false;
    core.destroy(r);
    return true;
  });
}

}  // namespace vey_render::vk
