#include "vey-render/src/pipeline/context.hpp"

#include "vey-render/src/shader/instructions.hpp"

namespace vey_render::pipeline {

PassthroughModule passthrough_module(shader::Module module) {
  PassthroughModule described{std::string(module.label()),
                              std::vector<std::uint32_t>(module.words().begin(), module.words().end()),
                              {}};
  for (std::string& name : module.entry_points()) described.entry_points.push_back({std::move(name), {0, 0, 0}});
  return described;
}

vk::ShaderModule ModuleSlots::get(const vk::Device& device, shader::Module module) {
  const std::size_t i = module.index();
  std::call_once(once_[i], [&] {
    if (device.features().contains(vk::Feature::SpirvShaderPassthrough)) {
      const PassthroughModule described = passthrough_module(module);
      modules_[i] = device.create_shader_module(described.label, described.words);
    } else {
      // The translator path: NonUniform decorations and capabilities that a translator rejects
      // are left out. Never taken on Vulkan, where the layer always offers pass-through.
      modules_[i] = device.create_shader_module(module.label(), shader::translator_words(module.words()));
    }
  });
  return modules_[i];
}

}  // namespace vey_render::pipeline
