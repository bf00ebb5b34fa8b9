#pragma once
// The loaded asset tables that the asset loading lends the picture and its view: installed model
// kinds, rock and hull shapes and ship body files, each by asset name.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "shader-common/src/glsl.hpp"
#include "shader-common/src/units.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-client/src/play/picture/salvo.hpp"

namespace vey_client::play::picture {

using KindId = std::uint32_t;
using Kinds = std::map<vey_protocol::AssetName, KindId>;

// Parts of a line as (start, end) fractions from its first point (0) to its second (1).
using LineParts = std::vector<std::pair<float, float>>;

// A rock's collision shape.
class RockShape {
 public:
  virtual ~RockShape() = default;
  [[nodiscard]] virtual float radius_m() const = 0;
  // The parts of the line a–b inside the rock placed at `placement`, or none.
  [[nodiscard]] virtual std::optional<LineParts> buried(const vey_asset::field::RockPlacement& placement,
                                                        vey_shader_common::GridPos a,
                                                        vey_shader_common::GridPos b) const = 0;
  // The signed distance in metres from the eye to the rock placed at `placement` (negative
  // inside), or none.
  [[nodiscard]] virtual std::optional<float> placed_signed_m(const vey_asset::field::RockPlacement& placement,
                                                             vey_shader_common::GridPos eye) const = 0;
  // The metres from `start` along the unit `direction` to the first hit on the rock placed at
  // `placement`, or none.
  [[nodiscard]] virtual std::optional<float> placed_ray_m(const vey_asset::field::RockPlacement& placement,
                                                          vey_shader_common::GridPos start,
                                                          vey_shader_common::vec3 direction) const = 0;
};

// A ship model seen from above: its convex outline in metres, counter-clockwise, with at most 12
// corners, and its bounding radius.
struct HullShape {
  float radius_m;
  std::vector<vey_shader_common::vec2> outline;
};

struct AssetTables {
  Kinds kinds;
  std::map<vey_protocol::AssetName, std::shared_ptr<const RockShape>> rocks;
  std::optional<std::map<vey_protocol::AssetName, HullShape>> hulls;  // none: no hull shapes loaded
  BodyFiles bodies;
};

}  // namespace vey_client::play::picture
