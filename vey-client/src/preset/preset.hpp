// "quality-preset.toml": the quality ceiling a run fitted in GPU memory, one step lower, so that
// the next process of the same build starts where the GPU had room.
//
//   Quality start = preset::ceiling(launch.data_dir);           // at the window app's build
//   QualityPreset::save_below(launch.data_dir, fitted);         // after the GPU ran out of memory
//
// Only the stored render scale limits anything. A damaged file or another build's is deleted; an
// unreadable one is kept for a later run. Nothing here fails: each problem is logged once.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "vey-common/src/text/toml_fwd.hpp"

#include "vey-client/src/data_file/data_file.hpp"
#include "vey-render/src/face/quality.hpp"

namespace vey_client::preset {

inline constexpr std::string_view kPresetFile = "quality-preset.toml";
inline constexpr std::size_t kBuildCap = 64;  // bytes of the build text

inline constexpr std::string_view kUnreadable = "the quality preset could not be read";
inline constexpr std::string_view kDamaged = "the quality preset didn't parse";
inline constexpr std::string_view kForeign = "the quality preset was another build's";
inline constexpr std::string_view kNoLower = "no lower quality preset exists below the lowest memory step";
inline constexpr std::string_view kSaved = "the quality preset was saved one memory step below the fitted ceiling";
inline constexpr std::string_view kNotSaved = "the quality preset was not saved";
inline constexpr std::string_view kNotDeleted = "the quality preset was not deleted";

struct QualityPreset {
  vey_render::quality::Quality ceiling;
  std::string build;  // the writer's build identifier, at most 64 bytes

  // Top-level keys other than `ceiling` and `build` are passed over; both are required, and the
  // ceiling holds exactly the eight knobs with integer levels 0 to 255.
  [[nodiscard]] static std::expected<QualityPreset, data_file::Refusal> from_toml(const toml::table& document);
  [[nodiscard]] std::string toml_text() const;

  // The preset at `data_dir` for this run: absent, unreadable, damaged or another build's gives
  // `Quality::highest()`.
  [[nodiscard]] static vey_render::quality::Quality load(const std::filesystem::path& data_dir);

  // Writes the quality one memory step below `fitted` with this build's identifier; below render
  // scale 0 nothing is written (a warning) and an existing file stays.
  static void save_below(const std::filesystem::path& data_dir, const vey_render::quality::Quality& fitted);

  friend bool operator==(const QualityPreset&, const QualityPreset&) = default;
};

// The quality ceiling to start this run with (`QualityPreset::load`).
[[nodiscard]] vey_render::quality::Quality ceiling(const std::filesystem::path& data_dir);

// Removes the file: true when it was removed; any failure, "not found" included, is a warning and
// false. (`delete` itself is C++'s word.)
[[nodiscard]] bool delete_file(const std::filesystem::path& path);

}  // namespace vey_client::preset
