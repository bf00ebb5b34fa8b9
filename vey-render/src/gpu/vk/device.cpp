/*
 * Puts a validated graphics API over Vulkan: buffers, bind groups, compute pipelines, recording,
 * submission and deferred destruction. Refused arguments and driver failures are reported through
 * DeviceCore::raise or failed, to an error scope or a callback, and the object returned is left
 * invalid. Queue writes are staged and run in a prologue ahead of the next submitted commands.
 * Each submission signals a growing serial on one timeline semaphore. poll compares serials to
 * reuse command buffers and staging, answer maps and destroy retired objects, so it has to be
 * called regularly.
 */
#include "vey-render/src/gpu/vk/device.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "vey-render/src/gpu/vk/internal/core.hpp"
#include "vey-render/src/gpu/vk/testing.hpp"

namespace vey_render::gpu::vk {

// Reaches into Device for the functions below. A Device from make has a core and an owner; one
// given only a core through set_core has no owner, and that decides whether dropping it can shut
// the device down (see DeviceOwner's destructor).
struct DeviceAccess {
  static const std::shared_ptr<internal::DeviceCore>& core(const Device& device) { return device.core_; }
  static void set_core(Device& device, std::shared_ptr<internal::DeviceCore> core) { device.core_ = std::move(core); }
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

// Checks the offsets pairwise against the dynamic bindings, which create_bind_group sorted by
// binding number. Room is what the buffer has left past the bound range: a 256-byte range at
// offset 0 of a 1024-byte buffer leaves 768, so with an alignment of 256 the offset 768 fits, 1024
// does not and 100 is misaligned. A wrong count fails before the loop reads an entry.
bool dynamic_offsets_fit(const BindGroupState& group, std::span<const std::uint32_t> offsets) {
  bool fit = offsets.size() == group.dynamic.size();
  for (std::size_t i = 0; fit && i < offsets.size(); ++i) {
    const auto& d = group.dynamic[i];
    fit = (d.alignment == 0 || offsets[i] % d.alignment == 0) && offsets[i] <= d.room;
  }
  if (!fit) {
    group.core->raise(ErrorFilter::Validation,
                      fmt::format("{} dynamic offsets for a bind group with {} dynamic bindings, or one misaligned "
                                  "or past its buffer",
                                  offsets.size(), group.dynamic.size()));
  }
  return fit;
}

// Bit i of `set` stands for bind group i, so a layout of 3 groups wants the mask 0b111, and a set
// of 0b101 is refused. A layout of 32 or more groups takes all ones, as shifting a 32-bit value by
// 32 is undefined. Bits beyond the layout's groups are ignored.
bool groups_bound(const PipelineLayoutState& layout, std::uint32_t set) {
  const std::uint32_t wanted = layout.groups.size() >= 32 ? ~0u : (1u << layout.groups.size()) - 1;
  if ((set & wanted) == wanted) return true;
  layout.core->raise(ErrorFilter::Validation, "a draw or dispatch before every bind group of its pipeline was set");
  return false;
}
Device make_device(std::shared_ptr<DeviceCore> core) { return DeviceAccess::make(std::move(core)); }
Device make_device_view(std::shared_ptr<DeviceCore> core) {
  Device device;
  DeviceAccess::set_core(device, std::move(core));
  return device;
}
std::shared_ptr<Recording>& recording_of(CommandEncoder& encoder) { return encoder.recording_; }

namespace {

// Error scopes of this thread, innermost last.
thread_local std::vector<ErrorScope> scopes;

constexpr std::uint64_t staging_block_size = 4u << 20;
// Sets per pool. The descriptor counts below are shared by all sets of a pool, so either can run
// out first.
constexpr std::uint32_t pool_sets = 256;
constexpr std::uint32_t pool_descriptors = 1024;
// Room for a few full texture binding arrays per pool.
constexpr std::uint32_t pool_textures = 4 * 1024;

// Makes every earlier write on the queue visible to `dst_stage` and `dst_access`. It is a global
// memory barrier that names no buffer or image, so callers need not track what they touched, and
// it changes no image layout. With all commands as the source, later work also waits for earlier
// reads, which a write after a read needs.
void full_barrier(VkCommandBuffer commands, VkPipelineStageFlags2 dst_stage, VkAccessFlags2 dst_access) {
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = dst_stage;
  barrier.dstAccessMask = dst_access;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(commands, &dependency);
}

void full_barrier(VkCommandBuffer commands) {
  full_barrier(commands, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
}

// Builds a chain of two, outermost first: a vkCreateBuffer that gave VK_ERROR_OUT_OF_DEVICE_MEMORY
// reads "vkCreateBuffer failed", caused by "out of device memory (VkResult -2)".
std::shared_ptr<const ErrorSource> vk_source(VkResult result, std::string_view call) {
  const char* what = result == VK_ERROR_OUT_OF_HOST_MEMORY     ? "out of host memory"
                     : result == VK_ERROR_OUT_OF_DEVICE_MEMORY ? "out of device memory"
                                                               : "the driver failed";
  auto cause = std::make_shared<const ErrorSource>(ErrorSource{fmt::format("{} (VkResult {})", what, static_cast<int>(result)), {}});
  return std::make_shared<const ErrorSource>(ErrorSource{fmt::format("{} failed", call), std::move(cause)});
}

// Ranges are half-open, so [0, 4) and [4, 8) touch without overlapping.
bool overlaps(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) { return a0 < b1 && b0 < a1; }

}  // namespace

// Runs once nothing holds the core any more. After the wait every retired object can go, whatever
// its serial. Retired descriptor sets have to go before the pools they are freed into, and the
// device goes last because the calls above need it.
DeviceCore::~DeviceCore() {
  if (!device) return;
  vkDeviceWaitIdle(device);
  for (const auto& r : retired) destroy(r);
  for (auto* blocks : {&staging, &free_staging}) {
    for (const auto& block : *blocks) {
      vkDestroyBuffer(device, block.buffer, nullptr);
      vkFreeMemory(device, block.memory, nullptr);
    }
  }
  for (VkDescriptorPool pool : descriptor_pools) vkDestroyDescriptorPool(device, pool, nullptr);
  if (command_pool) vkDestroyCommandPool(device, command_pool, nullptr);
  if (timeline) vkDestroySemaphore(device, timeline, nullptr);
  if (hold) vkDestroySemaphore(device, hold, nullptr);
  vkDestroyDevice(device, nullptr);
}

// Searches this thread's scopes from the innermost out for one of this device and of the error's
// kind. That scope swallows the error and keeps only the first it catches: two validation errors
// inside one scope yield the earlier at pop_error_scope. With no such scope the error goes to the
// uncaptured callback, or nowhere when none is set. A scope pushed on another thread catches
// nothing here.
void DeviceCore::raise(GpuError error) const {
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    if (it->device == this && it->filter == error.kind) {
      if (!it->caught) it->caught = std::move(error);
      return;
    }
  }
  std::function<void(GpuError)> callback;
  {
    std::lock_guard lock(const_cast<std::mutex&>(callback_mutex));
    // Copied under the lock and called after its release, so that the callback may itself call
    // on_uncaptured_error or on_lost, which take the same mutex.
    callback = uncaptured_callback;
  }
  if (callback) callback(std::move(error));
}

// Sorts a driver result into three ways out: a lost device goes to the lost callback through lose
// and raises no error, the two out-of-memory results raise OutOfMemory, and anything else raises
// Internal. `call` is only text for the message.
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
  // The exchange lets one caller through even when several threads see the loss at once, so the
  // callback runs at most once.
  if (const_cast<std::atomic<bool>&>(lost).exchange(true)) return;
  std::function<void(LostReason, std::string)> callback;
  {
    std::lock_guard lock(const_cast<std::mutex&>(callback_mutex));
    callback = lost_callback;
  }
  if (callback) callback(reason, std::move(message));
}

// Queues a handle for destruction instead of destroying it, because submitted work may still use
// it. The serial is the last submission so far: an object dropped after submission 7 is destroyed
// by the first poll that sees 7 completed. Commands not yet submitted need no serial, as their
// recording holds the object's state and so keeps its destructor from calling this.
void DeviceCore::retire(Retired object) {
  object.serial = last_submitted.load();
  std::lock_guard lock(retire_mutex);
  retired.push_back(object);
}

// Destroys at once, so the caller must know the GPU is done with the object: poll checks the
// serial, and the core's destructor waits for idle.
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
      // Vulkan leaves it to the caller to synchronise a descriptor pool, and create_bind_group
      // allocates from the same pools under this mutex.
      std::lock_guard lock(const_cast<std::mutex&>(descriptor_mutex));
      vkFreeDescriptorSets(device, r.pool, 1, &set);
      break;
    }
    default:
      break;
  }
  // Freed after the object that was bound to it.
  if (r.memory) vkFreeMemory(device, r.memory, nullptr);
}

