#pragma once
// Quality knobs: how much the renderer draws, as eight levels.
//
// A `Quality` is one level per knob. It is the ceiling the GPU build fits into memory, the ceiling
// the client keeps in its quality preset file, and the quality of each drawn view.
//
//   Quality ceiling = Quality::highest();
//   ceiling[Knob::RenderScale] = Level{4};
//   auto read = read_quality(toml_table);      // the preset file's table; fails naming the knobs
//   Level usable = clamp(Knob::ShieldHits, (*read)[Knob::ShieldHits]);
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vey-common/src/error/describe.hpp"

namespace toml {
inline namespace v3 {
class table;
}
}  // namespace toml

namespace vey_render::quality {

enum class Knob : std::uint8_t { RenderScale, Anisotropy, Residency, MeshDistance, Ribbons, ShieldHits, LightCount, SmokeDetail };
inline constexpr std::size_t kKnobCount = 8;

inline constexpr std::array<Knob, kKnobCount> kAllKnobs{Knob::RenderScale, Knob::Anisotropy, Knob::Residency,
                                                        Knob::MeshDistance, Knob::Ribbons,   Knob::ShieldHits,
                                                        Knob::LightCount,  Knob::SmokeDetail};

[[nodiscard]] std::string_view name(Knob knob);
inline auto describe(Knob k) { return vey_common::error::describing::unit_variant(name(k)); }

// A knob's level, 0 the lowest.
struct Level {
  std::uint8_t value = 0;
  friend constexpr auto operator<=>(Level, Level) = default;
};
inline auto describe(const Level& l) { return vey_common::error::describing::newtype("Level", l.value); }

// The knob's highest level.
[[nodiscard]] Level highest(Knob knob);
// The smaller of `level` and the knob's highest level: what a ceiling read from a file becomes.
[[nodiscard]] Level clamp(Knob knob, Level level);

class Quality {
 public:
  // Every knob at its highest level.
  [[nodiscard]] static Quality highest();

  [[nodiscard]] Level operator[](Knob k) const { return levels_[static_cast<std::size_t>(k)]; }
  [[nodiscard]] Level& operator[](Knob k) { return levels_[static_cast<std::size_t>(k)]; }
  friend bool operator==(const Quality&, const Quality&) = default;

 private:
  std::array<Level, kKnobCount> levels_{};
};

// A map from knob name to level, in knob order.
inline auto describe(const Quality& q) {
  std::map<Knob, Level> levels;
  for (const Knob k : kAllKnobs) levels.emplace(k, q[k]);
  return vey_common::error::describing::newtype("Quality", std::move(levels));
}

// Why a stored quality could not be read.
struct UnknownKnob {  // a key that is no knob's name
  std::string key;
};
struct MissingKnob {  // a knob without a key
  Knob knob;
};
struct BadLevel {  // a value that is not an integer from 0 to 255
  Knob knob;
  std::string value;
};
using ReadError = std::variant<UnknownKnob, MissingKnob, BadLevel>;

// The error as a sentence; an unknown key names the eight knobs.
[[nodiscard]] std::string display(const ReadError& error);

// Reads a table whose keys are exactly the eight knob names. A key given twice keeps its last
// value; levels above a knob's highest are kept (clamp them where they serve as a ceiling).
[[nodiscard]] std::expected<Quality, ReadError> read_quality(const toml::table& table);
[[nodiscard]] std::expected<Quality, ReadError> read_quality(const nlohmann::json& object);
// The preset file's table: one key per knob, in knob order.
[[nodiscard]] std::string toml_text(const Quality& quality);

}  // namespace vey_render::quality
