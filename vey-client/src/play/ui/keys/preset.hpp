// The two built-in sets of chords the player picks from, and each command's chord in them.
//
//   preset_chord(Preset::Mnemonic, Command{CommandKind::Stop})   // shift + Space
//   preset_named("WasdFriendly")                                 // Preset::WasdFriendly
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vey-common/src/error/describe.hpp"

#include "vey-client/src/play/ui/keys/chord.hpp"
#include "vey-client/src/play/ui/keys/command.hpp"

namespace vey_client::play::ui::keys {

enum class Preset : std::uint8_t { WasdFriendly, Mnemonic };

// The text forms, in order; the settings file stores a preset by them.
inline constexpr std::array<std::string_view, 2> kPresetNames{"WasdFriendly", "Mnemonic"};

[[nodiscard]] constexpr std::string_view name(Preset preset) noexcept {
  return kPresetNames[static_cast<std::size_t>(preset)];
}
[[nodiscard]] std::optional<Preset> preset_named(std::string_view text) noexcept;

inline auto describe(Preset preset) { return vey_common::error::describing::unit_variant(name(preset)); }

// The chord of `command` in `preset`. Every command of the full set has one; `SelectShip` n is
// Digit n, and 10 is Digit0. A `SelectShip` number outside 1 to 10 has none.
[[nodiscard]] std::optional<Chord> preset_chord(Preset preset, Command command) noexcept;

}  // namespace vey_client::play::ui::keys
