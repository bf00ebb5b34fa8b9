// The material row of a mesh: what the mesh fragment programs read of one material, by the draw
// uniform's material index, from the "materials" buffer.
//
// 16 words:
// | 0 base colour factor (RGBA; alpha not read) | 16 emissive factor (RGB) | 28 roughness factor |
// | 32 metallic factor | 36 base colour texture | 40 normal texture | 44 metallic-roughness texture
// (red occlusion, green roughness, blue metallic) | 48 emissive texture | 52, 56, 60 zero |
//
// The texture words are slots of the 1024-texture array; a slot above 1023 reads as 1023.
#ifndef VEY_SHADER_COMMON_MATERIAL
#define VEY_SHADER_COMMON_MATERIAL

#ifdef __cplusplus
#include <cstddef>
#endif
#include "shader-common/src/prelude.hpp"

VEY_BEGIN

struct Material {
  vec4 base_colour;
  Float3 emissive;
  float roughness;
  float metallic;
  uint base_colour_texture;
  uint normal_texture;
  uint metallic_roughness_texture;
  uint emissive_texture;
  // Three words rather than an array: spirv-link leaves each module's array length constant apart,
  // and a copy between the buffer's row and a local one then fails validation.
  uint reserved_0;
  uint reserved_1;
  uint reserved_2;
};

#ifdef __cplusplus
static_assert(sizeof(Material) == 64);
static_assert(offsetof(Material, base_colour) == 0);
static_assert(offsetof(Material, emissive) == 16);
static_assert(offsetof(Material, roughness) == 28);
static_assert(offsetof(Material, metallic) == 32);
static_assert(offsetof(Material, base_colour_texture) == 36);
static_assert(offsetof(Material, normal_texture) == 40);
static_assert(offsetof(Material, metallic_roughness_texture) == 44);
static_assert(offsetof(Material, emissive_texture) == 48);
static_assert(offsetof(Material, reserved_0) == 52);
#endif

VEY_END

#endif
