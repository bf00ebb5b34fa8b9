/*
 * Scene changes enter through apply, which updates the chain and missile maps at once and leaves
 * the GPU side as entries in queue_; drain later replays those entries in key order into a Batch.
 * What depends on the moment of upload, such as a chain's row or whether an ending still counts,
 * is looked up again during drain. Rows taken by hold and new_chain come back in settle and
 * free_idle, after the batch that names them has been drained. A chain sits in idle_ while it
 * holds no missiles, so held_count, instances_ and idle_ have to change together.
 */
#include "vey-render/src/missiles/ledger.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace vey_render::missiles::ledger {

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr Tick kTickMax = std::numeric_limits<Tick>::max();
// Cannot collide with a tick's key, because key_after yields at least 1. Being the smallest key,
// its list is also replayed before any tick's list in the same drain.
constexpr Tick kNextDrain = 0;

// The bound is tested before adding, so the sum stops at the maximum instead of wrapping to a
// small row number or count.
[[nodiscard]] std::uint32_t ledger_add(std::uint32_t a, std::uint32_t b) { return a > kU32Max - b ? kU32Max : a + b; }
[[nodiscard]] std::uint32_t ledger_sub(std::uint32_t a, std::uint32_t b) { return a < b ? 0 : a - b; }
[[nodiscard]] Tick tick_add(Tick a, Tick b) { return a > kTickMax - b ? kTickMax : a + b; }
[[nodiscard]] Tick key_after(Tick tick) { return tick_add(tick, 1); }
[[nodiscard]] std::uint32_t low_word(Tick tick) { return static_cast<std::uint32_t>(tick); }

[[nodiscard]] MotionForm frozen_form(const scene::ShipMotion& motion) {
  return vey_shader_common::motion_form(low_word(motion.tick), motion.segment);
}

// Gives no model for a missing kind and for one past the end of the table, so callers need no
// bounds check of their own.
[[nodiscard]] std::optional<KindId> model_of_kind(std::optional<KindId> kind,
                                                  std::span<const std::optional<KindId>> missile_models) {
  if (!kind || *kind >= missile_models.size()) return std::nullopt;
  return missile_models[*kind];
}

// The member row of index k in a chain's block, when the block has room for it.
[[nodiscard]] std::optional<std::uint32_t> member_row(const Chain& chain, std::uint64_t k) {
  // A block of class 3 has room for k = 0 to 7; a higher index gets no row. Comparing in 64 bits
  // keeps a very large k from being cut down to a valid one.
  if (k >= (std::uint64_t{1} << chain.member_class)) return std::nullopt;
  const std::uint64_t row = std::uint64_t{chain.member_base} + k;
  if (row > kU32Max) return std::nullopt;
  return static_cast<std::uint32_t>(row);
}

// The whole 64-bit launch tick of a state at `at` whose launch tick word is `launch_word`.
[[nodiscard]] Tick launch_tick_at(Tick at, std::uint32_t launch_word) {
  // The unsigned difference is right across a wrap of the low word: at 0x100000005 with launch
  // word 0xFFFFFFFE gives 7 ticks back, hence 0xFFFFFFFE. A distance longer than `at` itself ends
  // at tick 0.
  const std::uint32_t back = low_word(at) - launch_word;
  return at < back ? 0 : at - back;
}

}  // namespace

// Used twice per ending, once in missile_gone to reserve rows and once in drain to release them,
// so both sides must see the same number for a kind.
std::uint32_t blast_rows(std::uint32_t patch_kind) {
  if (patch_kind == 2 || patch_kind == 4) return 2;
  if (patch_kind == 3) return 1;
  return 0;
}

std::optional<std::uint32_t> patch_kind(std::uint32_t gone_reason) {
  // Indexed by the gone reason: 0 gives kind 2, 1 and 2 give 3, 3 gives 4, and 4 gives 1. Reason 5
  // or more gives nothing, and missile_gone then leaves the missile held.
  constexpr std::uint32_t kKinds[] = {2, 3, 3, 4, 1};
  if (gone_reason >= std::size(kKinds)) return std::nullopt;
  return kKinds[gone_reason];
}

