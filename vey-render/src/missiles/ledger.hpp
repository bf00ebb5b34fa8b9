#pragma once
// The CPU book behind a scene's GPU missile mirror. The GPU keeps a row per missile, a row per
// chain (a salvo: consecutive missile ids launched by one ship at one target, known by its first
// id) and a member table listing each chain's missiles, and steps the missiles tick by tick. The
// ledger decides which row belongs to which missile and chain, queues every write the GPU must see
// under the tick from which it applies, plans the frame's steps (at most 8) and drains the queue
// into one upload batch per step; after a step it frees the rows of missiles that ended and of
// chains that went idle.
//
//   ledger.apply(change, rows, missile_models);    // every scene change, before the rows take it
//   for (const Dispatch& d : ledger.plan(render_tick)) {
//     Batch batch = ledger.drain(d.tick, frame_blasts);
//     …upload the batch, step the GPU to d.tick when d is a Step…
//     ledger.settle(std::move(batch), d.tick);
//   }
//   ledger.advance(render_tick);                   // the frame's end
//
// Writes queued under key 0 go out with the next drain whatever its tick; any other key is a
// tick + 1 and goes out when the plan reaches it. Nothing here fails: missing missiles, chains,
// ships and kinds are skipped, and every counter saturates. Main thread only; the volley chains
// are copied on write, so a snapshot handed to a read-back keeps what it saw.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "shader-common/src/missiles.hpp"
#include "vey-render/src/missiles/alloc.hpp"
#include "vey-render/src/readback/volleys.hpp"
#include "vey-render/src/scene/records/change.hpp"
#include "vey-render/src/scene/records/rows.hpp"

