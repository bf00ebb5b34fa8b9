#include "vey-client/src/play/ui/settings/player_settings.hpp"

#include <cmath>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "vey-common/src/text/toml.hpp"

#include "vey-common/src/error/try.hpp"

namespace vey_client::play::ui::settings {

namespace {

using data_file::Refusal;
using keys::Rebind;

// A rebind's keys, in the order they are written.
constexpr std::array<std::string_view, 4> kRebindKeys{"command", "key", "shift", "ctrl"};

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
  rebind.command = VEY_TRY(read_string(*table->get(kRebindKeys[0])));
  rebind.key = VEY_TRY(read_string(*table->get(kRebindKeys[1])));
  rebind.shift = VEY_TRY(read_flag(*table->get(kRebindKeys[2])));
  rebind.ctrl = VEY_TRY(read_flag(*table->get(kRebindKeys[3])));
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

// `key` as an empty array, or one table per rebind under `[[{table}.{key}]]`. An array of tables
// closes the table it belongs to, so the rebinds go last.
std::string toml_rebinds(const std::vector<Rebind>& rebinds, std::string_view table, std::string_view key) {
  if (rebinds.empty()) return fmt::format("{} = []\n", key);
  std::string out;
  for (const Rebind& rebind : rebinds) {
    out += fmt::format("\n[[{}.{}]]\n", table, key);
    out += fmt::format("{} = {}\n", kRebindKeys[0], data_file::quoted(rebind.command));
    out += fmt::format("{} = {}\n", kRebindKeys[1], data_file::quoted(rebind.key));
    out += fmt::format("{} = {}\n", kRebindKeys[2], toml_flag(rebind.shift));
    out += fmt::format("{} = {}\n", kRebindKeys[3], toml_flag(rebind.ctrl));
  }
  return out;
}

// One row per key of the table, in the order they are written: how its value is read into the
// settings and written from them.
struct PlayerKeyRow {
  std::expected<void, Refusal> (*read)(const toml::node& node, PlayerSettings& settings);
  std::string (*write)(const PlayerSettings& settings);
};

template <bool PlayerSettings::*Member>
constexpr PlayerKeyRow flag_row() {
  return {[](const toml::node& node, PlayerSettings& s) -> std::expected<void, Refusal> {
            s.*Member = VEY_TRY(read_flag(node));
            return {};
          },
          [](const PlayerSettings& s) { return toml_flag(s.*Member); }};
}

template <auto Member, const auto& Names, const std::string_view& Expected>
constexpr PlayerKeyRow choice_row() {
  using E = std::remove_cvref_t<decltype(std::declval<PlayerSettings&>().*Member)>;
  return {[](const toml::node& node, PlayerSettings& s) -> std::expected<void, Refusal> {
            s.*Member = VEY_TRY(read_choice<E>(node, Expected, Names));
            return {};
          },
          [](const PlayerSettings& s) { return toml_choice(s.*Member, Names); }};
}

constexpr std::string_view kPresetExpected = "enum Preset";
constexpr std::string_view kFacingPickerExpected = "enum FacingPicker";
constexpr std::string_view kBearingLabelsExpected = "enum BearingLabels";
constexpr std::string_view kLockerLinesExpected = "enum LockerLines";

// The rows of `kPlayerKeys` but the last, `bindings`, whose form depends on the table's name.
constexpr std::array<PlayerKeyRow, kPlayerKeys.size() - 1> kPlayerKeyRows{{
    choice_row<&PlayerSettings::preset, keys::kPresetNames, kPresetExpected>(),
    choice_row<&PlayerSettings::facing_picker, kFacingPickerNames, kFacingPickerExpected>(),
    choice_row<&PlayerSettings::bearing_labels, kBearingLabelsNames, kBearingLabelsExpected>(),
    flag_row<&PlayerSettings::holograms>(),
    flag_row<&PlayerSettings::class_icons>(),
    flag_row<&PlayerSettings::range_rings>(),
    flag_row<&PlayerSettings::drop_lines>(),
    choice_row<&PlayerSettings::locker_lines, kLockerLinesNames, kLockerLinesExpected>(),
    flag_row<&PlayerSettings::all_paths>(),
    flag_row<&PlayerSettings::names>(),
    flag_row<&PlayerSettings::health_on_hover>(),
    flag_row<&PlayerSettings::velocity_leaders>(),
    {[](const toml::node& node, PlayerSettings& s) -> std::expected<void, Refusal> {
       s.focus_distance_diameters = VEY_TRY(read_f32(node));
       return {};
     },
     [](const PlayerSettings& s) { return toml_f32(s.focus_distance_diameters); }},
}};
constexpr std::string_view kBindingsKey = kPlayerKeys.back();

}  // namespace

std::expected<PlayerSettings, Refusal> PlayerSettings::from_toml(const toml::node& player) {
  const auto* table = player.as_table();
  if (table == nullptr) return std::unexpected(data_file::invalid_type(player, "struct PlayerSettings"));
  // FIXME: a key this table does not define (one a later build writes, say) is passed over here and
  // so is gone the next time the file is written: a later build's choice does not survive a save
  // by this one.
  PlayerSettings settings;
  for (std::size_t i = 0; i < kPlayerKeyRows.size(); ++i) {
    if (const auto* node = table->get(kPlayerKeys[i])) VEY_TRY(kPlayerKeyRows[i].read(*node, settings));
  }
  if (const auto* node = table->get(kBindingsKey)) settings.bindings = VEY_TRY(read_rebinds(*node));
  return settings;
}

bool operator==(const PlayerSettings& a, const PlayerSettings& b) {
  const bool same_distance = a.focus_distance_diameters == b.focus_distance_diameters ||
                             (std::isnan(a.focus_distance_diameters) && std::isnan(b.focus_distance_diameters));
  return a.preset == b.preset && a.facing_picker == b.facing_picker && a.bearing_labels == b.bearing_labels &&
         a.holograms == b.holograms && a.class_icons == b.class_icons && a.range_rings == b.range_rings &&
         a.drop_lines == b.drop_lines && a.locker_lines == b.locker_lines && a.all_paths == b.all_paths &&
         a.names == b.names && a.health_on_hover == b.health_on_hover && a.velocity_leaders == b.velocity_leaders &&
         same_distance && a.bindings == b.bindings;
}

std::string PlayerSettings::toml_text(std::string_view table) const {
  std::string out = fmt::format("[{}]\n", table);
  for (std::size_t i = 0; i < kPlayerKeyRows.size(); ++i) {
    out += fmt::format("{} = {}\n", kPlayerKeys[i], kPlayerKeyRows[i].write(*this));
  }
  return out + toml_rebinds(bindings, table, kBindingsKey);
}

}  // namespace vey_client::play::ui::settings
