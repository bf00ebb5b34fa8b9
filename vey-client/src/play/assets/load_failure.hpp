#pragma once
// Why the assets did not load or install, and the run's end each failure makes: what the player is
// told, and whether a failure report goes with it.
//
//   auto assets = VEY_TRY(Assets::start(node, folder), [&](LoadFailure f) {
//     return into_failure(std::move(f), data_folder, gpu.quality());
//   });
//
// The rule behind the notices: an installation the player can mend (a manifest missing, another
// build's, a built file unreadable or not the bytes its hash names) is told without a report; a
// file that is what the build made and still fails, or an asset the build forgot, is the build's
// fault and is reported. A file's hash is computed only when it failed to decode, to tell the two.
//
// JSON (externally tagged): {"File":{"asset":"frigate","fault":{"Read":{"kind":"mesh","source":{…}}}}},
// {"Missing":{"asset":"missile"}}, {"Install":{"asset":"rocks","error":"RockMaterialMissing"}},
// {"Manifest":{…}}, {"Spawn":{…}}, {"Panicked":{…}}.
#include <filesystem>
#include <string_view>
#include <type_traits>
#include <variant>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/json.hpp"
#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/hash.hpp"
#include "vey-asset/src/manifest.hpp"
#include "vey-client/src/inner_app/inner_app.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/file_error.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-render/src/face/failures.hpp"
#include "vey-render/src/face/quality.hpp"

namespace vey_client::play::assets {

inline constexpr std::string_view kManifestDamaged = "the assets' manifest is missing or damaged";
inline constexpr std::string_view kOtherBuild = "the assets are another build's";
inline constexpr std::string_view kFileDamaged = "a built file is damaged";

// What went wrong with one built file.
namespace file_fault {
// The file cannot be read (absent, a folder, no permission): the installation is damaged.
struct Read {
  vey_asset::file::FileKind kind;
  vey_common::error::FileError source;
};
// The bytes do not decode. `actual` differs from the manifest's `expected` for a damaged file; equal
// hashes mean the file is as built and the build is at fault.
struct Decode {
  vey_asset::error::DecodeError error;
  vey_asset::hash::ContentHash expected;
  vey_asset::hash::ContentHash actual;
};

[[nodiscard]] inline auto describe(const Read& e) {
  using namespace vey_common::error::describing;
  return variant("Read", vey_common::error::describing::field("kind", e.kind),
                 vey_common::error::describing::field("source", e.source));
}
[[nodiscard]] inline auto describe(const Decode& e) {
  using namespace vey_common::error::describing;
  return variant("Decode", vey_common::error::describing::field("error", e.error),
                 vey_common::error::describing::field("expected", e.expected),
                 vey_common::error::describing::field("actual", e.actual));
}
}  // namespace file_fault
using FileFault = std::variant<file_fault::Read, file_fault::Decode>;

namespace load_failure {
// The manifest cannot be opened, is another build's, or was refused; no worker ever started.
struct Manifest {
  vey_asset::manifest::ManifestError error;
};
// One built file cannot be read or decoded (a worker sent it in the file's place).
struct File {
  vey_protocol::AssetName asset;
  FileFault fault;
};
// A model the install order names has no mesh file, or the welcome needs an asset the assets lack:
// every file read fine, but the set contradicts itself.
struct Missing {
  vey_protocol::AssetName asset;
};
// The renderer refused an install; the installs before it stay.
struct Install {
  vey_protocol::AssetName asset;
  vey_render::assets::InstallError error;
};
// A worker thread cannot be spawned.
struct Spawn {
  vey_common::isolation::SpawnError error;
};
// A worker panicked; reported only once nothing else waits in the channel.
struct Panicked {
  vey_common::isolation::Panicked panicked;
};

[[nodiscard]] inline auto describe(const Manifest& e) {
  return vey_common::error::describing::newtype_variant("Manifest", e.error);
}
[[nodiscard]] inline auto describe(const File& e) {
  using namespace vey_common::error::describing;
  return variant("File", vey_common::error::describing::field("asset", e.asset),
                 vey_common::error::describing::field("fault", e.fault));
}
[[nodiscard]] inline auto describe(const Missing& e) {
  using namespace vey_common::error::describing;
  return variant("Missing", vey_common::error::describing::field("asset", e.asset));
}
[[nodiscard]] inline auto describe(const Install& e) {
  using namespace vey_common::error::describing;
  return variant("Install", vey_common::error::describing::field("asset", e.asset),
                 vey_common::error::describing::field("error", e.error));
}
[[nodiscard]] inline auto describe(const Spawn& e) {
  return vey_common::error::describing::newtype_variant("Spawn", e.error);
}
[[nodiscard]] inline auto describe(const Panicked& e) {
  return vey_common::error::describing::newtype_variant("Panicked", e.panicked);
}
}  // namespace load_failure

using LoadFailure = std::variant<load_failure::Manifest, load_failure::File, load_failure::Missing,
                                 load_failure::Install, load_failure::Spawn, load_failure::Panicked>;

namespace load_failure {
constexpr std::string_view escalated_type_name(std::type_identity<LoadFailure>) {
  return "vey_client::play::assets::LoadFailure";
}
}  // namespace load_failure

// The run's end for a failure of the loading or the installs. An install refused for memory first
// saves the quality preset one memory step below `quality` (the ceiling the GPU fitted at).
[[nodiscard]] inner_app::InnerAppFailure into_failure(LoadFailure failure, const std::filesystem::path& data_folder,
                                                      const vey_render::quality::Quality& quality);

// A damaged built file: logged with the whole failure, told to the player without a report.
[[nodiscard]] inner_app::InnerAppFailure damaged(const LoadFailure& failure, const vey_protocol::AssetName& asset);

}  // namespace vey_client::play::assets
