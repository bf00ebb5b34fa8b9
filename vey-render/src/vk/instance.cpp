/*
 * Brings up Vulkan through volk: creates the instance, lists and ranks the usable GPUs, and opens
 * a logical device on one of them. Control runs from Instance::create through adapters or
 * request_adapter to Adapter::request_device, and the InstanceCore is passed along that path. A
 * Probe reads a GPU's properties and features, which features_of and limits_of turn into the API's
 * own terms. With debug on, on_message records warnings and errors in the InstanceCore and raises
 * them on the device registered there last. Queue family 0 serves for timestamps, the queue and
 * the command pool alike.
 */
#include "vey-render/src/vk/instance.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Asks twice, as Vulkan's enumerations work: with a null array for the count, then with an array
// of that size. The other queries here follow the same pattern.
bool has_layer(const char* name) {
  std::uint32_t count = 0;
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  return std::ranges::any_of(layers, [&](const auto& l) { return std::strcmp(l.layerName, name) == 0; });
}

// The null layer name asks for what the driver itself offers, not for the extensions of one named
// layer.
bool has_extension(VkPhysicalDevice physical, const char* name) {
  std::uint32_t count = 0;
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> extensions(count);
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, extensions.data());
  return std::ranges::any_of(extensions, [&](const auto& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// Runs inside whichever Vulkan call triggered the message, possibly on several threads at once, so
// the counter is atomic and the text is guarded by the mutex. The user pointer is the InstanceCore
// that Instance::create put in the messenger.
VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                          VkDebugUtilsMessageTypeFlagsEXT,
                                          const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
  // The severity bits grow with gravity (info 0x10, warning 0x100, error 0x1000), so a plain
  // comparison drops whatever is below a warning.
  if (severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) return VK_FALSE;
  auto* instance = static_cast<internal::InstanceCore*>(user);
  instance->messages.fetch_add(1);
  std::shared_ptr<internal::DeviceCore> device;
  {
    std::lock_guard lock(instance->mutex);
    instance->last_message = data->pMessage ? data->pMessage : "";
    // The instance refers to the device weakly, so it does not keep it alive. The share taken here
    // holds the device until raise returns, and it is null before a device is registered or after
    // it is gone. raise runs with the mutex released, since an error handler may call
    // last_validation_message, which takes the same mutex.
    device = instance->device.lock();
  }
  // The layer calls back on the thread that made the offending call, so the message reaches that
  // thread's error scopes like any error of our own checks.
  if (device) device->raise(ErrorFilter::Validation, data->pMessage ? data->pMessage : "validation message");
  // VK_FALSE lets the offending call go on; VK_TRUE would make the layer abort it.
  return VK_FALSE;
}

DeviceType device_type(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return DeviceType::IntegratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return DeviceType::DiscreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return DeviceType::VirtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return DeviceType::Cpu;
    default: return DeviceType::Other;
  }
}

// What one physical device reports, read once in the constructor. The structures are chained by
// pointers to this object's own members, so a copy's chain would still point into the original.
struct Probe {
  VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
  VkPhysicalDeviceVulkan11Properties properties11{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES};
  VkPhysicalDeviceVulkan12Properties properties12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES};
  VkPhysicalDeviceVulkan13Properties properties13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_PROPERTIES};
  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  VkPhysicalDeviceVulkan12Features features12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  // Valid timestamp bits of queue family 0, the family the device's queue comes from; 0 means that
  // it cannot write timestamps.
  std::uint32_t timestamp_bits = 0;

  explicit Probe(VkPhysicalDevice physical) {
    // Each pNext must be linked before the query, since the driver fills just the structures it
    // reaches through the chain.
    properties.pNext = &properties11;
    properties11.pNext = &properties12;
    properties12.pNext = &properties13;
    vkGetPhysicalDeviceProperties2(physical, &properties);
    features.pNext = &features12;
    features12.pNext = &features13;
    vkGetPhysicalDeviceFeatures2(physical, &features);
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
    if (!families.empty()) timestamp_bits = families[0].timestampValidBits;
  }
};

