// Resource creation: buffers, shader modules, bind group layouts, pipeline layouts, bind groups and
// compute pipelines, and the retiring of each when its last handle goes. A failed creation raises
// its error and returns an invalid object. (Textures, samplers, the pipeline cache, render
// pipelines and query sets are made in their own files.)
#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include <fmt/format.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"
#include "vey-render/src/vk/sampled.hpp"

namespace vey_render::vk {

namespace internal {

// Runs when the last shared owner lets go. A buffer whose creation failed left the handle null, so
// there is nothing to retire. The memory goes in the same record as the buffer, so the two are
// handed over together.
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
// The pool goes along with the set because Vulkan frees a descriptor set through the pool it was
// allocated from. The layout is held by the state, not retired here.
BindGroupState::~BindGroupState() {
  if (set) core->retire({0, VK_OBJECT_TYPE_DESCRIPTOR_SET, reinterpret_cast<std::uint64_t>(set), {}, pool});
}
ComputePipelineState::~ComputePipelineState() {
  if (pipeline) core->retire({0, VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(pipeline), {}, {}});
}

}  // namespace internal

using namespace internal;

namespace {

// These are the totals for one pool, not for one set: 1024 descriptors over 256 sets leaves an
// average of four of each buffer type per set. Whichever total runs out first makes the pool full.
constexpr std::uint32_t kPoolSets = 256;
constexpr std::uint32_t kPoolDescriptors = 1024;
// Room for a few full texture binding arrays per pool.
constexpr std::uint32_t kPoolTextures = 4 * 1024;

// The layout and the descriptor writes both take their type from here, which keeps them equal as
// Vulkan demands. Whatever is not a texture, sampler or uniform falls through to a storage buffer,
// so a new binding type needs its own line above that.
VkDescriptorType descriptor_type(const BindGroupLayoutEntry& e) {
  if (e.type == BindingType::SampledTexture) return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  if (e.type == BindingType::Sampler) return VK_DESCRIPTOR_TYPE_SAMPLER;
  if (e.type == BindingType::Uniform) {
    return e.has_dynamic_offset ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  }
  return e.has_dynamic_offset ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}
// Each binding is made visible to all three stages, so one layout can serve compute and render
// work alike.
constexpr VkShaderStageFlags kAllStages =
    VK_SHADER_STAGE_COMPUTE_BIT | VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

// For a test's command log: each view state of a group's textures with each sampler state of its
// samplers ("sampled_pair <view> | <sampler>"), or alone ("fetched <view>") where the group has
// no sampler; what a shader may sample together (sampled.hpp).
void note_sampled_pairs(DeviceCore& core, std::span<const std::string> views, std::span<const std::string> samplers) {
  // Writes the full cross product: two views and three samplers give six "sampled_pair" notes,
  // while two views without samplers give two "fetched" notes. Samplers without any view give
  // none.
  for (const std::string& view : views) {
    if (samplers.empty()) core.note("fetched", view);
    for (const std::string& sampler : samplers) core.note("sampled_pair", view + " | " + sampler);
  }
}

}  // namespace

// A default handle has no state, and a failed creation has a state with a null buffer; both count
// as invalid. The getters below test the state alone, so a failed buffer still reports the size,
// usage and label it was asked for.
bool Buffer::valid() const { return state_ && state_->buffer; }
std::uint64_t Buffer::size() const { return state_ ? state_->size : 0; }
std::uint32_t Buffer::usage() const { return state_ ? state_->usage : 0; }
const std::string& Buffer::label() const {
  // The label is returned by reference, so the empty case needs a string that outlives the call.
  static const std::string none;
  return state_ ? state_->label : none;
}

// Describes the buffer in its state first, then creates, backs, binds and perhaps maps it, using
// local handles throughout. They move into the state only after each step has succeeded, so on an
// earlier return the destructor finds no buffer and the cleanup is done here.
Buffer Device::create_buffer(const BufferDescriptor& descriptor) const {
  auto& core = *core_;
  Buffer result;
  result.state_ = std::make_shared<BufferState>();
  auto& s = *result.state_;
  s.core = core_;
  s.size = descriptor.size;
  s.usage = descriptor.usage;
  s.label = descriptor.label;
  // A limit of zero means no limit is known, and the check is skipped.
  if (descriptor.size > core.limits[Limit::max_buffer_size] && core.limits[Limit::max_buffer_size] != 0) {
    core.raise(ErrorFilter::Validation,
               fmt::format("buffer \"{}\" of {} bytes passes the device's buffer size limit", s.label, s.size));
    return result;
  }
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  // Rounds up to a multiple of four and to at least four, since Vulkan refuses a buffer of size
  // zero: 0 becomes 4, 5 becomes 8, and 8 stays 8. The state keeps the requested size, so range
  // checks elsewhere do not see the padding.
  info.size = std::max<std::uint64_t>(4, (descriptor.size + 3) & ~std::uint64_t{3});
  // Both transfer directions are granted whatever usage was asked for, so copies and fills do not
  // depend on the caller's flags.
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (s.usage & BufferUsage::kIndex) info.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (s.usage & BufferUsage::kVertex) info.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (s.usage & BufferUsage::kUniform) info.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (s.usage & BufferUsage::kStorage) info.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (s.usage & BufferUsage::kIndirect) info.usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  VkBuffer buffer = VK_NULL_HANDLE;
  if (VkResult r = vkCreateBuffer(core.device, &info, nullptr, &buffer); r != VK_SUCCESS) {
    core.failed(r, "vkCreateBuffer");
    return result;
  }
  VkMemoryRequirements requirements;
  vkGetBufferMemoryRequirements(core.device, buffer, &requirements);
  // Either map flag selects memory the CPU can map. It is asked to be coherent, so CPU and GPU
  // accesses need no explicit flush or invalidate calls.
  const bool host = s.usage & (BufferUsage::kMapRead | BufferUsage::kMapWrite);
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkResult r = host ? core.allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                    VK_MEMORY_PROPERTY_HOST_CACHED_BIT, &memory)
                    : core.allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &memory);
  void* mapped = nullptr;
  // Each step runs only if the one before succeeded, so r ends up holding the first failure and
  // the one block below handles them all.
  if (r == VK_SUCCESS) r = vkBindBufferMemory(core.device, buffer, memory, 0);
  if (r == VK_SUCCESS && host) r = vkMapMemory(core.device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
  // These handles have not reached the state or any command, so they are destroyed at once instead
  // of being retired. The allocation may be what failed, hence the test on memory; freeing mapped
  // memory also unmaps it.
  if (r != VK_SUCCESS) {
    vkDestroyBuffer(core.device, buffer, nullptr);
    if (memory) vkFreeMemory(core.device, memory, nullptr);
    core.failed(r, fmt::format("allocating buffer \"{}\"", s.label));
    return result;
  }
  // From here the state owns both handles, and its destructor retires them.
  s.buffer = buffer;
  s.memory = memory;
  s.mapped = static_cast<std::byte*>(mapped);
  core.name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(buffer), s.label);
  // A new allocation has undefined contents, so a buffer is cleared unless the caller opts out.
  // The CPU clear covers the rounded size, so a 5 byte buffer has all 8 of its bytes zeroed.
  if (descriptor.uncleared) {
    // Its users write before they read.
  } else if (s.mapped) {
    // Nothing on the GPU can know this memory yet, so the CPU may clear it.
    std::memset(s.mapped, 0, static_cast<std::size_t>(info.size));
  } else {
    // Without a mapped pointer the CPU cannot clear the memory, so the zeroing is passed on
    // together with the shared state.
    owe_zeroing(core, result.state_);
  }
  return result;
}