ChainRow blank_chain_row() {
  ChainRow row{};
  row.target = vey_shader_common::still_motion_form();
  return row;
}

ChainRow chain_row(const Chain& chain, const std::map<std::uint16_t, MissileFlight>& flights) {
  ChainRow row = blank_chain_row();
  // Without flight numbers the flight and target fields stay as in the blank row, while origin,
  // team, kind and member block are still filled in below.
  if (const auto flight = flights.find(chain.class_id); flight != flights.end()) {
    row.flight = flight->second;
    std::visit(
        [&](const auto& t) {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, target::Ship>) {
            // Stored plus one so that 0 can mean no ship: ship row 0 becomes word 1. A Lost target
            // matches neither branch and keeps the blank target.
            row.target_word = ledger_add(t.row, 1);
            row.target_kind = vey_shader_common::kTargetShip;
          } else if constexpr (!std::is_same_v<T, target::Lost>) {
            row.target = t.motion;
            row.target_kind = vey_shader_common::kTargetMotion;
          }
        },
        chain.target);
  }
  row.origin = chain.origin;
  row.team = chain.team;
  row.kind_word = chain.model ? ledger_add(*chain.model, 1) : 0;
  row.member_base = chain.member_base;
  row.member_rows = std::uint32_t{1} << chain.member_class;
  return row;
}

// The pointer is filled from the start because writable_volleys and new_chain dereference it
// without a null check.
Ledger::Ledger() : volley_chains_(std::make_shared<VolleyChains>()) {}

// Change types without a branch here are ignored. The rows must not have taken the change yet,
// since ship_gone reads the departing ship's row from them.
void Ledger::apply(const scene::SceneChange& change, const scene::SceneRows& rows,
                   std::span<const std::optional<KindId>> missile_models) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, scene::ShipGone>) {
          ship_gone(c, rows);
        } else if constexpr (std::is_same_v<C, scene::ChainLaunched>) {
          chain_launched(c, rows, missile_models);
        } else if constexpr (std::is_same_v<C, scene::MissileLaunched>) {
          missile_state(c);
        } else if constexpr (std::is_same_v<C, scene::VolleyFlying>) {
          missile_launched(c, rows, missile_models);
        } else if constexpr (std::is_same_v<C, scene::MissileBurnout>) {
          // Marks are queued for missiles that are held and still flying. Drain looks the missile
          // up again, as it may have been freed by then.
          const auto found = held_.find(c.missile);
          if (found != held_.end() && !found->second.ended)
            push(key_after(c.tick), queued::Patch{vey_shader_common::kPatchMark, c.tick, c.missile});
        } else if constexpr (std::is_same_v<C, scene::MissileLockBreak>) {
          // Which chains this reaches is decided at drain, so chains created between now and then
          // are considered too.
          push(key_after(c.tick), queued::TargetMotion{c.tick, frozen_form(c.motion), c.ship});
        } else if constexpr (std::is_same_v<C, scene::MissileGone>) {
          missile_gone(c);
        } else if constexpr (std::is_same_v<C, scene::ClassWeapons>) {
          class_numbers(c);
        } else if constexpr (std::is_same_v<C, scene::ClassModel>) {
          class_model(c, missile_models);
        }
      },
      change);
}

