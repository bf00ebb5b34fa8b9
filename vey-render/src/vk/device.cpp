// The device and its queue: the core's lifetime, the device's handles and figures, the memory and
// naming services every object uses, and submission.
#include <algorithm>
#include <array>
#include <iterator>

#include <fmt/format.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

// `Device` befriends this struct alone among the internals here, so the free functions below reach
// its private pointers through it.
struct DeviceAccess {
  static const std::shared_ptr<internal::DeviceCore>& core(const Device& device) { return device.core_; }
  static void set_core(Device& device, std::shared_ptr<internal::DeviceCore> core) { device.core_ = std::move(core); }
  // Makes an owning device: copies of it and the queues taken from it share one `DeviceOwner`,
  // whose destructor does the teardown when the last of them goes.
  static Device make(std::shared_ptr<internal::DeviceCore> core) {
    Device device;
    device.core_ = core;
    device.owner_ = std::make_shared<internal::DeviceOwner>();
    device.owner_->core = std::move(core);
    return device;
  }
};

namespace internal {

const std::shared_ptr<DeviceCore>& core_of(const Device& device) { return DeviceAccess::core(device); }
Device make_device(std::shared_ptr<DeviceCore> core) { return DeviceAccess::make(std::move(core)); }
// A view has a core but no owner. It keeps the core alive, yet dropping it never starts the
// teardown in `~DeviceOwner`.
Device make_device_view(std::shared_ptr<DeviceCore> core) {
  Device device;
  DeviceAccess::set_core(device, std::move(core));
  return device;
}

// Vulkan wants every child object destroyed before its device and none while the GPU still uses
// it, hence the wait first and `vkDestroyDevice` last. Command buffers and descriptor sets need no
// calls of their own, as they go with their pools.
DeviceCore::~DeviceCore() {
  if (!device) return;
  vkDeviceWaitIdle(device);
  for (const auto& r : retired) destroy(r);
  for (auto* blocks : {&staging, &free_staging}) {
    for (const auto& block : *blocks) release_staging(*this, block);
  }
  for (VkDescriptorPool pool : descriptor_pools) vkDestroyDescriptorPool(device, pool, nullptr);
  if (command_pool) vkDestroyCommandPool(device, command_pool, nullptr);
  if (timeline) vkDestroySemaphore(device, timeline, nullptr);
  if (zero_source) vkDestroyBuffer(device, zero_source, nullptr);
  if (zero_source_memory) vkFreeMemory(device, zero_source_memory, nullptr);
  if (hold) vkDestroySemaphore(device, hold, nullptr);
  vkDestroyDevice(device, nullptr);
}

// Picks a memory type, then takes one from `allocations_left` before asking the driver. A negative
// count means no limit, and zero fails as if the device were out of memory: from 2, two calls
// reach the driver and the third is refused.
VkResult DeviceCore::allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted,
                              VkMemoryPropertyFlags preferred, VkDeviceMemory* memory) const {
  const auto type = memory_type(requirements.memoryTypeBits, wanted, preferred);
  if (!type) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = requirements.size;
  info.memoryTypeIndex = *type;
  auto& left = const_cast<std::atomic<std::int64_t>&>(allocations_left);
  std::int64_t n = left.load();
  while (n >= 0) {
    if (n == 0) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // A failed exchange reloads `n`, so the loop tests for zero again and two threads can't both
    // take the last allocation.
    if (left.compare_exchange_weak(n, n - 1)) break;
  }
  return vkAllocateMemory(device, &info, nullptr, memory);
}

// Returns the first allowed type with both the wanted and the preferred flags, else the first with
// the wanted ones, else none. If types 0 and 1 both have the wanted flags and only 1 has the
// preferred, the answer is 1, but 0 when `bits` is 0b01.
std::optional<std::uint32_t> DeviceCore::memory_type(std::uint32_t bits, VkMemoryPropertyFlags wanted,
                                                     VkMemoryPropertyFlags preferred) const {
  std::optional<std::uint32_t> fallback;
  for (std::uint32_t i = 0; i < memory_properties.memoryTypeCount; ++i) {
    const auto flags = memory_properties.memoryTypes[i].propertyFlags;
    if (!(bits & (1u << i)) || (flags & wanted) != wanted) continue;
    if ((flags & preferred) == preferred) return i;
    if (!fallback) fallback = i;
  }
  return fallback;
}

