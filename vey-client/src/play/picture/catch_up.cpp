#include "vey-client/src/play/picture/catch_up.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>

#include "protocol/src/live_chain.hpp"
#include "vey-client/src/play/picture/flight.hpp"
#include "vey-client/src/play/picture/kept.hpp"

namespace vey_client::play::picture::catch_up {
namespace {

constexpr Tick kGuidanceTicks = std::numeric_limits<std::uint32_t>::max();

// Small: the calling thread rewrites the list for each catch-up while the pool's threads wait, and
// each of its cache lines that they read in the last one is taken back from them.
struct Item {
  std::size_t salvo;
  std::uint32_t member;
};

// The missile of a listed member.
MissileId missile_of(const Salvo& salvo, std::uint32_t member) { return *member_id(salvo.chain->launch, member); }

// What flying one item gives, small: the rest of its Flying is the salvo's, filled in when the
// results are gathered. Written by one thread each, never cleared first.
struct ItemResult {
  enum class Kind : std::uint8_t { NoFlight, Flying, Unflown };
  Kind kind;
  Unflown reason;
  std::uint32_t launch_tick;
  vey_shader_common::MissileState state;
  std::optional<vey_shader_common::LaunchState> launcher;
};

bool same_bytes(const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The guidance's view of a motion; none past its 32-bit ticks.
std::optional<vey_shader_common::TargetMotion> target_motion(const ShipMotion& motion) {
  if (motion.tick > kGuidanceTicks) return std::nullopt;
  return vey_shader_common::TargetMotion{static_cast<std::uint32_t>(motion.tick), motion.segment};
}

// The target's kept motion in force at each tick of a flight, for ticks that never go back: the
// motion in force only changes at a kept motion's tick, so the search and the guidance's copy of
// the motion are made once per kept motion, not once per tick. A target that ended before t has
// none (one that only left the picture keeps its last).
class TargetTrack {
 public:
  explicit TargetTrack(const KeptShip* target) : target_(target) {}
  // The last answer is held by address, which a copy would share.
  TargetTrack(const TargetTrack&) = delete;
  TargetTrack& operator=(const TargetTrack&) = delete;

  const std::optional<vey_shader_common::TargetMotion>& at(Tick t) {
    // Most ticks fall before the next change: the answer then stands without another look.
    if (t < settled_until_) return *answer_;
    answer_ = &look_up(t);
    settled_until_ = answer_ == &none_ ? kNever : next_change();
    return *answer_;
  }

 private:
  static constexpr Tick kNever = std::numeric_limits<Tick>::max();

  const std::optional<vey_shader_common::TargetMotion>& look_up(Tick t) {
    if (target_ == nullptr || target_->motions.empty() || ended_) return none_;
    if (target_->left && target_->left->kind == KeptEnd::Kind::Ended && target_->left->tick < t) {
      ended_ = true;
      return none_;
    }
    const std::deque<ShipMotion>& motions = target_->motions;
    if (!counted_) {
      count_ = in_force(motions, t);
      counted_ = true;
    }
    while (count_ < motions.size() && motions[count_].tick <= t) ++count_;
    const std::size_t index = count_ == 0 ? 0 : count_ - 1;
    if (index != index_) {
      index_ = index;
      motion_ = target_motion(motions[index]);
    }
    return motion_;
  }

  // The first tick after the last one looked up whose answer may differ: the next kept motion's,
  // or the one after the target's end.
  [[nodiscard]] Tick next_change() const {
    Tick next = count_ < target_->motions.size() ? target_->motions[count_].tick : kNever;
    if (target_->left && target_->left->kind == KeptEnd::Kind::Ended && target_->left->tick < next) {
      next = target_->left->tick + 1;
    }
    return next;
  }

  const KeptShip* target_;
  bool ended_ = false;
  bool counted_ = false;
  std::size_t count_ = 0;  // kept motions at or before the last tick looked up
  std::size_t index_ = std::numeric_limits<std::size_t>::max();
  std::optional<vey_shader_common::TargetMotion> motion_;
  Tick settled_until_ = 0;  // ticks before this have the answer of the last look-up
  const std::optional<vey_shader_common::TargetMotion>* answer_ = nullptr;
  const std::optional<vey_shader_common::TargetMotion> none_;
};

// The launcher's turned orientation by age for the launcher state of the items flown last. The
// members of a salvo launched in one tick share their launcher's state, so a thread that flies
// several of them in a row turns the launcher once per age, not once per member and age.
class Turns {
 public:
  // Turns `launcher` from here on; those of another launcher are forgotten. Once per flight, not
  // once per step: a flight's launcher state stays the same.
  void use(const vey_shader_common::LaunchState& launcher) {
    launcher_ = &launcher;
    if (!same_bytes(launcher.orientation, orientation_) || !same_bytes(launcher.angular_velocity, angular_velocity_)) {
      orientation_ = launcher.orientation;
      angular_velocity_ = launcher.angular_velocity;
      known_.reset();
    }
  }

  // The launcher given to `use` turned for `age`; null past the ages kept, and the step then turns
  // the launcher itself.
  const vey_shader_common::vec4* at(std::uint32_t age) {
    if (age >= kAges) return nullptr;
    if (!known_[age]) {
      by_age_[age] = vey_shader_common::launcher_turned(*launcher_, age);
      known_.set(age);
    }
    return &by_age_[age];
  }

 private:
  static constexpr std::uint32_t kAges = 256;  // beyond any boost window a class is given in practice
  const vey_shader_common::LaunchState* launcher_ = nullptr;
  vey_shader_common::Float4 orientation_{};
  vey_shader_common::Float3 angular_velocity_{};
  std::bitset<kAges> known_;
  std::array<vey_shader_common::vec4, kAges> by_age_;
};

// The target's place at each tick for the items of the salvo flown last. Every member of a salvo
// aims at the same motion at a tick (its salvo's freeze, else its target's kept motion then), so a
// thread that flies several of them in a row works the place out once per tick, not once per
// member and tick. Kept by tick modulo kTicks: a flight longer than that works out again the places
// that another tick took over.
class TargetPlaces {
 public:
  // The places of `salvo` (an index into the catch-up's salvos) from here on; those of another
  // salvo are forgotten.
  void use(std::size_t salvo) {
    if (salvo == salvo_) return;
    salvo_ = salvo;
    keys_.fill(0);
  }

  // The place of `motion`, the motion the salvo's members aim at at `tick`.
  const vey_shader_common::TargetAt& at(const vey_shader_common::TargetMotion& motion, std::uint32_t tick) {
    const std::size_t slot = tick % kTicks;
    const std::uint64_t key = std::uint64_t{tick} + 1;
    if (keys_[slot] != key) {
      places_[slot] = vey_shader_common::target_at(motion, tick);
      keys_[slot] = key;
    }
    return places_[slot];
  }

 private:
  static constexpr std::size_t kTicks = 256;
  std::size_t salvo_ = std::numeric_limits<std::size_t>::max();
  std::array<std::uint64_t, kTicks> keys_{};  // the tick + 1 whose place a slot holds; 0 for none
  std::array<vey_shader_common::TargetAt, kTicks> places_;
};

ItemResult fly_item(const Item& item, const Salvo& salvo, const std::optional<Freeze>& freeze,
                    const Waiting& waiting, const FlightContext& context, Tick now, Turns& turns,
                    TargetPlaces& places) {
  constexpr ItemResult kNoFlight{.kind = ItemResult::Kind::NoFlight};
  const MissileId missile = missile_of(salvo, item.member);
  if (waiting.has_gone(missile)) return kNoFlight;
  auto launched = flight::launch_state(salvo, item.member, context);
  if (!launched) return ItemResult{.kind = ItemResult::Kind::Unflown, .reason = launched.error()};
  if (!*launched) return kNoFlight;
  const flight::Launched& first = **launched;
  const std::optional<Tick> burnout = waiting.earliest_burnout(missile);
  const KeptShip* target = context.kept == nullptr ? nullptr : context.kept->ship(salvo.target);

  const vey_protocol::LiveChain free_chain{std::nullopt};
  const vey_protocol::LiveChain frozen_chain{freeze ? target_motion(freeze->second) : std::nullopt};
  TargetTrack kept_target(target);
  vey_shader_common::MissileState state = first.missile;
  std::optional<vey_shader_common::LaunchState> guidance = first.launcher;
  const vey_shader_common::FlightTicks ticks = vey_shader_common::flight_ticks(first.flight);
  if (guidance) turns.use(*guidance);
  places.use(item.salvo);
  // The whole flight in the processor's build of the step: the step, the target's and the turned
  // launcher's look-ups are inlined into one loop.
  vey_protocol::in_build(vey_protocol::best_step_build(), [&] {
    for (Tick t = first.tick; t < now;) {
      if (burnout && *burnout <= t) state.phase = vey_shader_common::kPhaseSpent;
      const vey_protocol::LiveChain& chain = freeze && freeze->first <= t ? frozen_chain : free_chain;
      ++t;
      const auto tick = static_cast<std::uint32_t>(t);
      const std::uint32_t age = tick - state.launch_tick;
      const vey_shader_common::vec4* turned = guidance && age <= ticks.window ? turns.at(age) : nullptr;
      const std::optional<vey_shader_common::TargetMotion>& fallback = kept_target.at(t);
      const std::optional<vey_shader_common::TargetMotion>& aim = chain.aim(fallback);
      const vey_shader_common::TargetAt* place = aim ? &places.at(*aim, tick) : nullptr;
      // A step that fails leaves the missile as it was; the renderer flies it on from there.
      (void)chain.step(state, first.flight, ticks, guidance, fallback, turned, place, tick);
    }
  });
  // The step after now reads the launcher's state while the missile's age is inside the window.
  std::optional<vey_shader_common::LaunchState> in_force;
  const std::uint32_t next_age = static_cast<std::uint32_t>(now + 1) - state.launch_tick;
  if (guidance && next_age <= ticks.window) in_force = guidance;
  return ItemResult{.kind = ItemResult::Kind::Flying,
                    .launch_tick = static_cast<std::uint32_t>(first.tick),
                    .state = state,
                    .launcher = in_force};
}

// How far back a salvo's members are flown: no further than its class's missiles live (members
// launched earlier have expired by now, so flying them would draw nothing), and never further than
// kMaxCatchUpTicks, whatever the class.
Tick span_of(const Salvo& salvo, const FlightContext& context) {
  const vey_protocol::ShipClass* ship_class =
      context.classes == nullptr ? nullptr : context.classes->find(salvo.class_id);
  if (ship_class == nullptr || !ship_class->launcher) return kMaxCatchUpTicks;
  return std::min<Tick>(kMaxCatchUpTicks, vey_shader_common::ticks_of(ship_class->launcher->flight.lifetime_s));
}

// Grown, never shrunk; the slots are left as they were, for the catch-up writes each one it uses
// before it reads it.
template <class T>
T* room_for(std::unique_ptr<T[]>& buffer, std::size_t& capacity, std::size_t count) {
  if (count > capacity) {
    buffer.reset(new T[count]);
    capacity = count;
  }
  return buffer.get();
}

}  // namespace

bool operator==(const Flying& a, const Flying& b) {
  const bool launchers =
      a.launcher.has_value() == b.launcher.has_value() && (!a.launcher || same_bytes(*a.launcher, *b.launcher));
  return a.attached == b.attached && a.freeze == b.freeze && launchers && same_bytes(a.state, b.state) &&
         a.missile == b.missile &&
         a.chain == b.chain && a.target == b.target && a.at == b.at && a.class_id == b.class_id && a.team == b.team &&
         a.launch_tick == b.launch_tick;
}

struct Storage::Work {
  std::vector<Item> items;
  std::vector<std::optional<Freeze>> freezes;
  std::vector<std::size_t> firsts;
  std::vector<std::size_t> groups_of;  // the group of each salvo's items, for salvos with items
  // Not cleared: every slot is written by its item, so clearing the array first would only add a
  // serial pass before the parallel one.
  std::unique_ptr<ItemResult[]> results;
  std::size_t results_capacity = 0;
  std::unique_ptr<std::atomic<std::size_t>[]> left;
  std::size_t left_capacity = 0;
  // At least one for each salvo of the last catch-up; those past it are empty, and each keeps its
  // vectors' room for the next.
  std::vector<CaughtUp> caught;
};

Storage::Storage() : work_(std::make_unique<Work>()) {}
Storage::~Storage() = default;
Storage::Storage(Storage&&) noexcept = default;
Storage& Storage::operator=(Storage&&) noexcept = default;

std::vector<CaughtUp> catch_up(std::span<const Salvo> salvos, const Waiting& waiting, const FlightContext& context,
                               Tick now, vey_common::parallel::Pool* pool, std::uint64_t max_steps) {
  Storage storage;
  (void)catch_up(storage, salvos, waiting, context, now, pool, max_steps);
  // Fresh storage holds exactly one for each salvo.
  return std::move(storage.work_->caught);
}

std::span<const CaughtUp> catch_up(Storage& storage, std::span<const Salvo> salvos, const Waiting& waiting,
                                   const FlightContext& context, Tick now, vey_common::parallel::Pool* pool,
                                   std::uint64_t max_steps) {
  Storage::Work& work = *storage.work_;
  std::vector<Item>& items = work.items;
  std::vector<std::optional<Freeze>>& freezes = work.freezes;
  items.clear();
  freezes.assign(salvos.size(), std::nullopt);
  // Each salvo's items are contiguous: group g is items [firsts[g], firsts[g + 1]), and salvo i's
  // group is groups_of[i].
  std::vector<std::size_t>& firsts = work.firsts;
  firsts.clear();
  firsts.reserve(salvos.size() + 1);
  std::vector<std::size_t>& groups_of = work.groups_of;
  groups_of.assign(salvos.size(), 0);
  std::size_t most = 0;
  for (const Salvo& salvo : salvos) most += salvo.chain ? members(salvo.chain->launch) : 0;
  items.reserve(most);
  std::uint64_t steps = 0;
  // The listing runs on the calling thread alone, while the pool's threads, done with the last
  // catch-up, watch for the next only briefly before they sleep: it is kept to plain arithmetic per
  // member, so that they are mostly still watching when the flights are posted.
  for (std::size_t i = 0; i < salvos.size(); ++i) {
    const Salvo& salvo = salvos[i];
    if (!salvo.chain) continue;
    const vey_protocol::Launch& launch = salvo.chain->launch;
    if (context.kept != nullptr) freezes[i] = context.kept->first_freeze(salvo.target, salvo.tick);
    const Tick span = span_of(salvo, context);
    const std::size_t first_item = items.size();
    const std::uint32_t count = members(launch);
    for (std::uint32_t k = 0; k < count; ++k) {
      const auto missile = member_id(launch, k);
      const auto tick = member_tick(launch, k);
      if (!missile || !tick || *tick > now) break;
      // Expired by now, or past the guidance's 32-bit ticks.
      if (now - *tick > span || now > kGuidanceTicks) continue;
      const std::uint64_t cost = now - *tick + 1;
      if (cost > max_steps - steps) continue;
      steps += cost;
      items.push_back(Item{i, k});
    }
    if (items.size() > first_item) {
      groups_of[i] = firsts.size();
      firsts.push_back(first_item);
    }
  }

  const std::size_t groups = firsts.size();
  firsts.push_back(items.size());

  ItemResult* const results = room_for(work.results, work.results_capacity, items.size());
  std::vector<CaughtUp>& caught = work.caught;
  if (caught.size() < salvos.size()) caught.resize(salvos.size());
  for (CaughtUp& of_salvo : caught) {
    of_salvo.flying.clear();
    of_salvo.unflown.clear();
  }
  const auto gather = [&](std::size_t group) {
    const std::size_t first = firsts[group];
    const std::size_t end = firsts[group + 1];
    const std::size_t salvo_index = items[first].salvo;
    const Salvo& salvo = salvos[salvo_index];
    const std::optional<Freeze>& freeze = freezes[salvo_index];
    const bool attached = freeze && freeze->first <= now;
    CaughtUp& of_salvo = caught[salvo_index];
    std::size_t flying = 0;
    for (std::size_t j = first; j < end; ++j) flying += results[j].kind == ItemResult::Kind::Flying ? 1 : 0;
    of_salvo.flying.reserve(flying);
    for (std::size_t j = first; j < end; ++j) {
      const ItemResult& result = results[j];
      if (result.kind == ItemResult::Kind::Unflown) of_salvo.unflown.push_back(result.reason);
      if (result.kind != ItemResult::Kind::Flying) continue;
      of_salvo.flying.push_back(Flying{.attached = attached,
                                       .freeze = attached ? freeze : std::nullopt,
                                       .launcher = result.launcher,
                                       .state = result.state,
                                       .missile = missile_of(salvo, items[j].member),
                                       .chain = salvo.chain->launch.missiles.first(),
                                       .target = salvo.target,
                                       .at = now,
                                       .class_id = salvo.class_id,
                                       .team = salvo.team,
                                       .launch_tick = result.launch_tick});
    }
  };

  // A salvo's results are gathered by the thread that flies its last item, in the same pass:
  // a second pass over the pool would wait for every thread to finish the flights and then wake
  // them all again for a small part of the work. The release of each count makes the results
  // written before it visible to the thread that takes it to zero.
  std::atomic<std::size_t>* const left = room_for(work.left, work.left_capacity, groups);
  for (std::size_t g = 0; g < groups; ++g) left[g].store(firsts[g + 1] - firsts[g], std::memory_order_relaxed);
  const auto run = [&](std::size_t begin, std::size_t end) {
    Turns turns;
    TargetPlaces places;
    std::size_t flown = 0;  // items of the current group flown in this piece
    for (std::size_t j = begin; j < end; ++j) {
      const Item& item = items[j];
      results[j] = fly_item(item, salvos[item.salvo], freezes[item.salvo], waiting, context, now, turns, places);
      ++flown;
      if (j + 1 == end || items[j + 1].salvo != item.salvo) {
        const std::size_t group = groups_of[item.salvo];
        if (left[group].fetch_sub(flown, std::memory_order_acq_rel) == flown) gather(group);
        flown = 0;
      }
    }
  };
  const std::size_t threads = pool == nullptr ? 1 : pool->threads() + 1;
  const std::size_t share = threads * kPiecesPerThread;
  const std::size_t piece = std::max(kPieceItems, (items.size() + share - 1) / share);
  const std::size_t pieces = (items.size() + piece - 1) / piece;
  if (pool == nullptr || pieces <= 1) {
    run(0, items.size());
  } else {
    pool->parallel_for(pieces, [&](std::size_t p) { run(p * piece, std::min(items.size(), (p + 1) * piece)); });
  }
  return std::span(caught.data(), salvos.size());
}

}  // namespace vey_client::play::picture::catch_up