// Works in two stages: chains aimed at the live row are frozen at once, since the row index is
// about to lose its meaning, and the final outcome waits in the queue for the ship's last tick. If
// the end is neither of the two kinds tested below, those chains stay Frozen.
void Ledger::ship_gone(const scene::ShipGone& change, const scene::SceneRows& rows) {
  if (const auto row = rows.ship(change.ship)) {
    const MotionForm frozen = vey_shader_common::motion_form_of(row->row);
    for (auto& [id, chain] : chains_) {
      if (chain.target_ship != change.ship || !std::holds_alternative<target::Ship>(chain.target)) continue;
      chain.target = target::Frozen{frozen};
      write_chain(id, chain);
    }
  }
  if (std::holds_alternative<scene::ship_end::Ended>(change.end)) {
    push(key_after(change.tick), queued::TargetGone{change.ship});
  } else if (const auto* with = std::get_if<scene::ship_end::OutOfSightWith>(&change.end)) {
    push(key_after(change.tick), queued::TargetMotion{change.tick, frozen_form(with->last.motion), change.ship});
  }
  // Launches still on their way from a ship that is gone cannot come later than its last tick.
  const Tick cut = tick_add(change.tick == 0 ? 0 : change.tick - 1, kChainGrace);
  // A ship gone at tick 100 cuts the end to 99 + 24 = 123. An end already earlier is kept, and a
  // chain that has no end yet does not get one here.
  for (auto& [id, chain] : chains_) {
    if (chain.launcher == change.ship && chain.end) chain.end = std::min(*chain.end, cut);
  }
}

// Either completes a chain that missile_launched created early from a single missile, or creates
// the chain itself. The salvo's first missile id is the chain's key in both cases.
void Ledger::chain_launched(const scene::ChainLaunched& change, const scene::SceneRows& rows,
                            std::span<const std::optional<KindId>> missile_models) {
  const scene::SceneChain& salvo = change.chain;
  // A chain rebuilt from a whole missile record names no salvo; its missiles find their chains.
  if (!salvo.chain) return;
  const vey_protocol::Launch& launch = salvo.chain->launch;
  const MissileId id = launch.missiles.first();
  const std::uint32_t n = launch.missiles.count();
  const std::uint64_t span = std::uint64_t{n - 1} * launch.value;  // n − 1 wraps for a salvo of 0
  // With launch.at 100, four missiles and a launch.value of 5, the span is 15 and the end becomes
  // 115 + 24 = 139. If adding the span would overflow, the end falls back to the first launch plus
  // the grace.
  Tick end = launch.at > kTickMax - span ? launch.at : launch.at + span;
  end = tick_add(end, kChainGrace);
  std::optional<MotionForm> given;
  if (salvo.freeze) given = frozen_form(salvo.freeze->motion);

  if (const auto found = chains_.find(id); found != chains_.end()) {
    Chain& chain = found->second;
    // The launcher is set nowhere but in this method, so its presence shows that the salvo has
    // already been taken in.
    if (chain.launcher) return;  // a repeat
    chain.launcher = launch.ship;
    chain.start = salvo.tick;
    chain.end = end;
    // Missiles seen earlier may have a higher index than the salvo size says, so the count is
    // never lowered.
    chain.count = std::max(chain.count, n);
    if (given && !std::holds_alternative<target::Given>(chain.target)) chain.target = target::Given{*given};
    grow_range(id, chain.count);
    write_chain(id, chain);
    return;
  }

  Chain chain{.target_ship = launch.target};
  const auto target_row = rows.ship(launch.target);
  if (given) {
    chain.target = target::Given{*given};
  } else if (target_row) {
    chain.target = target::Ship{target_row->index};
  } else {
    chain.target = target::Lost{};
  }
  chain.slot = chain_ranges_.take_slot();
  // Larger salvos are capped at kMaxMembers rows. chain.count still keeps the full size, so
  // missile_state accepts the members beyond the block.
  const alloc::Block block = member_ranges_.take(std::min(n, kMaxMembers));
  chain.member_base = block.start;
  chain.member_class = static_cast<std::uint8_t>(block.size_class);
  chain.model = model_of_kind(rows.class_kind(salvo.class_id), missile_models);
  // When the launcher has no row, the origin stays at its default of zero.
  if (const auto launcher = rows.ship(launch.ship)) chain.origin = launcher->row.position;
  chain.end = end;
  chain.launcher = launch.ship;
  chain.start = salvo.tick;
  chain.class_id = salvo.class_id.value;
  chain.team = static_cast<std::uint8_t>(salvo.team);
  chain.count = n;
  write_chain(id, new_chain(id, chain));
}

