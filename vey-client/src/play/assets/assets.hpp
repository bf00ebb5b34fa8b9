#pragma once
// The asset loading of the run: started by the first join the player asks, it decodes the built
// files on two worker threads and installs them into the renderer one per step; the picture, the
// welcome and the in-match UI read its tables for the rest of the run.
//
//   auto assets = VEY_TRY(Assets::start(node, assets_folder), into_failure…);   // once per run
//   VEY_TRY(assets.install(gpu), into_failure…);      // each step: never waits
//   if (assets.all_installed()) …                     // a wanted join may start
//
//   Loading (remaining files) ──last file──▶ Installing (queue) ──one per call──▶ queue empty
//
// The call that receives the last file also prepares the queue and makes its first install. A
// failure ends the run (`into_failure`); `install` is not called again after one. Workers stopped
// with their tree before every file was sent leave the stage `Loading` for good: later calls find
// nothing, report nothing and install nothing.
//
// Dropping an `Assets` stops its workers and waits until each has left its loop (at most the file
// in hand), so no worker outlives its owner.
//
// Main thread only; the workers reach it only through the channel.
#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "vey-client/src/play/assets/install.hpp"
#include "vey-client/src/play/assets/install_gpu.hpp"
#include "vey-client/src/play/assets/load_failure.hpp"
#include "vey-client/src/play/assets/loading.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"
#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/isolation/tree.hpp"

namespace vey_client::play::assets {

inline constexpr std::size_t kWorkers = 2;

namespace stage {
struct Loading {
  std::size_t remaining;  // files still to receive
  DecodedFiles files;
};
struct Installing {
  InstallQueue queue;
};
}  // namespace stage
using Stage = std::variant<stage::Loading, stage::Installing>;

using WorkerHandle = vey_common::isolation::Handle<void, vey_common::isolation::Panicked>;

class Assets {
 public:
  // Opens the manifest in `folder` (this build's stamp required) and starts the workers on its
  // files under `node`.
  [[nodiscard]] static std::expected<Assets, LoadFailure> start(const vey_common::isolation::tree::SpawnTreeNode& node,
                                                                const std::filesystem::path& folder);
  // Starts the workers on `jobs`: `start` without the manifest.
  [[nodiscard]] static std::expected<Assets, LoadFailure> start_jobs(
      const vey_common::isolation::tree::SpawnTreeNode& node, const std::filesystem::path& folder, Jobs jobs);

  Assets(Assets&& other) noexcept = default;
  Assets& operator=(Assets&&) = delete;
  ~Assets();

  // Takes every file that waits; once all are in, prepares the queue; makes at most one install.
  [[nodiscard]] std::expected<void, LoadFailure> install(InstallGpu& gpu);
  // Every file is received and every install made.
  [[nodiscard]] bool all_installed() const;

  Stage stage;
  std::array<std::optional<WorkerHandle>, kWorkers> workers;  // each end looked at once, then empty
  LoadedReceiver receiver;
  // The installed kinds (`kinds`) and the kind shapes (`rocks`, `hulls`, `bodies`), by asset name.
  picture::AssetTables tables;
  FieldLayouts field_layouts;  // filled as field files arrive

 private:
  Assets(Stage stage, LoadedReceiver receiver) : stage(std::move(stage)), receiver(std::move(receiver)) {}

  // Takes what waits; true when every file is in.
  [[nodiscard]] std::expected<bool, LoadFailure> receive(stage::Loading& loading);
  // The first published panic among the ended workers not yet looked at, worker 0 first.
  [[nodiscard]] std::optional<LoadFailure> worker_panic();

  // Empty once moved from.
  std::shared_ptr<LiveWorkers> live_ = std::make_shared<LiveWorkers>();
};

}  // namespace vey_client::play::assets
