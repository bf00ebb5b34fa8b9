/*
 * Runs one compute shader on the first Vulkan device with the validation layer on, and hands back
 * the words it wrote. The constructor sets up what lasts: instance, message callback, device and
 * queue. Each call of run builds its buffers, pipeline and commands anew, submits them, waits for
 * the device and tears them down after copying the result. Validation messages arrive through the
 * callback and are kept in process-wide variables that the two accessors read. Failed Vulkan calls
 * that pass through check surface as exceptions.
 */
#include "tests/support/compute_harness.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace vey_testing {
namespace {

// Guards the count and the text below, since the layer calls back on whichever thread made the
// Vulkan call. They are shared by every harness in the process and are not reset between runs.
std::mutex messages_mutex;
int messages = 0;
std::string last_message;

VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                          VkDebugUtilsMessageTypeFlagsEXT,
                                          const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
  // The severity bits grow with the seriousness, so this comparison takes in warnings and errors
  // and leaves out information and verbose output.
  if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
    std::lock_guard lock(messages_mutex);
    ++messages;
    last_message = data->pMessage;
  }
  // VK_FALSE lets the Vulkan call that raised the message carry on, so several messages can be
  // counted in one run.
  return VK_FALSE;
}

// Anything but VK_SUCCESS throws, including codes that Vulkan does not class as errors, such as
// VK_TIMEOUT from a wait.
void check(VkResult result, const char* call) {
  if (result != VK_SUCCESS) throw std::runtime_error(std::string(call) + " failed: " + std::to_string(result));
}
// The macro puts the source text of the whole call, arguments included, into the exception
// message.
#define VEY_VK(call) check((call), #call)

bool has_layer(const char* name) {
  std::uint32_t count = 0;
  // The usual pair of Vulkan calls: with a null array the first only reports the count, and the
  // second fills an array of that size.
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  for (const auto& layer : layers) {
    if (std::strcmp(layer.layerName, name) == 0) return true;
  }
  return false;
}

}  // namespace

ComputeHarness::ComputeHarness() {
  // volk fetches the Vulkan entry points at run time, so this must come before any other Vulkan
  // call, the layer query included.
  VEY_VK(volkInitialize());
  // Without the layer the message count would stay at zero whatever a shader did, so its absence
  // is an error and not a silent pass.
  if (!has_layer("VK_LAYER_KHRONOS_validation")) throw std::runtime_error("the validation layer is not installed");
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "vey-compute-check";
  app.apiVersion = VK_API_VERSION_1_2;
  const char* layers[] = {"VK_LAYER_KHRONOS_validation"};
  const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
  VkDebugUtilsMessengerCreateInfoEXT messenger_info{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  messenger_info.messageSeverity =
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messenger_info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                               VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                               VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  messenger_info.pfnUserCallback = on_message;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  // Chaining the messenger's settings here also reports messages raised while the instance itself
  // is created or destroyed, which the separate messenger below cannot cover.
  info.pNext = &messenger_info;
  info.pApplicationInfo = &app;
  info.enabledLayerCount = 1;
  info.ppEnabledLayerNames = layers;
  info.enabledExtensionCount = 1;
  info.ppEnabledExtensionNames = extensions;
  VEY_VK(vkCreateInstance(&info, nullptr, &instance_));
  // The instance functions, the messenger's creation among them, can be called only after this
  // load.
  volkLoadInstance(instance_);
  VEY_VK(vkCreateDebugUtilsMessengerEXT(instance_, &messenger_info, nullptr, &messenger_));

  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance_, &count, nullptr);
  if (count == 0) throw std::runtime_error("no Vulkan device");
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance_, &count, devices.data());
  // The first device listed is taken without comparing it to others, so on a machine with several
  // the driver order decides which one runs the shader.
  physical_ = devices[0];

  std::uint32_t family_count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical_, &family_count, nullptr);
  std::vector<VkQueueFamilyProperties> families(family_count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical_, &family_count, families.data());
  // UINT32_MAX marks that no family has been found. The first one that can compute wins, even if
  // it also does graphics.
  family_ = UINT32_MAX;
  for (std::uint32_t i = 0; i < family_count; ++i) {
    if (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
      family_ = i;
      break;
    }
  }
  if (family_ == UINT32_MAX) throw std::runtime_error("no compute queue");
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue_info.queueFamilyIndex = family_;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;
  // No optional device features or extensions are switched on, so shaders have to manage without
  // them.
  VkDeviceCreateInfo device_info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  device_info.queueCreateInfoCount = 1;
  device_info.pQueueCreateInfos = &queue_info;
  VEY_VK(vkCreateDevice(physical_, &device_info, nullptr, &device_));
  // Reloads the function pointers for this device, so later calls go straight to its driver and
  // skip the loader's dispatch.
  volkLoadDevice(device_);
  vkGetDeviceQueue(device_, family_, 0, &queue_);
}