// Gives the highest serial whose work the GPU has finished. When the device is lost or the counter
// cannot be read, it counts everything submitted as done, so that poll releases what it holds and
// pending maps get an answer instead of waiting for a signal that may not come.
std::uint64_t DeviceCore::completed() const {
  if (lost.load()) {
    // A loss the driver did not report (the test hook) leaves work running: wait it out before
    // anything it uses is freed. A truly lost queue returns at once.
    if (!in_flight.empty()) vkQueueWaitIdle(queue);
    return submitted;
  }
  std::uint64_t value = 0;
  if (const VkResult r = vkGetSemaphoreCounterValue(device, timeline, &value); r != VK_SUCCESS) {
    failed(r, "vkGetSemaphoreCounterValue");
    return submitted;
  }
  return value;
}

// Wraps vkAllocateMemory with a countdown that tests set through fail_allocations_after. A
// negative count means no limit and skips the loop; 2 lets two more allocations through and
// refuses the third.
VkResult DeviceCore::allocate(const VkMemoryAllocateInfo& info, VkDeviceMemory* memory) const {
  auto& left = const_cast<std::atomic<std::int64_t>&>(allocations_left);
  std::int64_t n = left.load();
  while (n >= 0) {
    if (n == 0) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // A failed exchange loads the current count into n, so the loop tests for 0 again before the
    // next try.
    if (left.compare_exchange_weak(n, n - 1)) break;
  }
  return vkAllocateMemory(device, &info, nullptr, memory);
}

// Picks the first memory type that `bits` allows and that has every wanted and preferred flag,
// else the first with the wanted ones. With bits 0b0110, types 1 and 2 are looked at; if both have
// the wanted flags and only 2 the preferred ones, the result is 2. An empty result means that no
// allowed type has the wanted flags.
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

void DeviceCore::name(VkObjectType type, std::uint64_t handle, std::string_view label) const {
  if (!instance->debug || label.empty() || !vkSetDebugUtilsObjectNameEXT) return;
  // A string_view need not end in a zero byte, which pObjectName requires.
  const std::string text(label);
  VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
  info.objectType = type;
  info.objectHandle = handle;
  info.pObjectName = text.c_str();
  vkSetDebugUtilsObjectNameEXT(device, &info);
}

// Hands buffer and memory over together, so that the memory outlives the buffer bound to it. A
// state whose creation failed has no buffer and retires nothing; the destructors below test their
// handles in the same way.
BufferState::~BufferState() {
  if (buffer) core->retire({0, VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(buffer), memory, VK_NULL_HANDLE});
}
ShaderModuleState::~ShaderModuleState() {
  if (module) core->retire({0, VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<std::uint64_t>(module), {}, {}});
}
BindGroupLayoutState::~BindGroupLayoutState() {
  if (layout) core->retire({0, VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<std::uint64_t>(layout), {}, {}});
}
PipelineLayoutState::~PipelineLayoutState() {
  if (layout) core->retire({0, VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<std::uint64_t>(layout), {}, {}});
}
// The pool goes along because vkFreeDescriptorSets needs the one the set came from.
BindGroupState::~BindGroupState() {
  if (set) core->retire({0, VK_OBJECT_TYPE_DESCRIPTOR_SET, reinterpret_cast<std::uint64_t>(set), {}, pool});
}
ComputePipelineState::~ComputePipelineState() {
  if (pipeline) core->retire({0, VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(pipeline), {}, {}});
}
// A submitted recording is left alone, since poll gives its command buffer back and sets
// `commands` to null before the recording is reused.
Recording::~Recording() {
  // A recording dropped without submission gives its command buffer back.
  if (commands && !submitted) {
    if (!finished) vkEndCommandBuffer(commands);
    core->free_command_buffers.push_back(commands);
  }
}

void Recording::barrier() const { full_barrier(commands); }

// The depth counts even when labels are not sent to the driver, so that the checks in
// pop_debug_group and finish work the same with and without debug.
void Recording::push_label(std::string_view label) {
  ++debug_depth;
  if (!core->instance->debug || !vkCmdBeginDebugUtilsLabelEXT) return;
  char text[128];
  // Cuts the label to leave room for the closing zero byte: of 200 bytes the first 127 are kept.
  const auto n = std::min(label.size(), sizeof text - 1);
  std::memcpy(text, label.data(), n);
  text[n] = '\0';
  VkDebugUtilsLabelEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
  info.pLabelName = text;
  vkCmdBeginDebugUtilsLabelEXT(commands, &info);
}

void Recording::pop_label() {
  --debug_depth;
  if (core->instance->debug && vkCmdEndDebugUtilsLabelEXT) vkCmdEndDebugUtilsLabelEXT(commands);
}

// Shuts down when the last Device or Queue sharing the owner goes. Recordings and resource states
// hold the core and the core's lists hold them, a cycle that would keep the core alive; emptying
// the lists breaks it. The wait comes first because the GPU may still use those states. What the
// clearing retires is destroyed later, by the core's own destructor.
DeviceOwner::~DeviceOwner() {
  Device device;
  // This temporary gets a core but no owner, as the end of an owner of its own would start another
  // shutdown.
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

}  // namespace internal

using namespace internal;

// [SECTION] Buffer

bool Buffer::valid() const { return state_ && state_->buffer; }
// The size asked for, not the rounded one given to Vulkan. It stays set when creation failed, so
// only valid() tells whether there is a buffer.
std::uint64_t Buffer::size() const { return state_ ? state_->size : 0; }
std::uint32_t Buffer::usage() const { return state_ ? state_->usage : 0; }
const std::string& Buffer::label() const {
  static const std::string none;
  return state_ ? state_->label : none;
}

// Asks for a range to become readable once all work submitted so far is done. Here this is only
// noted: a later poll sees the serial complete, sets the state to mapped and calls back. The
// memory itself has been mapped since create_buffer. A refused request calls back at once with
// ValidationError.
void Buffer::map_async(std::uint64_t offset, std::uint64_t size, MapCallback callback) const {
  auto& s = *state_;
  auto& core = *s.core;
  if (!valid() || !(s.usage & BufferUsage::map_read) || s.map != BufferState::Map::unmapped || offset % 8 != 0 ||
      size % 4 != 0 || offset > s.size || size > s.size - offset) {
    core.raise(ErrorFilter::Validation, fmt::format("map_async of buffer \"{}\" [{}, +{}) is not allowed", s.label, offset, size));
    if (callback) callback(MapStatus::ValidationError);
    return;
  }
  s.map = BufferState::Map::pending;
  s.map_offset = offset;
  s.map_size = size;
  // Marks this request, so that poll can tell it from one that unmap has cancelled.
  ++s.map_generation;
  core.maps.push_back({core.submitted, state_, s.map_generation, offset, size, std::move(callback)});
}

// Offsets count from the start of the buffer, not of the mapped range. After mapping [64, +128),
// offset 128 with size 64 gives the last 64 bytes of it, and size 65 gives an empty span. The span
// points into the buffer's own memory, so it must not be used after unmap or once the buffer is
// gone.
std::span<const std::byte> Buffer::mapped_range(std::uint64_t offset, std::uint64_t size) const {
  if (!state_ || state_->map != BufferState::Map::mapped || offset < state_->map_offset ||
      offset - state_->map_offset > state_->map_size || size > state_->map_size - (offset - state_->map_offset)) {
    return {};
  }
  return {state_->mapped + offset, static_cast<std::size_t>(size)};
}

void Buffer::unmap() const {
  if (!state_) return;
  state_->map = BufferState::Map::unmapped;
  // Also cancels a request still pending: poll finds its generation stale and calls it back with
  // Aborted.
  ++state_->map_generation;
}

// [SECTION] Queue