// Hands out a command buffer already begun, a recycled one when there is one. Null means that the
// allocation failed and was reported, so callers must test for it.
VkCommandBuffer DeviceCore::begin_commands() {
  VkCommandBuffer commands = VK_NULL_HANDLE;
  if (!free_command_buffers.empty()) {
    commands = free_command_buffers.back();
    free_command_buffers.pop_back();
  } else {
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = command_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    if (VkResult r = vkAllocateCommandBuffers(device, &alloc, &commands); r != VK_SUCCESS) {
      failed(r, "vkAllocateCommandBuffers");
      return VK_NULL_HANDLE;
    }
  }
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(commands, &begin);
  return commands;
}

void DeviceCore::name(VkObjectType type, std::uint64_t handle, std::string_view label) const {
  if (!instance->debug || label.empty() || !vkSetDebugUtilsObjectNameEXT) return;
  // Vulkan reads a null-terminated name, which a string view doesn't promise, hence the copy.
  const std::string text(label);
  VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
  info.objectType = type;
  info.objectHandle = handle;
  info.pObjectName = text.c_str();
  vkSetDebugUtilsObjectNameEXT(device, &info);
}

// The core may outlive its owner through passes, encoders and device views, so its lists are
// emptied here instead of in `~DeviceCore`. The poll goes through a device without an owner and
// waits for every submission first, so nothing the GPU still uses is let go.
DeviceOwner::~DeviceOwner() {
  Device device;
  DeviceAccess::set_core(device, core);
  device.poll(Wait::yes);
  core->in_flight.clear();
  core->maps.clear();
  core->copies.clear();
  core->free_retained.clear();
  core->free_recordings.clear();
  std::lock_guard lock(core->zero_mutex);
  core->zero_fills.clear();
  core->texture_inits.clear();
}

void abort_maps_on_submit(Recording& recording) {
  // The list is taken out before any callback runs, so a callback that reaches this recording
  // finds no maps left to abort.
  auto maps = std::move(recording.maps_on_submit);
  recording.maps_on_submit.clear();
  for (auto& m : maps)
    if (m.callback) m.callback(MapStatus::Aborted);
}

namespace {
void submit_commands(DeviceCore& core, std::shared_ptr<Recording> recording, VkSemaphore present_ready, ZeroWork zeroing);
}  // namespace

// A null recording submits the queued writes alone. The zeroing has to be worked out first, while
// `recording` still points at the commands whose buffers and textures it looks up.
void submit(DeviceCore& core, std::shared_ptr<Recording> recording, VkSemaphore present_ready, bool pay_all) {
  auto zeroing = owed_by_use(core, recording.get(), pay_all);
  if (!recording || recording->maps_on_submit.empty()) {
    submit_commands(core, std::move(recording), present_ready, std::move(zeroing));
    return;
  }
  // The maps are asked for after the submission, so they wait for it (on a lost device they
  // complete as aborted); the list leaves the recording, which the submission may recycle.
  // The two lists trade places, so both keep their capacity for the next frames.
  std::vector<MapOnSubmit> maps = std::move(core.spare_maps_on_submit);
  maps.clear();
  maps.swap(recording->maps_on_submit);
  submit_commands(core, std::move(recording), present_ready, std::move(zeroing));
  for (auto& m : maps) m.buffer.map_async(m.offset, m.size, std::move(m.callback));
  // Emptied before it becomes the spare list, so that the core keeps the capacity but not the
  // buffers and callbacks.
  maps.clear();
  core.spare_maps_on_submit = std::move(maps);
}

std::uint64_t submit_zero_step(DeviceCore& core, std::uint64_t budget) {
  // One step at a time on the queue: a present waits behind one at most.
  if (core.zero_step_serial > core.completed()) return 0;
  // Zeroing needed by the queued writes is taken whole and only the step after it is held to the
  // budget, so the sum can exceed it: 3 MB owed by the writes and an 8 MB step return 11 MB.
  auto zeroing = owed_by_use(core, nullptr, false);
  auto step = owed_step(core, budget);
  const std::uint64_t bytes = zeroing.bytes + step.bytes;
  std::ranges::move(step.pieces, std::back_inserter(zeroing.pieces));
  zeroing.bytes = bytes;
  // Queued writes alone still go out, so a return of 0 doesn't mean that nothing was submitted.
  if (zeroing.pieces.empty() && core.copies.empty()) return 0;
  submit_commands(core, nullptr, VK_NULL_HANDLE, std::move(zeroing));
  // The guard at the top and `Queue::stepping` compare this serial with the completed one to tell
  // whether the step still runs.
  core.zero_step_serial = core.submitted;
  return bytes;
}

