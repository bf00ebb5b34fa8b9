#pragma once
// Why a scene could not be opened.
#include <variant>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/json.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"

namespace vey_render::scene {

struct OpenSceneError {
  // The memory line refused one of the scene's tables.
  struct OutOfBudget {
    memory::OutOfBudget refused;
    friend bool operator==(const OutOfBudget&, const OutOfBudget&) = default;
  };
  // The field names a rock asset under which no model kind is installed: the first such name, in
  // the field's order. Unlike OutOfBudget, retrying at a lower quality cannot help.
  struct RockKindMissing {
    vey_protocol::AssetName name;
    friend bool operator==(const RockKindMissing&, const RockKindMissing&) = default;
  };

  std::variant<OutOfBudget, RockKindMissing> error;
  friend bool operator==(const OpenSceneError&, const OpenSceneError&) = default;
};

inline auto describe(const OpenSceneError::OutOfBudget& e) {
  return vey_common::error::describing::newtype_variant("OutOfBudget", e.refused);
}
inline auto describe(const OpenSceneError::RockKindMissing& e) {
  using namespace vey_common::error::describing;
  return variant("RockKindMissing", field("name", e.name));
}
inline auto describe(const OpenSceneError& e) {
  return vey_common::error::describing::newtype("OpenSceneError", e.error);
}

}  // namespace vey_render::scene
