#pragma once
// The field the render scene was opened for, and a bounding sphere per rock placement.
#include <memory>
#include <vector>

#include "shader-common/src/units.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"

namespace vey_client::play::picture {

struct Sphere {
  vey_shader_common::GridPos centre;
  float radius_m;
};

struct SceneField {
  std::vector<Sphere> rocks;  // one per rock placement, in placement order
  std::shared_ptr<const vey_asset::field::FieldLayout> layout;

  // Radius: the rock shape's bounding radius × the placement's scale, or 0 when it isn't loaded.
  [[nodiscard]] static SceneField of(std::shared_ptr<const vey_asset::field::FieldLayout> layout,
                                     const AssetTables& tables);
};

}  // namespace vey_client::play::picture
