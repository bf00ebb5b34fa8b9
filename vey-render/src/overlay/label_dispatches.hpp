#pragma once
// The label layout's dispatches, in order, as the pass records them inside its compute pass before
// the mark kernels. Three dependent steps, each needing the whole of the one before:
//
//   label_bin   L  each label's record; its cell count raised, its place in the cell kept; then
//                  its last workgroup scans the cells and writes every placed label to its slot
//                  (cell start + its place)
//   label_lead  L  the volley hold timers and each label's leader, in the cell order
//   label_sum   L  each label's root (its leader chain walked) and its group record
//
// The scan's sums and writes, the scatter, the hold timers and the root's jump rounds are done
// inside these rather than in steps of their own: every dispatch costs a barrier and, on a CPU
// device, a wake of its thread pool, which cost more than those steps' work.
//
//   for (const LabelDispatch& d : label_dispatches(label_count)) dispatch(d.kernel, d.invocations);
#include <array>
#include <cstdint>

#include "vey-render/src/overlay/kernel.hpp"

namespace vey_render::overlay {

struct LabelDispatch {
  Kernel kernel;
  std::uint32_t invocations;  // dispatched as ceil(invocations ÷ 64) workgroups
};

// The label layout's dispatches over `label_count` labels, for a frame with labels on; a step of
// no invocations is skipped by the caller. label_bin runs one workgroup with no labels as well, so
// that the cells' starts and cursors are written every frame.
[[nodiscard]] constexpr std::array<LabelDispatch, 3> label_dispatches(std::uint32_t label_count) {
  return {{{Kernel::label_bin, label_count > 0 ? label_count : 1},
           {Kernel::label_lead, label_count},
           {Kernel::label_sum, label_count}}};
}

}  // namespace vey_render::overlay