namespace internal {

// Reserves room in CPU-visible memory for an upload and gives the block with the offset in it. It
// tries the end of the newest block, then the first free block that is large enough, then makes a
// new one. Space left in older blocks stays unused until they come round again: blocks leave with
// the next submission and return through poll.
std::optional<std::pair<internal::StagingBlock*, std::uint64_t>> stage(DeviceCore& core, std::uint64_t size) {
  // Rounds up to 16, so 20 bytes take 32 and every offset handed out is a multiple of 16.
  const std::uint64_t aligned = (size + 15) & ~std::uint64_t{15};
  if (!core.staging.empty() && core.staging.back().size - core.staging.back().used >= aligned) {
    auto& block = core.staging.back();
    const auto at = block.used;
    block.used += aligned;
    return std::pair{&block, at};
  }
  auto spare = std::ranges::find_if(core.free_staging, [&](const auto& b) { return b.size >= aligned; });
  if (spare != core.free_staging.end()) {
    core.staging.push_back(*spare);
    core.free_staging.erase(spare);
  } else {
    internal::StagingBlock block;
    // A 1 MiB upload gets a 4 MiB block that later writes share; a 10 MiB upload gets one of 10
    // MiB.
    block.size = std::max(staging_block_size, aligned);
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = block.size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (VkResult r = vkCreateBuffer(core.device, &info, nullptr, &block.buffer); r != VK_SUCCESS) {
      core.failed(r, "vkCreateBuffer");
      return std::nullopt;
    }
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(core.device, block.buffer, &requirements);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = requirements.size;
    alloc.memoryTypeIndex = core.memory_type(requirements.memoryTypeBits,
                                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
                                .value_or(0);
    void* mapped = nullptr;
    VkResult r = core.allocate(alloc, &block.memory);
    if (r == VK_SUCCESS) r = vkBindBufferMemory(core.device, block.buffer, block.memory, 0);
    if (r == VK_SUCCESS) r = vkMapMemory(core.device, block.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    if (r != VK_SUCCESS) {
      core.failed(r, "vkAllocateMemory");
      vkDestroyBuffer(core.device, block.buffer, nullptr);
      if (block.memory) vkFreeMemory(core.device, block.memory, nullptr);
      return std::nullopt;
    }
    block.mapped = static_cast<std::byte*>(mapped);
    core.staging.push_back(block);
  }
  auto& block = core.staging.back();
  block.used = aligned;
  return std::pair{&block, std::uint64_t{0}};
}

}  // namespace internal

// Copies the bytes into staging now and queues the GPU copy for the prologue of the next
// submission. The write therefore takes effect ahead of every command in that submission, even
// commands recorded before this call, and `bytes` may go once this returns. An empty write, or one
// on a lost device, does nothing.
void Queue::write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> bytes) const {
  auto& core = *core_;
  if (!buffer.valid() || !(buffer.usage() & BufferUsage::copy_dst) || offset % 4 != 0 || bytes.size() % 4 != 0 ||
      offset > buffer.size() || bytes.size() > buffer.size() - offset) {
    core.raise(ErrorFilter::Validation, fmt::format("write_buffer of {} bytes at {} into buffer \"{}\" is not allowed",
                                                    bytes.size(), offset, buffer.label()));
    return;
  }
  if (bytes.empty() || core.lost.load()) return;
  auto room = stage(core, bytes.size());
  if (!room) return;
  auto [block, at] = *room;
  std::memcpy(block->mapped + at, bytes.data(), bytes.size());
  auto& s = *buffer.state_;
  // The serial the next submission will take. A buffer whose write_serial equals it already has a
  // write queued for that submission.
  const std::uint64_t next = core.submitted + 1;
  const std::uint64_t end = offset + bytes.size();
  bool barrier = false;
  // Copies to disjoint ranges need no ordering; an overlap waits for everything queued before it,
  // so the last write wins.
  if (s.write_serial == next && overlaps(offset, end, s.write_begin, s.write_end)) {
    barrier = true;
    // Earlier writes lie behind the barrier now, so only this range needs watching.
    s.write_begin = offset;
    s.write_end = end;
  } else if (s.write_serial == next) {
    // One range grows over all unordered writes, gaps included: [0, 4) and [12, 16) are kept as
    // [0, 16). A third write to [8, 12) then takes a barrier it could do without, but no real
    // overlap is missed.
    s.write_begin = std::min(s.write_begin, offset);
    s.write_end = std::max(s.write_end, end);
  } else {
    s.write_serial = next;
    s.write_begin = offset;
    s.write_end = end;
  }
  core.copies.push_back({buffer.state_, block->buffer, VkBufferCopy{at, offset, bytes.size()}, barrier});
}

// Queues an upload into one mip level for the next submission's prologue, as write_buffer does for
// buffers. Rows may be padded, but bytes_per_row has to be a whole number of blocks. Depth and
// stencil formats and multisampled textures are refused.
void Queue::write_texture(const Texture& texture, std::uint32_t mip_level, std::span<const std::byte> bytes,
                          std::uint32_t bytes_per_row) const {
  auto& core = *core_;
  const auto& d = texture.descriptor();
  const auto layout = copy_layout(d, mip_level, bytes_per_row);
  const auto& [block, size, block_bytes, row_bytes, needed, layers, depth] = layout;
  if (!texture.valid() || !(d.usage & TextureUsage::copy_dst) || block_bytes == 0 || block.depth || block.stencil ||
      d.sample_count != 1 || mip_level >= d.mip_level_count || bytes_per_row % block_bytes != 0 ||
      bytes_per_row < row_bytes || bytes.size() < needed) {
    core.raise(ErrorFilter::Validation, fmt::format("write_texture of {} bytes into level {} of texture \"{}\" is not allowed",
                                                    bytes.size(), mip_level, d.label));
    return;
  }
  if (core.lost.load()) return;
  // Offsets in the staging blocks are 16-byte aligned, a multiple of every block size.
  auto room = stage(core, needed);
  if (!room) return;
  auto [staged, at] = *room;
  std::memcpy(staged->mapped + at, bytes.data(), needed);
  auto& t = *texture.state_;
  const std::uint64_t next = core.submitted + 1;
  // A second write to the texture in one frame waits for the first, so the last one wins.
  const bool barrier = t.write_serial == next;
  t.write_serial = next;
  PendingCopy copy;
  copy.source = staged->buffer;
  copy.barrier_before = barrier;
  copy.texture = texture.state_;
  copy.image_region.bufferOffset = at;
  // Vulkan counts the row length in texels: with 4 by 4 blocks of 16 bytes, 256 bytes per row are
  // 16 blocks or 64 texels.
  copy.image_region.bufferRowLength = bytes_per_row / block_bytes * block.width;
  copy.image_region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip_level, 0, layers};
  copy.image_region.imageExtent = {size.width, size.height, depth};
  core.copies.push_back(std::move(copy));
}

// A submission without commands still carries the queued writes and clears, and moves the serial
// on.
void Queue::submit() const { submit(CommandBuffer{}); }

// Takes the recording out of the command buffer and refuses it unless it is finished and not yet
// submitted. A refused recording is dropped, and the queued writes stay for the next submission. A
// command buffer without a recording goes through as an empty submission.
void Queue::submit(CommandBuffer&& commands) const {
  auto& core = *core_;
  auto recording = std::move(commands.recording_);
  if (recording) {
    if (!recording->finished || recording->submitted) {
      core.raise(ErrorFilter::Validation, "a command buffer was submitted unfinished or twice");
      return;
    }
    for (const auto& b : recording->used_buffers) {
      // A pending map counts as well as a completed one, since its callback would otherwise hand
      // out memory that this submission may be writing.
      if (b->map != BufferState::Map::unmapped) {
        core.raise(ErrorFilter::Validation,
                   fmt::format("buffer \"{}\" is used by a submission while it is mapped", b->label));
        return;
      }
    }
    recording->submitted = true;
  }
  internal::submit(core, std::move(recording), VK_NULL_HANDLE);
}

