// Player notices: the one fixed sentence that tells the player why the game stops. A notice is
// decided where the failure is understood, travels to the run's end inside the exit decision (or
// is shown at once by start-up, before a run exists), and is shown once, right before the process
// exits: on standard error and in an alert titled "Korvane" (notice/show_notice.hpp).
//
//   PlayerNotice notice = player_notice::NoGraphics{};
//   text(notice)   → "The game found no display or graphics device it can draw with."
//   json(notice)   → {"NoGraphics":{"adapter":null}}
//
// Notices are also data: their JSON form (externally tagged, fields in the order below, an absent
// optional as null) goes into logs and refusal reports. The order of the alternatives is the
// variant index of that form; never reorder them.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "vey-client/src/os/linux/data_dir_error.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/run/run.hpp"
#include "vey-render/src/face/failures.hpp"

namespace vey_client::notice {

namespace player_notice {
// Something the player can do nothing about; its report goes out with the next start. The notice
// of every failure without a notice of its own.
struct ErrorExit {
  friend bool operator==(const ErrorExit&, const ErrorExit&) = default;
};
// Start-up cannot find the home folder (so neither the data nor the lock folder) or its own
// program file.
struct CantFindDirectory {
  os::linux::DataDirError error;
};
// The run could not start: its folders cannot be written (the failed path is named), or a part of
// the run's machinery did not start.
struct CantStart {
  vey_common::run::StartError error;
};
// Nothing to draw with: no display or event loop (no adapter), or no device for the window's
// adapter, or a surface without formats (that adapter). Unlike `Unsupported`, nothing names what
// is missing.
struct NoGraphics {
  std::optional<vey_render::gpu::AdapterSummary> adapter;
};
// The adapter lacks features or limits the renderer needs; a driver update may bring them.
struct Unsupported {
  vey_render::gpu::AdapterSummary adapter;
  vey_render::gpu::Missing missing;
};
// The renderer's first resources did not fit even at the lowest quality.
struct OutOfMemory {
  vey_render::gpu::AdapterSummary adapter;
};
// The spoke runs another build than this client.
struct BuildMismatch {
  std::string client;  // this client's build identifier
  std::string server;  // the spoke's
};
// The assets' manifest names another build than this client, or none (`found` absent).
struct AssetsMismatch {
  std::string wanted;
  std::optional<std::string> found;
};
// The assets' manifest is missing, unreadable or not TOML: the installation itself is broken.
struct MissingInstall {
  friend bool operator==(const MissingInstall&, const MissingInstall&) = default;
};
// One built file is unreadable, or does not decode and does not match its content hash: a damaged
// file, which reinstalling mends (versus `AssetFailed`, a file as built that still fails).
struct DamagedInstall {
  std::string asset;
};
// A built file that matches its content hash does not decode, an asset another names is missing,
// or installing it failed other than for lack of GPU memory: a bad build, reported.
struct AssetFailed {
  std::string asset;
};

using vey_common::error::describing::field;
inline auto describe(const ErrorExit&) { return vey_common::error::describing::unit_variant("ErrorExit"); }
inline auto describe(const CantFindDirectory& n) {
  return vey_common::error::describing::newtype_variant("CantFindDirectory", n.error);
}
inline auto describe(const CantStart& n) { return vey_common::error::describing::newtype_variant("CantStart", n.error); }
inline auto describe(const NoGraphics& n) {
  return vey_common::error::describing::variant("NoGraphics", field("adapter", n.adapter));
}
inline auto describe(const Unsupported& n) {
  return vey_common::error::describing::variant("Unsupported", field("adapter", n.adapter),
                                                field("missing", n.missing));
}
inline auto describe(const OutOfMemory& n) {
  return vey_common::error::describing::variant("OutOfMemory", field("adapter", n.adapter));
}
inline auto describe(const BuildMismatch& n) {
  return vey_common::error::describing::variant("BuildMismatch", field("client", n.client),
                                                field("server", n.server));
}
inline auto describe(const AssetsMismatch& n) {
  return vey_common::error::describing::variant("AssetsMismatch", field("wanted", n.wanted), field("found", n.found));
}
inline auto describe(const MissingInstall&) { return vey_common::error::describing::unit_variant("MissingInstall"); }
inline auto describe(const DamagedInstall& n) {
  return vey_common::error::describing::variant("DamagedInstall", field("asset", n.asset));
}
inline auto describe(const AssetFailed& n) {
  return vey_common::error::describing::variant("AssetFailed", field("asset", n.asset));
}
}  // namespace player_notice

using PlayerNotice =
    std::variant<player_notice::ErrorExit, player_notice::CantFindDirectory, player_notice::CantStart,
                 player_notice::NoGraphics, player_notice::Unsupported, player_notice::OutOfMemory,
                 player_notice::BuildMismatch, player_notice::AssetsMismatch, player_notice::MissingInstall,
                 player_notice::DamagedInstall, player_notice::AssetFailed>;

// The notice's sentence, its values in their display forms (an adapter as its non-empty fields
// joined with ", ").
[[nodiscard]] std::string text(const PlayerNotice& notice);

}  // namespace vey_client::notice
