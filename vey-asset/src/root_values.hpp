#pragma once
// Root-record forms of the shared value types that several content readers use:
//   AssetName        text, checked by its constructor (a refusal is `Refused`)
//   Ranged<Rule>     a 32-bit float, refused outside its rule or when not finite
//   vec3, vec4       three or four 32-bit floats (a 3-vector; a rotation quaternion x, y, z, w)
// and the rule that mounted and placed rotations share (`near_unit`).
#include "protocol/src/asset_name.hpp"
#include "protocol/src/ranged.hpp"
#include "shader-common/src/glsl.hpp"
#include "vey-asset/src/root.hpp"

namespace vey_asset::root {

template <>
struct Codec<vey_protocol::AssetName> {
  static Result<vey_protocol::AssetName> read(Reader& r) {
    auto name = vey_protocol::AssetName::make(VEY_TRY(r.text()));
    if (!name) return std::unexpected(RootFault::Refused);
    return std::move(*name);
  }
};

template <class Rule>
struct Codec<vey_protocol::Ranged<Rule>> {
  static Result<vey_protocol::Ranged<Rule>> read(Reader& r) {
    const auto value = vey_protocol::Ranged<Rule>::make(VEY_TRY(r.f32()));
    if (!value) return std::unexpected(RootFault::Refused);
    return *value;
  }
};

template <>
struct Codec<vey_shader_common::vec3> {
  static Result<vey_shader_common::vec3> read(Reader& r) {
    const float x = VEY_TRY(r.f32());
    const float y = VEY_TRY(r.f32());
    const float z = VEY_TRY(r.f32());
    return vey_shader_common::vec3(x, y, z);
  }
};

template <>
struct Codec<vey_shader_common::vec4> {
  static Result<vey_shader_common::vec4> read(Reader& r) {
    const float x = VEY_TRY(r.f32());
    const float y = VEY_TRY(r.f32());
    const float z = VEY_TRY(r.f32());
    const float w = VEY_TRY(r.f32());
    return vey_shader_common::vec4(x, y, z, w);
  }
};

// Whether a rotation's squared length x² + y² + z² + w² lies within 0.0002 of 1 (a NaN or an
// infinity never does). Rotations are kept as read, not normalised further.
[[nodiscard]] inline bool near_unit(vey_shader_common::vec4 q) {
  const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return squared >= 1.0f - 0.0002f && squared <= 1.0f + 0.0002f;
}

}  // namespace vey_asset::root