// This change names no chain, so the chain is found by id range: the one with the greatest first
// id not above the missile's. With a chain at 100 of count 4, missile 102 is index 2, while
// missile 150 is index 50 and is dropped. A missile already held is left untouched.
void Ledger::missile_state(const scene::MissileLaunched& change) {
  if (held_.contains(change.id)) return;
  auto after = chains_.upper_bound(change.id);
  if (after == chains_.begin()) return;
  const auto& [chain_id, chain] = *std::prev(after);
  const std::uint64_t k = change.id.value() - chain_id.value();
  if (k >= chain.count) return;
  MissileRow row =
      vey_shader_common::missile_row(change.missile, change.missile.launch_tick, ledger_add(chain.slot, 1));
  vey_shader_common::set_motion_block(row, change.launcher);
  hold(change.id, chain_id, k, row);
}

// This change names its chain, so it can arrive before the salvo does. It then creates a chain
// with neither launcher nor end, which chain_launched fills in later.
void Ledger::missile_launched(const scene::VolleyFlying& change, const scene::SceneRows& rows,
                              std::span<const std::optional<KindId>> missile_models) {
  const scene::Flying& flying = change.flying;
  // An id below the chain's first would make the subtraction below wrap to a huge index.
  if (flying.missile < flying.chain) return;
  const std::uint64_t k = flying.missile.value() - flying.chain.value();
  // Index 6 needs room for 7 members. The result saturates, so a huge index cannot turn into a
  // small need.
  const std::uint32_t need = k >= kU32Max ? kU32Max : static_cast<std::uint32_t>(k + 1);

  auto found = chains_.find(flying.chain);
  if (found == chains_.end()) {
    Chain chain{.target_ship = flying.target};
    if (const auto target_row = rows.ship(flying.target)) {
      chain.target = target::Ship{target_row->index};
    } else {
      chain.target = target::Lost{};
    }
    chain.slot = chain_ranges_.take_slot();
    const alloc::Block block = member_ranges_.take(std::min(need, kMaxMembers));
    chain.member_base = block.start;
    chain.member_class = static_cast<std::uint8_t>(block.size_class);
    chain.model = model_of_kind(rows.class_kind(flying.class_id), missile_models);
    // The change carries just the low word of the launch tick, and start is compared with full
    // ticks in drain.
    chain.start = launch_tick_at(flying.at, flying.launch_tick);
    chain.count = need;
    chain.origin = flying.state.position;
    chain.class_id = flying.class_id.value;
    chain.team = static_cast<std::uint8_t>(flying.team);
    // Idle until its missile is held below. When that missile is already held under another chain,
    // this one stays empty and, without an end, goes at the next free_idle instead of lingering.
    new_chain(flying.chain, chain);
    found = chains_.find(flying.chain);
  }
  Chain& chain = found->second;
  if (flying.freeze && !std::holds_alternative<target::Given>(chain.target))
    chain.target = target::Given{frozen_form(flying.freeze->motion)};
  chain.count = std::max(chain.count, need);
  // Grown before hold runs, so that index k finds its row in the new block straight away.
  grow_range(flying.chain, need);
  write_chain(flying.chain, chain);

  MissileRow row = vey_shader_common::missile_row(flying.state, low_word(flying.at), ledger_add(chain.slot, 1));
  // The state belongs to flying.at, which may be later than the launch, so the start tick is set
  // apart from the row's own tick.
  row.start_tick = flying.launch_tick;
  if (flying.launcher) vey_shader_common::set_motion_block(row, *flying.launcher);
  hold(flying.missile, flying.chain, k, row);
}

// Marks the end but keeps the missile's slot, because the ending patch still has to name it;
// settle frees the slot after the drain. A second end for the same missile is ignored, so its
// blast rows are not reserved twice.
void Ledger::missile_gone(const scene::MissileGone& change) {
  const auto found = held_.find(change.missile);
  if (found == held_.end() || found->second.ended) return;
  const auto kind = patch_kind(change.why);
  if (!kind) return;
  found->second.ended = true;
  found->second.end_tick = change.tick;
  blasts_pending_ = ledger_add(blasts_pending_, blast_rows(*kind));
  push(key_after(change.tick), queued::Patch{*kind, change.tick, change.missile});
}

