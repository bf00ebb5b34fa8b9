/*
 * Turns scene changes into the CPU state and GPU tables that the effects kernels read. A batch
 * runs begin_changes, take_change for each change, then settle. A laser shot becomes one row at
 * the beam cursor, and freed ship slots gather in a sorted set that settle makes room for. After
 * that, take reports what is new since its last call, moves the blast cursor on and uploads the
 * freed slots.
 */
#include "vey-render/src/effects/scene/scene_effects.hpp"

#include <algorithm>
#include <variant>

#include "shader-common/src/lights.hpp"
#include "shader-common/src/overlay.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/gpu_tables/grow_table.hpp"
#include "vey-render/src/scene/records/descriptors.hpp"
#include "vey-render/src/wide_count.hpp"

namespace vey_render::effects::scene {

namespace {
namespace records = vey_render::scene;
using namespace records::usage;
constexpr gpu_tables::TableDescriptor kBeamRing{"beam ring", 48, kCopyDst | kStorage};
constexpr gpu_tables::TableDescriptor kBlastRing{"blast ring", 48, kStorage};
constexpr gpu_tables::TableDescriptor kSceneEffectParams{"scene effect params", 432, kUniform | kCopyDst};
// beam() writes sizeof(BeamEntry) bytes at cursor * row_bytes, so a mismatch would leave gaps or
// let one row run into the next.
static_assert(sizeof(vey_shader_common::BeamEntry) == kBeamRing.row_bytes);
}  // namespace

BeamStart beam_start(std::uint32_t render_tick, float render_fraction, std::uint32_t beam_tick) {
  // The unsigned difference wraps and the cast brings its sign back: render tick 100 against beam
  // tick 101 gives -1, not 4294967295. With fraction 0.5 that is -0.5 ticks, so the result is
  // {101, 0}; against beam tick 99 it is 1.5 ticks, so the result is {100, 0.5}.
  const auto ticks = static_cast<std::int32_t>(render_tick - beam_tick);
  if ((static_cast<float>(ticks) + render_fraction) * 0.05f > 0.0f) return {render_tick, render_fraction};
  return {beam_tick, 0.0f};
}

std::expected<SceneEffects, memory::OutOfBudget> SceneEffects::make(const pass::ContextView& context) {
  auto beams = VEY_TRY(gpu_tables::shared_buffer(context, kBeamRing, kBeamRows));
  auto blasts = VEY_TRY(gpu_tables::shared_buffer(context, kBlastRing, kBlastRows));
  auto ribbons = VEY_TRY(gpu_tables::shared_buffer(context, records::kRibbonRings, 1));
  auto cleared = VEY_TRY(gpu_tables::shared_buffer(context, records::kClearedShipSlots, 1));
  auto params = VEY_TRY(gpu_tables::shared_buffer(context, kSceneEffectParams, 1));
  return SceneEffects(std::move(beams), std::move(blasts), std::move(ribbons), std::move(cleared), std::move(params));
}

void SceneEffects::apply(const pass::ContextView& context, const records::SceneChange& change, std::uint32_t tick,
                         float fraction, const records::SceneRows& rows, LaserMounts lasers) {
  if (const auto* weapons = std::get_if<records::ClassWeapons>(&change)) {
    if (weapons->class_id.value < kEffectClasses) class_values_[weapons->class_id.value] = weapons->laser.value_or(0.0f);
  } else if (const auto* shot = std::get_if<records::BeamShot>(&change)) {
    beam(context, *shot, tick, fraction, rows, lasers);
  }
}

void SceneEffects::beam(const pass::ContextView& context, const records::BeamShot& shot, std::uint32_t tick,
                        float fraction, const records::SceneRows& rows, LaserMounts lasers) {
  const auto shooter = rows.ship(shot.shooter.ship);
  const auto target = rows.ship(shot.target);
  // kind_word holds the kind plus one, with 0 for none, so the zero test must come before the
  // subtraction below, which would wrap.
  if (!shooter || !target || shooter->row.kind_word == 0 || target->row.kind_word == 0) return;
  const std::uint32_t kind = shooter->row.kind_word - 1;
  if (kind >= lasers.size()) return;
  const auto mounts = lasers[kind];
  if (shot.shooter.mount >= mounts.size()) return;

  const auto beam_tick = static_cast<std::uint32_t>(shot.tick);
  const BeamStart start = beam_start(tick, fraction, beam_tick);
  vey_shader_common::BeamEntry row{};
  row.mount_offset = vey_shader_common::float3_of(mounts[shot.shooter.mount].position);
  row.shooter_word = shooter->index + 1;
  row.target_word = target->index + 1;
  row.tick = start.tick;
  row.hit = shot.hit ? 1u : 0u;
  // The seed takes the shot's own tick, not start.tick, so it does not change with how late the
  // shot is drawn.
  row.seed = vey_shader_common::effects::beam::beam_seed(shot.shooter.ship.value(), shot.shooter.mount, beam_tick);
  row.drawn_fraction = 1.0f;
  row.tick_fraction = start.fraction;
  context.device.queue().write_buffer(beam_ring_.get(), std::uint64_t{beam_cursor_} * kBeamRing.row_bytes,
                                      std::as_bytes(std::span(&row, 1)));
  beam_cursor_ = (beam_cursor_ + 1) % kBeamRows;
  // Stops at the ring size: after 5000 beams without a take only the last 4096 are still in the
  // ring.
  beams_since_take_ = std::min(beams_since_take_ + 1, kBeamRows);
}

void SceneEffects::clear_slots(std::span<const std::uint32_t> slots) {
  for (const std::uint32_t slot : slots) {
    // The search relies on cleared_ being sorted and keeps it so: adding 5 to {3, 7} gives {3, 5,
    // 7}, and a second 7 is skipped.
    const auto at = std::ranges::lower_bound(cleared_, slot);
    if (at == cleared_.end() || *at != slot) cleared_.insert(at, slot);
  }
}

Taken SceneEffects::take(const pass::ContextView& context, std::uint32_t new_blasts) {
  Taken taken;
  // Steps back from the cursor; adding kBeamRows first keeps the unsigned difference from
  // wrapping. Cursor 2 with 5 new beams gives 4093, and the rows run 4093, 4094, 4095, 0, 1.
  taken.first_new_beam = (beam_cursor_ + kBeamRows - beams_since_take_) % kBeamRows;
  taken.new_beams = beams_since_take_;
  beams_since_take_ = 0;
  taken.blast_cursor = blast_cursor_;
  taken.new_blasts = new_blasts;
  // Reducing new_blasts first keeps the sum from overflowing 32 bits; cursor 8190 plus 5 blasts
  // gives 3.
  blast_cursor_ = (blast_cursor_ + new_blasts % kBlastRows) % kBlastRows;

  taken.cleared.swap(cleared_);
  const std::uint64_t capacity = cleared_slots_.size() / records::kClearedShipSlots.row_bytes;
  if (taken.cleared.size() > capacity) taken.cleared.resize(capacity);
  if (!taken.cleared.empty())
    context.device.queue().write_buffer(cleared_slots_.get(), 0, std::as_bytes(std::span(taken.cleared)));
  return taken;
}

std::expected<std::unique_ptr<records::ScenePart>, memory::OutOfBudget> SceneEffects::make_part(
    const pass::ContextView& context) {
  return std::make_unique<SceneEffects>(VEY_TRY(make(context)));
}

void SceneEffects::begin_changes(std::span<const assets::Installed> installed, const assets::KindTables& /*tables*/) {
  lasers_.clear();
  // A kind's place here is the index beam() derives from kind_word, so a kind without lasers still
  // gets its empty entry. The spans own nothing, so the mount frames must outlive the batch.
  for (const assets::Installed& kind : installed) lasers_.emplace_back(kind.mounts.laser_frames);
}

void SceneEffects::take_change(const pass::ContextView& context, const records::SceneChange& change, std::uint32_t tick,
                               float fraction, const records::SceneRows& rows) {
  apply(context, change, tick, fraction, rows, lasers_);
}

std::expected<void, memory::OutOfBudget> SceneEffects::settle(const pass::ContextView& context, std::uint32_t /*tick*/,
                                                              const records::SceneRows& rows,
                                                              const records::SceneRows::Changed& changed) {
  // Comes first because the slot table below is sized from cleared_.size().
  clear_slots(changed.cleared);
  // Clamping the ship rows before multiplying keeps the product within 64 bits; the second clamp
  // limits the row count itself. 100 ship rows ask for 4100 ribbon rows.
  const std::uint64_t ship_rows = std::min<std::uint64_t>(rows.ship_rows().size(), kU32MaxWide);
  const std::uint64_t ribbon_rows = std::min(ship_rows * records::kRibbonRowsPerShip, kU32MaxWide);
  records::FirstRefusal first;
  first.note(gpu_tables::grow_table(context, ribbon_rings_, records::kRibbonRings, ribbon_rows));
  first.note(gpu_tables::grow(context, cleared_slots_, records::kClearedShipSlots, cleared_.size()));
  return first.result();
}

void SceneEffects::refresh(records::SceneHandle& handle) const { handle.class_values = class_values_; }

}  // namespace vey_render::effects::scene