// Maps Vulkan's feature bits to the API's features. Where a feature rests on several bits, it is
// reported only if they are all there, because request_device later turns them on together.
Features features_of(const Probe& p) {
  Features f;
  const auto& core = p.features.features;
  if (p.features12.runtimeDescriptorArray && core.shaderSampledImageArrayDynamicIndexing) {
    f.insert(Feature::TextureBindingArray);
  }
  if (p.features12.shaderSampledImageArrayNonUniformIndexing && p.features12.shaderStorageBufferArrayNonUniformIndexing) {
    f.insert(Feature::SampledTextureAndStorageBufferArrayNonUniformIndexing);
  }
  if (core.textureCompressionBC) f.insert(Feature::TextureCompressionBc);
  f.insert(Feature::PipelineCache);  // core Vulkan
  // Both tests matter: the device-wide limit must promise timestamps, and family 0 must have valid
  // bits for them.
  if (p.properties.properties.limits.timestampComputeAndGraphics && p.timestamp_bits > 0) {
    f.insert(Feature::TimestampQuery);
  }
  f.insert(Feature::SpirvShaderPassthrough);  // the layer always takes SPIR-V as it is
  return f;
}

// The API's limits from the Vulkan properties. The layer offers no mesh shading, ray tracing,
// acceleration structures or multiview, so it reports 0 for their limits.
Limits limits_of(const Probe& p) {
  const auto& v = p.properties.properties.limits;
  Limits l;
  using L = Limit;
  l[L::max_texture_dimension_1d] = v.maxImageDimension1D;
  // A 2D texture may also serve as a render target, so the framebuffer's size caps it too: an
  // image limit of 32768 with framebuffers of 16384 gives 16384.
  l[L::max_texture_dimension_2d] =
      std::min({v.maxImageDimension2D, v.maxFramebufferWidth, v.maxFramebufferHeight});
  l[L::max_texture_dimension_3d] = v.maxImageDimension3D;
  l[L::max_texture_array_layers] = v.maxImageArrayLayers;
  l[L::max_bind_groups] = v.maxBoundDescriptorSets;
  // Widened to 64 bits before the sum: a driver reporting 4294967295 sets and 32 vertex bindings
  // would otherwise wrap round to 31.
  l[L::max_bind_groups_plus_vertex_buffers] =
      std::uint64_t{v.maxBoundDescriptorSets} + v.maxVertexInputBindings;
  l[L::max_bindings_per_bind_group] = p.properties11.maxPerSetDescriptors;
  l[L::max_dynamic_uniform_buffers_per_pipeline_layout] = v.maxDescriptorSetUniformBuffersDynamic;
  l[L::max_dynamic_storage_buffers_per_pipeline_layout] = v.maxDescriptorSetStorageBuffersDynamic;
  l[L::max_sampled_textures_per_shader_stage] = v.maxPerStageDescriptorSampledImages;
  l[L::max_samplers_per_shader_stage] = v.maxPerStageDescriptorSamplers;
  l[L::max_storage_buffers_per_shader_stage] = v.maxPerStageDescriptorStorageBuffers;
  l[L::max_storage_textures_per_shader_stage] = v.maxPerStageDescriptorStorageImages;
  l[L::max_uniform_buffers_per_shader_stage] = v.maxPerStageDescriptorUniformBuffers;
  l[L::max_binding_array_elements_per_shader_stage] = p.properties12.maxPerStageDescriptorUpdateAfterBindSampledImages;
  l[L::max_binding_array_sampler_elements_per_shader_stage] = p.properties12.maxPerStageDescriptorUpdateAfterBindSamplers;
  l[L::max_uniform_buffer_binding_size] = v.maxUniformBufferRange;
  l[L::max_storage_buffer_binding_size] = v.maxStorageBufferRange;
  l[L::max_vertex_buffers] = v.maxVertexInputBindings;
  // A buffer's memory comes from a single allocation, so the smaller of the two limits rules.
  l[L::max_buffer_size] = std::min<std::uint64_t>(p.properties13.maxBufferSize, p.properties11.maxMemoryAllocationSize);
  l[L::max_vertex_attributes] = v.maxVertexInputAttributes;
  l[L::max_vertex_buffer_array_stride] = v.maxVertexInputBindingStride;
  // One shader location holds four components, so 128 outputs and 112 inputs give min(128, 112) /
  // 4 = 28 variables.
  l[L::max_inter_stage_shader_variables] = std::min(v.maxVertexOutputComponents, v.maxFragmentInputComponents) / 4;
  l[L::min_uniform_buffer_offset_alignment] = v.minUniformBufferOffsetAlignment;
  l[L::min_storage_buffer_offset_alignment] = v.minStorageBufferOffsetAlignment;
  l[L::max_color_attachments] = v.maxColorAttachments;
  // Vulkan has no such limit; the widest format (16 bytes) on every attachment is always allowed.
  l[L::max_color_attachment_bytes_per_sample] = std::uint64_t{v.maxColorAttachments} * 16;
  l[L::max_compute_workgroup_storage_size] = v.maxComputeSharedMemorySize;
  l[L::max_compute_invocations_per_workgroup] = v.maxComputeWorkGroupInvocations;
  l[L::max_compute_workgroup_size_x] = v.maxComputeWorkGroupSize[0];
  l[L::max_compute_workgroup_size_y] = v.maxComputeWorkGroupSize[1];
  l[L::max_compute_workgroup_size_z] = v.maxComputeWorkGroupSize[2];
  // The API has one limit for the three axes, so the smallest counts: 65535, 65535 and 1024 give
  // 1024.
  l[L::max_compute_workgroups_per_dimension] =
      std::min({v.maxComputeWorkGroupCount[0], v.maxComputeWorkGroupCount[1], v.maxComputeWorkGroupCount[2]});
  l[L::max_immediate_size] = v.maxPushConstantsSize;
  l[L::max_non_sampler_bindings] = p.properties12.maxUpdateAfterBindDescriptorsInAllPools;
  // Storage and uniform buffers are summed in 64 bits, for the same reason as the bind group sum
  // above. Acceleration structures add nothing, as none are offered.
  l[L::max_buffers_and_acceleration_structures_per_shader_stage] =
      std::uint64_t{v.maxPerStageDescriptorStorageBuffers} + v.maxPerStageDescriptorUniformBuffers;
  return l;
}

}  // namespace

