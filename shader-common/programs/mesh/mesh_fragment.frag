#version 460
// mesh: mesh_fragment.
#extension GL_EXT_nonuniform_qualifier : require
#include "bindings.glsl"
#include "shade.glsl"
layout(location = 0) out vec4 colour;
void main() {
  uint index = pixel_dither_index();
  float alpha = surface_alpha(index);
  bool keep = lod_keep(fade_word, index, alpha);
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
  vec3 mapped = mapped_normal(n, t, b, normal_texel.r, normal_texel.g);
  vec3 base = base_texel.rgb * m.base_colour.rgb;
  float metallic = mr_texel.b * m.metallic;
  float roughness = shading_roughness(mr_texel.g * m.roughness, n);
  vec3 emissive = emissive_texel.rgb * vec3_of(m.emissive);
  vec3 shaded = lit(world_position, mapped, base, metallic, roughness, mr_texel.r, emissive);
  discard_unless(keep);
  colour = vec4(shaded, alpha);
}
