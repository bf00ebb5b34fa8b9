// Samplers and the pipeline cache.
#include <cstring>

#include <fmt/format.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"
#include "vey-render/src/vk/sampled.hpp"

namespace vey_render::vk {

namespace internal {

// The handle goes to the core's `retire` and is not destroyed on the spot. A state whose creation
// was refused or failed holds a null handle and retires nothing.
SamplerState::~SamplerState() {
  if (sampler) core->retire({0, VK_OBJECT_TYPE_SAMPLER, reinterpret_cast<std::uint64_t>(sampler), {}, {}});
}
// Works as the sampler's destructor does: only a cache that was really made is retired.
PipelineCacheState::~PipelineCacheState() {
  if (cache) core->retire({0, VK_OBJECT_TYPE_PIPELINE_CACHE, reinterpret_cast<std::uint64_t>(cache), {}, {}});
}

}  // namespace internal

using namespace internal;

namespace {

VkFilter filter(FilterMode m) { return m == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }

VkSamplerAddressMode address(AddressMode m) {
  switch (m) {
    case AddressMode::Repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case AddressMode::ClampToEdge: break;
  }
  // `ClampToEdge` breaks out of the switch to here, so a value outside the enum clamps too.
  return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

// The header every Vulkan pipeline-cache blob starts with.
struct CacheHeader {
  // Counts the bytes of the header itself, this field included, not those of the blob.
  std::uint32_t length;
  std::uint32_t version;
  std::uint32_t vendor;
  std::uint32_t device;
  std::uint8_t uuid[VK_UUID_SIZE];
};
// The struct is filled by memcpy from the blob, so padding would shift its fields: four 4-byte
// words and the 16-byte UUID make 32.
static_assert(sizeof(CacheHeader) == 32);

}  // namespace

// False for a default-made sampler and for one whose creation was refused or failed.
bool Sampler::valid() const { return state_ && state_->sampler; }

// Hands back a `Sampler` in every case. A refused description or a failing driver call is reported
// through the core, and the result then answers false to `valid`.
Sampler Device::create_sampler(const SamplerDescriptor& d) const {
  Sampler result;
  result.state_ = std::make_shared<SamplerState>();
  result.state_->core = core_;
  const bool linear = d.mag_filter == FilterMode::Linear && d.min_filter == FilterMode::Linear &&
                      d.mipmap_filter == FilterMode::Linear;
  // Anisotropy of 2 to 16 needs all three filters linear; 1 means none and goes with every filter.
  // The clamp tests are written negated so that a NaN, for which each comparison is false, is
  // refused as well. Equal clamps, such as 0 and 0, pass.
  if (d.max_anisotropy == 0 || d.max_anisotropy > 16 || (d.max_anisotropy > 1 && !linear) ||
      !(d.lod_min_clamp >= 0.0f) || !(d.lod_max_clamp >= d.lod_min_clamp)) {
    core_->raise(ErrorFilter::Validation, fmt::format("sampler \"{}\" has an invalid description", d.label));
    return result;
  }
  VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  info.magFilter = filter(d.mag_filter);
  info.minFilter = filter(d.min_filter);
  info.mipmapMode = d.mipmap_filter == FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = address(d.address_mode.u);
  info.addressModeV = address(d.address_mode.v);
  info.addressModeW = address(d.address_mode.w);
  info.minLod = d.lod_min_clamp;
  info.maxLod = d.lod_max_clamp;
  info.anisotropyEnable = d.max_anisotropy > 1 ? VK_TRUE : VK_FALSE;
  // Vulkan reads this only where anisotropy is enabled, so the 1 of a plain sampler has no effect.
  info.maxAnisotropy = d.max_anisotropy;
  if (VkResult r = vkCreateSampler(core_->device, &info, nullptr, &result.state_->sampler); r != VK_SUCCESS) {
    // Null is what `valid` and the destructor take as "no sampler", so the handle is set to it
    // whatever the failed call left there.
    result.state_->sampler = VK_NULL_HANDLE;
    core_->failed(r, "vkCreateSampler");
  }
  core_->name(VK_OBJECT_TYPE_SAMPLER, reinterpret_cast<std::uint64_t>(result.state_->sampler), d.label);
  // Built from the description without its label, so samplers that differ only in label note the
  // same text.
  result.state_->state = state_text(d);
  core_->note(result.state_->state, {});
  return result;
}

bool PipelineCache::valid() const { return state_ && state_->cache; }

// Gives the blob that `create_pipeline_cache` accepts again on the same driver and device, or an
// empty vector where there is no cache or the driver fails.
std::vector<std::uint8_t> PipelineCache::data() const {
  if (!valid()) return {};
  const VkDevice device = state_->core->device;
  std::size_t size = 0;
  // With a null pointer the call only writes the size that is needed now.
  if (vkGetPipelineCacheData(device, state_->cache, &size, nullptr) != VK_SUCCESS) return {};
  std::vector<std::uint8_t> out(size);
  // The cache may grow between the two calls; VK_INCOMPLETE then gives a shorter, still whole, blob.
  if (VkResult r = vkGetPipelineCacheData(device, state_->cache, &size, out.data()); r != VK_SUCCESS && r != VK_INCOMPLETE) {
    return {};
  }
  // The second call sets `size` to the bytes it wrote; cutting to it drops the zero tail. With
  // 4096 asked for and 4000 written, 4000 remain.
  out.resize(size);
  return out;
}

// An unusable blob is no error: the cache is then made empty. Only an absent feature or a failing
// driver call leaves the result invalid.
PipelineCache Device::create_pipeline_cache(std::string_view label, std::span<const std::uint8_t> data) const {
  PipelineCache result;
  result.state_ = std::make_shared<PipelineCacheState>();
  result.state_->core = core_;
  if (!core_->features.contains(Feature::PipelineCache)) {
    core_->raise(ErrorFilter::Validation, fmt::format("pipeline cache \"{}\" needs the pipeline-cache feature", label));
    return result;
  }
  // Drivers trust a blob whose header matches them, so a blob of another driver or device, or one
  // too short to say, is not handed over at all.
  bool usable = false;
  if (data.size() >= sizeof(CacheHeader)) {
    CacheHeader header;
    // The bytes may start at any address, so they are copied into a header instead of being read
    // through a cast pointer.
    std::memcpy(&header, data.data(), sizeof header);
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(core_->physical, &properties);
    // The stated length must cover the 32 bytes just read and end within the blob. The UUID is
    // compared besides vendor and device because it tells apart driver builds whose caches do not
    // fit each other.
    usable = header.length >= sizeof(CacheHeader) && header.length <= data.size() &&
             header.version == VK_PIPELINE_CACHE_HEADER_VERSION_ONE && header.vendor == properties.vendorID &&
             header.device == properties.deviceID &&
             std::memcmp(header.uuid, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
  }
  VkPipelineCacheCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
  if (usable) {
    // The blob goes in whole, header included; the driver reads it during the create call only, so
    // the span need not outlive this function.
    info.initialDataSize = data.size();
    info.pInitialData = data.data();
  }
  if (VkResult r = vkCreatePipelineCache(core_->device, &info, nullptr, &result.state_->cache); r != VK_SUCCESS) {
    result.state_->cache = VK_NULL_HANDLE;
    core_->failed(r, "vkCreatePipelineCache");
  }
  core_->name(VK_OBJECT_TYPE_PIPELINE_CACHE, reinterpret_cast<std::uint64_t>(result.state_->cache), label);
  return result;
}

}  // namespace vey_render::vk