namespace internal {

// Sends one batch of at most two command buffers: a prologue with everything queued since the last
// submission, then the caller's recording. A lost device drops the call silently. `present_ready`,
// unless null, is signalled along with the timeline. The InFlight entry holds what the GPU uses
// until poll sees its serial completed.
void submit(DeviceCore& core, std::shared_ptr<Recording> recording, VkSemaphore present_ready) {
  if (core.lost.load()) return;

  internal::InFlight flight;
  if (!core.free_retained.empty()) {
    flight.retained = std::move(core.free_retained.back());
    core.free_retained.pop_back();
  }
  flight.serial = core.submitted + 1;
  std::vector<std::shared_ptr<BufferState>> fills;
  std::vector<std::shared_ptr<TextureState>> inits;
  {
    std::lock_guard lock(core.zero_mutex);
    // create_buffer adds to these lists under the same lock, so they are swapped out quickly and
    // recorded without holding it.
    fills.swap(core.zero_fills);
    inits.swap(core.texture_inits);
  }
  VkCommandBuffer prologue = VK_NULL_HANDLE;
  if (!fills.empty() || !inits.empty() || !core.copies.empty()) {
    if (!core.free_command_buffers.empty()) {
      prologue = core.free_command_buffers.back();
      core.free_command_buffers.pop_back();
    } else {
      VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
      alloc.commandPool = core.command_pool;
      alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
      alloc.commandBufferCount = 1;
      if (VkResult r = vkAllocateCommandBuffers(core.device, &alloc, &prologue); r != VK_SUCCESS) {
        core.failed(r, "vkAllocateCommandBuffers");
        return;
      }
    }
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(prologue, &begin);
    // Waits for earlier submissions, which may still read or write what the commands below
    // overwrite.
    full_barrier(prologue);
    // Zeros go first, because a new buffer may have writes queued already, and those have to land
    // on top of the zeros.
    for (auto& b : fills) {
      vkCmdFillBuffer(prologue, b->buffer, 0, VK_WHOLE_SIZE, 0);
      flight.retained.push_back(std::move(b));
    }
    for (auto& t : inits) {
      record_texture_init(prologue, *t);
      flight.retained.push_back(std::move(t));
    }
    // The loops moved the pointers out but left the lists at their length, so empty() still tells
    // whether anything was recorded.
    if (!fills.empty() || !inits.empty()) full_barrier(prologue);
    for (auto& copy : core.copies) {
      if (copy.barrier_before) full_barrier(prologue);
      if (copy.texture) {
        vkCmdCopyBufferToImage(prologue, copy.source, copy.texture->image, VK_IMAGE_LAYOUT_GENERAL, 1,
                               &copy.image_region);
        flight.retained.push_back(std::move(copy.texture));
      } else {
        vkCmdCopyBuffer(prologue, copy.source, copy.destination->buffer, 1, &copy.region);
        flight.retained.push_back(std::move(copy.destination));
      }
    }
    core.copies.clear();
    // The recording that follows reads what was just copied. A pipeline barrier also covers later
    // command buffers on the same queue.
    full_barrier(prologue);
    vkEndCommandBuffer(prologue);
  }
  // Clearing drops the moved-out pointers and keeps the allocation, which goes back below unless
  // something new was queued in the meantime.
  fills.clear();
  inits.clear();
  {
    std::lock_guard lock(core.zero_mutex);
    if (core.zero_fills.empty()) core.zero_fills.swap(fills);  // keeps the capacity
    if (core.texture_inits.empty()) core.texture_inits.swap(inits);
  }

  VkCommandBufferSubmitInfo buffers[2]{{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO},
                                       {VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO}};
  std::uint32_t count = 0;
  if (prologue) buffers[count++].commandBuffer = prologue;
  if (recording) buffers[count++].commandBuffer = recording->commands;
  VkSemaphoreSubmitInfo signal[2]{{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO}, {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO}};
  signal[0].semaphore = core.timeline;
  // Timeline semaphores need growing values, so each flight signals the last accepted serial plus
  // 1; completed reads this value back.
  signal[0].value = flight.serial;
  signal[0].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  signal[1].semaphore = present_ready;
  signal[1].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
  VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
  submit.commandBufferInfoCount = count;
  submit.pCommandBufferInfos = buffers;
  submit.signalSemaphoreInfoCount = present_ready ? 2 : 1;
  submit.pSignalSemaphoreInfos = signal;
  // Set by hold_next_submission: the GPU does not start this batch until release_submission
  // signals the value. Clearing the flag keeps later batches from waiting on it too.
  if (core.hold_pending) {
    wait.semaphore = core.hold;
    wait.value = core.hold_value;
    wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    submit.waitSemaphoreInfoCount = 1;
    submit.pWaitSemaphoreInfos = &wait;
    core.hold_pending = false;
  }
  if (VkResult r = vkQueueSubmit2(core.queue, 1, &submit, VK_NULL_HANDLE); r != VK_SUCCESS) {
    core.failed(r, "vkQueueSubmit2");
    return;
  }
  flight.prologue = prologue;
  flight.recording = std::move(recording);
  // The staging blocks stay with this flight until the GPU has read them.
  flight.staging.swap(core.staging);
  if (!core.spare_staging_lists.empty()) {
    core.staging = std::move(core.spare_staging_lists.back());
    core.spare_staging_lists.pop_back();
  }
  // The serial is spent only after the queue took the work, so a wait for core.submitted asks for
  // a value that a submission signals. retire reads the atomic copy beside it.
  core.submitted = flight.serial;
  core.last_submitted.store(flight.serial);
  core.in_flight.push_back(std::move(flight));
}

}  // namespace internal

// [SECTION] Device

Features Device::features() const { return core_->features; }
Limits Device::limits() const { return core_->limits; }
const AdapterInfo& Device::adapter_info() const { return core_->info; }
// The queue shares the owner, so holding a Queue alone keeps the device from shutting down.
Queue Device::queue() const {
  Queue q;
  q.owner_ = owner_;
  q.core_ = core_;
  return q;
}

