// Entry points of shader modules: a pipeline naming one its module lacks is refused here, since
// Vulkan leaves it undefined.
#include <fmt/format.h>

#include <algorithm>

#include "vey-render/src/vk/internal.hpp"
#include "vey-render/src/shader/instructions.hpp"

namespace vey_render::vk::internal {

std::vector<EntryPoint> read_entry_points(std::span<const std::uint32_t> words) {
  std::vector<EntryPoint> found;
  for (const shader::Instruction& i : shader::instructions(words)) {
    if (auto name = shader::entry_point(i)) found.push_back({i.words[1], std::move(*name)});
  }
  return found;
}

bool check_entry_point(const DeviceCore& core, const ShaderModuleState& module, std::uint32_t model,
                       std::string_view name, std::string_view pipeline) {
  const bool present = std::ranges::any_of(
      module.entry_points, [&](const EntryPoint& e) { return e.model == model && e.name == name; });
  if (!present) {
    core.raise(ErrorFilter::Validation,
               fmt::format("pipeline \"{}\" names the entry point \"{}\", which shader module \"{}\" lacks for its stage",
                           pipeline, name, module.label));
  }
  return present;
}

}  // namespace vey_render::vk::internal