void Ledger::class_numbers(const scene::ClassWeapons& change) {
  if (change.launcher) {
    flights_.insert_or_assign(change.class_id.value, change.launcher->flight);
  } else {
    flights_.erase(change.class_id.value);
  }
  // Rows of the class are rebuilt even when the numbers were erased, since chain_row then has to
  // drop their targets.
  for (auto& [id, chain] : chains_) {
    if (chain.class_id == change.class_id.value) write_chain(id, chain);
  }
}

void Ledger::class_model(const scene::ClassModel& change, std::span<const std::optional<KindId>> missile_models) {
  const std::optional<KindId> model = model_of_kind(change.kind, missile_models);
  for (auto& [id, chain] : chains_) {
    if (chain.class_id != change.class_id.value) continue;
    // The chain's held missiles were counted under the old model, so they move as a group: a chain
    // holding 3 takes 3 from the old count and adds 3 to the new. This must happen before
    // chain.model is replaced.
    count_out(chain.model, chain.held_count);
    count_in(model, chain.held_count);
    chain.model = model;
    write_chain(id, chain);
  }
}

// A missile already held keeps its slot, member entry and chain, and just gets its row written
// again. A new one takes a slot once its chain is known to exist, so no slot is lost on the early
// return.
void Ledger::hold(MissileId missile, MissileId chain_id, std::uint64_t index, const MissileRow& row) {
  if (const auto found = held_.find(missile); found != held_.end()) {
    Held& held = found->second;
    // A launch after the missile's end: it flies again, and its ending patch is dropped at drain.
    if (held.ended && static_cast<std::int32_t>(row.row_tick - low_word(held.end_tick)) > 0) held.ended = false;
    push(kNextDrain, queued::WriteRow{held.slot, row});
    return;
  }
  const auto found = chains_.find(chain_id);
  if (found == chains_.end()) return;
  Chain& chain = found->second;
  const std::uint32_t slot = missile_ranges_.take_slot();
  const std::optional<std::uint32_t> member = member_row(chain, index);
  chain.held_count = ledger_add(chain.held_count, 1);
  count_in(chain.model, 1);
  // A chain left in idle_ could be freed by free_idle while this missile still refers to it.
  idle_.erase(chain_id);
  held_.insert_or_assign(missile, Held{.ended = false,
                                       .end_tick = 0,
                                       .has_member = member.has_value(),
                                       .member = member.value_or(0),
                                       .chain = chain_id,
                                       .slot = slot});
  if (member) push(kNextDrain, queued::WriteMember{*member, ledger_add(slot, 1)});
  push(kNextDrain, queued::WriteRow{slot, row});
}

// Moves a chain to a larger member block and lists its held missiles there at the same indexes.
// Callers follow with write_chain, because the chain's GPU row still names the old block. Nothing
// happens when n already fits or the block is of the largest class.
void Ledger::grow_range(MissileId chain_id, std::uint32_t n) {
  const auto found = chains_.find(chain_id);
  if (found == chains_.end()) return;
  Chain& chain = found->second;
  if (chain.member_class >= alloc::size_class(kMaxMembers) || n <= (std::uint32_t{1} << chain.member_class)) return;
  // Taken before the old block is given back, so the two cannot be the same rows.
  const alloc::Block block = member_ranges_.take(std::min(n, kMaxMembers));
  member_ranges_.free[chain.member_class].push_back(chain.member_base);
  // Queued in the same call that frees the block. A chain that takes the block later queues its
  // entries after this clear, and within a batch the later write wins.
  push(kNextDrain, queued::ClearMembers{chain.member_base, chain.member_class});
  chain.member_base = block.start;
  chain.member_class = static_cast<std::uint8_t>(block.size_class);
  const std::uint64_t first = chain_id.value();
  const std::uint64_t size = std::uint64_t{1} << block.size_class;
  for (auto it = held_.lower_bound(chain_id); it != held_.end() && it->first.value() - first < size; ++it) {
    Held& held = it->second;
    // Another chain's missiles can have ids inside this range, so the id alone does not prove
    // membership.
    if (held.chain != chain_id) continue;
    const std::optional<std::uint32_t> member = member_row(chain, it->first.value() - first);
    held.has_member = member.has_value();
    held.member = member.value_or(0);
    if (member) push(kNextDrain, queued::WriteMember{*member, ledger_add(held.slot, 1)});
  }
}