// Creates the buffer, gives it memory of its own and sees to it that it starts as zeros. On a
// failure the result keeps size, usage and label but has no Vulkan buffer, and the error has been
// raised already. Buffers the CPU maps need host-visible, coherent memory, cached if possible; the
// others prefer device-local memory.
Buffer Device::create_buffer(const BufferDescriptor& descriptor) const {
  auto& core = *core_;
  Buffer result;
  result.state_ = std::make_shared<BufferState>();
  auto& s = *result.state_;
  s.core = core_;
  s.size = descriptor.size;
  s.usage = descriptor.usage;
  s.label = descriptor.label;
  if (descriptor.size > core.limits[Limit::max_buffer_size] && core.limits[Limit::max_buffer_size] != 0) {
    core.raise(ErrorFilter::Validation,
               fmt::format("buffer \"{}\" of {} bytes passes the device's buffer size limit", s.label, s.size));
    return result;
  }
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  // Rounds up to 4 with a minimum of 4, since Vulkan allows no empty buffer and fills work in
  // 4-byte units: 0 becomes 4 and 5 becomes 8.
  info.size = std::max<std::uint64_t>(4, (descriptor.size + 3) & ~std::uint64_t{3});
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (s.usage & BufferUsage::index) info.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (s.usage & BufferUsage::vertex) info.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (s.usage & BufferUsage::uniform) info.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (s.usage & BufferUsage::storage) info.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (s.usage & BufferUsage::indirect) info.usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  VkBuffer buffer = VK_NULL_HANDLE;
  if (VkResult r = vkCreateBuffer(core.device, &info, nullptr, &buffer); r != VK_SUCCESS) {
    core.failed(r, "vkCreateBuffer");
    return result;
  }
  VkMemoryRequirements requirements;
  vkGetBufferMemoryRequirements(core.device, buffer, &requirements);
  const bool host = s.usage & (BufferUsage::map_read | BufferUsage::map_write);
  const auto type = host ? core.memory_type(requirements.memoryTypeBits,
                                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                            VK_MEMORY_PROPERTY_HOST_CACHED_BIT)
                         : core.memory_type(requirements.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  alloc.allocationSize = requirements.size;
  alloc.memoryTypeIndex = type.value_or(0);
  VkDeviceMemory memory = VK_NULL_HANDLE;
  // Having no fitting memory type is reported like memory that has run out.
  VkResult r = type ? core.allocate(alloc, &memory) : VK_ERROR_OUT_OF_DEVICE_MEMORY;
  void* mapped = nullptr;
  if (r == VK_SUCCESS) r = vkBindBufferMemory(core.device, buffer, memory, 0);
  // Stays mapped for the buffer's life; map_async and unmap only change its state.
  if (r == VK_SUCCESS && host) r = vkMapMemory(core.device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
  if (r != VK_SUCCESS) {
    vkDestroyBuffer(core.device, buffer, nullptr);
    if (memory) vkFreeMemory(core.device, memory, nullptr);
    core.failed(r, fmt::format("allocating buffer \"{}\"", s.label));
    return result;
  }
  s.buffer = buffer;
  s.memory = memory;
  s.mapped = static_cast<std::byte*>(mapped);
  core.name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(buffer), s.label);
  if (s.mapped) {
    // Nothing on the GPU can know this memory yet, so the CPU may clear it.
    std::memset(s.mapped, 0, static_cast<std::size_t>(info.size));
  } else {
    // The next submission's prologue fills it with zeros. The list shares the state, so the buffer
    // lives at least until then.
    std::lock_guard lock(core.zero_mutex);
    core.zero_fills.push_back(result.state_);
  }
  return result;
}

// The words go to the driver as they are; only an empty span is refused here. The module handle is
// null after a failure, which create_compute_pipeline tests.
ShaderModule Device::create_shader_module(std::string_view label, std::span<const std::uint32_t> words) const {
  ShaderModule result;
  result.state_ = std::make_shared<internal::ShaderModuleState>();
  result.state_->core = core_;
  VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  info.codeSize = words.size_bytes();
  info.pCode = words.data();
  if (words.empty()) {
    core_->raise(ErrorFilter::Validation, fmt::format("shader module \"{}\" is empty", label));
    return result;
  }
  if (VkResult r = vkCreateShaderModule(core_->device, &info, nullptr, &result.state_->module); r != VK_SUCCESS) {
    result.state_->module = VK_NULL_HANDLE;
    core_->failed(r, "vkCreateShaderModule");
  }
  core_->name(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<std::uint64_t>(result.state_->module), label);
  return result;
}

namespace {
// What is neither texture, sampler nor uniform is bound as a storage buffer. The layout and the
// descriptor writes have to agree on the type, so both are made from this one answer.
VkDescriptorType descriptor_type(const BindGroupLayoutEntry& e) {
  if (e.type == BindingType::SampledTexture) return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  if (e.type == BindingType::Sampler) return VK_DESCRIPTOR_TYPE_SAMPLER;
  if (e.type == BindingType::Uniform) {
    return e.has_dynamic_offset ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  }
  return e.has_dynamic_offset ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}
constexpr VkShaderStageFlags all_stages =
    VK_SHADER_STAGE_COMPUTE_BIT | VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
}  // namespace

// Turns the entries into Vulkan bindings and stops at the first one not allowed. Only sampled
// textures may form arrays (a count above 1), which need the TextureBindingArray feature and have
// to keep both count limits; textures and samplers take no dynamic offset. A refused layout keeps
// a null handle, so create_bind_group refuses it as well.
BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const {
  BindGroupLayout result;
  result.state_ = std::make_shared<internal::BindGroupLayoutState>();
  result.state_->core = core_;
  result.state_->entries = descriptor.entries;
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  std::vector<VkDescriptorBindingFlags> flags;
  bool arrays = false;
  for (const auto& e : descriptor.entries) {
    const bool array = e.count > 1;
    if (e.count == 0 || (array && e.type != BindingType::SampledTexture) ||
        (e.has_dynamic_offset && (e.type == BindingType::SampledTexture || e.type == BindingType::Sampler)) ||
        (array && (!core_->features.contains(Feature::TextureBindingArray) ||
                   e.count > core_->limits[Limit::max_binding_array_elements_per_shader_stage] ||
                   e.count > core_->sampled_images_per_stage))) {
      core_->raise(ErrorFilter::Validation,
                   fmt::format("binding {} of bind group layout \"{}\" is not allowed", e.binding, descriptor.label));
      result.state_->entries.clear();
      return result;
    }
    bindings.push_back({e.binding, descriptor_type(e), e.count, all_stages, nullptr});
    // Partially bound arrays may leave elements unwritten, which lets create_bind_group accept a
    // texture list shorter than the count.
    flags.push_back(array && core_->partially_bound ? VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT : 0);
    arrays = arrays || array;
  }
  VkDescriptorSetLayoutBindingFlagsCreateInfo binding_flags{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO};
  binding_flags.bindingCount = static_cast<std::uint32_t>(flags.size());
  binding_flags.pBindingFlags = flags.data();
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  if (arrays) info.pNext = &binding_flags;
  info.bindingCount = static_cast<std::uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  if (VkResult r = vkCreateDescriptorSetLayout(core_->device, &info, nullptr, &result.state_->layout); r != VK_SUCCESS) {
    result.state_->layout = VK_NULL_HANDLE;
    core_->failed(r, "vkCreateDescriptorSetLayout");
  }
  core_->name(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<std::uint64_t>(result.state_->layout), descriptor.label);
  return result;
}

// Group i becomes descriptor set i. The layout states are kept too, because set_bind_group later
// compares a bind group's layout with them by pointer. One invalid layout refuses the whole.
PipelineLayout Device::create_pipeline_layout(std::string_view label, std::span<const BindGroupLayout> groups) const {
  PipelineLayout result;
  result.state_ = std::make_shared<internal::PipelineLayoutState>();
  result.state_->core = core_;
  std::vector<VkDescriptorSetLayout> sets;
  for (const auto& g : groups) {
    result.state_->groups.push_back(g.state_);
    sets.push_back(g.state_ ? g.state_->layout : VK_NULL_HANDLE);
  }
  if (std::ranges::find(sets, VK_NULL_HANDLE) != sets.end()) {
    core_->raise(ErrorFilter::Validation, fmt::format("pipeline layout \"{}\" names an invalid bind group layout", label));
    return result;
  }
  VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  info.setLayoutCount = static_cast<std::uint32_t>(sets.size());
  info.pSetLayouts = sets.data();
  if (VkResult r = vkCreatePipelineLayout(core_->device, &info, nullptr, &result.state_->layout); r != VK_SUCCESS) {
    result.state_->layout = VK_NULL_HANDLE;
    core_->failed(r, "vkCreatePipelineLayout");
  }
  core_->name(VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<std::uint64_t>(result.state_->layout), label);
  return result;
}

// Checks the entries against the layout, collects the descriptor writes, allocates a set and
// writes it in one call. The state holds what it names, so that textures, samplers and buffers
// live as long as the group; buffers have a list of their own because submissions check whether
// they are mapped. An early return leaves the set null, which set_bind_group refuses.
BindGroup Device::create_bind_group(const BindGroupDescriptor& descriptor) const {
  auto& core = *core_;
  BindGroup result;
  result.state_ = std::make_shared<internal::BindGroupState>();
  auto& s = *result.state_;
  s.core = core_;
  s.layout = descriptor.layout.state_;
  if (!s.layout || !s.layout->layout || descriptor.entries.size() != s.layout->entries.size()) {
    core.raise(ErrorFilter::Validation, fmt::format("bind group \"{}\" does not match its layout", descriptor.label));
    return result;
  }
  // Both lists get their full length first, because the writes point into them until
  // vkUpdateDescriptorSets, and growing them would move the elements.
  std::vector<VkDescriptorBufferInfo> infos(descriptor.entries.size());
  std::vector<std::vector<VkDescriptorImageInfo>> images(descriptor.entries.size());
  std::vector<VkWriteDescriptorSet> writes;
  for (std::size_t i = 0; i < descriptor.entries.size(); ++i) {
    const auto& e = descriptor.entries[i];
    const auto entry = std::ranges::find(s.layout->entries, e.binding, &BindGroupLayoutEntry::binding);
    if (entry != s.layout->entries.end() &&
        (entry->type == BindingType::SampledTexture || entry->type == BindingType::Sampler)) {
      const bool texture = entry->type == BindingType::SampledTexture;
      // A list of 10 textures for a count of 64 passes only on a device with partially bound
      // arrays; an empty list or one longer than the count is refused.
      bool valid = texture ? !e.textures.empty() && e.textures.size() <= entry->count &&
                                 (e.textures.size() == entry->count || core.partially_bound)
                           : e.sampler.valid();
      for (const auto& t : e.textures) {
        if (!valid) break;
        valid = t.valid() && (t.descriptor().usage & TextureUsage::texture_binding) && t.descriptor().sample_count == 1;
        if (valid) {
          const VkImageView view = view_of(*t.state_);
          valid = view != VK_NULL_HANDLE;
          images[i].push_back({VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_GENERAL});
          s.others.push_back(t.state_);
        }
      }
      if (!valid) {
        core.raise(ErrorFilter::Validation, fmt::format("binding {} of bind group \"{}\" is not a valid {}", e.binding,
                                                        descriptor.label, texture ? "texture list" : "sampler"));
        return result;
      }
      if (!texture) {
        images[i].push_back({e.sampler.state_->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
        s.others.push_back(e.sampler.state_);
      }
      VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      write.dstBinding = e.binding;
      write.descriptorCount = static_cast<std::uint32_t>(images[i].size());
      write.descriptorType = descriptor_type(*entry);
      write.pImageInfo = images[i].data();
      writes.push_back(write);
      continue;
    }
    // Without a size the range runs to the end of the buffer. An offset past the end gives 0 here
    // instead of wrapping round, and is refused below.
    const std::uint64_t size = e.size.value_or(e.buffer.size() >= e.offset ? e.buffer.size() - e.offset : 0);
    if (entry == s.layout->entries.end() || !e.buffer.valid() || e.offset > e.buffer.size() ||
        size > e.buffer.size() - e.offset || size == 0) {
      core.raise(ErrorFilter::Validation,
                 fmt::format("binding {} of bind group \"{}\" is not a valid buffer range", e.binding, descriptor.label));
      return result;
    }
    const bool uniform = entry->type == BindingType::Uniform;
    const Limit align = uniform ? Limit::min_uniform_buffer_offset_alignment : Limit::min_storage_buffer_offset_alignment;
    const Limit range = uniform ? Limit::max_uniform_buffer_binding_size : Limit::max_storage_buffer_binding_size;
    if ((core.limits[align] && e.offset % core.limits[align] != 0) || (core.limits[range] && size > core.limits[range])) {
      core.raise(ErrorFilter::Validation,
                 fmt::format("binding {} of bind group \"{}\" breaks an offset or size limit", e.binding, descriptor.label));
      return result;
    }
    if (entry->has_dynamic_offset) {
      s.dynamic.push_back({e.binding, core.limits[align], e.buffer.size() - e.offset - size});
    }
    infos[i] = {e.buffer.state_->buffer, e.offset, size};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstBinding = e.binding;
    write.descriptorCount = 1;
    write.descriptorType = descriptor_type(*entry);
    write.pBufferInfo = &infos[i];
    writes.push_back(write);
    s.buffers.push_back(e.buffer.state_);
  }
  {
    std::lock_guard lock(core.descriptor_mutex);
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &s.layout->layout;
    // This start value sends the very first bind group straight to the creation of a pool.
    VkResult r = VK_ERROR_OUT_OF_POOL_MEMORY;
    if (!core.descriptor_pools.empty()) {
      alloc.descriptorPool = core.descriptor_pools.back();
      r = vkAllocateDescriptorSets(core.device, &alloc, &s.set);
    }
    if (r == VK_ERROR_OUT_OF_POOL_MEMORY || r == VK_ERROR_FRAGMENTED_POOL) {
      // A new pool when the last one is full: pools only grow in number, sets are freed one by one.
      // A pool holds at least one set of this layout, however long its texture arrays.
      std::uint32_t textures = 0;
      // A layout with 5000 textures gets a pool with room for 5000 instead of 4096.
      for (const auto& e : s.layout->entries) textures += e.type == BindingType::SampledTexture ? e.count : 0;
      const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, pool_descriptors},
                                            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, pool_descriptors},
                                            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, pool_descriptors},
                                            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, pool_descriptors},
                                            {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, std::max(pool_textures, textures)},
                                            {VK_DESCRIPTOR_TYPE_SAMPLER, pool_descriptors}};
      VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
      pool_info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
      pool_info.maxSets = pool_sets;
      pool_info.poolSizeCount = 6;
      pool_info.pPoolSizes = sizes;
      VkDescriptorPool pool = VK_NULL_HANDLE;
      r = vkCreateDescriptorPool(core.device, &pool_info, nullptr, &pool);
      if (r == VK_SUCCESS) {
        core.descriptor_pools.push_back(pool);
        alloc.descriptorPool = pool;
        r = vkAllocateDescriptorSets(core.device, &alloc, &s.set);
      }
    }
    if (r != VK_SUCCESS) {
      s.set = VK_NULL_HANDLE;
      core.failed(r, "vkAllocateDescriptorSets");
      return result;
    }
    s.pool = alloc.descriptorPool;
  }
  // Vulkan takes dynamic offsets in the order of binding numbers, while the entries may come in
  // another: bindings listed as 3 and 1 take their offsets as 1 and 3.
  std::ranges::sort(s.dynamic, {}, &internal::BindGroupState::Dynamic::binding);
  for (auto& w : writes) w.dstSet = s.set;
  vkUpdateDescriptorSets(core.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
  core.name(VK_OBJECT_TYPE_DESCRIPTOR_SET, reinterpret_cast<std::uint64_t>(s.set), descriptor.label);
  return result;
}

