#pragma once
// What the picture needs of the renderer: opening a render scene for a field, and reading a ship's
// GPU row back from it. The GPU owner implements `SceneOpener`; the picture holds the handle.
//
//   auto scene = gpu.open_scene(layout.get());       // SceneHandle or OpenSceneError
//   if (auto row = (*scene)->ship_row(ship)) …       // only while the row is moving
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <variant>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/ids.hpp"
#include "shader-common/src/view.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/face/failures.hpp"

namespace vey_client::play::picture {

namespace open_scene_error {
struct OutOfBudget {  // the GPU memory line refused a table: its account and size
  vey_render::memory::OutOfBudget refused;
};
struct RockKindMissing {  // a rock asset named by the field has no installed kind
  vey_protocol::AssetName name;
};

// Found by argument-dependent lookup, so next to the types.
[[nodiscard]] inline auto describe(const OutOfBudget& e) {
  using namespace vey_common::error::describing;
  return newtype_variant("OutOfBudget", e.refused);
}
[[nodiscard]] inline auto describe(const RockKindMissing& e) {
  using namespace vey_common::error::describing;
  return variant("RockKindMissing", field("name", std::string(e.name.text())));
}
}  // namespace open_scene_error
using OpenSceneError = std::variant<open_scene_error::OutOfBudget, open_scene_error::RockKindMissing>;

class SceneHandle {
 public:
  virtual ~SceneHandle() = default;
  // A copy of the ship's row while it is moving.
  [[nodiscard]] virtual std::optional<vey_shader_common::ShipRow> ship_row(vey_protocol::ShipId ship) const = 0;
};

class SceneOpener {
 public:
  virtual ~SceneOpener() = default;
  [[nodiscard]] virtual std::expected<std::unique_ptr<SceneHandle>, OpenSceneError> open_scene(
      const vey_asset::field::FieldLayout* field) = 0;
};

}  // namespace vey_client::play::picture
