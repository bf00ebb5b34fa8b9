#version 460
// mesh: bake_fragment: a material's inputs and perturbed normal written out to three targets (no
// pipeline of the client uses it).
#extension GL_EXT_nonuniform_qualifier : require
#include "bindings.glsl"
#include "shade.glsl"
#include "shader-common/src/post.hpp"
layout(location = 0) out vec4 baked_base;
layout(location = 1) out vec4 baked_normal;
layout(location = 2) out vec4 baked_surface;
void main() {
  Material m = material_row();
  vec4 base_texel = material_texel(m.base_colour_texture);
  vec4 normal_texel = material_texel(m.normal_texture);
  vec4 mr_texel = material_texel(m.metallic_roughness_texture);
  vec4 emissive_texel = material_texel(m.emissive_texture);
  vec3 n = surface_normal(world_normal);
  vec3 t;
  vec3 b;
  cotangent_frame(n, dFdxFine(world_position), dFdyFine(world_position), dFdxFine(texture_uv),
                  dFdyFine(texture_uv), t, b);
  vec3 emissive = emissive_texel.rgb * vec3_of(m.emissive);
  baked_base = vec4(base_texel.rgb * m.base_colour.rgb, 1.0);
  baked_normal = vec4(mapped_normal(n, t, b, normal_texel.r, normal_texel.g), 1.0);
  baked_surface = vec4(mr_texel.b * m.metallic, mr_texel.g * m.roughness, mr_texel.r, luminance(emissive));
}
