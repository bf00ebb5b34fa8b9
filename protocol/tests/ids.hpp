#pragma once
// Identifiers in tests: the values used are all valid, so unwrapping is safe.
#include <cstdint>

#include "protocol/src/ids.hpp"

namespace vey_protocol::testing {

inline ShipId ship(std::uint64_t id) { return *ShipId::make(id); }
inline PlayerId player(std::uint64_t id) { return *PlayerId::make(id); }
inline MissileId missile(std::uint64_t id) { return *MissileId::make(id); }

}  // namespace vey_protocol::testing
