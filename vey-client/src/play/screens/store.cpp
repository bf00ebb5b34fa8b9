/*
 * Gathers the credited works for display and writes feedback notes to disk. Reading credits turns
 * a missing folder, an unopened manifest or an empty result into a notice, so its caller has no
 * error to handle. Saving feedback instead returns its failure, together with the path it was
 * aiming for.
 */
#include "vey-client/src/play/screens/store.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "protocol/src/build_id.hpp"
#include "vey-asset/src/manifest.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/whole_file.hpp"

VEY_LOG_TARGET("vey_client::play::screens::store");

namespace vey_client::play::screens::store {

namespace {

using vey_asset::credits::CreditsFile;
using vey_asset::manifest::Manifest;
using vey_asset::manifest::Stamp;

// Leaves `works` empty beside the notice, the pairing that `Credits` promises.
Credits with_notice(std::string notice) { return Credits{{}, std::move(notice)}; }

}  // namespace

Credits Credits::read(const std::optional<std::filesystem::path>& assets) {
  if (!assets) return with_notice(std::string(kNoFolderNotice));
  const std::string dir = assets->string();
  auto manifest = Manifest::open(*assets, Stamp::of(true));
  if (!manifest) {
    VEY_WARN(kManifestDidNotOpen, "dir"_f = dir, "error"_f = vey_common::error::json(manifest.error()));
    // `fmt::runtime` skips the compile-time check, so a placeholder added to the notice without an
    // argument here throws when it is formatted.
    return with_notice(fmt::format(fmt::runtime(kNoManifestNotice), dir));
  }
  std::vector<Credit> works;
  auto files = manifest->read_all<CreditsFile>(*assets);
  // Two layers: an empty `item` ends the loop, while an `item` holding an error costs only that
  // file.
  while (auto item = files.next()) {
    if (!*item) {
      VEY_WARN(kFileDidNotRead, "error"_f = vey_common::error::json(item->error()));
      continue;
    }
    // A reference into `item`, so the works are moved out of it rather than copied.
    auto& credits = (*item)->second.credits;
    works.insert(works.end(), std::make_move_iterator(credits.begin()), std::make_move_iterator(credits.end()));
  }
  // Also reached when files were listed but none could be read; the log then holds the reasons.
  if (works.empty()) return with_notice(fmt::format(fmt::runtime(kNoWorkNotice), dir));
  // std::string compares through char_traits<char>, which compares as unsigned bytes.
  std::ranges::stable_sort(works, {}, &Credit::title);
  return Credits{std::move(works), std::nullopt};
}

std::string FeedbackNotWritten::text() const { return fmt::format("{} was not written: {}", path.string(), error.message()); }

std::uint64_t epoch_ms(std::chrono::system_clock::time_point at) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  // A negative count would wrap to a huge unsigned number: −5 ms gives 0 instead.
  return since > 0 ? static_cast<std::uint64_t>(since) : 0;
}

std::expected<std::filesystem::path, FeedbackNotWritten> save_feedback(const std::filesystem::path& data,
                                                                       std::string_view name, std::string_view server,
                                                                       std::string_view text,
                                                                       std::chrono::system_clock::time_point at) {
  const std::filesystem::path folder = data / kFeedbackFolder;
  std::filesystem::path path = folder / fmt::format("{}.txt", epoch_ms(at));
  std::error_code made;
  // A folder that already exists is no error, so later saves pass through here too.
  std::filesystem::create_directories(folder, made);
  if (made) return std::unexpected(FeedbackNotWritten{std::move(path), made});
  // The player's and the server's texts are arguments, never the format.
  const std::string content =
      fmt::format(fmt::runtime(kFeedbackTemplate), name, server, vey_protocol::BuildId::this_build().text(), text);
  auto written = vey_common::whole_file::write_new(
      path, [&](vey_common::whole_file::Writer& out) { return out.write(std::string_view(content)); });
  if (!written) return std::unexpected(FeedbackNotWritten{std::move(path), written.error()});
  return path;
}

}  // namespace vey_client::play::screens::store