// Keeps the entry points read from the words in the state, because a pipeline is checked against
// them later, when the words themselves may be gone. The reading and the log note come before the
// emptiness test, so both also happen for an empty module.
ShaderModule Device::create_shader_module(std::string_view label, std::span<const std::uint32_t> words) const {
  ShaderModule result;
  result.state_ = std::make_shared<internal::ShaderModuleState>();
  result.state_->core = core_;
  result.state_->label = std::string(label);
  result.state_->entry_points = internal::read_entry_points(words);
  core_->note("shader_module", label);
  VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // Vulkan wants the size in bytes, not words: three words give 12.
  info.codeSize = words.size_bytes();
  info.pCode = words.data();
  if (words.empty()) {
    core_->raise(ErrorFilter::Validation, fmt::format("shader module \"{}\" is empty", label));
    return result;
  }
  // The handle is put back to null on failure, since the pipeline checks and the destructor both
  // take a non-null handle as a live module.
  if (VkResult r = vkCreateShaderModule(core_->device, &info, nullptr, &result.state_->module); r != VK_SUCCESS) {
    result.state_->module = VK_NULL_HANDLE;
    core_->failed(r, "vkCreateShaderModule");
  }
  core_->name(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<std::uint64_t>(result.state_->module), label);
  return result;
}

