/*
 * Works out the span of missile ids that a launch fills in the picture, so that an id can be
 * matched to its launch by a range check.
 */
#include "vey-client/src/play/picture/salvo.hpp"

#include <algorithm>
#include <limits>

namespace vey_client::play::picture {

MissileId last_member_id(const vey_protocol::Launch& launch) {
  const std::uint64_t first = launch.missiles.first().value();
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - first;
  // Capped so the sum can't wrap: with first at the maximum − 2 and 10 members, room is 2 and the
  // last id is the maximum.
  const std::uint64_t span = std::min<std::uint64_t>(members(launch) - 1, room);
  return *MissileId::make(first + span);
}

bool in_block(const vey_protocol::Launch& launch, MissileId missile) {
  return launch.missiles.first() <= missile && missile <= last_member_id(launch);
}

}  // namespace vey_client::play::picture
