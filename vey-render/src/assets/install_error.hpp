#pragma once
// Why a model kind (or the rock material, the sky or the smoke) could not be installed on the GPU.
// Nothing of the installed kinds changes when an install fails; the failed kind keeps no name and
// no KindId.
//
// JSON (externally tagged): {"TextureSlots":{"free":0,"needed":1}}, {"OutOfBudget":{…}},
// "RockMaterialMissing", {"TurretModelMissing":{"model":"gun"}}, {"SkySize":{"expected":[w,h],…}}.
#include <array>
#include <cstdint>
#include <variant>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/json.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"

namespace vey_render::assets {

// The kind's index in the installed list, given in install order and never reused.
using KindId = std::uint32_t;

struct InstallError {
  // The mesh's textures do not fit the texture slots left free by the other kinds. Unlike
  // OutOfBudget, a lower quality frees no slot.
  struct TextureSlots {
    std::uint32_t needed;
    std::uint32_t free;
    friend bool operator==(const TextureSlots&, const TextureSlots&) = default;
  };
  // The memory line refused a buffer or texture of the install.
  struct OutOfBudget {
    memory::OutOfBudget refused;
    friend bool operator==(const OutOfBudget&, const OutOfBudget&) = default;
  };
  // A primitive is drawn with the rock material and none is set.
  struct RockMaterialMissing {
    friend bool operator==(const RockMaterialMissing&, const RockMaterialMissing&) = default;
  };
  // A turret mount names a model that is not installed (the first such, in the body's order):
  // installing the turret's kind first mends it. Reported before MissileModelMissing.
  struct TurretModelMissing {
    vey_protocol::AssetName model;
    friend bool operator==(const TurretModelMissing&, const TurretModelMissing&) = default;
  };
  // The body's missile bay names a model that is not installed.
  struct MissileModelMissing {
    vey_protocol::AssetName model;
    friend bool operator==(const MissileModelMissing&, const MissileModelMissing&) = default;
  };
  // The sky's texture is not of the sky pass's size (width, height).
  struct SkySize {
    std::array<std::uint32_t, 2> expected;
    std::array<std::uint32_t, 2> found;
    friend bool operator==(const SkySize&, const SkySize&) = default;
  };

  std::variant<TextureSlots, OutOfBudget, RockMaterialMissing, TurretModelMissing, MissileModelMissing, SkySize> error;
  friend bool operator==(const InstallError&, const InstallError&) = default;
};

// The memory line's refusal as an install's failure.
[[nodiscard]] inline InstallError out_of_budget(memory::OutOfBudget e) { return InstallError{InstallError::OutOfBudget{e}}; }

inline auto describe(const InstallError::TextureSlots& e) {
  using namespace vey_common::error::describing;
  return variant("TextureSlots", field("needed", e.needed), field("free", e.free));
}
inline auto describe(const InstallError::OutOfBudget& e) {
  return vey_common::error::describing::newtype_variant("OutOfBudget", e.refused);
}
inline auto describe(const InstallError::RockMaterialMissing&) {
  return vey_common::error::describing::unit_variant("RockMaterialMissing");
}
inline auto describe(const InstallError::TurretModelMissing& e) {
  using namespace vey_common::error::describing;
  return variant("TurretModelMissing", field("model", e.model));
}
inline auto describe(const InstallError::MissileModelMissing& e) {
  using namespace vey_common::error::describing;
  return variant("MissileModelMissing", field("model", e.model));
}
inline auto describe(const InstallError::SkySize& e) {
  using namespace vey_common::error::describing;
  return variant("SkySize", field("expected", e.expected), field("found", e.found));
}
inline auto describe(const InstallError& e) { return vey_common::error::describing::newtype("InstallError", e.error); }

}  // namespace vey_render::assets
