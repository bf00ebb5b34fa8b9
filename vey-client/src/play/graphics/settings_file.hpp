// "settings.toml": the player's graphics level, window mode and in-match settings.
//
//   graphics = "High"
//   window_mode = "Windowed"      # only when the player picked one
//
//   [player]
//   preset = "WasdFriendly"     # the player's in-match choices (play/ui/settings)
//   ...
//
// Read strictly: an unknown top-level key, a level or mode spelled otherwise ("high"), or a value
// of another type is refused, so a damaged file is set aside rather than half-understood. The
// table "player" alone passes over keys it does not know (ui/settings/player_settings.hpp).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vey-common/src/text/toml_fwd.hpp"

#include "vey-client/src/data_file/data_file.hpp"
#include "vey-client/src/play/graphics/level.hpp"
#include "vey-client/src/play/ui/settings/player_settings.hpp"
#include "vey-client/src/play/window_mode/window_mode.hpp"

namespace vey_client::play::graphics::settings_file {

inline constexpr std::string_view kSettingsFile = "settings.toml";

struct SettingsFile {
  Graphics graphics = Graphics::High;
  ui::settings::PlayerSettings player;
  std::optional<window_mode::WindowMode> window_mode;

  [[nodiscard]] static std::expected<SettingsFile, data_file::Refusal> from_toml(const toml::table& document);
  [[nodiscard]] std::string toml_text() const;

  // Writes the file into `data_dir`; a failure is logged ("the settings file was not saved") and
  // gives false.
  [[nodiscard]] bool save(const std::filesystem::path& data_dir) const;

  friend bool operator==(const SettingsFile&, const SettingsFile&) = default;
};

// What the settings screen shows about a file not in force: the reader's words and place, "not
// UTF-8 at line {}, column {}", or the I/O failure's JSON text.
[[nodiscard]] std::string why(const data_file::ReadFailure& failure);

}  // namespace vey_client::play::graphics::settings_file
