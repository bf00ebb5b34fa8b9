#pragma once
// A scene's effect state for the GPU: the beam and blast rings, one ring of ribbon samples per
// ship row, the ship slots freed since the effects last looked, the scene's effect parameters and
// the laser figure of each of the first sixteen classes.
//
//   auto effects = VEY_TRY(SceneEffects::make(context));
//   effects.apply(change, rows);        // each change, after the missile mirror, before the rows
//   effects.lasers()[class_id]          // 0 for a class without a laser
//
// FIXME: a stand-in until the effects are drawn: it makes its rings and keeps the laser figures;
// beam shots are not yet written into the beam ring.
#include <array>
#include <expected>

#include "vey-render/src/gpu_tables/tables.hpp"
#include "vey-render/src/scene/records/change.hpp"
#include "vey-render/src/scene/records/rows.hpp"

namespace vey_render::scene {

inline constexpr std::size_t kLaserClasses = 16;

class SceneEffects {
 public:
  // "beam ring", "blast ring", "ribbon rings", "cleared ship slots", "scene effect params", in
  // that order; the first refusal ends the making.
  [[nodiscard]] static std::expected<SceneEffects, memory::OutOfBudget> make(const pass::ContextView& context);

  void apply(const scene::SceneChange& change, const scene::SceneRows& rows);

  [[nodiscard]] const std::array<float, kLaserClasses>& lasers() const { return lasers_; }
  [[nodiscard]] const gpu_tables::Table& beam_ring() const { return beam_ring_; }
  [[nodiscard]] const gpu_tables::Table& blast_ring() const { return blast_ring_; }
  [[nodiscard]] gpu_tables::Table& ribbon_rings() { return ribbon_rings_; }
  [[nodiscard]] gpu_tables::Table& cleared_slots() { return cleared_slots_; }
  [[nodiscard]] const gpu_tables::Table& ribbon_rings() const { return ribbon_rings_; }
  [[nodiscard]] const gpu_tables::Table& cleared_slots() const { return cleared_slots_; }

 private:
  SceneEffects(gpu_tables::Table beams, gpu_tables::Table blasts, gpu_tables::Table ribbons, gpu_tables::Table cleared, gpu_tables::Table params)
      : beam_ring_(std::move(beams)), blast_ring_(std::move(blasts)), ribbon_rings_(std::move(ribbons)),
        cleared_slots_(std::move(cleared)), params_(std::move(params)) {}

  gpu_tables::Table beam_ring_;
  gpu_tables::Table blast_ring_;
  gpu_tables::Table ribbon_rings_;
  gpu_tables::Table cleared_slots_;
  gpu_tables::Table params_;
  std::array<float, kLaserClasses> lasers_{};
};

}  // namespace vey_render::scene