// Records the chain under its slot for the volley snapshot, growing that list when the slot lies
// beyond it. The chain starts in idle_, as it holds nothing yet, and hold takes it out.
Chain& Ledger::new_chain(MissileId id, Chain chain) {
  VolleyChains& volleys = writable_volleys();
  if (chain.slot >= volleys.size()) volleys.resize(std::size_t{chain.slot} + 1);
  volleys[chain.slot] = VolleyChain{id, chain.origin};
  idle_.insert(id);
  return chains_.insert_or_assign(id, chain).first->second;
}

void Ledger::write_chain(MissileId id, Chain& chain) {
  if (chain.row_queued) return;
  chain.row_queued = true;
  // The id is queued, not the slot: if the chain is freed before the drain, the lookup finds
  // nothing and the write is skipped.
  push(kNextDrain, queued::WriteChain{id});
}

// Copies the list when a snapshot still shares it, and otherwise writes in place. The reference
// should not be kept across a call to volley_chains, as later writes through it would reach that
// snapshot.
VolleyChains& Ledger::writable_volleys() {
  if (volley_chains_.use_count() > 1) volley_chains_ = std::make_shared<VolleyChains>(*volley_chains_);
  return *volley_chains_;
}

void Ledger::count_in(const std::optional<KindId>& model, std::uint32_t n) {
  // Keeps operator[] from creating an entry with a count of zero; count_out likewise erases
  // entries that reach it.
  if (n == 0) return;
  std::uint32_t& count = instances_[model];
  count = ledger_add(count, n);
}

void Ledger::count_out(const std::optional<KindId>& model, std::uint32_t n) {
  const auto found = instances_.find(model);
  if (found == instances_.end()) return;
  if (n >= found->second) {
    instances_.erase(found);
  } else {
    found->second -= n;
  }
}

// With stepped_ at 100, render tick 102 gives a gap of 3 and steps to 101, 102 and 103. Render
// tick 120 gives a gap of 21, cut to 8, and steps to 114 through 121. The first drain takes every
// key up to 114, so writes from the skipped ticks are not lost. Without a stepped tick, the plan
// is one step to render tick + 1.
std::vector<Dispatch> Ledger::plan(Tick render_tick) const {
  if (render_tick == kTickMax) return {};
  const Tick from = stepped_.value_or(render_tick);
  // Nothing is left to step, yet waiting writes still need to go out, so one drain up to the tick
  // already reached is planned.
  if (render_tick < from) return {Dispatch{Dispatch::Kind::Flush, 0, from}};
  const Tick gap = render_tick + 1 - from;
  const Tick n = std::min<Tick>(gap, kMaxSteps);
  std::vector<Dispatch> plan;
  plan.reserve(n);
  for (Tick i = 0; i < n; ++i) {
    const Tick t = render_tick + 2 - n + i;
    plan.push_back(Dispatch{Dispatch::Kind::Step, low_word(t), t});
  }
  return plan;
}