// The state shares the layout, which a pass still needs for binding groups after the caller has
// dropped it. The pipeline cache is optional. A driver failure leaves a null pipeline, which
// set_pipeline refuses.
ComputePipeline Device::create_compute_pipeline(const ComputePipelineDescriptor& descriptor) const {
  ComputePipeline result;
  result.state_ = std::make_shared<internal::ComputePipelineState>();
  result.state_->core = core_;
  result.state_->layout = descriptor.layout.state_;
  if (!descriptor.layout.state_ || !descriptor.layout.state_->layout || !descriptor.module.state_ ||
      !descriptor.module.state_->module) {
    core_->raise(ErrorFilter::Validation, fmt::format("compute pipeline \"{}\" has an invalid layout or module", descriptor.label));
    return result;
  }
  VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = descriptor.module.state_->module;
  info.stage.pName = descriptor.entry_point.c_str();
  info.layout = descriptor.layout.state_->layout;
  const VkPipelineCache cache = descriptor.cache.state_ ? descriptor.cache.state_->cache : VK_NULL_HANDLE;
  if (VkResult r = vkCreateComputePipelines(core_->device, cache, 1, &info, nullptr, &result.state_->pipeline);
      r != VK_SUCCESS) {
    result.state_->pipeline = VK_NULL_HANDLE;
    core_->failed(r, "vkCreateComputePipelines");
  }
  core_->name(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(result.state_->pipeline), descriptor.label);
  return result;
}

// Begins recording at once, reusing a recording and a command buffer given back earlier where
// there are any. If no command buffer can be allocated, `commands` stays null and live() refuses
// later calls on the encoder. The label opens a debug group that finish closes.
CommandEncoder Device::create_command_encoder(std::string_view label) const {
  auto& core = *core_;
  CommandEncoder encoder;
  encoder.core_ = core_;
  if (!core.free_recordings.empty()) {
    encoder.recording_ = std::move(core.free_recordings.back());
    core.free_recordings.pop_back();
  } else {
    encoder.recording_ = std::make_shared<internal::Recording>();
  }
  auto& rec = *encoder.recording_;
  rec.core = core_;
  if (!core.free_command_buffers.empty()) {
    rec.commands = core.free_command_buffers.back();
    core.free_command_buffers.pop_back();
  } else {
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = core.command_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    if (VkResult r = vkAllocateCommandBuffers(core.device, &alloc, &rec.commands); r != VK_SUCCESS) {
      rec.commands = VK_NULL_HANDLE;
      core.failed(r, "vkAllocateCommandBuffers");
      return encoder;
    }
  }
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(rec.commands, &begin);
  // Every submission starts after the writes of all earlier ones.
  rec.barrier();
  if (!label.empty()) encoder.push_debug_group(label);
  return encoder;
}

// The scope goes on this thread's own stack, so it has to be popped on the same thread.
void Device::push_error_scope(ErrorFilter filter) const { internal::scopes.push_back({core_.get(), filter, std::nullopt}); }

// Removes the innermost scope of this device and gives the first error it caught, or nothing when
// it caught none. Scopes of other devices above it on the stack stay where they are.
std::optional<GpuError> Device::pop_error_scope() const {
  auto& scopes = internal::scopes;
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    if (it->device == core_.get()) {
      auto caught = std::move(it->caught);
      // A reverse iterator's base points one element behind it, so the base of the next one is the
      // element itself.
      scopes.erase(std::next(it).base());
      return caught;
    }
  }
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

// Collects what the GPU has finished, in a fixed order: flights give back their buffers, lists and
// references, then maps are answered, then retired objects are destroyed. With Wait::yes it first
// blocks until the last submission is done. While the device lives, retired objects are destroyed
// here, so submitting without polling lets them pile up.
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
  std::size_t finished = 0;
  for (auto& flight : core.in_flight) {
    // Flights lie in serial order, so the first unfinished one ends the search.
    if (flight.serial > done) break;
    ++finished;
    if (flight.prologue) core.free_command_buffers.push_back(flight.prologue);
    if (flight.recording) {
      auto& rec = *flight.recording;
      core.free_command_buffers.push_back(rec.commands);
      // The command buffer belongs to the free list now; left here, it would be given back a
      // second time when the recording is destroyed.
      rec.commands = VK_NULL_HANDLE;
      rec.retained.clear();
      rec.used_buffers.clear();
      rec.finished = rec.submitted = rec.open_pass = false;
      rec.debug_depth = 0;
      // Kept with its lists' capacity for the next encoder, so that steady frames do not allocate.
      if (flight.recording.use_count() == 1) core.free_recordings.push_back(std::move(flight.recording));
      flight.recording.reset();
    }
    for (auto& block : flight.staging) {
      block.used = 0;
      core.free_staging.push_back(block);
    }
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
    // A request is current only while its buffer has the generation it was made with and is still
    // pending. If map_async made generation 1 and unmap then made it 2, the callback gets Aborted
    // and the buffer's state is left alone.
    const bool current = m.buffer->map_generation == m.generation && m.buffer->map == BufferState::Map::pending;
    const bool ok = current && !core.lost.load();
    // The state changes before the callback runs, so that the callback can call mapped_range or
    // unmap.
    if (ok) m.buffer->map = BufferState::Map::mapped;
    if (current && !ok) m.buffer->map = BufferState::Map::unmapped;
    if (m.callback) m.callback(ok ? MapStatus::Success : MapStatus::Aborted);
  }
  core.ready_maps.clear();

  // Locked only now: the steps above can drop the last reference to a resource, whose destructor
  // calls retire and takes this mutex, and one thread must not lock a std::mutex twice.
  std::lock_guard lock(core.retire_mutex);
  std::erase_if(core.retired, [&](const internal::Retired& r) {
    if (r.serial > done) return false;
    core.destroy(r);
    return true;
  });
}

