#pragma once
// The picture's missile table. The server announces each salvo once; the client launches its
// members when their time comes (`advance`), flies those launched in the past forward after each
// batch (`catch_up`), places missiles the server sends whole, and applies burnouts, ends and
// point-defence shots to live missiles, keeping them waiting (Waiting) while a missile is not live
// yet, or with its salvo (HeldBack) while the salvo's launcher or target is unknown.
//
//   missiles.chain(record, tick, now, context, changes);   // from the record dispatch
//   missiles.catch_up(now, context, changes, pool);        // after the batch
//   missiles.advance(now, context, changes);               // once per step
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "protocol/src/records.hpp"
#include "vey-client/src/play/picture/catch_up.hpp"
#include "vey-client/src/play/picture/changes.hpp"
#include "vey-client/src/play/picture/kept.hpp"
#include "vey-client/src/play/picture/lobby.hpp"
#include "vey-client/src/play/picture/salvo.hpp"
#include "vey-client/src/play/picture/ships.hpp"
#include "vey-client/src/play/picture/stamp.hpp"
#include "vey-client/src/play/picture/unplaced.hpp"
#include "vey-client/src/play/picture/waiting.hpp"
#include "vey-common/src/parallel/pool.hpp"

namespace vey_client::play::picture {

// What the picture lends the missile table.
struct MissileContext {
  const vey_protocol::ShownClasses* classes = nullptr;
  const BodyFiles* bodies = nullptr;
  KeptSecond* kept = nullptr;
  const Ships* ships = nullptr;
  std::optional<PlayerId> viewer;
  const Lobby* lobby = nullptr;

  [[nodiscard]] FlightContext flight() const { return FlightContext{classes, bodies, kept}; }
};

struct Live {
  enum class Kind : std::uint8_t { Launched = 0, Whole = 1 };
  Kind kind;
  Tick tick;  // the launch tick, or the whole record's tick
  friend bool operator==(const Live&, const Live&) = default;
};

struct HeldChain {
  Salvo chain;
  std::map<MissileId, Live> live;
  std::set<std::uint32_t> unlaunched;
};

struct HeldBack {
  std::vector<std::pair<vey_protocol::MissileWhole, Tick>> wholes;
  std::vector<std::tuple<MissileId, Tick, WaitingRecord>> records;
  std::optional<vey_protocol::LaunchChain> chain;
  Tick tick = 0;
  ShipId target;
};

struct Volley {
  std::optional<ShipId> launcher;  // a salvo whose launch record was seen
  std::optional<ClassId> class_id;  // a salvo built from a whole
  ShipId target;
  MissileId first_live;
  std::uint8_t team;
};

// The held chains by their first missile, with a stamp that is new once they may have changed:
// every way in that can change them (the non-const one) takes a new stamp. Stamps are unique in
// the process, so a table never shows the stamp of another, nor one it has shown before a change.
class HeldChains {
 public:
  using Map = std::map<MissileId, HeldChain>;
  [[nodiscard]] const Map& map() const { return map_; }
  [[nodiscard]] Map& map() {
    stamp_.renew();
    return map_;
  }
  [[nodiscard]] std::uint64_t stamp() const { return stamp_.value(); }

 private:
  Map map_;
  Stamp stamp_;
};

class Missiles {
 public:
  void chain(const vey_protocol::LaunchChain& record, Tick tick, Tick now, const MissileContext& context,
             SceneChanges& changes);
  void whole(const vey_protocol::MissileWhole& record, Tick tick, Tick now, const MissileContext& context,
             SceneChanges& changes);
  void gone(MissileId missile, const vey_protocol::MissileGoneWhy& why, Tick tick, SceneChanges& changes);
  void lock_break(ShipId ship, const ShipMotion& motion, Tick tick, Tick now, const MissileContext& context,
                  SceneChanges& changes);
  void firing(const vey_protocol::PdFire& record, Tick tick, SceneChanges& changes);
  void ship_known(ShipId ship, Tick now, const MissileContext& context, SceneChanges& changes);
  void launcher_gone(ShipId ship, Tick end, SceneChanges& changes);
  void forget_firings(ShipId ship) { firings_.erase(ship); }
  // Routes a record about a missile to its held-back salvo, or to the waiting records.
  void wait(MissileId missile, Tick tick, WaitingRecord record);
  // Releases the held-back salvos in ascending order, replaying what they held.
  void release(const std::set<MissileId>& chains, Tick now, const MissileContext& context, SceneChanges& changes);

  void catch_up(Tick now, const MissileContext& context, SceneChanges& changes, vey_common::parallel::Pool* pool);
  void advance(Tick now, const MissileContext& context, SceneChanges& changes);

