#pragma once
// The compute kernels of the missile pass, in job order; each runs the entry point of the same name
// in the "missiles" module. A failed kernel ends the run.
#include <array>
#include <cstdint>
#include <string_view>

#include "vey-render/src/kernels/kernels.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::missiles {

enum class Kernel : std::uint8_t {
  upload_missiles,
  upload_chains,
  upload_members,
  patch_missiles,
  step,
  sum_volleys,
  latch_rounds,
};

}  // namespace vey_render::missiles

template <>
struct vey_render::kernels::KernelSet<vey_render::missiles::Kernel> {
  static constexpr shader::Module kModule = shader::Module::missiles;
  static constexpr bool kOptional = false;
  static constexpr std::array<std::string_view, 7> kEntryPoints{
      "upload_missiles", "upload_chains", "upload_members", "patch_missiles", "step", "sum_volleys",
      "latch_rounds"
  };
};
