/*
 * Converts the player's settings between TOML text and `SettingsFile`, and puts read failures into
 * words. Reading walks the top-level keys and ends with either a whole `SettingsFile` or a
 * refusal; writing builds the text key by key, so a key added to one side must be added to the
 * other.
 */
#include "vey-client/src/play/graphics/settings_file.hpp"

#include <fmt/format.h>

#include "vey-common/src/text/toml.hpp"

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_client::play::graphics::settings_file {

VEY_LOG_TARGET("vey_client::play::graphics::settings_file");

namespace {

using data_file::Refusal;
using window_mode::WindowMode;

constexpr std::string_view kGraphicsKey = "graphics";
constexpr std::string_view kPlayerKey = "player";
constexpr std::string_view kWindowModeKey = "window_mode";
constexpr std::string_view kNotSaved = "the settings file was not saved";

// An enum's value: its name as a string, or a table whose one key is the name (valued by an empty
// table). Names match exactly, case included.
template <class E, std::size_t N, class Named>
std::expected<E, Refusal> read_enum(const toml::node& node, std::string_view expected,
                                    const std::array<std::string_view, N>& names, Named named) {
  // `at` is what the refusal points to: the value for a string, the key for a table. For `graphics
  // = "high"` the text is "unknown variant `high`, expected one of `Low`, `Medium`, `High`,
  // `Ultra`".
  const auto refuse_name = [&](std::string_view given, const auto& at) {
    std::string listed;
    for (const auto n : names) listed += fmt::format("{}`{}`", listed.empty() ? "" : ", ", n);
    return Refusal::at(fmt::format("unknown variant `{}`, expected one of {}", given, listed), at);
  };
  if (const auto* text = node.as_string()) {
    if (auto value = named(text->get())) return *value;
    return std::unexpected(refuse_name(text->get(), node));
  }
  if (const auto* table = node.as_table(); table && table->size() == 1) {
    // Each path through the body returns, so the loop only serves to reach the single entry.
    for (const auto& [key, value] : *table) {  // its one entry
      const auto* unit = value.as_table();
      if (unit == nullptr || !unit->empty()) {
        return std::unexpected(
            Refusal::at(fmt::format("invalid type: not an empty table, expected unit variant of {}", expected), value));
      }
      if (auto named_value = named(key.str())) return *named_value;
      return std::unexpected(refuse_name(key.str(), key));
    }
  }
  // Reached by any other type, and by a table with no keys or more than one.
  return std::unexpected(data_file::invalid_type(node, expected));
}

}  // namespace

// A key that is missing keeps its default, so an empty document gives High, default player
// settings and no window mode.
std::expected<SettingsFile, Refusal> SettingsFile::from_toml(const toml::table& document) {
  SettingsFile file;
  for (const auto& [key, node] : document) {
    if (key.str() == kGraphicsKey) {
      file.graphics = VEY_TRY(read_enum<Graphics>(node, "enum Graphics", kGraphicsNames, graphics_named));
    } else if (key.str() == kWindowModeKey) {
      file.window_mode =
          VEY_TRY(read_enum<WindowMode>(node, "enum WindowMode", window_mode::kWindowModeNames, WindowMode::named));
    } else if (key.str() == kPlayerKey) {
      file.player = VEY_TRY(ui::settings::PlayerSettings::from_toml(node));
    } else {
      // One unknown key refuses the whole document, whatever was read before it.
      return std::unexpected(data_file::unknown_field(key, {kGraphicsKey, kPlayerKey, kWindowModeKey}));
    }
  }
  return file;
}

std::string SettingsFile::toml_text() const {
  std::string out = fmt::format("{} = {}\n", kGraphicsKey, data_file::quoted(name(graphics)));
  // An unset mode writes no key, so reading the text back leaves it unset rather than turning a
  // default into a choice.
  if (window_mode) out += fmt::format("{} = {}\n", kWindowModeKey, data_file::quoted(window_mode->name()));
  // The table goes last: every key after it would belong to it.
  out += "\n" + player.toml_text(kPlayerKey);
  return out;
}

// The result must be looked at by the caller: the failure is logged here, but whether to try again
// is not decided here.
bool SettingsFile::save(const std::filesystem::path& data_dir) const {
  const auto path = data_dir / kSettingsFile;
  const auto written = data_file::write(path, *this);
  if (!written) {
    VEY_WARN(kNotSaved, "path"_f = path, "error"_f = vey_common::error::json(written.error()));
    return false;
  }
  return true;
}

std::string why(const data_file::ReadFailure& failure) {
  // The first two failures carry a place in the text; every other alternative must have a `source`
  // that converts to JSON, or this won't compile.
  return std::visit(
      [](const auto& f) -> std::string {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, data_file::read_failure::NotUtf8>) {
          return fmt::format("not UTF-8 at line {}, column {}", f.line, f.column);
        } else if constexpr (std::is_same_v<F, data_file::read_failure::Parse>) {
          return fmt::format("{} at line {}, column {}", f.message, f.line, f.column);
        } else {
          return vey_common::error::compact(vey_common::error::json(f.source));
        }
      },
      failure);
}

}  // namespace vey_client::play::graphics::settings_file
