/*
 * Turns a notice into its sentence: `text` visits the variant with `Texts`, whose overloads return
 * a fixed sentence or fill a template with the notice's values. `CantStart` holds a variant of its
 * own and is visited a second time inside its overload. Nothing here keeps state, so the same
 * notice gives the same sentence each time.
 */
#include "vey-client/src/notice/player_notice.hpp"

#include <fmt/format.h>

#include <string_view>

#include "vey-common/src/text/utf8.hpp"

namespace vey_client::notice {
namespace {

namespace pn = player_notice;
namespace se = vey_common::run::start_error;

constexpr std::string_view kErrorExitText =
    "Something unexpected happened, and the game had to close. A report goes out the next time you start the game.";
constexpr std::string_view kNoHomeText = "The game can't find your home folder.";
constexpr std::string_view kNoExecutableText = "The game can't find its own program file.";
// The templates below are filled in placeholder order through `fmt::runtime`, which leaves the
// format check to run time: a placeholder without an argument builds, then throws
// `fmt::format_error` when the notice is shown. Change a template and its call together.
constexpr std::string_view kCantWriteText =
    "The game can't write to {}. Check that the folder exists and that you can write to it.";
constexpr std::string_view kPanicHookText = "The game can't start: its failure reporting didn't start.";
constexpr std::string_view kParallelPoolText = "The game can't start: its worker threads didn't start.";
constexpr std::string_view kLogSetText = "The game can't start: its log was already set up.";
constexpr std::string_view kNoGraphicsText = "The game found no display or graphics device it can draw with.";
constexpr std::string_view kNoGraphicsAdapterText =
    "The game can't draw with {}. Updating the graphics driver may help.";
constexpr std::string_view kUnsupportedText =
    "The game can't draw with {}, which lacks what the game needs: {}. Updating the graphics driver may help.";
constexpr std::string_view kOutOfMemoryText =
    "The game can't draw with {}: its memory is too small, even at the lowest settings.";
// The server's build comes first here, though `BuildMismatch` declares the client's first;
// swapping the arguments would still build and tell the player the reverse.
constexpr std::string_view kBuildMismatchText =
    "The server runs another version of the game ({}) than yours ({}). Get the new version from the VEY Discord.";
constexpr std::string_view kAssetsUnstampedText =
    "The game's files carry no version, and the game is version {}. Reinstall the game.";
constexpr std::string_view kAssetsMismatchText =
    "The game's files are from another version ({}) than the game ({}). Reinstall the game.";
constexpr std::string_view kMissingInstallText = "The game's files are missing or damaged. Reinstall the game.";
constexpr std::string_view kDamagedInstallText = "The game's file for {} is damaged. Reinstall the game.";
constexpr std::string_view kAssetFailedText =
    "The game couldn't load its file for {}. A report goes out the next time you start the game.";

// A Linux path is a string of bytes that need not be UTF-8, so it goes through a lossy conversion
// before it enters the sentence.
[[nodiscard]] std::string cant_write(const std::filesystem::path& path) {
  return fmt::format(fmt::runtime(kCantWriteText), vey_common::text::lossy_utf8(path.native()));
}

// One overload for each alternative of `PlayerNotice`, with no catch-all: an alternative added
// without a sentence stops the build at the `std::visit` in `text`.
struct Texts {
  std::string operator()(const pn::ErrorExit&) const { return std::string(kErrorExitText); }
  std::string operator()(const pn::CantFindDirectory& n) const {
    // Every error other than `NoHome` gets the sentence about the program file, so a new kind of
    // directory error would land there silently.
    if (std::holds_alternative<os::linux::data_dir_error::NoHome>(n.error)) return std::string(kNoHomeText);
    return std::string(kNoExecutableText);
  }
  std::string operator()(const pn::CantStart& n) const {
    return std::visit(
        [](const auto& e) -> std::string {
          using E = std::decay_t<decltype(e)>;
          // These three carry the path that failed, so they share one sentence that names it; the
          // errors in the branches below get fixed sentences.
          if constexpr (std::is_same_v<E, se::Instance> || std::is_same_v<E, se::Reports> ||
                        std::is_same_v<E, se::Log>) {
            return cant_write(e.error.path);
          } else if constexpr (std::is_same_v<E, se::PanicHook>) {
            return std::string(kPanicHookText);
          } else if constexpr (std::is_same_v<E, se::ParallelPool>) {
            return std::string(kParallelPoolText);
          } else {
            // Keeps the last branch from swallowing a start error added later: the build fails
            // here until the new type has a branch.
            static_assert(std::is_same_v<E, se::LoggerSet> || std::is_same_v<E, se::SubscriberSet>);
            return std::string(kLogSetText);
          }
        },
        n.error);
  }
  std::string operator()(const pn::NoGraphics& n) const {
    // The adapter is optional and must be tested before it is dereferenced; without one the
    // sentence has no name to give.
    if (!n.adapter) return std::string(kNoGraphicsText);
    return fmt::format(fmt::runtime(kNoGraphicsAdapterText), vey_render::gpu::display(*n.adapter));
  }
  std::string operator()(const pn::Unsupported& n) const {
    return fmt::format(fmt::runtime(kUnsupportedText), vey_render::gpu::display(n.adapter),
                       vey_render::gpu::display(n.missing));
  }
  std::string operator()(const pn::OutOfMemory& n) const {
    return fmt::format(fmt::runtime(kOutOfMemoryText), vey_render::gpu::display(n.adapter));
  }
  std::string operator()(const pn::BuildMismatch& n) const {
    return fmt::format(fmt::runtime(kBuildMismatchText), n.server, n.client);
  }
  std::string operator()(const pn::AssetsMismatch& n) const {
    // An absent `found` means the files carry no version, so only the wanted one is named. With
    // `found` "a1" and `wanted` "b2" the sentence below reads "another version (a1) than the game
    // (b2)".
    if (!n.found) return fmt::format(fmt::runtime(kAssetsUnstampedText), n.wanted);
    return fmt::format(fmt::runtime(kAssetsMismatchText), *n.found, n.wanted);
  }
  std::string operator()(const pn::MissingInstall&) const { return std::string(kMissingInstallText); }
  std::string operator()(const pn::DamagedInstall& n) const {
    return fmt::format(fmt::runtime(kDamagedInstallText), n.asset);
  }
  std::string operator()(const pn::AssetFailed& n) const {
    return fmt::format(fmt::runtime(kAssetFailedText), n.asset);
  }
};

}  // namespace

std::string text(const PlayerNotice& notice) { return std::visit(Texts{}, notice); }

}  // namespace vey_client::notice
