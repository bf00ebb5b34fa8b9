#include "vey-client/src/notice/player_notice.hpp"

#include <fmt/format.h>

#include <string_view>

#include "vey-common/src/text/utf8.hpp"

namespace vey_client::notice {
namespace {

namespace pn = player_notice;
namespace se = vey_common::run::start_error;

constexpr std::string_view ERROR_EXIT_TEXT =
    "Something unexpected happened, and the game had to close. A report goes out the next time you start the game.";
constexpr std::string_view NO_HOME_TEXT = "The game can't find your home folder.";
constexpr std::string_view NO_EXECUTABLE_TEXT = "The game can't find its own program file.";
constexpr std::string_view CANT_WRITE_TEXT =
    "The game can't write to {}. Check that the folder exists and that you can write to it.";
constexpr std::string_view PANIC_HOOK_TEXT = "The game can't start: its failure reporting didn't start.";
constexpr std::string_view PARALLEL_POOL_TEXT = "The game can't start: its worker threads didn't start.";
constexpr std::string_view LOG_SET_TEXT = "The game can't start: its log was already set up.";
constexpr std::string_view NO_GRAPHICS_TEXT = "The game found no display or graphics device it can draw with.";
constexpr std::string_view NO_GRAPHICS_ADAPTER_TEXT =
    "The game can't draw with {}. Updating the graphics driver may help.";
constexpr std::string_view UNSUPPORTED_TEXT =
    "The game can't draw with {}, which lacks what the game needs: {}. Updating the graphics driver may help.";
constexpr std::string_view OUT_OF_MEMORY_TEXT =
    "The game can't draw with {}: its memory is too small, even at the lowest settings.";
constexpr std::string_view BUILD_MISMATCH_TEXT =
    "The server runs another version of the game ({}) than yours ({}). Get the new version from the VEY Discord.";
constexpr std::string_view ASSETS_UNSTAMPED_TEXT =
    "The game's files carry no version, and the game is version {}. Reinstall the game.";
constexpr std::string_view ASSETS_MISMATCH_TEXT =
    "The game's files are from another version ({}) than the game ({}). Reinstall the game.";
constexpr std::string_view MISSING_INSTALL_TEXT = "The game's files are missing or damaged. Reinstall the game.";
constexpr std::string_view DAMAGED_INSTALL_TEXT = "The game's file for {} is damaged. Reinstall the game.";
constexpr std::string_view ASSET_FAILED_TEXT =
    "The game couldn't load its file for {}. A report goes out the next time you start the game.";

[[nodiscard]] std::string cant_write(const std::filesystem::path& path) {
  return fmt::format(fmt::runtime(CANT_WRITE_TEXT), vey_common::text::lossy_utf8(path.native()));
}

struct Texts {
  std::string operator()(const pn::ErrorExit&) const { return std::string(ERROR_EXIT_TEXT); }
  std::string operator()(const pn::CantFindDirectory& n) const {
    if (std::holds_alternative<command_line::data_dir_error::NoHome>(n.error)) return std::string(NO_HOME_TEXT);
    return std::string(NO_EXECUTABLE_TEXT);
  }
  std::string operator()(const pn::CantStart& n) const {
    return std::visit(
        [](const auto& e) -> std::string {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, se::Instance> || std::is_same_v<E, se::Reports> ||
                        std::is_same_v<E, se::Log>) {
            return cant_write(e.error.path);
          } else if constexpr (std::is_same_v<E, se::PanicHook>) {
            return std::string(PANIC_HOOK_TEXT);
          } else if constexpr (std::is_same_v<E, se::ParallelPool>) {
            return std::string(PARALLEL_POOL_TEXT);
          } else {
            static_assert(std::is_same_v<E, se::LoggerSet> || std::is_same_v<E, se::SubscriberSet>);
            return std::string(LOG_SET_TEXT);
          }
        },
        n.error);
  }
  std::string operator()(const pn::NoGraphics& n) const {
    if (!n.adapter) return std::string(NO_GRAPHICS_TEXT);
    return fmt::format(fmt::runtime(NO_GRAPHICS_ADAPTER_TEXT), vey_render::gpu::display(*n.adapter));
  }
  std::string operator()(const pn::Unsupported& n) const {
    return fmt::format(fmt::runtime(UNSUPPORTED_TEXT), vey_render::gpu::display(n.adapter),
                       vey_render::gpu::display(n.missing));
  }
  std::string operator()(const pn::OutOfMemory& n) const {
    return fmt::format(fmt::runtime(OUT_OF_MEMORY_TEXT), vey_render::gpu::display(n.adapter));
  }
  std::string operator()(const pn::BuildMismatch& n) const {
    return fmt::format(fmt::runtime(BUILD_MISMATCH_TEXT), n.server, n.client);
  }
  std::string operator()(const pn::AssetsMismatch& n) const {
    if (!n.found) return fmt::format(fmt::runtime(ASSETS_UNSTAMPED_TEXT), n.wanted);
    return fmt::format(fmt::runtime(ASSETS_MISMATCH_TEXT), *n.found, n.wanted);
  }
  std::string operator()(const pn::MissingInstall&) const { return std::string(MISSING_INSTALL_TEXT); }
  std::string operator()(const pn::DamagedInstall& n) const {
    return fmt::format(fmt::runtime(DAMAGED_INSTALL_TEXT), n.asset);
  }
  std::string operator()(const pn::AssetFailed& n) const {
    return fmt::format(fmt::runtime(ASSET_FAILED_TEXT), n.asset);
  }
};

}  // namespace

std::string text(const PlayerNotice& notice) { return std::visit(Texts{}, notice); }

}  // namespace vey_client::notice
