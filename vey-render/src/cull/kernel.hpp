#pragma once
// The compute kernels of the cull pass, in job order; each runs the entry point of the same name
// in the "cull" module. A failed kernel ends the run.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-render/src/kernels/kernels.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::cull {

enum class Kernel : std::uint8_t {
  upload_ships,
  upload_placed,
  cull_ships,
  cull_placed,
  cull_missiles,
  aim,
  count,
  scan,
  bases,
  place_draws,
  scatter,
};

}  // namespace vey_render::cull

template <>
struct vey_render::kernels::KernelSet<vey_render::cull::Kernel> {
  static constexpr shader::Module kModule = shader::Module::cull;
  static constexpr bool kOptional = false;
  static constexpr std::array<std::string_view, 11> kEntryPoints{
      "upload_ships", "upload_placed", "cull_ships", "cull_placed", "cull_missiles", "aim", "count", "scan",
      "bases", "place_draws", "scatter"
  };
};