// Takes the keys up to and including `tick` in ascending order, changing chain targets on the way.
// Its handlers push nothing, so the queue stays stable during the loop.
Batch Ledger::drain(Tick tick, std::uint32_t& frame_blasts) {
  Batch batch;
  const auto end = tick == kTickMax ? queue_.end() : queue_.upper_bound(tick);
  // The chains a target motion or a target's end reaches, each rebuilt in the batch.
  const auto retarget = [&](ShipId ship, auto&& change) {
    for (auto& [id, chain] : chains_) {
      if (chain.target_ship != ship || !change(chain)) continue;
      // Replaces any row put in the batch earlier for this slot, which was built from the previous
      // target.
      batch.chains.insert_or_assign(chain.slot, chain_row(chain, flights_));
    }
  };
  for (auto key = queue_.begin(); key != end; ++key) {
    for (const Queued& write : key->second) {
      std::visit(
          [&](const auto& w) {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, queued::WriteRow>) {
              batch.rows.insert_or_assign(w.slot, w.row);
            } else if constexpr (std::is_same_v<W, queued::WriteMember>) {
              batch.members.insert_or_assign(w.row, w.value);
            } else if constexpr (std::is_same_v<W, queued::WriteChain>) {
              if (const auto found = chains_.find(w.chain); found != chains_.end()) {
                // Reset here so that changes after this drain can queue the row again.
                found->second.row_queued = false;
                batch.chains.insert_or_assign(found->second.slot, chain_row(found->second, flights_));
              }
            } else if constexpr (std::is_same_v<W, queued::ClearChain>) {
              batch.chains.insert_or_assign(w.row, blank_chain_row());
            } else if constexpr (std::is_same_v<W, queued::ClearMembers>) {
              // Base 16 with class 2 clears rows 16 to 19. The sum is made in 64 bits and capped,
              // so a block near the top cannot wrap round to row 0.
              const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{w.base} + (std::uint64_t{1} << w.size_class), kU32Max);
              for (std::uint64_t row = w.base; row < last; ++row) batch.members.insert_or_assign(static_cast<std::uint32_t>(row), 0);
            } else if constexpr (std::is_same_v<W, queued::Patch>) {
              const std::uint32_t reserved = blast_rows(w.kind);
              // Released before the checks below, because missile_gone reserved these rows even if
              // the patch is now dropped.
              blasts_pending_ = ledger_sub(blasts_pending_, reserved);
              const auto found = held_.find(w.missile);
              if (found == held_.end()) return;
              const Held& held = found->second;
              const bool ending = w.kind != vey_shader_common::kPatchMark;
              // A missile that was launched again is no longer ended, or has ended at another
              // tick, so this older ending must not free it.
              if (ending && !(held.ended && held.end_tick == w.tick)) return;
              std::uint32_t first_blast = 0;
              if (reserved != 0) {
                // With 5 rows handed out, a patch of kind 2 starts at row 5 and leaves the counter
                // at 7. The counter runs on across the drains of a frame, which keeps their rows
                // apart.
                first_blast = frame_blasts;
                frame_blasts = ledger_add(frame_blasts, reserved);
              }
              const MissilePatch patch{held.slot, w.kind, first_blast, low_word(w.tick)};
              if (ending) {
                batch.ended.push_back(w.missile);
                batch.patches.insert_or_assign(held.slot, patch);
              } else {
                // The batch holds one patch per slot. A mark may replace an earlier mark but not
                // an ending, while an ending replaces whatever is there.
                const auto [at, added] = batch.patches.try_emplace(held.slot, patch);
                if (!added && at->second.kind == vey_shader_common::kPatchMark) at->second = patch;
              }
            } else if constexpr (std::is_same_v<W, queued::TargetMotion>) {
              retarget(w.ship, [&](Chain& chain) {
                // A chain launched after this motion's tick is not affected by it, and a Given
                // motion stays.
                if (chain.start > w.tick || std::holds_alternative<target::Given>(chain.target)) return false;
                // The earliest break wins: a chain broken at 50 ignores a motion from 60 but takes
                // one from 40.
                if (const auto* broken = std::get_if<target::Broken>(&chain.target); broken && broken->tick <= w.tick)
                  return false;
                chain.target = target::Broken{w.tick, w.motion};
                return true;
              });
            } else if constexpr (std::is_same_v<W, queued::TargetGone>) {
              retarget(w.ship, [&](Chain& chain) {
                // Given and Broken chains have a motion of their own to fly at, so the ship's end
                // does not turn them into Lost.
                if (!std::holds_alternative<target::Ship>(chain.target) &&
                    !std::holds_alternative<target::Frozen>(chain.target))
                  return false;
                chain.target = target::Lost{};
                return true;
              });
            }
          },
          write);
    }
  }
  // The next drain's list stays with its room: it fills again with every change.
  auto first = queue_.begin();
  if (first != end && first->first == kNextDrain) {
    first->second.clear();
    ++first;
  }
  queue_.erase(first, end);
  return batch;
}

