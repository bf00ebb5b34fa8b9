#pragma once
// The compute kernels of the lights pass, in job order; each runs the entry point of the same name
// in the "lights" module. A failed kernel turns the pass off.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-render/src/kernels/kernels.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::lights {

enum class Kernel : std::uint8_t {
  clear,
  occupy,
  emit_engines,
  emit_missiles,
  emit_rounds,
  emit_beams,
  emit_blasts,
  cut,
  refine,
  ties,
  rank,
  place,
  assign,
  cap,
};

}  // namespace vey_render::lights

template <>
struct vey_render::kernels::KernelSet<vey_render::lights::Kernel> {
  static constexpr shader::Module kModule = shader::Module::lights;
  static constexpr bool kOptional = true;
  static constexpr std::array<std::string_view, 14> kEntryPoints{
      "clear", "occupy", "emit_engines", "emit_missiles", "emit_rounds", "emit_beams", "emit_blasts", "cut",
      "refine", "ties", "rank", "place", "assign", "cap"
  };
};
