#pragma once
// Records about missiles that are not live yet: burnouts, point-defence shots and ends that the
// server sent before the client launched the missile. They are kept by missile until the missile
// goes live (burnouts and firings are then handed on as scene changes) or until the render clock
// has passed their tick by more than `kWaitingTicks`. End records are never handed on: they stay
// so that the missile table and the catch-up know the missile has ended.
//
//   waiting.wait(missile, tick, waiting_record::Gone{why});
//   for (auto& [tick, hand_on] : waiting.take_hand_ons(missile)) { … }
//   waiting.drop_past(now);
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <variant>
#include <vector>

#include "protocol/src/records.hpp"

namespace vey_client::play::picture {

using vey_protocol::MissileId;
using vey_protocol::Tick;

// How long past its own tick a record may wait for its missile.
inline constexpr Tick kWaitingTicks = 24;

namespace waiting_record {
struct Burnout {
  MissileId missile;
  friend bool operator==(const Burnout&, const Burnout&) = default;
};
struct Firing {
  vey_protocol::PdFire fire;
  friend bool operator==(const Firing&, const Firing&) = default;
};
struct Gone {
  vey_protocol::MissileGoneWhy why;
  friend bool operator==(const Gone&, const Gone&) = default;
};
}  // namespace waiting_record
// The alternative's index is the record's kind: 0 burnout, 1 firing, 2 gone.
using WaitingRecord = std::variant<waiting_record::Burnout, waiting_record::Firing, waiting_record::Gone>;

// A waiting burnout or firing, ready to become a scene change.
using HandOn = std::variant<waiting_record::Burnout, waiting_record::Firing>;

class Waiting {
 public:
  using Entry = std::pair<Tick, WaitingRecord>;
  struct BlockEntry {
    MissileId missile;
    Tick tick;
    WaitingRecord record;
  };

  void wait(MissileId missile, Tick tick, WaitingRecord record);
  // The missile's whole list, removed.
  [[nodiscard]] std::vector<Entry> take(MissileId missile);
  // The missile's burnouts and firings in arrival order, removed; its end records stay.
  [[nodiscard]] std::vector<std::pair<Tick, HandOn>> take_hand_ons(MissileId missile);
  // Every record of the missiles first … last (inclusive), by missile then arrival, removed.
  [[nodiscard]] std::vector<BlockEntry> take_block(MissileId first, MissileId last);
  [[nodiscard]] std::span<const Entry> for_missile(MissileId missile) const;
  // Forgets the records whose tick the render tick `now` has passed by more than kWaitingTicks.
  void drop_past(Tick now);

  [[nodiscard]] bool has_gone(MissileId missile) const;
  // The tick of the missile's earliest waiting burnout.
  [[nodiscard]] std::optional<Tick> earliest_burnout(MissileId missile) const;
  [[nodiscard]] bool empty() const { return by_missile_.empty(); }
  [[nodiscard]] const std::map<MissileId, std::vector<Entry>>& by_missile() const { return by_missile_; }

 private:
  std::map<MissileId, std::vector<Entry>> by_missile_;
  // Missiles by the tick of a record they received, for expiry only; entries may be stale.
  std::map<Tick, std::vector<MissileId>> by_tick_;
};

}  // namespace vey_client::play::picture