// Checks each entry, translates it to a Vulkan binding and makes the layout. The entries are also
// copied into the state, where create_bind_group matches resources against them and
// create_pipeline_layout can rebuild the layout for another device.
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
    // A count above one makes an array, which is allowed for sampled textures alone and only with
    // the feature enabled. Multisampling is for single textures, and dynamic offsets are for
    // buffers. The array limits have no "zero means unlimited" rule here: a limit of zero refuses
    // every array.
    if (e.count == 0 || (array && e.type != BindingType::SampledTexture) ||
        (e.multisampled && (e.type != BindingType::SampledTexture || array)) ||
        (e.has_dynamic_offset && (e.type == BindingType::SampledTexture || e.type == BindingType::Sampler)) ||
        (array && (!core_->features.contains(Feature::TextureBindingArray) ||
                   e.count > core_->limits[Limit::max_binding_array_elements_per_shader_stage] ||
                   e.count > core_->sampled_images_per_stage))) {
      core_->raise(ErrorFilter::Validation,
                   fmt::format("binding {} of bind group layout \"{}\" is not allowed", e.binding, descriptor.label));
      // A refused layout keeps neither a handle nor entries.
      result.state_->entries.clear();
      return result;
    }
    bindings.push_back({e.binding, descriptor_type(e), e.count, kAllStages, nullptr});
    // Pushed for each binding, arrays or not, because Vulkan pairs flags with bindings by
    // position. Partially bound lets a group fill only part of an array; create_bind_group tests
    // the same core flag before it accepts a short list.
    flags.push_back(array && core_->partially_bound ? VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT : 0);
    arrays = arrays || array;
  }
  VkDescriptorSetLayoutBindingFlagsCreateInfo binding_flags{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO};
  binding_flags.bindingCount = static_cast<std::uint32_t>(flags.size());
  binding_flags.pBindingFlags = flags.data();
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  // Without an array all the flags are zero, so the extra structure is left out of the chain.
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

