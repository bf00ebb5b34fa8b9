#include "vey-client/src/play/ui/settings/player_settings.hpp"

#include <cmath>
#include <span>

#include <fmt/format.h>

#include "vey-common/src/error/try.hpp"

namespace vey_client::play::ui::settings {

namespace {

using data_file::Refusal;
using keys::Rebind;

constexpr std::string_view kRebindKeys[] = {"command", "key", "shift", "ctrl"};

std::expected<bool, Refusal> read_flag(const toml::node& node) {
  if (const auto* flag = node.as_boolean()) return flag->get();
  return std::unexpected(data_file::invalid_type(node, "a boolean"));
}

std::expected<std::string, Refusal> read_string(const toml::node& node) {
  if (const auto* text = node.as_string()) return text->get();
  return std::unexpected(data_file::invalid_type(node, "a string"));
}

// A float or an integer, as f32 without a range check.
std::expected<float, Refusal> read_f32(const toml::node& node) {
  if (const auto* number = node.as_floating_point()) return static_cast<float>(number->get());
  if (const auto* number = node.as_integer()) return static_cast<float>(number->get());
  return std::unexpected(data_file::invalid_type(node, "f32"));
}

// An enumeration from a string equal to one of its text forms, case included.
template <class E, std::size_t N>
std::expected<E, Refusal> read_choice(const toml::node& node, std::string_view expected,
                                      const std::array<std::string_view, N>& names) {
  const auto* text = node.as_string();
  if (text == nullptr) return std::unexpected(data_file::invalid_type(node, expected));
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text->get()) return static_cast<E>(i);
  }
  std::string listed;
  for (const auto name : names) listed += fmt::format("{}`{}`", listed.empty() ? "" : ", ", name);
  return std::unexpected(
      Refusal::at(fmt::format("unknown variant `{}`, expected one of {}", text->get(), listed), node));
}

// One rebind: a table with all four keys; others in it are passed over.
std::expected<Rebind, Refusal> read_rebind(const toml::node& node) {
  const auto* table = node.as_table();
  if (table == nullptr) return std::unexpected(data_file::invalid_type(node, "struct Rebind"));
  for (const auto key : kRebindKeys) {
    // A missing key has no place of its own; the rebind's table stands for it.
    if (!table->contains(key)) return std::unexpected(Refusal::at(fmt::format("missing field `{}`", key), node));
  }
  Rebind rebind;
  rebind.command = VEY_TRY(read_string(*table->get("command")));
  rebind.key = VEY_TRY(read_string(*table->get("key")));
  rebind.shift = VEY_TRY(read_flag(*table->get("shift")));
  rebind.ctrl = VEY_TRY(read_flag(*table->get("ctrl")));
  return rebind;
}

std::expected<std::vector<Rebind>, Refusal> read_rebinds(const toml::node& node) {
  const auto* array = node.as_array();
  if (array == nullptr) return std::unexpected(data_file::invalid_type(node, "a sequence"));
  std::vector<Rebind> rebinds;
  rebinds.reserve(array->size());
  for (const auto& element : *array) rebinds.push_back(VEY_TRY(read_rebind(element)));
  return rebinds;
}

// A TOML float that reads back as the same f32: the shortest decimal form, with ".0" where it
// would otherwise read as an integer.
std::string toml_f32(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string toml_flag(bool value) { return value ? "true" : "false"; }

template <class E, std::size_t N>
std::string toml_choice(E value, const std::array<std::string_view, N>& names) {
  return data_file::quoted(names[static_cast<std::size_t>(value)]);
}

}  // namespace

std::expected<PlayerSettings, Refusal> PlayerSettings::from_toml(const toml::node& player) {
  const auto* table = player.as_table();
  if (table == nullptr) return std::unexpected(data_file::invalid_type(player, "struct PlayerSettings"));
  // FIXME: a key this table does not define (one a later build writes, say) is passed over here and
  // so is gone the next time the file is written; a later build's choice does not survive a save
  // by this one.
  PlayerSettings s;
  const auto at = [&](std::string_view key) { return table->get(key); };
  if (const auto* n = at("preset")) s.preset = VEY_TRY(read_choice<keys::Preset>(*n, "enum Preset", keys::kPresetNames));
  if (const auto* n = at("facing_picker")) {
    s.facing_picker = VEY_TRY(read_choice<FacingPicker>(*n, "enum FacingPicker", kFacingPickerNames));
  }
  if (const auto* n = at("bearing_labels")) {
    s.bearing_labels = VEY_TRY(read_choice<BearingLabels>(*n, "enum BearingLabels", kBearingLabelsNames));
  }
  if (const auto* n = at("holograms")) s.holograms = VEY_TRY(read_flag(*n));
  if (const auto* n = at("class_icons")) s.class_icons = VEY_TRY(read_flag(*n));
  if (const auto* n = at("range_rings")) s.range_rings = VEY_TRY(read_flag(*n));
  if (const auto* n = at("drop_lines")) s.drop_lines = VEY_TRY(read_flag(*n));
  if (const auto* n = at("locker_lines")) {
    s.locker_lines = VEY_TRY(read_choice<LockerLines>(*n, "enum LockerLines", kLockerLinesNames));
  }
  if (const auto* n = at("all_paths")) s.all_paths = VEY_TRY(read_flag(*n));
  if (const auto* n = at("names")) s.names = VEY_TRY(read_flag(*n));
  if (const auto* n = at("health_on_hover")) s.health_on_hover = VEY_TRY(read_flag(*n));
  if (const auto* n = at("velocity_leaders")) s.velocity_leaders = VEY_TRY(read_flag(*n));
  if (const auto* n = at("focus_distance_diameters")) s.focus_distance_diameters = VEY_TRY(read_f32(*n));
  if (const auto* n = at("bindings")) s.bindings = VEY_TRY(read_rebinds(*n));
  return s;
}

std::string PlayerSettings::toml_text(std::string_view table) const {
  std::string out = fmt::format("[{}]\n", table);
  const auto line = [&](std::string_view key, const std::string& value) { out += fmt::format("{} = {}\n", key, value); };
  line("preset", toml_choice(preset, keys::kPresetNames));
  line("facing_picker", toml_choice(facing_picker, kFacingPickerNames));
  line("bearing_labels", toml_choice(bearing_labels, kBearingLabelsNames));
  line("holograms", toml_flag(holograms));
  line("class_icons", toml_flag(class_icons));
  line("range_rings", toml_flag(range_rings));
  line("drop_lines", toml_flag(drop_lines));
  line("locker_lines", toml_choice(locker_lines, kLockerLinesNames));
  line("all_paths", toml_flag(all_paths));
  line("names", toml_flag(names));
  line("health_on_hover", toml_flag(health_on_hover));
  line("velocity_leaders", toml_flag(velocity_leaders));
  line("focus_distance_diameters", toml_f32(focus_distance_diameters));
  // The rebinds go last: an array of tables closes the table it belongs to.
  if (bindings.empty()) {
    line("bindings", "[]");
    return out;
  }
  for (const Rebind& rebind : bindings) {
    out += fmt::format("\n[[{}.bindings]]\n", table);
    line("command", data_file::quoted(rebind.command));
    line("key", data_file::quoted(rebind.key));
    line("shift", toml_flag(rebind.shift));
    line("ctrl", toml_flag(rebind.ctrl));
  }
  return out;
}

}  // namespace vey_client::play::ui::settings
