#pragma once
// What every pipeline job's `build` receives: the device, the pool's twelve shader-module slots and
// the optional pipeline cache that every pipeline is created with.
//
//   vk::ShaderModule m = context.module(shader::Module::cull);   // made once per pool
//
// Threads: called on "build" workers. The first worker that needs a module creates it while any
// other worker needing the same module waits; different modules are created in parallel.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::pipeline {

// A shader module made from a module's own words, with its entry points listed for the API.
struct PassthroughEntry {
  std::string name;
  std::array<std::uint32_t, 3> workgroup_size{0, 0, 0};  // zero: the module's own sizes stand
};
struct PassthroughModule {
  std::string label;
  std::vector<std::uint32_t> words;  // a copy of the whole module
  std::vector<PassthroughEntry> entry_points;
};

// The pass-through description of a module: its label, its words and every entry point.
[[nodiscard]] PassthroughModule passthrough_module(shader::Module module);

// The twelve shader-module slots of one pool. A module whose creation failed keeps what the device
// returned (an invalid module), so every later pipeline of that module fails in its own error scope.
class ModuleSlots {
 public:
  [[nodiscard]] vk::ShaderModule get(const vk::Device& device, shader::Module module);

 private:
  std::array<std::once_flag, shader::Module::kCount> once_;
  std::array<vk::ShaderModule, shader::Module::kCount> modules_;
};

struct PipelineContext {
  vk::Device device;
  std::shared_ptr<ModuleSlots> modules;
  std::optional<vk::PipelineCache> cache;

  // The device's shader module for `module`, created on first use.
  [[nodiscard]] vk::ShaderModule module(shader::Module module) const { return modules->get(device, module); }
};

}  // namespace vey_render::pipeline