// Gives test figures if any are set, else the driver's, and nothing without the memory budget
// support. Only device-local heaps count, and they are summed: budgets of 8 GiB and 1 GiB give 9
// GiB as recommended.
std::optional<MemoryFigures> Device::memory_figures() const {
  {
    std::lock_guard lock(core_->fake_mutex);
    if (core_->fake_figures) return *core_->fake_figures;
  }
  if (!core_->memory_budget) return std::nullopt;
  VkPhysicalDeviceMemoryBudgetPropertiesEXT budget{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT};
  VkPhysicalDeviceMemoryProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2};
  properties.pNext = &budget;
  vkGetPhysicalDeviceMemoryProperties2(core_->physical, &properties);
  MemoryFigures figures;
  for (std::uint32_t i = 0; i < properties.memoryProperties.memoryHeapCount; ++i) {
    if (!(properties.memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)) continue;
    figures.recommended += budget.heapBudget[i];
    figures.current += budget.heapUsage[i];
  }
  return figures;
}

void* Device::handle() const { return core_->device; }

std::uint32_t QuerySet::count() const { return state_ ? state_->count : 0; }

namespace internal {
QuerySetState::~QuerySetState() {
  if (pool) core->retire({0, VK_OBJECT_TYPE_QUERY_POOL, reinterpret_cast<std::uint64_t>(pool), {}, {}});
}
const std::shared_ptr<QuerySetState>& query_state(const QuerySet& set) { return set.state_; }
}  // namespace internal

// Needs the TimestampQuery feature and 1 to 4096 slots. The count is stored only after the pool
// exists, and valid_slot relies on it to refuse slots of a failed set.
QuerySet Device::create_query_set(std::string_view label, std::uint32_t count) const {
  QuerySet result;
  result.state_ = std::make_shared<internal::QuerySetState>();
  result.state_->core = core_;
  if (!core_->features.contains(Feature::TimestampQuery) || count == 0 || count > 4096) {
    core_->raise(ErrorFilter::Validation, fmt::format("query set \"{}\" is not allowed", label));
    return result;
  }
  VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
  info.queryType = VK_QUERY_TYPE_TIMESTAMP;
  info.queryCount = count;
  if (VkResult r = vkCreateQueryPool(core_->device, &info, nullptr, &result.state_->pool); r != VK_SUCCESS) {
    result.state_->pool = VK_NULL_HANDLE;
    core_->failed(r, "vkCreateQueryPool");
    return result;
  }
  result.state_->count = count;
  // Every slot starts reset: a slot that is never written resolves to zero.
  vkResetQueryPool(core_->device, result.state_->pool, 0, count);
  core_->name(VK_OBJECT_TYPE_QUERY_POOL, reinterpret_cast<std::uint64_t>(result.state_->pool), label);
  return result;
}

// Nanoseconds per timestamp tick: with a period of 10, a difference of 500 ticks is 5000 ns.
float Device::timestamp_period() const {
  VkPhysicalDeviceProperties properties;
  vkGetPhysicalDeviceProperties(core_->physical, &properties);
  return properties.limits.timestampPeriod;
}

// [SECTION] Recording

void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset, const Buffer& destination,
                                           std::uint64_t destination_offset, std::uint64_t size) {
  auto* live_rec = live("copy_buffer_to_buffer");
  if (!live_rec) return;
  auto& rec = *live_rec;
  // Each size is compared with what is left after its offset, so large values cannot wrap round.
  // An open pass or a finished recording refuses the copy too.
  if (!source.valid() || !destination.valid() || !(source.usage() & BufferUsage::copy_src) ||
      !(destination.usage() & BufferUsage::copy_dst) || size % 4 != 0 || source_offset > source.size() ||
      size > source.size() - source_offset || destination_offset > destination.size() ||
      size > destination.size() - destination_offset || rec.open_pass || rec.finished) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("copy of {} bytes from \"{}\" to \"{}\" is not allowed", size,
                                                         source.label(), destination.label()));
    return;
  }
  if (size == 0) return;
  rec.barrier();
  const VkBufferCopy region{source_offset, destination_offset, size};
  vkCmdCopyBuffer(rec.commands, source.state_->buffer, destination.state_->buffer, 1, &region);
  // Keeps the buffers alive with the recording and lets Queue::submit check that neither is
  // mapped.
  rec.used_buffers.push_back(source.state_);
  rec.used_buffers.push_back(destination.state_);
}

void CommandEncoder::clear_buffer(const Buffer& buffer, std::uint64_t offset, std::optional<std::uint64_t> size) {
  auto* live_rec = live("clear_buffer");
  if (!live_rec) return;
  auto& rec = *live_rec;
  // Without a size the clear runs to the end. An offset past the end gives 0 bytes here and fails
  // the range test below.
  const std::uint64_t bytes = size.value_or(buffer.size() >= offset ? buffer.size() - offset : 0);
  if (!buffer.valid() || !(buffer.usage() & BufferUsage::copy_dst) || offset % 4 != 0 || bytes % 4 != 0 ||
      offset > buffer.size() || bytes > buffer.size() - offset || rec.open_pass || rec.finished) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("clear of buffer \"{}\" is not allowed", buffer.label()));
    return;
  }
  if (bytes == 0) return;
  rec.barrier();
  vkCmdFillBuffer(rec.commands, buffer.state_->buffer, offset, bytes, 0);
  rec.used_buffers.push_back(buffer.state_);
}

namespace {
// A slot not asked for is fine; one asked for has to lie below the set's count.
bool valid_slot(const std::optional<TimestampWrites>& t, std::optional<std::uint32_t> slot) {
  return !slot || (t->query_set.count() > *slot);
}
void write_timestamp(internal::Recording& rec, const QuerySet& set, std::uint32_t slot);
}  // namespace

// Opens a pass on the encoder's recording; a second one cannot begin until end clears open_pass. A
// refused pass has no recording, and calls on it then do nothing. The end timestamp is kept in the
// pass and written by ComputePass::end.
ComputePass CommandEncoder::begin_compute_pass(std::string_view label, std::optional<TimestampWrites> timestamps) {
  ComputePass pass;
  auto* live_rec = live("begin_compute_pass");
  if (!live_rec) return pass;
  auto& rec = *live_rec;
  pass.core_ = rec.core;
  if (rec.open_pass || rec.finished ||
      (timestamps && (!rec.core->features.contains(Feature::TimestampQuery) || !valid_slot(timestamps, timestamps->beginning) ||
                      !valid_slot(timestamps, timestamps->end)))) {
    rec.core->raise(ErrorFilter::Validation, "a pass began while another was open, after finish, or with bad timestamps");
    return pass;
  }
  pass.recording_ = recording_;
  rec.open_pass = true;
  rec.barrier();
  if (!label.empty()) push_debug_group(label);
  pass.labelled_ = !label.empty();
  if (timestamps && timestamps->beginning) write_timestamp(rec, timestamps->query_set, *timestamps->beginning);
  pass.timestamps_ = std::move(timestamps);
  return pass;
}

namespace {
void write_timestamp(internal::Recording& rec, const QuerySet& set, std::uint32_t slot) {
  const auto& state = internal::query_state(set);
  // Each slot is reset just before it is written, so that one left out stays unavailable.
  vkCmdResetQueryPool(rec.commands, state->pool, slot, 1);
  vkCmdWriteTimestamp2(rec.commands, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, state->pool, slot);
  rec.retain(state);
}
}  // namespace

// Copies query slots into a buffer, 8 bytes each: first 2 and count 4 take slots 2 to 5 and fill
// 32 bytes from `offset`, which has to be a multiple of 256.
void CommandEncoder::resolve_query_set(const QuerySet& set, std::uint32_t first, std::uint32_t count,
                                       const Buffer& destination, std::uint64_t offset) {
  auto* live_rec = live("resolve_query_set");
  if (!live_rec) return;
  auto& rec = *live_rec;
  const auto& state = internal::query_state(set);
  if (!state || !state->pool || first > state->count || count > state->count - first || !destination.valid() ||
      !(destination.usage() & BufferUsage::query_resolve) || offset % 256 != 0 || offset > destination.size() ||
      std::uint64_t{count} * 8 > destination.size() - offset || rec.open_pass || rec.finished) {
    rec.core->raise(ErrorFilter::Validation, "resolve_query_set is not allowed");
    return;
  }
  if (count == 0) return;
  rec.barrier();
  // Unavailable slots are not written by the copy, so the zeros stay.
  vkCmdFillBuffer(rec.commands, destination.state_->buffer, offset, std::uint64_t{count} * 8, 0);
  // Without this the zeros could land on top of the results.
  rec.barrier();
  vkCmdCopyQueryPoolResults(rec.commands, state->pool, first, count, destination.state_->buffer, offset, 8,
                            VK_QUERY_RESULT_64_BIT);
  // Resolved slots start over, so that a slot not written again resolves to zero next time.
  vkCmdResetQueryPool(rec.commands, state->pool, first, count);
  rec.retain(state);
  rec.used_buffers.push_back(destination.state_);
}

