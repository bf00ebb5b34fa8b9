#pragma once
// A salvo as the missile table keeps it, and the bounds on what one launch record may ask of the
// client. A salvo's member count comes from the wire (up to 2^32 − 1) while the renderer gives a
// volley room for at most `kMaxSalvoMembers`: members past that bound do not exist in the picture
// (they are never queued, caught up, launched or held). Members launched more than
// `kMaxCatchUpTicks` before now are not flown forward either: no class may give its missiles a
// longer life, so they have expired, and one record costs at most kMaxSalvoMembers ×
// kMaxCatchUpTicks guidance steps however far back its launch tick lies.
//
//   for (std::uint32_t k = 0; k < members(launch); ++k)
//     if (auto tick = member_tick(launch, k)) …
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "protocol/src/records.hpp"
#include "vey-asset/src/body.hpp"
#include "vey-client/src/play/picture/ship_motion.hpp"

namespace vey_client::play::picture {

class KeptSecond;

using vey_protocol::ClassId;
using vey_protocol::MissileId;
using vey_protocol::ShipId;
using vey_protocol::Tick;

inline constexpr std::uint32_t kMaxSalvoMembers = 4096;
inline constexpr Tick kMaxCatchUpTicks = 2400;  // the longest missile lifetime a class may have: 120 s
// The work one catch-up may do in all, in guidance steps (a member costs its ticks flown plus one
// for its launch): as much as one worst launch record asks, so a batch of many such records stalls
// the main thread no longer than one does. A real match asks a small part of it (2,000 missiles
// launched 60 ticks ago are 122,000). Members past it are not flown, as if they had expired.
inline constexpr std::uint64_t kMaxCatchUpSteps = std::uint64_t{kMaxSalvoMembers} * (kMaxCatchUpTicks + 1);

// The ship body files by asset name, lent by the asset loading.
using BodyFiles = std::map<vey_protocol::AssetName, std::shared_ptr<const vey_asset::body::BodyFile>>;

// A frozen motion of a salvo's target, with the tick it was frozen at.
using Freeze = std::pair<Tick, ShipMotion>;

struct Salvo {
  enum class Kind : std::uint8_t {
    Launched = 0,   // the launch record was seen, no target freeze attached
    Frozen = 1,     // the launch record was seen, the target's frozen motion attached
    FromWhole = 2,  // built from a whole record: only the target, class and team are known
  };
  Kind kind;
  std::optional<Freeze> freeze;                  // Frozen only
  std::optional<vey_protocol::LaunchChain> chain;  // Launched and Frozen
  Tick tick = 0;                                 // the launch record's tick
  ClassId class_id{0};
  std::uint8_t team = 0;
  ShipId target;
};

// What the flight maths reads of the picture.
struct FlightContext {
  const vey_protocol::ShownClasses* classes = nullptr;
  const BodyFiles* bodies = nullptr;
  const KeptSecond* kept = nullptr;
};

// The members of a launch that exist in the picture.
[[nodiscard]] inline std::uint32_t members(const vey_protocol::Launch& launch) {
  return std::min(launch.missiles.count(), kMaxSalvoMembers);
}
// Member k's missile id and launch tick; none when it overflows. Inline: the catch-up asks for
// every member's before its threads start, and a call for each was most of that serial time.
[[nodiscard]] inline std::optional<MissileId> member_id(const vey_protocol::Launch& launch, std::uint64_t k) {
  const std::uint64_t first = launch.missiles.first().value();
  if (k > std::numeric_limits<std::uint64_t>::max() - first) return std::nullopt;
  return MissileId::make(first + k);
}
[[nodiscard]] inline std::optional<Tick> member_tick(const vey_protocol::Launch& launch, std::uint64_t k) {
  const std::uint64_t interval = launch.value;
  if (interval != 0 && k > std::numeric_limits<Tick>::max() / interval) return std::nullopt;
  const Tick offset = k * interval;
  if (offset > std::numeric_limits<Tick>::max() - launch.at) return std::nullopt;
  return launch.at + offset;
}
// The id of the last existing member (for the id block of waiting and held records).
[[nodiscard]] MissileId last_member_id(const vey_protocol::Launch& launch);
[[nodiscard]] bool in_block(const vey_protocol::Launch& launch, MissileId missile);

}  // namespace vey_client::play::picture
