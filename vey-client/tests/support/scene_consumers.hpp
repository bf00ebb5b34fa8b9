#pragma once
// A stand-in for the render scene's side of the scene changes: each change goes, in list order, to
// the consumers that take its variant (the missile ledger, then the firing books, then the scene
// effects, last the scene rows), and each consumer keeps just enough to tell when a change would be
// ignored for want of what it refers to: a ship without a row, a missile or salvo it never saw.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "vey-render/src/face/records.hpp"

namespace vey_client::testing {

namespace scene = vey_render::scene;

enum class Consumer : std::uint8_t { Ledger, FiringBooks, Effects, Rows };

// Which consumers take each variant, in the order they are handed it.
[[nodiscard]] inline std::vector<Consumer> consumers_of(const scene::SceneChange& change) {
  using C = Consumer;
  switch (change.index()) {
    case 0: return {C::Rows};                                   // ShipMoved
    case 1: return {C::Ledger, C::FiringBooks, C::Rows};        // ShipGone
    case 2: case 3: case 4: case 5: case 6: return {C::Ledger};  // chains, launches, volleys, burnouts, lock breaks
    case 7: return {C::Ledger, C::FiringBooks};                 // MissileGone
    case 8: return {C::FiringBooks};                            // PdFired
    case 9: return {C::Effects};                                // BeamShot
    case 10: return {C::Ledger, C::FiringBooks, C::Effects};    // ClassWeapons
    case 11: return {C::Ledger, C::Rows};                       // ClassModel
    default: return {C::Rows};                                  // ShipAppeared, PlacedSet, PlacedRemoved
  }
}

class SceneConsumers {
 public:
  void apply(const scene::SceneChanges& changes) {
    for (const scene::SceneChange& change : changes) {
      for (const Consumer consumer : consumers_of(change)) ++seen[{consumer, change.index()}];
      std::visit([this](const auto& c) { take(c); }, change);
    }
  }

  // (consumer, variant number) → how many changes it was handed.
  std::map<std::pair<Consumer, std::size_t>, std::size_t> seen;
  // Changes a consumer would ignore, by what they lacked ("ShipMoved without a row", …).
  std::map<std::string, std::size_t> ignored;
  std::set<vey_protocol::ShipId> rows;
  std::set<vey_protocol::MissileId> live;
  std::map<vey_protocol::MissileId, std::uint32_t> chains;  // first missile → members

 private:
  void take(const scene::ShipAppeared& c) {
    if (!rows.insert(c.appears.ship).second) ++ignored["ShipAppeared with a row"];
  }
  void take(const scene::ShipMoved& c) {
    if (!rows.contains(c.ship)) ++ignored["ShipMoved without a row"];
  }
  void take(const scene::ShipGone& c) {
    if (rows.erase(c.ship) == 0) ++ignored["ShipGone without a row"];
  }
  void take(const scene::ChainLaunched& c) {
    if (c.chain.chain) chains[c.chain.chain->launch.missiles.first()] = c.chain.chain->launch.missiles.count();
  }
  void take(const scene::MissileLaunched& c) {
    const auto chain = chains.upper_bound(c.id);
    if (chain == chains.begin() || c.id.value() - std::prev(chain)->first.value() >= std::prev(chain)->second) {
      ++ignored["MissileLaunched outside every chain"];
    }
    if (!live.insert(c.id).second) ++ignored["MissileLaunched when live"];
  }
  // A whole record may restate a live missile, so a volley member is never refused.
  void take(const scene::VolleyFlying& c) { live.insert(c.flying.missile); }
  void take(const scene::MissileBurnout& c) {
    if (!live.contains(c.missile)) ++ignored["MissileBurnout when not live"];
  }
  void take(const scene::MissileGone& c) {
    if (live.erase(c.missile) == 0) ++ignored["MissileGone when not live"];
  }
  void take(const auto&) {}
};

}  // namespace vey_client::testing
