#version 460
// mesh: rock_fragment, drawn where the pre-pass left equal depth: it neither fades nor discards,
// since the pre-pass already kept only the pixels that show.
#extension GL_EXT_nonuniform_qualifier : require
#include "bindings.glsl"
#include "rock_bindings.glsl"
#include "shade.glsl"
#include "rock_shade.glsl"
layout(location = 0) out vec4 colour;
void main() {
  vec3 n = surface_normal(world_normal);
  RockSurface s = rock_surface(n);
  vec3 mapped = rock_mapped_normal(n, s.u, s.v, s.base_normal, s.detail_normal);
  float roughness = shading_roughness(kRockRoughness, n);
  colour = vec4(lit(world_position, mapped, s.albedo, 0.0, roughness, 1.0, vec3(0.0)), 1.0);
}
