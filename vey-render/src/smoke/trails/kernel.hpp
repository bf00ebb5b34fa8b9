#pragma once
// The compute kernels of the trail pool, in job order; each runs the entry point of the same name
// in the "trails" module. A failed kernel turns the pass off.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-render/src/kernels/kernels.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::smoke::trails {

enum class Kernel : std::uint8_t {
  sweep,
  admit,
  assign,
  step,
};

}  // namespace vey_render::smoke::trails

template <>
struct vey_render::kernels::KernelSet<vey_render::smoke::trails::Kernel> {
  static constexpr shader::Module kModule = shader::Module::trails;
  static constexpr bool kOptional = true;
  static constexpr std::array<std::string_view, 4> kEntryPoints{"sweep", "admit", "assign", "step"};
};
