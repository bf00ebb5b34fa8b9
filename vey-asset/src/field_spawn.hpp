#pragma once
// A place where a team's station or ship starts in a field, as field faults name it. JSON:
// {"Station": {"team": "Alpha"}} or {"Spawn": {"team": "Bravo", "layer": 0, "index": 2}}.
#include <cstdint>
#include <variant>

#include "protocol/src/json.hpp"
#include "protocol/src/teams.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_asset::field {

namespace spawn {
// The side's station.
struct Station {
  vey_protocol::Team team;
  bool operator==(const Station&) const = default;
};
// Pose `index` of spawn layer `layer` of the side (each capped at 2^32 − 1).
struct Spawn {
  vey_protocol::Team team;
  std::uint32_t layer;
  std::uint32_t index;
  bool operator==(const Spawn&) const = default;
};

using namespace vey_common::error::describing;

using vey_common::error::describing::field;  // not the namespace vey_asset::field
[[nodiscard]] inline auto describe(const Station& s) { return variant("Station", field("team", s.team)); }
[[nodiscard]] inline auto describe(const Spawn& s) {
  return variant("Spawn", field("team", s.team), field("layer", s.layer), field("index", s.index));
}
}  // namespace spawn

using FieldSpawn = std::variant<spawn::Station, spawn::Spawn>;

}  // namespace vey_asset::field