  [[nodiscard]] std::optional<Live> live_of(MissileId missile) const;
  [[nodiscard]] std::optional<Volley> volley(MissileId chain) const;
  // (start tick of the ship's newest run, launch tick of the last member of its newest salvo).
  [[nodiscard]] std::optional<std::pair<Tick, Tick>> last_launch(ShipId ship) const;

  [[nodiscard]] std::set<MissileId> held_by_target(ShipId ship) const;
  [[nodiscard]] const std::map<MissileId, HeldChain>& chains() const { return chains_.map(); }
  // New whenever the held chains may have changed: what was read of them under one stamp holds
  // while it stays.
  [[nodiscard]] std::uint64_t chains_stamp() const { return chains_.stamp(); }
  [[nodiscard]] const std::set<std::tuple<Tick, MissileId, std::uint32_t>>& queue() const { return queue_; }
  [[nodiscard]] const std::map<ShipId, std::set<MissileId>>& chains_by_launcher() const { return chains_by_launcher_; }
  [[nodiscard]] const std::map<ShipId, std::vector<vey_protocol::Launch>>& launches() const { return launches_; }
  [[nodiscard]] const std::map<MissileId, HeldBack>& held_back() const { return held_back_; }
  [[nodiscard]] const std::map<ShipId, std::set<MissileId>>& held_by_targets() const { return held_by_target_; }
  [[nodiscard]] const std::map<ShipId, std::set<MissileId>>& held_by_launchers() const { return held_by_launcher_; }
  [[nodiscard]] const Waiting& waiting() const { return waiting_; }
  [[nodiscard]] const std::vector<Salvo>& catching() const { return catching_; }
  [[nodiscard]] const UnplacedCounts& unplaced() const { return unplaced_; }
  [[nodiscard]] const std::map<ShipId, std::map<vey_protocol::MountIndex, Tick>>& firings() const { return firings_; }

 private:
  // Chain ids listed by ship; a ship's entry goes when its set is empty.
  using ShipSets = std::map<ShipId, std::set<MissileId>>;
  static void index(ShipSets& sets, ShipId ship, MissileId chain);
  static void unindex(ShipSets& sets, ShipId ship, MissileId chain);

  enum class Incoming : std::uint8_t { Launch, Whole, Gone };
  [[nodiscard]] bool admits(MissileId missile, Incoming incoming, Tick tick, std::uint32_t why = 0) const;
  void settle(MissileId chain);
  // Drops member `k` from the salvo's schedule and its entry from the queue, so that the queue
  // holds exactly the members still to come.
  void unschedule(HeldChain& held, MissileId chain, std::uint32_t k);
  void hand_on(MissileId chain, MissileId missile, Live live, SceneChanges& changes, const auto& write);
  [[nodiscard]] HeldChain* chain_of(MissileId missile);
  [[nodiscard]] const HeldChain* chain_of(MissileId missile) const;

  [[nodiscard]] bool launcher_ready(ShipId launcher, const MissileContext& context) const;
  [[nodiscard]] bool target_ready(ShipId target, Tick tick, const MissileContext& context) const;
  void hold_launch(const vey_protocol::LaunchChain& record, Tick tick, const MissileContext& context);
  void hold_whole(const vey_protocol::MissileWhole& record, MissileId chain, Tick tick);
  HeldBack& back_entry(MissileId chain, ShipId target);
  [[nodiscard]] std::optional<HeldBack> unhold(MissileId chain, const MissileContext& context);
  void resend(std::optional<HeldBack> entry, Tick now, const MissileContext& context, SceneChanges& changes);

  std::vector<Salvo> catching_;
  HeldChains chains_;
  std::set<std::tuple<Tick, MissileId, std::uint32_t>> queue_;
  std::map<ShipId, std::set<MissileId>> chains_by_launcher_;
  std::map<ShipId, std::vector<vey_protocol::Launch>> launches_;
  std::map<MissileId, HeldBack> held_back_;
  std::map<ShipId, std::set<MissileId>> held_by_target_;
  std::map<ShipId, std::set<MissileId>> held_by_launcher_;
  Waiting waiting_;
  std::map<ShipId, std::map<vey_protocol::MountIndex, Tick>> firings_;
  UnplacedCounts unplaced_;
  catch_up::Storage catch_up_storage_;
};

// The newest launch (largest tick, then largest first id) and the first launch of the run that
// leads back to back into it; none for no launches.
[[nodiscard]] std::optional<std::pair<vey_protocol::Launch, vey_protocol::Launch>> newest_run(
    std::span<const vey_protocol::Launch> launches);

}  // namespace vey_client::play::picture