std::string_view display(Backend backend) {
  switch (backend) {
    case Backend::Vulkan: return "vulkan";
    case Backend::Metal: return "metal";
    case Backend::Dx12: return "dx12";
    case Backend::Gl: return "gl";
    case Backend::BrowserWebGpu: return "webgpu";
    case Backend::Empty: return "empty";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new one is left out.
  return "empty";
}

std::string_view display(DeviceType type) {
  switch (type) {
    case DeviceType::DiscreteGpu: return "discrete GPU";
    case DeviceType::IntegratedGpu: return "integrated GPU";
    case DeviceType::VirtualGpu: return "virtual GPU";
    case DeviceType::Cpu: return "CPU";
    case DeviceType::Other: return "other";
  }
  return "other";
}

// The sort key of Instance::adapters, lowest first. request_adapter takes the front of that order,
// so changing a number here changes which GPU is chosen by default.
int preference(DeviceType type) {
  switch (type) {
    case DeviceType::DiscreteGpu: return 0;
    case DeviceType::IntegratedGpu: return 1;
    case DeviceType::VirtualGpu: return 2;
    case DeviceType::Cpu: return 3;
    case DeviceType::Other: return 4;
  }
  return 4;
}

namespace internal {
std::shared_ptr<InstanceCore> instance_core(const Instance& instance) { return instance.core_; }

// The messenger belongs to the instance and must go before it. Both handles are tested because
// create drops a half-built core when vkCreateInstance fails, and because an instance without
// debug has no messenger.
InstanceCore::~InstanceCore() {
  if (messenger) vkDestroyDebugUtilsMessengerEXT(instance, messenger, nullptr);
  if (instance) vkDestroyInstance(instance, nullptr);
}
}  // namespace internal

std::expected<Instance, SetupError> Instance::create(const InstanceDescriptor& descriptor) {
  // Must come first: volk's Vulkan functions are pointers, and even the layer query below needs
  // the ones loaded here. It fails when the system has no Vulkan loader.
  if (volkInitialize() != VK_SUCCESS) return std::unexpected(setup_error::NoLoader{});
  auto core = std::make_shared<internal::InstanceCore>();
  // A debug instance on a system without the layer is still created, with its messenger but with
  // no validation.
  const bool layer = descriptor.debug && has_layer(kValidationLayer);
  core->debug = descriptor.debug;

  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "vey";
  // The validation layer of this system predates Vulkan 1.4.
  app.apiVersion = VK_API_VERSION_1_3;
  std::vector<const char*> layers;
  std::vector<const char*> extensions;
  if (descriptor.debug) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  if (layer) {
    layers.push_back(kValidationLayer);
    // This extension comes from the validation layer itself, so it is asked for only along with
    // that layer.
    extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
  }
  // Window support is optional. vkCreateInstance fails on an extension that is not offered, so
  // each name is looked up first, and a system without a display still gets an instance.
  for (const char* surface : {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface"}) {
    std::uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> offered(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, offered.data());
    if (std::ranges::any_of(offered, [&](const auto& e) { return std::strcmp(e.extensionName, surface) == 0; })) {
      extensions.push_back(surface);
    }
  }

  VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  messenger.messageSeverity =
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  // Performance advice is left out: images stay in the general layout on purpose, which the layer
  // would otherwise flag on every copy.
  messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
  messenger.pfnUserCallback = on_message;
  // A raw pointer, valid for as long as the messenger: the core sits on the heap, so moving the
  // shared_ptr into the Instance leaves its address as it is, and its destructor removes the
  // messenger first.
  messenger.pUserData = core.get();
  const VkValidationFeatureEnableEXT enables[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
  VkValidationFeaturesEXT validation{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
  validation.enabledValidationFeatureCount = 1;
  validation.pEnabledValidationFeatures = enables;
  // Chaining the messenger settings into the create info also reports messages from
  // vkCreateInstance and vkDestroyInstance, which the messenger object created later cannot cover.
  validation.pNext = &messenger;

  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
  info.ppEnabledLayerNames = layers.data();
  info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  if (layer) {
    info.pNext = &validation;
  } else if (descriptor.debug) {
    info.pNext = &messenger;
  }
  if (const VkResult r = vkCreateInstance(&info, nullptr, &core->instance); r != VK_SUCCESS) {
    // A failed call may leave the handle undefined, and the core's destructor destroys whatever is
    // not null.
    core->instance = VK_NULL_HANDLE;
    return std::unexpected(setup_error::InstanceRefused{static_cast<std::int32_t>(r)});
  }
  // Loads the functions that need an instance, among them the one that creates the messenger just
  // below and those that adapters calls.
  volkLoadInstance(core->instance);
  if (descriptor.debug && vkCreateDebugUtilsMessengerEXT(core->instance, &messenger, nullptr, &core->messenger) != VK_SUCCESS) {
    // Losing the messenger does not fail the setup. The null handle keeps the destructor from
    // destroying something that was never made.
    core->messenger = VK_NULL_HANDLE;
  }
  Instance instance;
  instance.core_ = std::move(core);
  return instance;
}

// Lists the GPUs that the layer can drive, best first; the list is empty if none qualifies.
// Features and limits are worked out here once and kept in the Adapter, so later calls do not ask
// the driver for them again.
std::vector<Adapter> Instance::adapters() const {
  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(core_->instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(core_->instance, &count, devices.data());
  std::vector<Adapter> adapters;
  for (VkPhysicalDevice physical : devices) {
    const Probe probe(physical);
    // The layer needs Vulkan 1.3 and one family that graphics, compute and copies share.
    if (probe.properties.properties.apiVersion < VK_API_VERSION_1_3) continue;
    std::uint32_t family_count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, families.data());
    // Only family 0 is looked at, as request_device takes its queue from there. Graphics is bit 1
    // and compute bit 2, so the masked flags must equal 3: a family with compute alone gives 2 and
    // the GPU is skipped. Copies need no test, since either bit implies them.
    if (families.empty() || (families[0].queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) !=
                                (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) {
      continue;
    }
    Adapter adapter;
    adapter.instance_ = core_;
    adapter.physical_ = physical;
    adapter.info_.name = probe.properties.properties.deviceName;
    adapter.info_.vendor = probe.properties.properties.vendorID;
    adapter.info_.device = probe.properties.properties.deviceID;
    adapter.info_.device_type = device_type(probe.properties.properties.deviceType);
    adapter.info_.driver = probe.properties12.driverName;
    adapter.info_.driver_info = probe.properties12.driverInfo;
    adapter.info_.backend = Backend::Vulkan;
    adapter.features_ = features_of(probe);
    adapter.limits_ = limits_of(probe);
    adapters.push_back(std::move(adapter));
  }
  // Stable, so GPUs of the same type stay in the driver's order: integrated, discrete A, discrete
  // B becomes discrete A, discrete B, integrated.
  std::ranges::stable_sort(adapters, {}, [](const Adapter& a) { return preference(a.info().device_type); });
  return adapters;
}

std::expected<Adapter, SetupError> Instance::request_adapter() const {
  auto all = adapters();
  if (all.empty()) return std::unexpected(setup_error::NoAdapter{});
  return std::move(all.front());
}

// Counts warnings and errors since the instance was created; it stays 0 without debug, as no
// messenger is set up then.
std::uint64_t Instance::validation_messages() const { return core_->messages.load(); }

std::string Instance::last_validation_message() const {
  // The text is copied out under the lock, because on_message may replace it from another thread
  // at that moment.
  std::lock_guard lock(core_->mutex);
  return core_->last_message;
}

void* Instance::handle() const { return core_->instance; }

AdapterInfo Adapter::info() const { return info_; }
Features Adapter::features() const { return features_; }
Limits Adapter::limits() const { return limits_; }

// Refuses missing features and limits first, then opens the device and builds its queue, timeline
// semaphore and command pool. The DeviceCore is registered with the instance only once it is
// complete.
std::expected<Device, SetupError> Adapter::request_device(const DeviceDescriptor& descriptor) const {
  for (std::size_t i = 0; i < kFeatureCount; ++i) {
    const auto f = static_cast<Feature>(i);
    if (descriptor.required_features.contains(f) && !features_.contains(f)) {
      return std::unexpected(setup_error::MissingFeature{f});
    }
  }
  for (const Limit l : all_limits()) {
    if (!satisfies(l, limits_[l], descriptor.required_limits[l])) {
      return std::unexpected(setup_error::LimitShort{l, limits_[l], descriptor.required_limits[l]});
    }
  }
  auto physical = static_cast<VkPhysicalDevice>(physical_);
  // Read again because the Adapter keeps only the API's summary, while the single Vulkan bits are
  // needed below.
  const Probe probe(physical);

  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  VkPhysicalDeviceVulkan12Features features12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  features.pNext = &features12;
  features12.pNext = &features13;
  const auto& offered = probe.features.features;
  auto& wanted = features.features;
  // vkCreateDevice fails if a feature is asked for that the GPU lacks, so optional ones are masked
  // with what it offers. Robust access is thus left off without an error where it is missing.
  wanted.robustBufferAccess = descriptor.robust_buffer_access && offered.robustBufferAccess;
  wanted.samplerAnisotropy = offered.samplerAnisotropy;
  wanted.fragmentStoresAndAtomics = offered.fragmentStoresAndAtomics;
  wanted.shaderSampledImageArrayDynamicIndexing = offered.shaderSampledImageArrayDynamicIndexing;
  wanted.shaderStorageBufferArrayDynamicIndexing = offered.shaderStorageBufferArrayDynamicIndexing;
  // Needs no mask: the loop above has already refused a required feature that the adapter does not
  // have. The same holds for the two array features below.
  wanted.textureCompressionBC = descriptor.required_features.contains(Feature::TextureCompressionBc);
  const bool arrays = descriptor.required_features.contains(Feature::TextureBindingArray);
  const bool non_uniform =
      descriptor.required_features.contains(Feature::SampledTextureAndStorageBufferArrayNonUniformIndexing);
  features12.runtimeDescriptorArray = arrays;
  // Optional even with binding arrays; core->partially_bound records below whether it was really
  // turned on.
  features12.descriptorBindingPartiallyBound = arrays && probe.features12.descriptorBindingPartiallyBound;
  features12.shaderSampledImageArrayNonUniformIndexing = non_uniform;
  features12.shaderStorageBufferArrayNonUniformIndexing = non_uniform;
  // Set without a look at the probe, as are the two bits in features13; the test below returns
  // MissingCore before vkCreateDevice if any of the three is absent.
  features12.timelineSemaphore = VK_TRUE;
  features12.uniformBufferStandardLayout = probe.features12.uniformBufferStandardLayout;
  features12.hostQueryReset = probe.features12.hostQueryReset;
  features13.synchronization2 = VK_TRUE;
  features13.dynamicRendering = VK_TRUE;
  // The GPU modules declare their workgroup memory zero-initialised.
  features13.shaderZeroInitializeWorkgroupMemory = probe.features13.shaderZeroInitializeWorkgroupMemory;
  if (!probe.features12.timelineSemaphore || !probe.features13.synchronization2 || !probe.features13.dynamicRendering) {
    return std::unexpected(setup_error::MissingCore{});
  }

  std::vector<const char*> extensions;
  auto core = std::make_shared<internal::DeviceCore>();
  if (has_extension(physical, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  if (has_extension(physical, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME)) {
    extensions.push_back(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);
    core->memory_budget = true;
  }
  // Lets the surface's images take views in their other coding (the UI draws through a plain one).
  if (has_extension(physical, VK_KHR_SWAPCHAIN_EXTENSION_NAME) &&
      has_extension(physical, VK_KHR_SWAPCHAIN_MUTABLE_FORMAT_EXTENSION_NAME)) {
    // This extension builds on VK_KHR_swapchain, which is why the condition tests for both.
    extensions.push_back(VK_KHR_SWAPCHAIN_MUTABLE_FORMAT_EXTENSION_NAME);
    core->mutable_swapchain = true;
  }

  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue_info.queueFamilyIndex = 0;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;
  VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  // The features travel in this chain, so pEnabledFeatures stays null; Vulkan forbids giving both.
  info.pNext = &features;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue_info;
  info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();

  core->instance = instance_;
  core->physical = physical;
  core->info = info_;
  // Features and limits are recorded as the caller required them, not as the adapter offers them,
  // so a device can report less than its GPU could do.
  core->features = descriptor.required_features;
  core->partially_bound = features12.descriptorBindingPartiallyBound == VK_TRUE;
  core->sampled_images_per_stage = probe.properties.properties.limits.maxPerStageDescriptorSampledImages;
  core->limits = descriptor.required_limits;
  vkGetPhysicalDeviceMemoryProperties(physical, &core->memory_properties);
  if (const VkResult r = vkCreateDevice(physical, &info, nullptr, &core->device); r != VK_SUCCESS) {
    core->device = VK_NULL_HANDLE;
    return std::unexpected(setup_error::DeviceRefused{static_cast<std::int32_t>(r)});
  }
  // Points volk's device functions straight at this device's driver, past the loader's dispatch.
  // It has to follow vkCreateDevice, since it needs the handle.
  volkLoadDevice(core->device);
  vkGetDeviceQueue(core->device, 0, 0, &core->queue);

  VkSemaphoreTypeCreateInfo timeline{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
  // The initial value is left at 0 by the structure's zero initialisation, so the timeline counts
  // up from there.
  timeline.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
  VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  semaphore.pNext = &timeline;
  VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Lets command buffers of this pool be reset one at a time instead of only with the whole pool.
  pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool.queueFamilyIndex = 0;
  if (vkCreateSemaphore(core->device, &semaphore, nullptr, &core->timeline) != VK_SUCCESS ||
      vkCreateCommandPool(core->device, &pool, nullptr, &core->command_pool) != VK_SUCCESS) {
    return std::unexpected(setup_error::DeviceParts{});
  }
  {
    // Registered last, so messages during the setup above are counted and stored but not raised on
    // a half-built device. A second device from the same instance takes the place of the first
    // here, and later messages go to it.
    std::lock_guard lock(instance_->mutex);
    instance_->device = core;
  }
  return internal::make_device(std::move(core));
}

}  // namespace vey_render::vk