namespace {
// Records the owed zeroing and the queued copies into a prologue, submits it ahead of the
// recording in one batch, and files everything the GPU may still use under the batch's serial in
// `in_flight`.
void submit_commands(DeviceCore& core, std::shared_ptr<Recording> recording, VkSemaphore present_ready, ZeroWork zeroing) {
  if (core.lost.load()) return;

  internal::InFlight flight;
  if (!core.free_retained.empty()) {
    flight.retained = std::move(core.free_retained.back());
    core.free_retained.pop_back();
  }
  // The core's own count moves only once the queue accepts the batch, so a refused one uses up no
  // serial. With 41 submitted, this batch signals 42 on the timeline, whose values must keep
  // rising.
  flight.serial = core.submitted + 1;
  VkCommandBuffer prologue = VK_NULL_HANDLE;
  if (!zeroing.pieces.empty() || !core.copies.empty()) {
    prologue = core.begin_commands();
    if (!prologue) return;
    // Submission order alone doesn't order memory accesses, so the prologue's writes must wait
    // here for the work of earlier submissions.
    full_barrier(prologue);
    if (!zeroing.pieces.empty()) {
      static_cast<void>(record_zeroing(core, prologue, zeroing, flight.retained));
      // Keeps the zero fills ahead of the copies; without it a fill could land on top of bytes
      // just written to the same new buffer.
      full_barrier(prologue);
    }
    for (auto& copy : core.copies) {
      // Copies with no barrier between them may run in any order or overlap, so a marked one waits
      // for those before it.
      if (copy.barrier_before) full_barrier(prologue);
      if (copy.texture) {
        vkCmdCopyBufferToImage(prologue, copy.source, copy.texture->image, VK_IMAGE_LAYOUT_GENERAL, 1,
                               &copy.image_region);
        // The flight takes over the reference, so the destination outlives the copy even if its
        // last handle is dropped. The move comes after the copy command because that still reads
        // `copy.texture`.
        flight.retained.push_back(std::move(copy.texture));
      } else {
        vkCmdCopyBuffer(prologue, copy.source, copy.destination->buffer, 1, &copy.region);
        flight.retained.push_back(std::move(copy.destination));
      }
    }
    core.copies.clear();
    // Makes the zeroes and the copied bytes visible to the recording, which follows in the same
    // batch.
    full_barrier(prologue);
    vkEndCommandBuffer(prologue);
  }

  VkCommandBufferSubmitInfo buffers[2]{{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO},
                                       {VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO}};
  std::uint32_t count = 0;
  // The prologue has to come first in the array. Both may be missing, and the empty batch still
  // signals its serial.
  if (prologue) buffers[count++].commandBuffer = prologue;
  if (recording) buffers[count++].commandBuffer = recording->commands;
  VkSemaphoreSubmitInfo signal[2]{{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO}, {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO}};
  signal[0].semaphore = core.timeline;
  signal[0].value = flight.serial;
  signal[0].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  signal[1].semaphore = present_ready;
  signal[1].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
  VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
  submit.commandBufferInfoCount = count;
  submit.pCommandBufferInfos = buffers;
  // The second signal is for presenting and counts only when a semaphore was passed in; its
  // `value` stays unset.
  submit.signalSemaphoreInfoCount = present_ready ? 2 : 1;
  submit.pSignalSemaphoreInfos = signal;
  if (core.hold_pending) {
    wait.semaphore = core.hold;
    wait.value = core.hold_value;
    wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    submit.waitSemaphoreInfoCount = 1;
    submit.pWaitSemaphoreInfos = &wait;
    // One submission takes up the hold: with the flag cleared, the next one attaches no wait.
    core.hold_pending = false;
  }
  if (VkResult r = vkQueueSubmit2(core.queue, 1, &submit, VK_NULL_HANDLE); r != VK_SUCCESS) {
    core.failed(r, "vkQueueSubmit2");
    return;
  }
  flight.prologue = prologue;
  flight.recording = std::move(recording);
  // The staging blocks the copies read from go with the flight and leave the core an empty list,
  // so later writes can't reuse those bytes while the GPU reads them. A spare list, if any, then
  // brings its old capacity back.
  flight.staging.swap(core.staging);
  if (!core.spare_staging_lists.empty()) {
    core.staging = std::move(core.spare_staging_lists.back());
    core.spare_staging_lists.pop_back();
  }
  core.submitted = flight.serial;
  core.last_submitted.store(flight.serial);
  core.in_flight.push_back(std::move(flight));
}
}  // namespace

}  // namespace internal

