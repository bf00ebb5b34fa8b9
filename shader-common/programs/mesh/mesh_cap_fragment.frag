#version 460
// mesh: mesh_cap_fragment: the cut face of a near object, flat in its base colour under the sun.
#extension GL_EXT_nonuniform_qualifier : require
#include "bindings.glsl"
#include "shade.glsl"
layout(location = 0) out vec4 colour;
void main() {
  uint index = pixel_dither_index();
  float alpha = cap_coverage(index);
  bool keep = lod_keep(fade_word, index, alpha);
  Material m = material_row();
  vec3 base = material_texel(m.base_colour_texture).rgb * m.base_colour.rgb;
  vec3 e = sun_irradiance(scene_light.sun_radiance, scene_light.radius);
  discard_unless(keep);
  colour = vec4(cap_colour(base, e, camera.time_cap.y), alpha);
}