namespace vey_render::missiles::ledger {

using scene::KindId;
using vey_protocol::MissileId;
using vey_protocol::ShipId;
using vey_protocol::Tick;
using vey_shader_common::ChainRow;
using vey_shader_common::GridPos;
using vey_shader_common::MissileFlight;
using vey_shader_common::MissilePatch;
using vey_shader_common::MissileRow;
using vey_shader_common::MotionForm;

// The largest member block a chain gets (class 12); members beyond it are stepped without an entry.
inline constexpr std::uint32_t kMaxMembers = 4096;
// Ticks an idle chain is kept after its last launch, so that late launch changes still find it.
inline constexpr Tick kChainGrace = 24;

// A missile that owns a GPU row.
struct Held {
  bool ended = false;
  Tick end_tick = 0;  // when ended
  bool has_member = false;
  std::uint32_t member = 0;  // its member-table row, when it has one
  MissileId chain;
  std::uint32_t slot = 0;  // its missile row
};

// What a chain's missiles fly at. Every motion is the GPU motion form of a ship.
namespace target {
struct Given {  // came with the chain or a launch; never replaced
  MotionForm motion;
};
struct Broken {  // the target's motion from a lock break or its removal at `tick`
  Tick tick;
  MotionForm motion;
};
struct Ship {  // the live target by its row in the scene's ship table
  std::uint32_t row;
};
struct Frozen {  // the target's row as it was when the row was removed
  MotionForm motion;
};
struct Lost {};
}  // namespace target
using ChainTarget = std::variant<target::Given, target::Broken, target::Ship, target::Frozen, target::Lost>;

struct Chain {
  std::optional<Tick> end;  // from when it may be freed once idle; none until the chain change
  ChainTarget target = target::Lost{};
  std::optional<KindId> model;  // the launching class's missile model
  ShipId target_ship;
  std::uint32_t member_base = 0;
  std::uint8_t member_class = 0;  // the member block holds 2^member_class rows
  Tick start = 0;                 // target motions from this tick on concern the chain
  std::optional<ShipId> launcher;  // none until the chain change names it
  std::uint32_t slot = 0;         // its chain row
  std::uint32_t count = 0;        // members announced: the salvo size, or past the highest index seen
  GridPos origin{0, 0, 0};        // the volley's reference point
  std::uint32_t held_count = 0;
  std::uint16_t class_id = 0;
  std::uint8_t team = 0;
  // A rebuild of its row waits in the next drain's writes. Another would write the same row to the
  // same slot (a row is built from the chain as it stands when drained), so none is added.
  bool row_queued = false;
};

using readback::VolleyChain;
using readback::VolleyChains;

// A GPU write held until drained.
namespace queued {
struct WriteRow {
  std::uint32_t slot;
  MissileRow row;
};
struct WriteMember {
  std::uint32_t row;
  std::uint32_t value;  // missile row + 1, 0 for empty
};
struct WriteChain {  // the chain's row as it stands when drained
  MissileId chain;
};
struct ClearChain {
  std::uint32_t row;
};
struct ClearMembers {
  std::uint32_t base;
  std::uint32_t size_class;
};
struct Patch {  // kind 0 marks the missile; 1 to 4 end it
  std::uint32_t kind;
  Tick tick;
  MissileId missile;
};
struct TargetMotion {
  Tick tick;
  MotionForm motion;
  ShipId ship;
};
struct TargetGone {
  ShipId ship;
};
}  // namespace queued
using Queued = std::variant<queued::WriteRow, queued::WriteMember, queued::WriteChain, queued::ClearChain,
                            queued::ClearMembers, queued::Patch, queued::TargetMotion, queued::TargetGone>;

// One entry of a frame's plan.
struct Dispatch {
  enum class Kind : std::uint32_t {
    Flush = 0,  // drain up to the tick, no step
    Step = 1,   // drain up to the tick, then step the GPU missiles to it
  };
  Kind kind;
  std::uint32_t wrapping;  // the tick's low 32 bits, for a Step
  Tick tick;
  friend bool operator==(const Dispatch&, const Dispatch&) = default;
};
inline constexpr std::size_t kMaxSteps = 8;

// The uploads of one plan entry, each map in row order; within a batch the last write to a row wins.
struct Batch {
  std::vector<MissileId> ended;  // missiles whose ending patch is here, in drain order
  std::map<std::uint32_t, MissileRow> rows;
  std::map<std::uint32_t, ChainRow> chains;
  std::map<std::uint32_t, std::uint32_t> members;
  std::map<std::uint32_t, MissilePatch> patches;
};

// The blast rows a patch kind reserves, and the patch kind of a gone reason (0 to 4).
[[nodiscard]] std::uint32_t blast_rows(std::uint32_t patch_kind);
[[nodiscard]] std::optional<std::uint32_t> patch_kind(std::uint32_t gone_reason);

// A chain's GPU row. Without flight numbers for its class the row carries no target.
[[nodiscard]] ChainRow chain_row(const Chain& chain, const std::map<std::uint16_t, MissileFlight>& flights);
// The row of a chain row nobody holds: zeros, read as the identity orientation.
[[nodiscard]] ChainRow blank_chain_row();

class Ledger {
 public:
  Ledger();

  // One scene change, with the scene's rows as they stand before they take it and the missile
  // model of each installed kind (indexed by KindId).
  void apply(const scene::SceneChange& change, const scene::SceneRows& rows,
             std::span<const std::optional<KindId>> missile_models);

  // The frame's entries for a render tick: none for u64::MAX; a Flush when the tick lies behind
  // what was stepped; else Steps up to render tick + 1, the last 8 of them.
  [[nodiscard]] std::vector<Dispatch> plan(Tick render_tick) const;
  // Every queued write keyed up to `tick` (all of them for u64::MAX). `frame_blasts` counts the
  // blast rows handed out this frame; the missile pass starts it at 0.
  [[nodiscard]] Batch drain(Tick tick, std::uint32_t& frame_blasts);
  // Gives back the rows of the missiles the batch ended, then frees idle chains.
  void settle(Batch batch, Tick tick);
  // Frees the idle chains whose end has come by `tick`.
  void free_idle(Tick tick);
  // The frame's end: what was stepped reaches render tick + 1 (never going back), and idle chains
  // ended by then are freed. Nothing for u64::MAX.
  void advance(Tick render_tick);