// Children go before the instance that owns them. The messenger outlives the device, so messages
// raised while the device is destroyed, such as for objects still alive, are counted too.
ComputeHarness::~ComputeHarness() {
  if (device_) vkDestroyDevice(device_, nullptr);
  if (messenger_) vkDestroyDebugUtilsMessengerEXT(instance_, messenger_, nullptr);
  if (instance_) vkDestroyInstance(instance_, nullptr);
}

// The count runs from the start of the process, so a caller interested in one run must compare the
// values before and after it.
int ComputeHarness::validation_messages() const {
  std::lock_guard lock(messages_mutex);
  return messages;
}

// Returns a copy made under the lock, because the callback may replace the text at any time. It is
// empty until the first warning or error.
std::string ComputeHarness::last_validation_message() const {
  std::lock_guard lock(messages_mutex);
  return last_message;
}

// Creates a storage buffer with its own memory and leaves it mapped until destroy. The buffer must
// exist before its memory, since only then can the driver say how much it needs and of which
// types. Vulkan requires bytes to be above zero. The caller owns the result and passes it to
// destroy.
ComputeHarness::Buffer ComputeHarness::make_buffer(VkDeviceSize bytes) {
  Buffer b;
  VkBufferCreateInfo buffer_info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  buffer_info.size = bytes;
  buffer_info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  VEY_VK(vkCreateBuffer(device_, &buffer_info, nullptr, &b.buffer));
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(device_, b.buffer, &req);
  VkPhysicalDeviceMemoryProperties props;
  vkGetPhysicalDeviceMemoryProperties(physical_, &props);
  // Visible memory can be mapped, and coherent memory needs no explicit flush or invalidate around
  // the copies in run.
  const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  // The size the driver asks for may be larger than bytes because of its alignment.
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex = UINT32_MAX;
  for (std::uint32_t i = 0; i < props.memoryTypeCount; ++i) {
    // Bit i of memoryTypeBits says whether type i suits the buffer: a mask of binary 0110 allows
    // types 1 and 2. The type must also have both wanted properties, not just one.
    if ((req.memoryTypeBits & (1u << i)) && (props.memoryTypes[i].propertyFlags & wanted) == wanted) {
      alloc.memoryTypeIndex = i;
      break;
    }
  }
  if (alloc.memoryTypeIndex == UINT32_MAX) throw std::runtime_error("no host-visible memory");
  VEY_VK(vkAllocateMemory(device_, &alloc, nullptr, &b.memory));
  VEY_VK(vkBindBufferMemory(device_, b.buffer, b.memory, 0));
  VEY_VK(vkMapMemory(device_, b.memory, 0, bytes, 0, &b.mapped));
  return b;
}

// Takes the buffer away before the memory it is bound to, then clears the struct so that no stale
// handles remain in it.
void ComputeHarness::destroy(Buffer& b) {
  if (b.mapped) vkUnmapMemory(device_, b.memory);
  if (b.buffer) vkDestroyBuffer(device_, b.buffer, nullptr);
  if (b.memory) vkFreeMemory(device_, b.memory, nullptr);
  b = Buffer{};
}

