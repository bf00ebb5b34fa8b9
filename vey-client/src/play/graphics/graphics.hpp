// The settings in force for the whole process, and whether this run may write them.
//
//   auto settings = GraphicsSetting::load(launch.data_dir);      // never fails; logs what it met
//   settings.file.window_mode = WindowMode::Windowed;            // a screen act...
//   settings.save();                                             // ...then the one save rule
//
// A damaged file is moved aside as "settings.corrupt-<UTC time>" and the defaults written; an
// unreadable one (a folder in its place, no permission) is left alone and nothing is written over
// it this run. `why` says why the file on disk is not what is in force, until a save succeeds.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vey-client/src/play/graphics/level.hpp"
#include "vey-client/src/play/graphics/settings_file.hpp"
#include "vey-client/src/play/window_mode/window_mode.hpp"

namespace vey_client::play::graphics {

inline constexpr std::string_view kCorruptPrefix = "settings.corrupt-";

inline constexpr std::string_view kUnreadable = "the settings file could not be read, so this run doesn't save the settings";
inline constexpr std::string_view kNotSetAside =
    "the settings file didn't parse and could not be set aside, so this run doesn't save the settings";
inline constexpr std::string_view kSetAside = "the settings file didn't parse, so it was set aside and the defaults were saved";

struct GraphicsSetting {
  settings_file::SettingsFile file;
  std::optional<std::filesystem::path> save_dir;  // absent: this run never writes "settings.toml"
  std::optional<std::string> why;
  // The last write of "settings.toml" failed; cleared by the next that succeeds.
  bool write_failed = false;

  // Reads "settings.toml" from `data_dir`; a damaged file's aside name takes the time `now`.
  [[nodiscard]] static GraphicsSetting load(const std::filesystem::path& data_dir,
                                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

  // The save rule, after any change to `file`: written when this run may save, and then `why` is
  // gone; with no `save_dir` nothing is written and nothing logged. A failed write is kept in
  // `write_failed` until a write succeeds.
  void save();

  void set_player(ui::settings::PlayerSettings player);

  // Whether a change now is kept on disk: this run may write the file and its last write did not fail.
  [[nodiscard]] bool saves() const { return save_dir.has_value() && !write_failed; }
};

// The window-mode act: the mode goes into the settings, they are saved by the save rule, and the
// window takes the mode whether or not the save succeeded.
void set_window_mode(GraphicsSetting& settings, window_mode::WindowMode mode, SDL_Window* window);

}  // namespace vey_client::play::graphics
