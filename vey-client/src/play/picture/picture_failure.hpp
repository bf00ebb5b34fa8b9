#pragma once
// Why the picture can't go on: the render scene refused to open, or a shown class's model asset
// has no installed kind. Either ends the run; the JSON form is {"Scene": …} or
// {"ClassAsset": {"asset": …, "class": …}}.
#include <string_view>
#include <type_traits>
#include <variant>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/ids.hpp"
#include "vey-client/src/play/picture/render_scene.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_client::play::picture {

namespace picture_failure {
// The render scene refused to open (on the welcome, or for another field).
struct Scene {
  OpenSceneError error;
};
// A shown class names a model asset that the asset loading did not install.
struct ClassAsset {
  vey_protocol::ClassId class_id;
  vey_protocol::AssetName asset;
};

[[nodiscard]] inline auto describe(const Scene& e) {
  using namespace vey_common::error::describing;
  return newtype_variant("Scene", e.error);
}
[[nodiscard]] inline auto describe(const ClassAsset& e) {
  using namespace vey_common::error::describing;
  return variant("ClassAsset", field("class", e.class_id.value), field("asset", std::string(e.asset.text())));
}
}  // namespace picture_failure
using PictureFailure = std::variant<picture_failure::Scene, picture_failure::ClassAsset>;

namespace picture_failure {
// Found by argument-dependent lookup through the variant's alternatives.
constexpr std::string_view escalated_type_name(std::type_identity<PictureFailure>) {
  return "vey_client::play::picture::PictureFailure";
}
}  // namespace picture_failure

}  // namespace vey_client::play::picture
