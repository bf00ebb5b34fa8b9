#pragma once
// Kernel sets: one compute pipeline per kernel of a pass's kernel enumeration, built by the
// pipeline pool; the pass records its compute work only once every kernel is built, so a frame
// never runs half a pass.
//
// A pass declares its enumeration (values 0 … n−1 in job order) and describes it once:
//
//   enum class Kernel : std::uint8_t { upload_ships, …, scatter };
//   template <> struct kernels::KernelSet<Kernel> {
//     static constexpr shader::Module module = shader::Module::cull;
//     static constexpr bool optional = false;
//     static constexpr std::array<std::string_view, 11> entry_points{"upload_ships", …, "scatter"};
//   };
//
//   Kernels<Kernel> kernels(jobs, [&](Kernel k) { return layouts_of(k); });   // appends 11 jobs
//   if (auto ready = kernels.ready()) pass.set_pipeline((*ready)[Kernel::scan]);
//
// A set may also name the kernels that keep a CPU driver's compiler longest, so that their jobs
// are marked `slow` (pipeline/pipeline.hpp) and a first start compiles them first:
//
//     static constexpr std::array<std::string_view, 1> kSlowToCompile{"tiles::tiles"};
//
// Each kernel's entry point is also its job's label and its pipeline's and layout's label.
// Threads: slots are set by build workers and read on the main thread without a lock.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/render_pipeline.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::kernels {

// Specialised per kernel enumeration: its module, its optional flag and each kernel's entry point.
template <class K>
struct KernelSet;

// Whether the set names `entry` among its kernels slow to compile.
template <class K>
constexpr bool slow_to_compile(std::string_view entry) {
  if constexpr (requires { KernelSet<K>::kSlowToCompile; }) {
    return std::ranges::find(KernelSet<K>::kSlowToCompile, entry) != KernelSet<K>::kSlowToCompile.end();
  } else {
    return false;
  }
}

// Whether every kernel the set names slow to compile is one of its entry points.
template <class K>
consteval bool slow_kernels_are_entry_points() {
  if constexpr (requires { KernelSet<K>::kSlowToCompile; }) {
    for (const std::string_view slow : KernelSet<K>::kSlowToCompile) {
      if (std::ranges::find(KernelSet<K>::kEntryPoints, slow) == KernelSet<K>::kEntryPoints.end()) return false;
    }
  }
  return true;
}

template <class K>
class Kernels {
 public:
  static constexpr std::size_t kCount = KernelSet<K>::kEntryPoints.size();
  static_assert(slow_kernels_are_entry_points<K>(), "a kernel named slow to compile is no entry point of its set");

  // Every kernel's pipeline, readable by kernel.
  class Ready {
   public:
    [[nodiscard]] const vk::ComputePipeline& operator[](K kernel) const {
      return *pipelines_[static_cast<std::size_t>(kernel)];
    }

   private:
    friend class Kernels;
    std::array<const vk::ComputePipeline*, kCount> pipelines_{};
  };

  // Makes the empty slots and appends one job per kernel, in enumeration order. `layouts(kernel)`
  // gives the bind-group layouts of that kernel's pipeline (a std::vector<vk::BindGroupLayout>).
  template <class Layouts>
  Kernels(std::vector<pipeline::PipelineJob>& jobs, Layouts&& layouts) {
    for (std::size_t i = 0; i < kCount; ++i) {
      slots_[i] = std::make_shared<pipeline::Slot<vk::ComputePipeline>>();
      const std::string_view entry = KernelSet<K>::kEntryPoints[i];
      std::vector<vk::BindGroupLayout> kernel_layouts = layouts(static_cast<K>(i));
      jobs.push_back(pipeline::PipelineJob{
          slots_[i],
          [entry, kernel_layouts = std::move(kernel_layouts)](const pipeline::PipelineContext& context)
              -> pipeline::Built {
            return render_pipeline::compute_pipeline(context, KernelSet<K>::kModule, entry, kernel_layouts);
          },
          entry, KernelSet<K>::kOptional});
      jobs.back().slow = slow_to_compile<K>(entry);
    }
  }

  // All pipelines once every slot is set; none while any is empty. Never waits, changes nothing.
  [[nodiscard]] std::optional<Ready> ready() const {
    Ready ready;
    for (std::size_t i = 0; i < kCount; ++i) {
      ready.pipelines_[i] = slots_[i]->get();
      if (!ready.pipelines_[i]) return std::nullopt;
    }
    return ready;
  }

 private:
  std::array<pipeline::ComputeSlot, kCount> slots_;
};

}  // namespace vey_render::kernels
