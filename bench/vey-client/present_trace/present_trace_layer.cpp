// A Vulkan layer for the first-start benchmark: every vkQueuePresentKHR appends the monotonic clock's
// nanoseconds, as one line, to the file that VEY_PRESENT_TRACE names. Each line is written at once
// (no buffer), so a run ended by a signal keeps every present it made.
//
//   VK_LAYER_PATH=<folder of present_trace.json> VK_INSTANCE_LAYERS=VK_LAYER_VEY_present_trace
//   VEY_PRESENT_TRACE=/tmp/presents.txt vey-client …   (all three in the program's environment)
#include <fcntl.h>
#include <unistd.h>
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace {

// Sits between the Vulkan loader and the next layer or driver, answering name lookups with its own
// functions for the few entry points it must see and passing other names down. Creating an
// instance or device takes the next lookup function from the chain the loader hangs on pNext and
// stores it in a map keyed by dispatch table. A present finds its device's entry through the
// queue, calls the next present, and then writes the time. Both maps share one mutex, and an
// instance or device has to be created through this layer before calls on it can be forwarded.
struct InstanceNext {
  PFN_vkGetInstanceProcAddr get = nullptr;
};
struct DeviceNext {
  PFN_vkGetDeviceProcAddr get = nullptr;
  PFN_vkQueuePresentKHR present = nullptr;
};

// Lookups copy a pointer out under this lock and call down the chain after releasing it, so a
// present that blocks does not hold up other threads here.
std::mutex mutex;
// By the loader's dispatch table, which a device and its queues share.
std::unordered_map<void*, InstanceNext> instances;
std::unordered_map<void*, DeviceNext> devices;

// A dispatchable handle points to an object whose first word is the dispatch table pointer. The
// handle must not be null, since it is read through.
void* dispatch_key(const void* handle) { return *static_cast<void* const*>(handle); }

// The variable is read and the file opened once, at the first present; the static's initialisation
// is thread-safe. The result is -1 if the variable is unset or the open fails, and then nothing is
// traced.
int trace_file() {
  static const int fd = [] {
    const char* path = std::getenv("VEY_PRESENT_TRACE");
    return path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }();
  return fd;
}

VKAPI_ATTR VkResult VKAPI_CALL create_instance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator,
                                               VkInstance* instance) {
  auto* link = static_cast<VkLayerInstanceCreateInfo*>(const_cast<void*>(info->pNext));
  // The loader can chain several structures of this sType, told apart by `function`, so both have
  // to match.
  while (link && !(link->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO && link->function == VK_LAYER_LINK_INFO)) {
    link = static_cast<VkLayerInstanceCreateInfo*>(const_cast<void*>(link->pNext));
  }
  if (!link) return VK_ERROR_INITIALIZATION_FAILED;
  const PFN_vkGetInstanceProcAddr next = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  // Moves the chain on in place before calling down, so that the next layer finds its own link and
  // not this one's.
  link->u.pLayerInfo = link->u.pLayerInfo->pNext;
  const auto create = reinterpret_cast<PFN_vkCreateInstance>(next(VK_NULL_HANDLE, "vkCreateInstance"));
  const VkResult result = create(info, allocator, instance);
  // The handle is valid only on success, and its key is read from the object behind it.
  if (result == VK_SUCCESS) {
    std::lock_guard lock(mutex);
    instances[dispatch_key(*instance)] = {next};
  }
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL create_device(VkPhysicalDevice physical, const VkDeviceCreateInfo* info,
                                             const VkAllocationCallbacks* allocator, VkDevice* device) {
  auto* link = static_cast<VkLayerDeviceCreateInfo*>(const_cast<void*>(info->pNext));
  while (link && !(link->sType == VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO && link->function == VK_LAYER_LINK_INFO)) {
    link = static_cast<VkLayerDeviceCreateInfo*>(const_cast<void*>(link->pNext));
  }
  if (!link) return VK_ERROR_INITIALIZATION_FAILED;
  // vkCreateDevice is an instance-level function, so it comes from the next instance lookup; the
  // device lookup is kept for calls on the finished device.
  const PFN_vkGetInstanceProcAddr next_instance = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  const PFN_vkGetDeviceProcAddr next = link->u.pLayerInfo->pfnNextGetDeviceProcAddr;
  link->u.pLayerInfo = link->u.pLayerInfo->pNext;
  const auto create = reinterpret_cast<PFN_vkCreateDevice>(next_instance(VK_NULL_HANDLE, "vkCreateDevice"));
  const VkResult result = create(physical, info, allocator, device);
  if (result == VK_SUCCESS) {
    std::lock_guard lock(mutex);
    // The next present is resolved once here, which leaves queue_present a single map lookup per
    // frame.
    devices[dispatch_key(*device)] = {next, reinterpret_cast<PFN_vkQueuePresentKHR>(next(*device, "vkQueuePresentKHR"))};
  }
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL queue_present(VkQueue queue, const VkPresentInfoKHR* info) {
  PFN_vkQueuePresentKHR next = nullptr;
  {
    std::lock_guard lock(mutex);
    next = devices[dispatch_key(queue)].present;
  }
  const VkResult result = next(queue, info);
  // Read after the call returns, so the stamp includes any time the present blocked. It is taken
  // whatever the result was.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Room enough: a 64-bit number has at most 19 digits, plus sign, newline and terminator. 12 s
  // and 5 ns become "12000000005\n".
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
  // One write per line on an O_APPEND descriptor puts each line at the file's end. Its result is
  // dropped so that tracing never changes what the program gets back.
  if (trace_file() >= 0) static_cast<void>(::write(trace_file(), line, static_cast<std::size_t>(n)));
  return result;
}

}  // namespace

extern "C" {

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vey_present_trace_device_proc(VkDevice device, const char* name);

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vey_present_trace_instance_proc(VkInstance instance, const char* name) {
  if (std::strcmp(name, "vkGetInstanceProcAddr") == 0) {
    return reinterpret_cast<PFN_vkVoidFunction>(vey_present_trace_instance_proc);
  }
  if (std::strcmp(name, "vkGetDeviceProcAddr") == 0) return reinterpret_cast<PFN_vkVoidFunction>(vey_present_trace_device_proc);
  if (std::strcmp(name, "vkCreateInstance") == 0) return reinterpret_cast<PFN_vkVoidFunction>(create_instance);
  if (std::strcmp(name, "vkCreateDevice") == 0) return reinterpret_cast<PFN_vkVoidFunction>(create_device);
  if (std::strcmp(name, "vkQueuePresentKHR") == 0) return reinterpret_cast<PFN_vkVoidFunction>(queue_present);
  // Names asked for before an instance exists, such as vkCreateInstance, are answered above; past
  // here the key is read through the handle, so null has to stop.
  if (instance == VK_NULL_HANDLE) return nullptr;
  PFN_vkGetInstanceProcAddr next = nullptr;
  {
    std::lock_guard lock(mutex);
    // An unknown instance gets an empty entry, whose null `get` makes the lookup return nullptr.
    next = instances[dispatch_key(instance)].get;
  }
  return next ? next(instance, name) : nullptr;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vey_present_trace_device_proc(VkDevice device, const char* name) {
  if (std::strcmp(name, "vkGetDeviceProcAddr") == 0) return reinterpret_cast<PFN_vkVoidFunction>(vey_present_trace_device_proc);
  // Programs often fetch the present through the device lookup, which bypasses the instance one,
  // so it is caught here too.
  if (std::strcmp(name, "vkQueuePresentKHR") == 0) return reinterpret_cast<PFN_vkVoidFunction>(queue_present);
  PFN_vkGetDeviceProcAddr next = nullptr;
  {
    std::lock_guard lock(mutex);
    next = devices[dispatch_key(device)].get;
  }
  return next ? next(device, name) : nullptr;
}

}  // extern "C"
