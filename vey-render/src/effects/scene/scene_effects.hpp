#pragma once
// A scene's effect rings for the GPU, a part of the scene (scene/part.hpp): the last 4096 laser
// beams (written here), the last 8192 blasts and one ring of 41 ribbon samples per ship row (both
// written only by the effects kernels), the ship slots freed since the effects last looked, the
// scene's effect parameters and the effect value of each of the first sixteen classes.
//
//   auto effects = VEY_TRY(SceneEffects::make(context));
//   effects.apply(context, change, tick, fraction, rows, lasers);   // each change, after the mirror
//   effects.clear_slots(changed.cleared);                              // the rows the batch freed
//   const Taken taken = effects.take(context, blasts);                 // once a frame, by the effects pass
//
// Rings are reused round-robin: the 4097th beam overwrites the oldest, and between two takes at
// most 4096 new beams are reported. A blast row lives until 8192 later blasts pass over it.
// Main thread only.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "vey-asset/src/body.hpp"
#include "vey-render/src/gpu_tables/tables.hpp"
#include "vey-render/src/scene/part.hpp"
#include "vey-render/src/scene/records/change.hpp"
#include "vey-render/src/scene/records/rows.hpp"

namespace vey_render::effects::scene {

inline constexpr std::size_t kEffectClasses = 16;
inline constexpr std::uint32_t kBeamRows = 4096;
inline constexpr std::uint32_t kBlastRows = 8192;

// The laser mounts of every installed kind, by KindId: positions in the kind's frame.
using LaserMounts = std::span<const std::span<const vey_asset::body::MountFrame>>;

// What one take hands the effects kernels.
struct Taken {
  std::vector<std::uint32_t> cleared;  // ship slots freed since the last take, ascending
  std::uint32_t first_new_beam = 0;    // beam ring row of the oldest reported beam
  std::uint32_t new_beams = 0;         // at most 4096
  std::uint32_t blast_cursor = 0;      // where this frame's blasts go, before they are counted
  std::uint32_t new_blasts = 0;
  friend bool operator==(const Taken&, const Taken&) = default;
};

class SceneEffects : public vey_render::scene::ScenePart {
 public:
  // "beam ring", "blast ring", "ribbon rings", "cleared ship slots", "scene effect params", in
  // that order; the first refusal ends the making.
  [[nodiscard]] static std::expected<SceneEffects, memory::OutOfBudget> make(const pass::ContextView& context);
  // The same, as a scene's part.
  [[nodiscard]] static std::expected<std::unique_ptr<vey_render::scene::ScenePart>, memory::OutOfBudget> make_part(
      const pass::ContextView& context);

  // As the scene's part: a batch reads the installed kinds' laser mounts; each change goes to
  // `apply` after the mirror's; then the freed slots are cleared and "ribbon rings" (41 rows per
  // ship row) and "cleared ship slots" grow, in that order, every step running. Its class values
  // fill the handle's.
  void begin_changes(std::span<const assets::Installed> installed, const assets::KindTables& tables) override;
  void take_change(const pass::ContextView& context, const vey_render::scene::SceneChange& change, std::uint32_t tick,
                   float fraction, const vey_render::scene::SceneRows& rows) override;
  [[nodiscard]] std::expected<void, memory::OutOfBudget> settle(
      const pass::ContextView& context, std::uint32_t tick, const vey_render::scene::SceneRows& rows,
      const vey_render::scene::SceneRows::Changed& changed) override;
  void refresh(vey_render::scene::SceneHandle& handle) const override;

  // One scene change at the render time (`tick`, its low 32 bits; `fraction`). A class's weapons
  // set its effect value (none: 0; class ids above 15 are ignored). A beam shot is written into
  // the beam ring when both ships have a row with a kind and the shooter's kind has the laser
  // mount in `lasers`; otherwise it is dropped. A beam whose tick is still
  // ahead starts at its tick, one already past at the render time. Every other change is ignored.
  void apply(const pass::ContextView& context, const vey_render::scene::SceneChange& change, std::uint32_t tick,
             float fraction, const vey_render::scene::SceneRows& rows, LaserMounts lasers);

  // Adds ship slots freed by a batch to the cleared set.
  void clear_slots(std::span<const std::uint32_t> slots);

  // Hands over what is new since the last take and counts `new_blasts` (the blasts the missile
  // pass listed this frame) into the blast cursor. The cleared set is emptied; as much of it as
  // "cleared ship slots" holds is written there from row 0 (nothing when it is empty). The scene
  // grows that table to the set before the frame's effects are recorded, so nothing is cut then.
  [[nodiscard]] Taken take(const pass::ContextView& context, std::uint32_t new_blasts);

  // Class id c at index c.
  [[nodiscard]] const std::array<float, kEffectClasses>& class_values() const { return class_values_; }
  // Ship slots freed and not yet taken, ascending.
  [[nodiscard]] std::span<const std::uint32_t> cleared_set() const { return cleared_; }
  [[nodiscard]] const gpu_tables::Table& beam_ring() const { return beam_ring_; }
  [[nodiscard]] const gpu_tables::Table& blast_ring() const { return blast_ring_; }
  [[nodiscard]] gpu_tables::Table& ribbon_rings() { return ribbon_rings_; }
  [[nodiscard]] gpu_tables::Table& cleared_slots() { return cleared_slots_; }
  [[nodiscard]] const gpu_tables::Table& ribbon_rings() const { return ribbon_rings_; }
  [[nodiscard]] const gpu_tables::Table& cleared_slots() const { return cleared_slots_; }
  [[nodiscard]] const gpu_tables::Table& params() const { return params_; }

 private:
  SceneEffects(gpu_tables::Table beams, gpu_tables::Table blasts, gpu_tables::Table ribbons, gpu_tables::Table cleared,
               gpu_tables::Table params)
      : beam_ring_(std::move(beams)), blast_ring_(std::move(blasts)), ribbon_rings_(std::move(ribbons)),
        cleared_slots_(std::move(cleared)), params_(std::move(params)) {}

  void beam(const pass::ContextView& context, const vey_render::scene::BeamShot& shot, std::uint32_t tick,
            float fraction, const vey_render::scene::SceneRows& rows, LaserMounts lasers);

  std::array<float, kEffectClasses> class_values_{};
  std::vector<std::uint32_t> cleared_;  // ascending, no repeats
  std::uint32_t beam_cursor_ = 0;       // the next beam's row
  std::uint32_t beams_since_take_ = 0;  // at most kBeamRows
  std::uint32_t blast_cursor_ = 0;
  gpu_tables::Table beam_ring_;
  gpu_tables::Table blast_ring_;
  gpu_tables::Table ribbon_rings_;
  gpu_tables::Table cleared_slots_;
  gpu_tables::Table params_;
  std::vector<std::span<const vey_asset::body::MountFrame>> lasers_;  // the batch's, refilled by each
};

// Where a beam starts: at the render time when that is already past the beam's tick (by the
// signed difference of the low 32 bits, so a beam a tick ahead is not mistaken for one 2^32 − 1
// ticks old), else at the beam's tick with fraction 0.
struct BeamStart {
  std::uint32_t tick;
  float fraction;
  friend bool operator==(const BeamStart&, const BeamStart&) = default;
};
[[nodiscard]] BeamStart beam_start(std::uint32_t render_tick, float render_fraction, std::uint32_t beam_tick);

}  // namespace vey_render::effects::scene