// The position in groups becomes the set index in the shader. The state holds on to each group
// layout, which also lets own_layout rebuild the whole pipeline layout on another device.
PipelineLayout Device::create_pipeline_layout(std::string_view label, std::span<const BindGroupLayout> groups) const {
  PipelineLayout result;
  result.state_ = std::make_shared<internal::PipelineLayoutState>();
  result.state_->core = core_;
  std::vector<VkDescriptorSetLayout> sets;
  for (const auto& g : groups) {
    // A group of another device is made anew here (a pipeline compiled ahead on a second device).
    auto state = g.state_ && g.state_->core != core_
                     ? create_bind_group_layout({"of another device", g.state_->entries}).state_
                     : g.state_;
    // The handle has to be read before the state is moved away on the next line. A missing state
    // is recorded as a null handle to keep the positions aligned.
    sets.push_back(state ? state->layout : VK_NULL_HANDLE);
    result.state_->groups.push_back(std::move(state));
  }
  // A layout that is missing or failed shows up as a null handle, and one of them refuses the
  // whole list. An empty list passes and gives a pipeline layout without sets.
  if (std::ranges::find(sets, VkDescriptorSetLayout{}) != sets.end()) {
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

// Validates each entry against the layout and gathers the descriptor writes, then allocates a set
// and fills it. The refusals all come before the allocation, so they leave no set to retire. The
// state shares ownership of the layout, textures, samplers and buffers, which keeps what the set
// points at alive as long as the group.
BindGroup Device::create_bind_group(const BindGroupDescriptor& descriptor) const {
  auto& core = *core_;
  // Counts calls, refused ones included. Relaxed order is enough because the count guards no other
  // data.
  core.bind_groups_made.fetch_add(1, std::memory_order_relaxed);
  BindGroup result;
  result.state_ = std::make_shared<internal::BindGroupState>();
  auto& s = *result.state_;
  s.core = core_;
  s.layout = descriptor.layout.state_;
  // Only the number of entries is compared here; the binding numbers are looked up one at a time
  // in the loop.
  if (!s.layout || !s.layout->layout || descriptor.entries.size() != s.layout->entries.size()) {
    core.raise(ErrorFilter::Validation, fmt::format("bind group \"{}\" does not match its layout", descriptor.label));
    return result;
  }
  // The writes keep pointers into these two vectors until vkUpdateDescriptorSets, so both get
  // their full size now. Growing the outer vectors later could move the elements and leave those
  // pointers dangling.
  std::vector<VkDescriptorBufferInfo> infos(descriptor.entries.size());
  std::vector<std::vector<VkDescriptorImageInfo>> images(descriptor.entries.size());
  std::vector<VkWriteDescriptorSet> writes;
  for (std::size_t i = 0; i < descriptor.entries.size(); ++i) {
    const auto& e = descriptor.entries[i];
    // Matched by binding number, not position, so entries may come in any order. An unknown
    // binding skips the image branch and is refused by the buffer check further down.
    const auto entry = std::ranges::find(s.layout->entries, e.binding, &BindGroupLayoutEntry::binding);
    if (entry != s.layout->entries.end() &&
        (entry->type == BindingType::SampledTexture || entry->type == BindingType::Sampler)) {
      const bool texture = entry->type == BindingType::SampledTexture;
      // A list shorter than the array needs partially bound descriptors. With a count of 16, three
      // textures pass only then, and elements 0 to 2 are written while the rest stay unwritten.
      bool valid = texture ? !e.textures.empty() && e.textures.size() <= entry->count &&
                                 (e.textures.size() == entry->count || core.partially_bound)
                           : e.sampler.valid();
      for (const auto& t : e.textures) {
        if (!valid) break;
        // A multisampled binding takes textures of exactly four samples, and other bindings take
        // exactly one.
        valid = t.valid() && (t.descriptor().usage & TextureUsage::kTextureBinding) &&
                t.descriptor().sample_count == (entry->multisampled ? 4u : 1u);
        if (valid) {
          // The view can come back null, which makes the whole binding invalid. The layout given
          // beside it must be the one the image is in when shaders read it.
          const VkImageView view = view_of(*t.state_);
          valid = view != VK_NULL_HANDLE;
          images[i].push_back({VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_GENERAL});
          s.textures.push_back(t.state_);
        }
      }
      if (!valid) {
        core.raise(ErrorFilter::Validation, fmt::format("binding {} of bind group \"{}\" is not a valid {}", e.binding,
                                                        descriptor.label, texture ? "texture list" : "sampler"));
        return result;
      }
      if (!texture) {
        // A sampler descriptor uses the sampler alone, so the view and layout fields are fillers.
        images[i].push_back({e.sampler.state_->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
        s.others.push_back(e.sampler.state_);
      }
      VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      write.dstBinding = e.binding;
      write.descriptorCount = static_cast<std::uint32_t>(images[i].size());
      write.descriptorType = descriptor_type(*entry);
      // Taken only after images[i] is completely filled, since another push_back could move its
      // storage.
      write.pImageInfo = images[i].data();
      writes.push_back(write);
      continue;
    }
    // Without an explicit size the binding runs to the end of the buffer: offset 64 in 256 bytes
    // gives 192. An offset past the end gives 0 instead of a wrapped unsigned value, and is
    // refused next.
    const std::uint64_t size = e.size.value_or(e.buffer.size() >= e.offset ? e.buffer.size() - e.offset : 0);
    // The offset is tested before the subtraction so that it cannot wrap, and the size is compared
    // with what remains because offset plus size could overflow. This also rules out a missing
    // entry before it is dereferenced below.
    if (entry == s.layout->entries.end() || !e.buffer.valid() || e.offset > e.buffer.size() ||
        size > e.buffer.size() - e.offset || size == 0) {
      core.raise(ErrorFilter::Validation,
                 fmt::format("binding {} of bind group \"{}\" is not a valid buffer range", e.binding, descriptor.label));
      return result;
    }
    const bool uniform = entry->type == BindingType::Uniform;
    const Limit align = uniform ? Limit::min_uniform_buffer_offset_alignment : Limit::min_storage_buffer_offset_alignment;
    const Limit range = uniform ? Limit::max_uniform_buffer_binding_size : Limit::max_storage_buffer_binding_size;
    // A limit of zero is skipped, which also avoids a remainder by zero. With an alignment of 256,
    // an offset of 512 passes and 300 is refused.
    if ((core.limits[align] && e.offset % core.limits[align] != 0) || (core.limits[range] && size > core.limits[range])) {
      core.raise(ErrorFilter::Validation,
                 fmt::format("binding {} of bind group \"{}\" breaks an offset or size limit", e.binding, descriptor.label));
      return result;
    }
    if (entry->has_dynamic_offset) {
      // The last value is how far a dynamic offset may push the range before it leaves the buffer:
      // 1024 bytes with offset 256 and size 256 leave 512.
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
  // The strings are built only while logging is on, so ordinary groups do not pay for them.
  if (core.logging.load(std::memory_order_relaxed)) {
    std::vector<std::string> views;
    std::vector<std::string> samplers;
    for (const BindGroupEntry& e : descriptor.entries) {
      for (const Texture& t : e.textures) views.push_back(state_text(sampled_view_of(t.descriptor(), t.state_->base_level)));
      if (e.sampler.valid()) samplers.push_back(e.sampler.state_->state);
    }
    note_sampled_pairs(core, views, samplers);
  }
  {
    // Guards the pool list and the pools themselves, as Vulkan requires allocations from one pool
    // to be synchronised by the caller. It is released before the set is written.
    std::lock_guard lock(core.descriptor_mutex);
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &s.layout->layout;
    // Starting from this error sends the first group, when no pool exists, down the same path as a
    // full pool. Only the newest pool is tried before a new one is made.
    VkResult r = VK_ERROR_OUT_OF_POOL_MEMORY;
    if (!core.descriptor_pools.empty()) {
      alloc.descriptorPool = core.descriptor_pools.back();
      r = vkAllocateDescriptorSets(core.device, &alloc, &s.set);
    }
    // Other errors would not be cured by a new pool and go straight to the failure below.
    if (r == VK_ERROR_OUT_OF_POOL_MEMORY || r == VK_ERROR_FRAGMENTED_POOL) {
      // A new pool when the last one is full: pools only grow in number, sets are freed one by one.
      // A pool holds at least one set of this layout, however long its texture arrays.
      std::uint32_t textures = 0;
      // Two arrays of 3000 textures add up to 6000, more than the usual 4096, so that pool is made
      // with 6000.
      for (const auto& e : s.layout->entries) textures += e.type == BindingType::SampledTexture ? e.count : 0;
      const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kPoolDescriptors},
                                            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kPoolDescriptors},
                                            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kPoolDescriptors},
                                            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, kPoolDescriptors},
                                            {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, std::max(kPoolTextures, textures)},
                                            {VK_DESCRIPTOR_TYPE_SAMPLER, kPoolDescriptors}};
      VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
      pool_info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
      pool_info.maxSets = kPoolSets;
      // Must equal the number of rows in sizes; a further descriptor type needs a row and a higher
      // count.
      pool_info.poolSizeCount = 6;
      pool_info.pPoolSizes = sizes;
      VkDescriptorPool pool = VK_NULL_HANDLE;
      r = vkCreateDescriptorPool(core.device, &pool_info, nullptr, &pool);
      if (r == VK_SUCCESS) {
        // Listed before the set is allocated, so the pool stays owned by the core even if that
        // allocation fails.
        core.descriptor_pools.push_back(pool);
        alloc.descriptorPool = pool;
        r = vkAllocateDescriptorSets(core.device, &alloc, &s.set);
      }
    }
    if (r != VK_SUCCESS) {
      // Null again, so that the destructor does not retire a set that was not allocated.
      s.set = VK_NULL_HANDLE;
      core.failed(r, "vkAllocateDescriptorSets");
      return result;
    }
    // Holds whichever pool the successful allocation used, old or new; the destructor passes it on
    // with the set.
    s.pool = alloc.descriptorPool;
  }
  // Vulkan takes dynamic offsets in order of binding number, while the entries may have come in
  // any order: bindings 3 and 1 are stored as 1 and 3.
  std::ranges::sort(s.dynamic, {}, &internal::BindGroupState::Dynamic::binding);
  // The set did not exist when the writes were gathered, so it is filled in now. The new set is
  // not yet shared, so updating it needs no lock.
  for (auto& w : writes) w.dstSet = s.set;
  vkUpdateDescriptorSets(core.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
  core.name(VK_OBJECT_TYPE_DESCRIPTOR_SET, reinterpret_cast<std::uint64_t>(s.set), descriptor.label);
  return result;
}

// A null layout, or one of this device, comes back unchanged. Otherwise its group states are
// wrapped in handles and passed to create_pipeline_layout, which remakes each group that belongs
// to another device. The result can still lack a Vulkan handle if that fails, so callers must test
// for it.
std::shared_ptr<internal::PipelineLayoutState> Device::own_layout(
    const std::shared_ptr<internal::PipelineLayoutState>& layout) const {
  if (!layout || layout->core == core_) return layout;
  std::vector<BindGroupLayout> groups(layout->groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) groups[i].state_ = layout->groups[i];
  return create_pipeline_layout("of another device", groups).state_;
}

// Brings the layout onto this device, checks it with the module and entry point, and then
// compiles. The state keeps the layout it was built with. The module is needed only during
// creation, so no reference to it is stored here.
ComputePipeline Device::create_compute_pipeline(const ComputePipelineDescriptor& descriptor) const {
  ComputePipeline result;
  result.state_ = std::make_shared<internal::ComputePipelineState>();
  result.state_->core = core_;
  result.state_->layout = own_layout(descriptor.layout.state_);
  const auto& layout = result.state_->layout;
  // The order matters: each state is tested before its handle is read. This also catches a layout
  // that could not be remade on this device.
  if (!layout || !layout->layout || !descriptor.module.state_ ||
      !descriptor.module.state_->module) {
    core_->raise(ErrorFilter::Validation, fmt::format("compute pipeline \"{}\" has an invalid layout or module", descriptor.label));
    return result;
  }
  // Done before the Vulkan call because naming an entry point the module lacks is invalid use
  // there, not an error it must report.
  if (!internal::check_entry_point(*core_, *descriptor.module.state_, internal::kModelCompute, descriptor.entry_point,
                                   descriptor.label)) {
    return result;
  }
  core_->note("compute_pipeline", descriptor.label);
  VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = descriptor.module.state_->module;
  info.stage.pName = descriptor.entry_point.c_str();
  info.layout = layout->layout;
  // The cache is optional; Vulkan takes a null handle to mean compiling without one.
  const VkPipelineCache cache = descriptor.cache.state_ ? descriptor.cache.state_->cache : VK_NULL_HANDLE;
  if (VkResult r = vkCreateComputePipelines(core_->device, cache, 1, &info, nullptr, &result.state_->pipeline);
      r != VK_SUCCESS) {
    // Null marks the pipeline as failed and gives the destructor nothing to retire.
    result.state_->pipeline = VK_NULL_HANDLE;
    core_->failed(r, "vkCreateComputePipelines");
  }
  core_->name(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(result.state_->pipeline), descriptor.label);
  return result;
}

}  // namespace vey_render::vk
