#include "vey-client/src/play/picture/salvo.hpp"

#include <algorithm>
#include <limits>

namespace vey_client::play::picture {

std::uint32_t members(const vey_protocol::Launch& launch) {
  return std::min(launch.missiles.count(), kMaxSalvoMembers);
}

std::optional<MissileId> member_id(const vey_protocol::Launch& launch, std::uint64_t k) {
  const std::uint64_t first = launch.missiles.first().value();
  if (k > std::numeric_limits<std::uint64_t>::max() - first) return std::nullopt;
  return MissileId::make(first + k);
}

std::optional<Tick> member_tick(const vey_protocol::Launch& launch, std::uint64_t k) {
  const std::uint64_t interval = launch.value;
  if (interval != 0 && k > std::numeric_limits<Tick>::max() / interval) return std::nullopt;
  const Tick offset = k * interval;
  if (offset > std::numeric_limits<Tick>::max() - launch.at) return std::nullopt;
  return launch.at + offset;
}

MissileId last_member_id(const vey_protocol::Launch& launch) {
  const std::uint64_t first = launch.missiles.first().value();
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - first;
  const std::uint64_t span = std::min<std::uint64_t>(members(launch) - 1, room);
  return *MissileId::make(first + span);
}

bool in_block(const vey_protocol::Launch& launch, MissileId missile) {
  return launch.missiles.first() <= missile && missile <= last_member_id(launch);
}

}  // namespace vey_client::play::picture
