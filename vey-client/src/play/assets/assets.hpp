#pragma once
// The asset loading of the run: started by the first join the player asks, it decodes the built
// files on worker threads and installs them into the renderer one per step; the picture and the
// welcome read its tables.
//
//   auto assets = Assets::start(node, assets_folder);
//   assets.install(gpu);                          // each step
//   if (assets.all_installed()) …                 // a wanted join may start
//
// FIXME: completes at once with empty tables; the loading workers and the installs come with their
// own work, which replaces this stand-in behind the same calls. `queued` stands for the installs
// still to make, one per step.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>

#include "protocol/src/asset_name.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"
#include "vey-common/src/isolation/tree.hpp"

namespace vey_client::play::assets {

class Assets {
 public:
  [[nodiscard]] static Assets start(const vey_common::isolation::tree::SpawnTreeNode& /*node*/,
                                    const std::filesystem::path& folder) {
    return Assets(folder);
  }
  // Installs at most one item.
  template <class Gpu>
  void install(Gpu& /*gpu*/) {
    if (queued > 0) --queued;
  }
  // Every file is decoded and every install made.
  [[nodiscard]] bool all_installed() const { return queued == 0; }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

  std::size_t queued = 0;
  picture::AssetTables tables;
  std::map<vey_protocol::AssetName, std::shared_ptr<const vey_asset::field::FieldLayout>> field_layouts;

 private:
  explicit Assets(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

}  // namespace vey_client::play::assets
