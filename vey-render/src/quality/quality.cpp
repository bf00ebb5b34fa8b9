/*
 * Names and limits the quality knobs, and converts a full set of levels from TOML or JSON and back
 * to TOML text. Both readers first turn their input into a plain list of entries, and one shared
 * function then checks it, so the two formats follow the same rules and give the same kinds of
 * error. Levels are not limited to a knob's highest while reading.
 */
#include "vey-render/src/quality/quality.hpp"

#include <algorithm>

#include <fmt/format.h>
#include "vey-common/src/text/toml.hpp"

namespace vey_render::quality {

namespace {

// Indexed by the value of Knob, so the order must follow the enum. The names are also the stored
// keys: changing one makes files written with the old name unreadable.
constexpr std::array<std::string_view, kKnobCount> kKnobNames{"RenderScale", "Anisotropy", "Residency",
                                                              "MeshDistance", "Ribbons", "ShieldHits",
                                                              "LightCount", "SmokeDetail"};
// In the order of the enum too; these are highest levels, not counts, so a 3 allows the four
// levels 0 to 3.
constexpr std::array<std::uint8_t, kKnobCount> kHighestLevels{8, 3, 3, 5, 3, 1, 3, 2};

std::optional<Knob> knob_named(std::string_view key) {
  const auto it = std::ranges::find(kKnobNames, key);
  if (it == kKnobNames.end()) return std::nullopt;
  // The position in the name list is the knob's value.
  return static_cast<Knob>(it - kKnobNames.begin());
}

// Entries in the order they are met; a level is none when the value is not an unsigned 8-bit integer.
struct Entry {
  std::string key;
  std::optional<std::uint8_t> level;
  std::string shown;
};

std::expected<Quality, ReadError> read_entries(const std::vector<Entry>& entries) {
  std::array<bool, kKnobCount> seen{};
  Quality quality;
  for (const Entry& e : entries) {
    // The first bad entry ends the read, so a missing knob is reported only when each entry
    // present is good.
    const auto knob = knob_named(e.key);
    if (!knob) return std::unexpected(UnknownKnob{e.key});
    if (!e.level) return std::unexpected(BadLevel{*knob, e.shown});
    quality[*knob] = Level{*e.level};
    seen[static_cast<std::size_t>(*knob)] = true;
  }
  for (const Knob k : kAllKnobs) {
    if (!seen[static_cast<std::size_t>(k)]) return std::unexpected(MissingKnob{k});
  }
  return quality;
}

std::optional<std::uint8_t> level_of(std::int64_t value) {
  // Checked before the cast, which would turn 256 into 0.
  if (value < 0 || value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::string_view name(Knob knob) { return kKnobNames[static_cast<std::size_t>(knob)]; }

Level highest(Knob knob) { return Level{kHighestLevels[static_cast<std::size_t>(knob)]}; }

// ShieldHits goes up to 1, so level 7 becomes 1 and level 0 stays 0.
Level clamp(Knob knob, Level level) { return std::min(level, highest(knob)); }

Quality Quality::highest() {
  Quality q;
  // The namespace is spelled out because the plain name would find this member function, which
  // takes no knob.
  for (const Knob k : kAllKnobs) q[k] = quality::highest(k);
  return q;
}

std::string display(const ReadError& error) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, UnknownKnob>) {
          std::string expected;
          for (const auto n : kKnobNames) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", n);
          return fmt::format("unknown variant `{}`, expected one of {}", e.key, expected);
        } else if constexpr (std::is_same_v<E, MissingKnob>) {
          return fmt::format("missing field `{}`", name(e.knob));
        } else {
          // Reached by BadLevel; a new kind of error would land here too unless it gets its own
          // branch.
          return fmt::format("invalid value: {} for `{}`, expected an integer from 0 to 255", e.value, name(e.knob));
        }
      },
      error);
}

std::expected<Quality, ReadError> read_quality(const toml::table& table) {
  std::vector<Entry> entries;
  for (const auto& [key, node] : table) {
    Entry e{std::string(key.str()), std::nullopt, {}};
    if (const auto* integer = node.as_integer()) {
      e.level = level_of(integer->get());
      e.shown = std::to_string(integer->get());
    } else {
      // Worded to fit into the sentence that display builds around it.
      e.shown = "a value that is not an integer";
    }
    entries.push_back(std::move(e));
  }
  return read_entries(entries);
}

std::expected<Quality, ReadError> read_quality(const nlohmann::json& object) {
  std::vector<Entry> entries;
  // Input that is no object has no keys at all, so the first knob is reported as missing.
  if (!object.is_object()) return std::unexpected(MissingKnob{Knob::RenderScale});
  for (const auto& [key, value] : object.items()) {
    Entry e{key, std::nullopt, value.dump()};
    // The test holds for signed and unsigned integers; 3.0 is stored as a float and is refused,
    // although it is whole.
    if (value.is_number_integer()) e.level = level_of(value.get<std::int64_t>());
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > 255) e.level.reset();
    entries.push_back(std::move(e));
  }
  return read_entries(entries);
}

std::string toml_text(const Quality& quality) {
  std::string text;
  // Writes one line per knob, such as "RenderScale = 8", so read_quality finds each key it
  // requires.
  for (const Knob k : kAllKnobs) text += fmt::format("{} = {}\n", name(k), quality[k].value);
  return text;
}

}  // namespace vey_render::quality
