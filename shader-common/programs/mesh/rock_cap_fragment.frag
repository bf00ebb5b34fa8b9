#version 460
// mesh: rock_cap_fragment: the cut face of a near rock, flat in the rock's albedo under the sun.
#extension GL_EXT_nonuniform_qualifier : require
#include "bindings.glsl"
#include "rock_bindings.glsl"
#include "shade.glsl"
#include "rock_shade.glsl"
layout(location = 0) out vec4 colour;
void main() {
  uint index = pixel_dither_index();
  float alpha = cap_coverage(index);
  bool keep = lod_keep(fade_word, index, alpha);
  RockSurface s = rock_surface(surface_normal(world_normal));
  vec3 e = sun_irradiance(scene_light.sun_radiance, scene_light.radius);
  discard_unless(keep);
  colour = vec4(cap_colour(s.albedo, e, camera.time_cap.y), alpha);
}