using namespace internal;

Features Device::features() const { return core_->features; }
Limits Device::limits() const { return core_->limits; }
const AdapterInfo& Device::adapter_info() const { return core_->info; }
Queue Device::queue() const {
  Queue q;
  // The queue shares the owner too, so the teardown also waits for the last queue to go.
  q.owner_ = owner_;
  q.core_ = core_;
  return q;
}

std::optional<MemoryFigures> Device::memory_figures() const {
  {
    std::lock_guard lock(core_->fake_mutex);
    // Once the countdown is at zero the fake figures are returned. Until then each call uses one
    // up and gives the earlier fake, or the driver's figures when there is none: with 2 left, the
    // third call is the first to see the new fake.
    if (core_->fake_figures && core_->real_readings_left == 0) return *core_->fake_figures;
    if (core_->fake_figures) --core_->real_readings_left;
    if (core_->fake_figures && core_->earlier_fake) return *core_->earlier_fake;
  }
  if (!core_->memory_budget) return std::nullopt;
  VkPhysicalDeviceMemoryBudgetPropertiesEXT budget{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT};
  VkPhysicalDeviceMemoryProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2};
  properties.pNext = &budget;
  vkGetPhysicalDeviceMemoryProperties2(core_->physical, &properties);
  // Read once per drawn frame: no allocation.
  std::array<HeapBudget, VK_MAX_MEMORY_HEAPS> heaps{};
  const std::uint32_t count = properties.memoryProperties.memoryHeapCount;
  for (std::uint32_t i = 0; i < count; ++i) {
    heaps[i] = {(properties.memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0,
                budget.heapBudget[i], budget.heapUsage[i]};
  }
  return working_set(core_->info.device_type, std::span(heaps).first(count));
}

// Heaps outside device memory are skipped: local budgets of 8 GB and 1 GB beside a 16 GB host heap
// recommend 9 GB. With no local heap the figures are zero, not none.
std::optional<MemoryFigures> working_set(DeviceType type, std::span<const HeapBudget> heaps) {
  if (type == DeviceType::Cpu) return std::nullopt;
  MemoryFigures figures;
  for (const HeapBudget& heap : heaps) {
    if (!heap.device_local) continue;
    figures.recommended += heap.budget;
    figures.current += heap.usage;
  }
  return figures;
}

void* Device::handle() const { return core_->device; }

// A default `CommandBuffer` has no recording, which is how the overload below knows to pay all the
// zeroing owed.
void Queue::submit() const { submit(CommandBuffer{}); }

void Queue::submit(CommandBuffer&& commands) const {
  auto& core = *core_;
  auto recording = std::move(commands.recording_);
  if (recording) {
    if (!recording->finished || recording->submitted) {
      core.raise(ErrorFilter::Validation, "a command buffer was submitted unfinished or twice");
      return;
    }
    // Any state but unmapped refuses the whole submission, so a buffer read back each frame must
    // be unmapped before commands use it again.
    for (const auto& b : recording->used_buffers) {
      if (b->map != BufferState::Map::unmapped) {
        core.raise(ErrorFilter::Validation,
                   fmt::format("buffer \"{}\" is used by a submission while it is mapped", b->label));
        // The refused recording will never run, so its map callbacks complete here, on the
        // submitting thread.
        internal::abort_maps_on_submit(*recording);
        return;
      }
    }
    // The mark sits on the shared recording, so a copy of the same command buffer is refused as
    // well.
    recording->submitted = true;
  }
  // Nothing but the queued writes: every zeroing still owed goes too.
  const bool pay_all = !recording;
  internal::submit(core, std::move(recording), VK_NULL_HANDLE, pay_all);
}

std::uint64_t Queue::zero_step(std::uint64_t budget) const { return internal::submit_zero_step(*core_, budget); }
bool Queue::stepping() const { return core_->zero_step_serial > core_->completed(); }

}  // namespace vey_render::vk
