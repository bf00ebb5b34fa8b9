#pragma once
// The weapon state words: what a ship's lasers and missiles are doing and why they are not
// firing (waiting for the lock, out of range, blocked by the heading it holds, turning to the
// target, reloading, firing, or the time to the next salvo), the lasers' reload share for a gauge,
// and the words the panels show for each.
//
//   if (const auto lasers = state::laser_state(ui, ship, view, time)) words(lasers->second);   // "reloading 2.3 s"
//   if (const auto line = state::missiles_line(ui, ship, view, time)) …
//
// Times come from the render clock (`figures::until`). Missing facts never fail: an unknown class,
// an absent body, a ship not drawn or a missing record gives none, skips a test or gives the
// default state. Tick sums that would overflow are never wrapped. Main thread only.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui::weapons::state {

using vey_protocol::ShipId;
using vey_render::view::RenderTime;
using Duration = std::chrono::nanoseconds;

inline constexpr std::string_view kWaitingForLockIn = "waiting for the lock {}";
inline constexpr std::string_view kOutOfRange = "out of range {}";
inline constexpr std::string_view kBlockedByHeading = "blocked by heading";
inline constexpr std::string_view kTurningToTarget = "turning to target";
inline constexpr std::string_view kReloading = "reloading {}";
inline constexpr std::string_view kFiring = "firing";
inline constexpr std::string_view kWaitingForLock = "waiting for the lock";
inline constexpr std::string_view kNext = "next {}";
inline constexpr std::string_view kSeconds = "{:.1f} s";

namespace laser {
struct WaitingForLock {
  Duration left;
  friend bool operator==(const WaitingForLock&, const WaitingForLock&) = default;
};
struct OutOfRange {
  float metres;
  friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
};
struct BlockedByHeading {
  friend bool operator==(const BlockedByHeading&, const BlockedByHeading&) = default;
};
struct TurningToTarget {
  friend bool operator==(const TurningToTarget&, const TurningToTarget&) = default;
};
struct Reloading {
  Duration left;
  friend bool operator==(const Reloading&, const Reloading&) = default;
};
struct Firing {
  friend bool operator==(const Firing&, const Firing&) = default;
};
}  // namespace laser
using LaserState = std::variant<laser::WaitingForLock, laser::OutOfRange, laser::BlockedByHeading,
                                laser::TurningToTarget, laser::Reloading, laser::Firing>;

namespace missiles {
struct WaitingForLock {
  friend bool operator==(const WaitingForLock&, const WaitingForLock&) = default;
};
struct Firing {
  friend bool operator==(const Firing&, const Firing&) = default;
};
struct Next {
  Duration left;
  friend bool operator==(const Next&, const Next&) = default;
};
struct NoTarget {
  friend bool operator==(const NoTarget&, const NoTarget&) = default;
};
struct NoStateKnown {  // a target, but nothing known of the launches
  friend bool operator==(const NoStateKnown&, const NoStateKnown&) = default;
};
}  // namespace missiles
using MissilesState = std::variant<missiles::WaitingForLock, missiles::Firing, missiles::Next>;

struct MissilesLine {
  std::optional<ShipId> target;
  std::variant<missiles::NoTarget, missiles::NoStateKnown, MissilesState> state;
  std::optional<std::uint16_t> magazine;  // the count, when the magazine is known
  std::optional<std::uint16_t> salvo;
  friend bool operator==(const MissilesLine&, const MissilesLine&) = default;
};

// "{:.1} s" of the time's seconds plus its nanoseconds over 10^9, as a 32-bit float.
[[nodiscard]] std::string seconds_words(Duration time);
[[nodiscard]] std::string words(const LaserState& state);
[[nodiscard]] std::string words(const MissilesState& state);

// The lasers' target and their state; none without a target or a laser on a known class.
[[nodiscard]] std::optional<std::pair<ShipId, LaserState>> laser_state(const Ui& ui, const picture::SeenShip& ship,
                                                                       const PictureView& view, RenderTime time);
// Whether the ship holds a heading of its own rather than turning freely to its target. `station`
// and `steering_flag` are its class's kind and steering record's flag.
[[nodiscard]] bool holds_nose(const Ui& ui, const picture::SeenShip& ship, bool station, bool steering_flag,
                              const PictureView& view);
// The share of the lasers' reload still to come: 1 just after a shot, 0 when ready or unknown.
[[nodiscard]] float laser_reload(const picture::SeenShip& ship, const PictureView& view, RenderTime time);
// The missiles' target, state, magazine and salvo; none without a launcher on a known class.
[[nodiscard]] std::optional<MissilesLine> missiles_line(const Ui& ui, const picture::SeenShip& ship,
                                                        const PictureView& view, RenderTime time);

}  // namespace vey_client::play::ui::weapons::state