// Must follow the drain that built the batch, since its patches name slots that become reusable
// here. A missile no longer held is skipped, so an id listed twice gives its slot back once.
void Ledger::settle(Batch batch, Tick tick) {
  for (const MissileId& id : batch.ended) {
    const auto found = held_.find(id);
    if (found == held_.end()) continue;
    // Copied because the map entry is erased on the next line and its fields are still needed.
    const Held held = found->second;
    held_.erase(found);
    missile_ranges_.free[0].push_back(held.slot);
    if (held.has_member) push(kNextDrain, queued::WriteMember{held.member, 0});
    const auto chain = chains_.find(held.chain);
    if (chain == chains_.end()) continue;
    chain->second.held_count = ledger_sub(chain->second.held_count, 1);
    count_out(chain->second.model, 1);
    if (chain->second.held_count == 0) idle_.insert(held.chain);
  }
  free_idle(tick);
}

// A chain ending at 139 is kept at tick 138 and freed at 139; one without an end is freed on the
// first pass that finds it idle.
void Ledger::free_idle(Tick tick) {
  for (auto it = idle_.begin(); it != idle_.end();) {
    const auto chain = chains_.find(*it);
    if (chain != chains_.end() && chain->second.end && *chain->second.end > tick) {
      ++it;
      continue;
    }
    if (chain != chains_.end()) {
      const Chain& c = chain->second;
      VolleyChains& volleys = writable_volleys();
      if (c.slot < volleys.size()) volleys[c.slot].reset();
      chain_ranges_.free[0].push_back(c.slot);
      member_ranges_.free[c.member_class].push_back(c.member_base);
      // The slot and block are reusable at once although their clears still wait. A new owner
      // queues its writes after these, so the clears do not wipe them.
      push(kNextDrain, queued::ClearChain{c.slot});
      push(kNextDrain, queued::ClearMembers{c.member_base, c.member_class});
      chains_.erase(chain);
    }
    it = idle_.erase(it);
  }
}

void Ledger::advance(Tick render_tick) {
  if (render_tick == kTickMax) return;
  const Tick next = render_tick + 1;
  // Rendering an earlier tick does not lower stepped_, so plan will not step the same ticks again.
  stepped_ = stepped_ ? std::max(*stepped_, next) : next;
  free_idle(*stepped_);
}

std::optional<std::uint32_t> Ledger::missile_slot(MissileId missile) const {
  const auto found = held_.find(missile);
  if (found == held_.end() || found->second.ended) return std::nullopt;
  return found->second.slot;
}

// Asks chain_row instead of the chain's target, so the answer matches the GPU row: a class without
// flight numbers gives 0 even with a live target. An ended missile still answers until settle
// removes it.
std::uint32_t Ledger::target_ship(MissileId missile) const {
  const auto held = held_.find(missile);
  if (held == held_.end()) return 0;
  const auto chain = chains_.find(held->second.chain);
  if (chain == chains_.end()) return 0;
  const ChainRow row = chain_row(chain->second, flights_);
  return row.target_kind == vey_shader_common::kTargetShip ? row.target_word : 0;
}

// Ended missiles still count here until settle takes them out.
std::vector<std::pair<KindId, std::uint32_t>> Ledger::instance_counts() const {
  std::vector<std::pair<KindId, std::uint32_t>> counts;
  for (const auto& [model, count] : instances_) {
    if (model) counts.emplace_back(*model, count);
  }
  return counts;
}

}  // namespace vey_render::missiles::ledger