  // The row of a held missile that has not ended.
  [[nodiscard]] std::optional<std::uint32_t> missile_slot(MissileId missile) const;
  // The target ship row + 1 of the missile's chain when it flies at a live ship, else 0.
  [[nodiscard]] std::uint32_t target_ship(MissileId missile) const;
  // Held missiles per missile model kind, in kind order; missiles without a model left out.
  [[nodiscard]] std::vector<std::pair<KindId, std::uint32_t>> instance_counts() const;

  [[nodiscard]] std::optional<Tick> stepped() const { return stepped_; }
  [[nodiscard]] std::uint32_t blasts_pending() const { return blasts_pending_; }
  // A snapshot for a volley-sums read-back; later writes leave it as it is.
  [[nodiscard]] std::shared_ptr<const VolleyChains> volley_chains() const { return volley_chains_; }
  [[nodiscard]] const alloc::Ranges& missile_ranges() const { return missile_ranges_; }
  [[nodiscard]] const alloc::Ranges& chain_ranges() const { return chain_ranges_; }
  [[nodiscard]] const alloc::Ranges& member_ranges() const { return member_ranges_; }
  [[nodiscard]] const std::map<MissileId, Chain>& chains() const { return chains_; }
  [[nodiscard]] const std::map<MissileId, Held>& held() const { return held_; }
  [[nodiscard]] const std::set<MissileId>& idle() const { return idle_; }
  [[nodiscard]] const std::map<std::optional<KindId>, std::uint32_t>& instances() const { return instances_; }
  [[nodiscard]] const std::map<std::uint16_t, MissileFlight>& flights() const { return flights_; }
  [[nodiscard]] const std::map<Tick, std::vector<Queued>>& queue() const { return queue_; }

 private:
  void ship_gone(const scene::ShipGone& change, const scene::SceneRows& rows);
  void chain_launched(const scene::ChainLaunched& change, const scene::SceneRows& rows,
                      std::span<const std::optional<KindId>> missile_models);
  void missile_state(const scene::MissileLaunched& change);
  void missile_launched(const scene::VolleyFlying& change, const scene::SceneRows& rows,
                        std::span<const std::optional<KindId>> missile_models);
  void missile_gone(const scene::MissileGone& change);
  void class_numbers(const scene::ClassWeapons& change);
  void class_model(const scene::ClassModel& change, std::span<const std::optional<KindId>> missile_models);

  void hold(MissileId missile, MissileId chain_id, std::uint64_t index, const MissileRow& row);
  void grow_range(MissileId chain_id, std::uint32_t n);
  Chain& new_chain(MissileId id, Chain chain);
  template <class Write>
  void push(Tick key, Write&& write) {
    queue_[key].emplace_back(std::forward<Write>(write));
  }
  void write_chain(MissileId id, Chain& chain);
  VolleyChains& writable_volleys();
  void count_in(const std::optional<KindId>& model, std::uint32_t n);
  void count_out(const std::optional<KindId>& model, std::uint32_t n);

  std::optional<Tick> stepped_;
  std::shared_ptr<VolleyChains> volley_chains_;
  std::map<MissileId, Chain> chains_;
  std::map<MissileId, Held> held_;
  alloc::Ranges missile_ranges_;
  alloc::Ranges chain_ranges_;
  alloc::Ranges member_ranges_;
  std::map<std::optional<KindId>, std::uint32_t> instances_;
  std::map<std::uint16_t, MissileFlight> flights_;
  std::map<Tick, std::vector<Queued>> queue_;
  std::set<MissileId> idle_;
  std::uint32_t blasts_pending_ = 0;
};

}  // namespace vey_render::missiles::ledger
