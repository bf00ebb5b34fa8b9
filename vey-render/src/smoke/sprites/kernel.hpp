#pragma once
// The compute kernels of the smoke sprite pass, in job order; each runs the entry point of the same name
// in the "smoke" module. A failed kernel turns the pass off.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-render/src/kernels/kernels.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::smoke::sprites::layouts {

enum class Kernel : std::uint8_t {
  expand_clear,
  expand_own,
  expand_count,
  expand_scan_top,
  expand_write_keys,
  tiles_tiles,
  expand_shade_keys,
};

}  // namespace vey_render::smoke::sprites::layouts

template <>
struct vey_render::kernels::KernelSet<vey_render::smoke::sprites::layouts::Kernel> {
  static constexpr shader::Module kModule = shader::Module::smoke;
  static constexpr bool kOptional = true;
  static constexpr std::array<std::string_view, 7> kEntryPoints{
      "expand::clear", "expand::own", "expand::count", "expand::scan_top", "expand::write_keys",
      "tiles::tiles", "expand::shade_keys"
  };
  // lavapipe, cold, two cores (bench/vey-render/compile_bench.cpp): 12.3 s, the renderer's slowest
  // pipeline by far (the overlay's label_text, next, 4.5 s).
  static constexpr std::array<std::string_view, 1> kSlowToCompile{"tiles::tiles"};
};
