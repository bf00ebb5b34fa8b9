#pragma once
// The entry to the GPU layer: the instance and its adapters.
//
//   auto instance = Instance::create({.debug = true});        // validation layer when installed
//   auto adapter = instance->request_adapter();               // the best device of the machine
//   auto summary = adapter->info();                           // name, back end, driver
//   auto device = adapter->request_device({.features = …, .limits = …});
//
// Handles are cheap to copy; each keeps what it was made from alive.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "vey-render/src/vk/limits.hpp"
#include "vey-render/src/vk/setup_error.hpp"

namespace vey_render::vk {

class Device;
class Instance;

namespace internal {
struct InstanceCore;
struct DeviceCore;
[[nodiscard]] std::shared_ptr<InstanceCore> instance_core(const Instance& instance);
}  // namespace internal

enum class Backend : std::uint8_t { Vulkan, Metal, Dx12, Gl, BrowserWebGpu, Empty };

// The display text of a back end ("vulkan", "metal", …).
[[nodiscard]] std::string_view display(Backend backend);

enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };

// The display text of a device type ("discrete GPU", "CPU", …).
[[nodiscard]] std::string_view display(DeviceType type);

struct AdapterInfo {
  std::string name;
  std::uint32_t vendor = 0;
  std::uint32_t device = 0;
  DeviceType device_type = DeviceType::Other;
  std::string driver;
  std::string driver_info;
  Backend backend = Backend::Vulkan;
};

// What the device must offer. Every other option keeps the layer's default.
struct DeviceDescriptor {
  Features required_features;
  Limits required_limits;
  // Out-of-range buffer reads and writes of shaders are bounded by the driver when true.
  bool robust_buffer_access = true;
};

class Adapter {
 public:
  [[nodiscard]] AdapterInfo info() const;
  [[nodiscard]] Features features() const;
  [[nodiscard]] Limits limits() const;
  [[nodiscard]] void* handle() const { return physical_; }  // VkPhysicalDevice

  // Fails when the request asks for more than the adapter offers (`MissingFeature`, `LimitShort`),
  // the adapter lacks what the layer needs (`MissingCore`) or the driver refuses (`DeviceRefused`,
  // `DeviceParts`).
  [[nodiscard]] std::expected<Device, SetupError> request_device(const DeviceDescriptor& descriptor) const;

 private:
  friend class Instance;
  std::shared_ptr<internal::InstanceCore> instance_;
  void* physical_ = nullptr;  // VkPhysicalDevice
  AdapterInfo info_;
  Features features_;
  Limits limits_;
};

struct InstanceDescriptor {
  // Turns on the validation layer with synchronisation checks (when installed) and debug labels.
  bool debug = false;
};

class Instance {
 public:
  // Fails with `NoLoader` or `InstanceRefused`.
  [[nodiscard]] static std::expected<Instance, SetupError> create(const InstanceDescriptor& descriptor);

  // Every adapter of the machine, best first: discrete, integrated, virtual, then CPU devices.
  [[nodiscard]] std::vector<Adapter> adapters() const;
  // The first of `adapters`, or `NoAdapter`.
  [[nodiscard]] std::expected<Adapter, SetupError> request_adapter() const;

  // Validation-layer messages (warnings and errors) seen so far, and the text of the last one.
  [[nodiscard]] std::uint64_t validation_messages() const;
  [[nodiscard]] std::string last_validation_message() const;

  [[nodiscard]] void* handle() const;  // VkInstance

 private:
  friend std::shared_ptr<internal::InstanceCore> internal::instance_core(const Instance&);
  std::shared_ptr<internal::InstanceCore> core_;
};

// Orders device types from the most to the least preferred; exposed for its test.
[[nodiscard]] int preference(DeviceType type);

}  // namespace vey_render::vk
