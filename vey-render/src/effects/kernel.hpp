#pragma once
// The compute kernels of the effects pass, in job order; each runs the entry point of the same name
// in the "effects" module. A failed kernel turns the pass off.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-render/src/kernels/kernels.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::effects {

enum class Kernel : std::uint8_t {
  clear_ribbons,
  clear_beams,
  clear_blasts,
  sample_ribbons,
  ingest_blasts,
  stop_beams,
  list_effects,
};

}  // namespace vey_render::effects

template <>
struct vey_render::kernels::KernelSet<vey_render::effects::Kernel> {
  static constexpr shader::Module kModule = shader::Module::effects;
  static constexpr bool kOptional = true;
  static constexpr std::array<std::string_view, 7> kEntryPoints{
      "clear_ribbons", "clear_beams", "clear_blasts", "sample_ribbons", "ingest_blasts", "stop_beams",
      "list_effects"
  };
};
