#pragma once
// The compute kernels of the overlay pass, in job order; each runs the entry point of the same name
// in the "overlay" module. A failed kernel ends the run.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-render/src/kernels/kernels.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::overlay {

enum class Kernel : std::uint8_t {
  label_bin,
  label_lead,
  label_sum,
  ship_marks,
  item_marks,
  label_text,
  volley_marks,
  finish,
};

}  // namespace vey_render::overlay

template <>
struct vey_render::kernels::KernelSet<vey_render::overlay::Kernel> {
  static constexpr shader::Module kModule = shader::Module::overlay;
  static constexpr bool kOptional = false;
  static constexpr std::array<std::string_view, 8> kEntryPoints{
      "label_bin", "label_lead", "label_sum", "ship_marks", "item_marks", "label_text",
      "volley_marks", "finish"
  };
  // lavapipe, cold, two cores (bench/vey-render/compile_bench.cpp): 4.5 s, where the other
  // kernels of the overlay take 2.8 s at most.
  static constexpr std::array<std::string_view, 1> kSlowToCompile{"label_text"};
};
