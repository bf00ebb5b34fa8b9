/*
 * Loads the process's settings and decides whether this run may write them back. `load` falls back
 * to defaults on failure, and leaves `save_dir` empty when the old file must stay untouched; each
 * later change goes through `save`, which does nothing without that folder.
 */
#include "vey-client/src/play/graphics/graphics.hpp"

#include <cerrno>
#include <cstdio>

#include "vey-client/src/data_file/read.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/logging/utc.hpp"

namespace vey_client::play::graphics {

VEY_LOG_TARGET("vey_client::play::graphics");

using settings_file::SettingsFile;
using vey_common::error::json;

GraphicsSetting GraphicsSetting::load(const std::filesystem::path& data_dir, std::chrono::system_clock::time_point now) {
  const auto path = data_dir / settings_file::kSettingsFile;
  auto read = data_file::read<SettingsFile>(path);
  if (read) {
    // A read that succeeds without a value gives the defaults, and saving stays allowed.
    return GraphicsSetting{read->value_or(SettingsFile{}), data_dir, std::nullopt};
  }
  const auto& failure = read.error();
  if (const auto* unreadable = std::get_if<data_file::read_failure::Read>(&failure)) {
    VEY_WARN(kUnreadable, "path"_f = path, "error"_f = json(unreadable->source));
    return GraphicsSetting{SettingsFile{}, std::nullopt, settings_file::why(failure)};
  }
  // Damaged: never overwritten in place, and each damaged file keeps a name of its own.
  const auto aside = data_dir / (std::string(kCorruptPrefix) + vey_common::logging::utc_name(now));
  std::string why = settings_file::why(failure);
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    // `errno` is taken at once, before another call can change it.
    const auto rename = vey_common::error::IoFailure::os(errno);
    VEY_WARN(kNotSetAside, "path"_f = path, "error"_f = json(failure), "rename"_f = json(rename));
    return GraphicsSetting{SettingsFile{}, std::nullopt, std::move(why)};
  }
  VEY_WARN(kSetAside, "kept"_f = aside, "error"_f = json(failure));
  // The file is saved directly rather than through the member `save`, which would clear `why` as
  // soon as the defaults were written.
  GraphicsSetting setting{SettingsFile{}, data_dir, std::move(why)};
  // A failed save was logged by `save`; the next change tries again, and `why` still holds.
  setting.write_failed = !setting.file.save(data_dir);
  return setting;
}

void GraphicsSetting::save() {
  if (!save_dir) return;
  write_failed = !file.save(*save_dir);
  if (!write_failed) why.reset();
}

void GraphicsSetting::set_player(ui::settings::PlayerSettings player) {
  file.player = std::move(player);
  save();
}

void set_window_mode(GraphicsSetting& settings, window_mode::WindowMode mode, SDL_Window* window) {
  settings.file.window_mode = mode;
  settings.save();
  // Applied last and unconditionally, so a failed save doesn't keep the window from changing.
  mode.apply(window);
}

}  // namespace vey_client::play::graphics