// The shader must have an entry point named main, read its input from binding 0 and write to
// binding 1 of set 0, and may read the invocation count as a 4-byte push constant. Its results
// come back as output_words words.
std::vector<std::uint32_t> ComputeHarness::run(std::span<const std::uint32_t> spirv,
                                               std::span<const std::uint32_t> input,
                                               std::size_t output_words, std::uint32_t invocations) {
  // Vulkan does not allow a buffer of size zero, so an empty input or output still gets one word.
  // Three input words take 12 bytes.
  const VkDeviceSize in_bytes = std::max<std::size_t>(input.size_bytes(), 4);
  const VkDeviceSize out_bytes = std::max<std::size_t>(output_words * 4, 4);
  Buffer in = make_buffer(in_bytes);
  Buffer out = make_buffer(out_bytes);
  std::memcpy(in.mapped, input.data(), input.size_bytes());
  // Words the shader leaves unwritten therefore read as 0 and not as leftover memory.
  std::memset(out.mapped, 0, out_bytes);

  VkShaderModuleCreateInfo module_info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // The size is in bytes although the code pointer is to 32-bit words.
  module_info.codeSize = spirv.size_bytes();
  module_info.pCode = spirv.data();
  VkShaderModule module;
  VEY_VK(vkCreateShaderModule(device_, &module_info, nullptr, &module));

  VkDescriptorSetLayoutBinding bindings[2] = {
      {0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}};
  VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  set_info.bindingCount = 2;
  set_info.pBindings = bindings;
  VkDescriptorSetLayout set_layout;
  VEY_VK(vkCreateDescriptorSetLayout(device_, &set_info, nullptr, &set_layout));
  VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(std::uint32_t)};
  VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layout_info.setLayoutCount = 1;
  layout_info.pSetLayouts = &set_layout;
  layout_info.pushConstantRangeCount = 1;
  layout_info.pPushConstantRanges = &push;
  VkPipelineLayout layout;
  VEY_VK(vkCreatePipelineLayout(device_, &layout_info, nullptr, &layout));
  VkComputePipelineCreateInfo pipeline_info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  pipeline_info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  pipeline_info.stage.module = module;
  pipeline_info.stage.pName = "main";
  pipeline_info.layout = layout;
  VkPipeline pipeline;
  VEY_VK(vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline));

  VkDescriptorPoolSize pool_size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2};
  // The pool holds exactly one set with its two storage buffers. The set is released along with
  // the pool, so it has no cleanup of its own.
  VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  pool_info.maxSets = 1;
  pool_info.poolSizeCount = 1;
  pool_info.pPoolSizes = &pool_size;
  VkDescriptorPool pool;
  VEY_VK(vkCreateDescriptorPool(device_, &pool_info, nullptr, &pool));
  VkDescriptorSetAllocateInfo set_alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  set_alloc.descriptorPool = pool;
  set_alloc.descriptorSetCount = 1;
  set_alloc.pSetLayouts = &set_layout;
  VkDescriptorSet set;
  VEY_VK(vkAllocateDescriptorSets(device_, &set_alloc, &set));
  VkDescriptorBufferInfo described[2] = {{in.buffer, 0, in_bytes}, {out.buffer, 0, out_bytes}};
  VkWriteDescriptorSet writes[2];
  // Each write points into described, which has to stay alive until the update call below has read
  // it.
  for (std::uint32_t i = 0; i < 2; ++i) {
    writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[i].dstSet = set;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    writes[i].pBufferInfo = &described[i];
  }
  vkUpdateDescriptorSets(device_, 2, writes, 0, nullptr);

  VkCommandPoolCreateInfo command_pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  command_pool_info.queueFamilyIndex = family_;
  VkCommandPool command_pool;
  VEY_VK(vkCreateCommandPool(device_, &command_pool_info, nullptr, &command_pool));
  VkCommandBufferAllocateInfo command_alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  command_alloc.commandPool = command_pool;
  command_alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  command_alloc.commandBufferCount = 1;
  VkCommandBuffer commands;
  VEY_VK(vkAllocateCommandBuffers(device_, &command_alloc, &commands));
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  VEY_VK(vkBeginCommandBuffer(commands, &begin));
  vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
  vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
  vkCmdPushConstants(commands, layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(invocations), &invocations);
  // Rounds up to groups of 64, which matches a shader with 64 invocations a group: 100 invocations
  // make (100 + 63) / 64 = 2 groups, or 128 in all. The pushed count lets the shader pass over the
  // 28 extra ones. Zero dispatches nothing.
  vkCmdDispatch(commands, (invocations + 63) / 64, 1, 1);
  // The fence tells that the work is over but does not by itself make the shader's writes visible
  // to the host, so this barrier is needed before the mapped memory is read.
  VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier,
                       0, nullptr, 0, nullptr);
  VEY_VK(vkEndCommandBuffer(commands));
  VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  VkFence fence;
  VEY_VK(vkCreateFence(device_, &fence_info, nullptr, &fence));
  VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commands;
  VEY_VK(vkQueueSubmit(queue_, 1, &submit, fence));
  // The wait is limited to 60 seconds. A shader that hangs gives VK_TIMEOUT, which check turns
  // into an exception instead of blocking the test for good.
  VEY_VK(vkWaitForFences(device_, 1, &fence, VK_TRUE, 60'000'000'000ull));

  std::vector<std::uint32_t> result(output_words);
  // The copy has to come before destroy(out), which unmaps this memory.
  std::memcpy(result.data(), out.mapped, output_words * 4);

  // Nothing here may be destroyed while the device still uses it, which the fence wait above has
  // ruled out. The command buffer goes with its pool.
  vkDestroyFence(device_, fence, nullptr);
  vkDestroyCommandPool(device_, command_pool, nullptr);
  vkDestroyDescriptorPool(device_, pool, nullptr);
  vkDestroyPipeline(device_, pipeline, nullptr);
  vkDestroyPipelineLayout(device_, layout, nullptr);
  vkDestroyDescriptorSetLayout(device_, set_layout, nullptr);
  vkDestroyShaderModule(device_, module, nullptr);
  destroy(in);
  destroy(out);
  return result;
}

}  // namespace vey_testing
