#pragma once
// What the screens read and write on disk: the credited works, read once at start-up from the
// assets' manifest, and the player's feedback notes, one new file each in the data folder.
//
//   Credits credits = Credits::read(assets_folder);        // never fails: a problem is the notice
//   auto saved = save_feedback(data_folder, "Vega", "host:4000", "the radar is hard to read");
//   if (!saved) VEY_WARN(…, "why"_f = saved.error().text());
//
// Main thread only. Nothing here retries; a feedback file is never read back, listed or sent.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vey-asset/src/credits.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_client::play::screens::store {

using Credit = vey_asset::credits::Credit;

inline constexpr std::string_view kManifestDidNotOpen = "the credits' manifest didn't open";
inline constexpr std::string_view kFileDidNotRead = "a credits file didn't read, so its works are left out";
inline constexpr std::string_view kNoFolderNotice = "no assets folder is set";
inline constexpr std::string_view kNoManifestNotice = "the assets' manifest in {} didn't open";
inline constexpr std::string_view kNoWorkNotice = "the assets in {} credit no work";

inline constexpr std::string_view kFeedbackFolder = "feedback";
inline constexpr std::string_view kFeedbackTemplate = "name: {}\nserver: {}\nbuild: {}\n\n{}\n";

struct Credits {
  // Sorted by title byte by byte, equal titles in the order the files gave them.
  std::vector<Credit> works;
  // Why there are no works; present exactly when `works` is empty.
  std::optional<std::string> notice;

  // Reads every credits file the manifest in `assets` lists. Each problem is logged once (the
  // manifest, or one file: that file's works alone are left out) and the rest still read.
  [[nodiscard]] static Credits read(const std::optional<std::filesystem::path>& assets);
};

// A feedback file that was not written: the file it would have been (also when making its folder
// is what failed) and the operating system's error.
struct FeedbackNotWritten {
  std::filesystem::path path;
  std::error_code error;

  // "{path} was not written: {the error's text}".
  [[nodiscard]] std::string text() const;
};

// Milliseconds since 1970 of a clock reading; 0 before 1970.
[[nodiscard]] std::uint64_t epoch_ms(std::chrono::system_clock::time_point at);

// Writes `data/feedback/{ms}.txt` as a new file and gives its path. A file already of that name
// (two saves in one millisecond) is kept and this one fails with EEXIST.
[[nodiscard]] std::expected<std::filesystem::path, FeedbackNotWritten> save_feedback(
    const std::filesystem::path& data, std::string_view name, std::string_view server, std::string_view text,
    std::chrono::system_clock::time_point at = std::chrono::system_clock::now());

inline auto describe(const FeedbackNotWritten& e) {
  using namespace vey_common::error::describing;
  return record("FeedbackNotWritten", field("path", e.path.string()), field("error", e.error.message()));
}

}  // namespace vey_client::play::screens::store
