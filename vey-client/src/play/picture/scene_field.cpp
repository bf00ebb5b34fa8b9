/*
 * Builds the list of rock spheres for a field by looking up each placement's kind name in the
 * loaded rock shapes; a null layout gives no rocks.
 */
#include "vey-client/src/play/picture/scene_field.hpp"

namespace vey_client::play::picture {

SceneField SceneField::of(std::shared_ptr<const vey_asset::field::FieldLayout> layout, const AssetTables& tables) {
  SceneField field{{}, std::move(layout)};
  if (field.layout == nullptr) return field;
  for (const vey_asset::field::RockPlacement& rock : field.layout->rocks) {
    float radius = 0.0f;
    if (rock.kind < field.layout->rock_kinds.size()) {
      const auto shape = tables.rocks.find(field.layout->rock_kinds[rock.kind]);
      if (shape != tables.rocks.end() && shape->second != nullptr) radius = shape->second->radius_m() * rock.scale;
    }
    // Pushed even when no shape was found, so that rocks[i] stays the sphere of placement i.
    field.rocks.push_back(Sphere{rock.pose.position, radius});
  }
  return field;
}

}  // namespace vey_client::play::picture
