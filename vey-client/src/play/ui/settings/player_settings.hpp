// The player's own choices for the in-match UI, stored as the table "player" of "settings.toml":
// the key preset and rebinds, how facings are picked, which aids are drawn, and the camera's focus
// distance.
//
//   [player]
//   preset = "WasdFriendly"
//   facing_picker = "AimLikeMove"
//   ...
//   focus_distance_diameters = 6.0
//
//   [[player.bindings]]
//   command = "Lock"
//   key = "KeyL"
//   shift = false
//   ctrl = true
//
// Reading takes every key as optional (absent: its default) and refuses a value of another type,
// an enumeration spelled otherwise ("every30") or a rebind without one of its four keys; the
// settings file then sets the whole file aside. A rebind naming no command or key reads fine and
// is skipped when the bindings are built. Writing gives all fourteen keys in `kPlayerKeys` order,
// `bindings` last.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vey-common/src/text/toml_fwd.hpp"

#include "vey-client/src/data_file/data_file.hpp"
#include "vey-client/src/play/ui/keys/preset.hpp"
#include "vey-client/src/play/ui/keys/rebind.hpp"

namespace vey_client::play::ui::settings {

// How a facing is picked: aimed on the plane like a move, or on a sphere around the ship.
enum class FacingPicker : std::uint8_t { AimLikeMove, Sphere };
inline constexpr std::array<std::string_view, 2> kFacingPickerNames{"AimLikeMove", "Sphere"};

// The spacing of the bearing labels: none, or one every 90, 45, 30, 15 or 10 degrees.
enum class BearingLabels : std::uint8_t { Off, Every90, Every45, Every30, Every15, Every10 };
inline constexpr std::array<std::string_view, 6> kBearingLabelsNames{"Off",     "Every90", "Every45",
                                                                     "Every30", "Every15", "Every10"};

// When the lines from the ships that lock a target are drawn.
enum class LockerLines : std::uint8_t { Always, OnHover };
inline constexpr std::array<std::string_view, 2> kLockerLinesNames{"Always", "OnHover"};

// The table's keys in the order they are written.
inline constexpr std::array<std::string_view, 14> kPlayerKeys{
    "preset",    "facing_picker",   "bearing_labels",   "holograms",
    "class_icons", "range_rings",   "drop_lines",       "locker_lines",
    "all_paths", "names",           "health_on_hover",  "velocity_leaders",
    "focus_distance_diameters",     "bindings",
};

struct PlayerSettings {
  keys::Preset preset = keys::Preset::WasdFriendly;
  FacingPicker facing_picker = FacingPicker::AimLikeMove;
  BearingLabels bearing_labels = BearingLabels::Every30;
  bool holograms = true;
  bool class_icons = true;
  bool range_rings = true;
  bool drop_lines = true;
  LockerLines locker_lines = LockerLines::Always;
  bool all_paths = true;
  bool names = true;
  bool health_on_hover = true;
  bool velocity_leaders = false;
  float focus_distance_diameters = 6.0f;  // the camera's distance on focus, in the object's diameters
  std::vector<keys::Rebind> bindings;     // applied over the preset in list order

  // `player` is the value of the "player" key; anything but a table is refused as "struct
  // PlayerSettings". Keys this table does not define are passed over.
  [[nodiscard]] static std::expected<PlayerSettings, data_file::Refusal> from_toml(const toml::node& player);

  // The table under the header `[{table}]`, ending in a line break; the rebinds, when there are
  // any, as `[[{table}.bindings]]` tables after it.
  [[nodiscard]] std::string toml_text(std::string_view table) const;

  // Field by field, where two NaN distances (the file may say "nan") are the same setting, so that
  // every value read is equal to itself written and read again.
  friend bool operator==(const PlayerSettings& a, const PlayerSettings& b);
};

}  // namespace vey_client::play::ui::settings
