#pragma once
// What the installs ask of the GPU: a model kind, the sky, the smoke atlas and the rock material.
// The play root's GPU (`PlayGpu`) offers these; the installs reach nothing else of it.
//
//   const KindId kind = VEY_TRY(gpu.install_kind(name, std::move(files)), …);
//   VEY_TRY(gpu.set_sky(std::move(sky)), …);
//
// Order matters to the renderer: a kind whose body names a turret or missile model needs that
// model's kind first (`TurretModelMissing`, `MissileModelMissing`), and a kind drawn with the rock
// material needs the material set first (`RockMaterialMissing`). Main thread only.
#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "protocol/src/asset_name.hpp"
#include "vey-asset/src/body.hpp"
#include "vey-asset/src/hash.hpp"
#include "vey-asset/src/impostor.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-asset/src/rock.hpp"
#include "vey-asset/src/sky.hpp"
#include "vey-asset/src/smoke.hpp"
#include "vey-render/src/face/failures.hpp"
#include "vey-render/src/face/gpu.hpp"

namespace vey_client::play::assets {

using vey_render::assets::InstallError;
using vey_render::assets::KindId;

// One model kind's files. The materials' looks are never given from here (`look` stays empty): the
// kind keeps its mesh's own.
using vey_render::assets::KindFiles;

class InstallGpu {
 public:
  virtual ~InstallGpu() = default;
  // Installs the model kind `name`; gives its new KindId.
  [[nodiscard]] virtual std::expected<KindId, InstallError> install_kind(const vey_protocol::AssetName& name,
                                                                         KindFiles files) = 0;
  [[nodiscard]] virtual std::expected<void, InstallError> set_sky(vey_asset::sky::SkyFile sky) = 0;
  [[nodiscard]] virtual std::expected<void, InstallError> set_smoke(vey_asset::smoke::SmokeFile smoke) = 0;
  [[nodiscard]] virtual std::expected<void, InstallError> set_rock_material(
      vey_asset::rock::RockMaterialFile material) = 0;
};

}  // namespace vey_client::play::assets