void CommandEncoder::push_debug_group(std::string_view label) {
  auto* live_rec = live("push_debug_group");
  if (!live_rec) return;
  live_rec->push_label(label);
}

void CommandEncoder::pop_debug_group() {
  auto* live_rec = live("pop_debug_group");
  if (!live_rec) return;
  auto& rec = *live_rec;
  // While a pass is open, only the pass's own groups may be popped (through the pass).
  if (rec.debug_depth == 0 || rec.open_pass) {
    rec.core->raise(ErrorFilter::Validation, "pop_debug_group without a pushed group or inside an open pass");
    return;
  }
  rec.pop_label();
}

// Gives the recording if it has a command buffer. After finish has moved the recording away, or
// when no command buffer could be allocated, it raises an error naming the call and gives null; an
// encoder without a core gives null quietly.
internal::Recording* CommandEncoder::live(std::string_view what) const {
  if (recording_ && recording_->commands) return recording_.get();
  if (core_) core_->raise(ErrorFilter::Validation, fmt::format("{} on a finished or failed command encoder", what));
  return nullptr;
}

// Closes leftover debug groups, ends the command buffer and moves the recording into the result,
// so that later calls on the encoder fail in live(). With a pass still open it refuses and leaves
// the recording in place, so finish can be called again once the pass has ended.
CommandBuffer CommandEncoder::finish() {
  CommandBuffer result;
  auto* live_rec = live("finish");
  if (!live_rec) return result;
  auto& rec = *live_rec;
  if (rec.finished || rec.open_pass || !rec.commands) {
    rec.core->raise(ErrorFilter::Validation, "finish with an open pass, twice, or on a failed encoder");
    return result;
  }
  while (rec.debug_depth > 0) pop_debug_group();
  // Whatever the CPU reads after the submission (mapped buffers) sees every write of it.
  full_barrier(rec.commands, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
  vkEndCommandBuffer(rec.commands);
  rec.finished = true;
  result.recording_ = std::move(recording_);
  return result;
}

// A pass that was refused at its beginning has no recording and has not ended, so it stays quiet;
// one used after its end raises an error.
bool ComputePass::live() {
  if (recording_) return true;
  if (ended_ && core_) core_->raise(ErrorFilter::Validation, "a compute pass used after its end");
  return false;
}

// Has to come before set_bind_group, which needs the pipeline's layout.
void ComputePass::set_pipeline(const ComputePipeline& pipeline) {
  if (!live()) return;
  auto& rec = *recording_;
  if (!pipeline.state_ || !pipeline.state_->pipeline) {
    rec.core->raise(ErrorFilter::Validation, "set_pipeline with an invalid pipeline");
    return;
  }
  pipeline_ = pipeline.state_;
  vkCmdBindPipeline(rec.commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->pipeline);
  rec.retain(pipeline_);
}

// The group must have been made from the very layout object the pipeline names at `index`:
// pointers are compared, so an equal layout created separately is refused.
void ComputePass::set_bind_group(std::uint32_t index, const BindGroup& group, std::span<const std::uint32_t> dynamic_offsets) {
  if (!live()) return;
  auto& rec = *recording_;
  if (!pipeline_ || !group.state_ || !group.state_->set || index >= pipeline_->layout->groups.size() ||
      pipeline_->layout->groups[index] != group.state_->layout) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("set_bind_group {} does not match the pipeline", index));
    return;
  }
  if (!internal::dynamic_offsets_fit(*group.state_, dynamic_offsets)) return;
  groups_set_ |= 1u << index;
  vkCmdBindDescriptorSets(rec.commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->layout->layout, index, 1,
                          &group.state_->set, static_cast<std::uint32_t>(dynamic_offsets.size()), dynamic_offsets.data());
  rec.retain(group.state_);
  for (const auto& b : group.state_->buffers) rec.used_buffers.push_back(b);
}

void ComputePass::dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  if (!live()) return;
  auto& rec = *recording_;
  const auto most = rec.core->limits[Limit::max_compute_workgroups_per_dimension];
  // groups_bound stands last, so that it is asked only when there is a pipeline whose layout it
  // can read.
  if (!pipeline_ || (most && (x > most || y > most || z > most)) || !internal::groups_bound(*pipeline_->layout, groups_set_)) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("dispatch ({}, {}, {}) is not allowed", x, y, z));
    return;
  }
  // Each dispatch sees the writes of the dispatches before it, as the portable API promises.
  if (dispatched_) rec.barrier();
  // The first dispatch needs no barrier of its own, as begin_compute_pass recorded one.
  dispatched_ = true;
  vkCmdDispatch(rec.commands, x, y, z);
}

void ComputePass::push_debug_group(std::string_view label) {
  if (!live()) return;
  recording_->push_label(label);  // the pass pops its own
  // Counted apart from the recording's depth, so that the pass cannot pop groups opened outside
  // it.
  ++pushed_;
}

void ComputePass::pop_debug_group() {
  if (!live()) return;
  auto& rec = *recording_;
  if (pushed_ == 0) {
    rec.core->raise(ErrorFilter::Validation, "pop_debug_group without a group pushed in the pass");
    return;
  }
  --pushed_;
  rec.pop_label();
}

// Closes the pass in order: leftover groups, the end timestamp, the pass's own label, then
// open_pass, which lets the encoder record again. Groups left open raise an error but are popped
// all the same, so that the nesting stays right.
void ComputePass::end() {
  if (!live()) return;
  auto& rec = *recording_;
  if (pushed_ > 0) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("compute pass ended with {} debug groups open", pushed_));
    while (pushed_ > 0) pop_debug_group();
  }
  if (timestamps_ && timestamps_->end) {
    rec.barrier();
    write_timestamp(rec, timestamps_->query_set, *timestamps_->end);
  }
  // Popped on the recording directly, because CommandEncoder::pop_debug_group refuses while a pass
  // is open.
  if (labelled_ && rec.debug_depth > 0) rec.pop_label();
  rec.open_pass = false;
  recording_.reset();
  pipeline_.reset();
  ended_ = true;
}

// [SECTION] Test hooks

namespace testing {

// Counts allocations made through DeviceCore::allocate, staging blocks included. With 0 the very
// next one fails; a negative n lifts the limit.
void fail_allocations_after(const Device& device, std::int64_t n) {
  internal::core_of(device)->allocations_left.store(n < 0 ? -1 : n);
}

// Marks the device lost without the driver's part, so work already submitted runs on and
// completed() has to wait for it.
void lose(const Device& device) {
  internal::core_of(device)->lose(LostReason::Unknown, "the device was lost (test hook)");
}

void fake_memory_figures(const Device& device, std::optional<MemoryFigures> figures) {
  auto& core = *internal::core_of(device);
  std::lock_guard lock(core.fake_mutex);
  core.fake_figures = figures;
}

void real_memory_figures(const Device& device) {
  auto& core = *internal::core_of(device);
  std::lock_guard lock(core.fake_mutex);
  core.fake_figures.reset();
}

// Makes the next submission wait on a second timeline semaphore, created on first use. Each hold
// asks for a value one higher than the last, so an earlier release cannot let it through.
void hold_next_submission(const Device& device) {
  auto& core = *internal::core_of(device);
  if (!core.hold) {
    VkSemaphoreTypeCreateInfo timeline{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    timeline.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    info.pNext = &timeline;
    if (vkCreateSemaphore(core.device, &info, nullptr, &core.hold) != VK_SUCCESS) return;
  }
  ++core.hold_value;
  core.hold_pending = true;
}

// Signals from the CPU the value the held submission waits for. Until then a poll with Wait::yes
// blocks on that submission. Without any hold so far there is no semaphore and nothing to do.
void release_submission(const Device& device) {
  auto& core = *internal::core_of(device);
  if (!core.hold) return;
  VkSemaphoreSignalInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
  signal.semaphore = core.hold;
  signal.value = core.hold_value;
  vkSignalSemaphore(core.device, &signal);
}

}  // namespace testing

}  // namespace vey_render::gpu::vk
