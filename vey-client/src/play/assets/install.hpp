#pragma once
// The installing half of the assets: the files received from the workers, kept by kind until every
// one has arrived, and the queue of installs into the renderer built from them once, in the
// renderer's order of dependence:
//
//   1. the kinds of the named models (the missile and turret models the bodies name)
//   2. the kinds of every other model (the ship classes' and any other mesh)
//   3. the sky   4. the smoke   5. the rock material
//   6. the kinds of the field rock models (the names the field layouts list)
//
// each group in name order, so every run with the same assets installs in the same order.
#include <list>
#include <expected>
#include <map>
#include <memory>
#include <utility>
#include <variant>

#include "vey-client/src/play/assets/install_gpu.hpp"
#include "vey-client/src/play/assets/load_failure.hpp"
#include "vey-client/src/play/assets/loading.hpp"
#include "vey-client/src/play/assets/shapes.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"

namespace vey_client::play::assets {

inline constexpr std::string_view kKindInstalled = "an asset's kind installed";

using FieldLayouts = shapes::FieldLayouts;

// The received files by kind and asset name (field layouts go straight to `Assets`).
struct DecodedFiles {
  std::map<AssetName, std::pair<ContentHash, std::shared_ptr<const vey_asset::mesh::MeshFile>>> meshes;
  std::map<AssetName, std::shared_ptr<const vey_asset::body::BodyFile>> bodies;
  std::map<AssetName, vey_asset::rock::RockMaterialFile> rock_materials;
  std::map<AssetName, vey_asset::sky::SkyFile> skies;
  std::map<AssetName, vey_asset::smoke::SmokeFile> smokes;
  std::map<AssetName, std::pair<ContentHash, std::shared_ptr<const vey_asset::impostor::ImpostorFile>>> impostors;
};

// One install into the renderer.
namespace install {
struct Kind {
  AssetName name;
  KindFiles files;
};
// The sky, rock material and smoke install as they were decoded.
using decoded::RockMaterial;
using decoded::Sky;
using decoded::Smoke;
}  // namespace install
using Install = std::variant<install::Kind, install::Sky, install::RockMaterial, install::Smoke>;
// Taken from the front. (A list: moving a deque inside a variant trips GCC 12's uninitialised-use
// warning.)
using InstallQueue = std::list<Install>;

// The install queue of every received file, taking each kind's mesh, body and impostor out of
// `files`. A kind whose mesh is not (or no longer) there is `Missing`, and nothing is queued.
[[nodiscard]] std::expected<InstallQueue, LoadFailure> queue_of(DecodedFiles& files, const FieldLayouts& layouts);

// The shapes of the received files: the hulls, the rock shapes and every body.
[[nodiscard]] picture::AssetTables shapes_of(const DecodedFiles& files, const FieldLayouts& layouts);

// Performs one install; a kind's KindId goes into `kinds`.
[[nodiscard]] std::expected<void, LoadFailure> perform(Install install, InstallGpu& gpu, picture::Kinds& kinds);

}  // namespace vey_client::play::assets
