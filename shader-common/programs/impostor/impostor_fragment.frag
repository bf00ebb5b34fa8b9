#version 460
// impostor: impostor_fragment. Marches the pixel's ray through the slabs of the three nearest
// atlas views, blends what they saw and shades it.
#include "bindings.glsl"
#include "shade.glsl"
layout(set = 2, binding = 0) uniform texture2D atlas_albedo;
layout(set = 2, binding = 1) uniform texture2D atlas_normal;
layout(set = 2, binding = 2) uniform texture2D atlas_slab;
layout(set = 2, binding = 3) uniform texture2D atlas_material;
layout(set = 2, binding = 4) uniform sampler atlas_sampler;
layout(location = 0) in vec3 quad_position;
layout(location = 1) flat in vec4 quad_rotation;
layout(location = 2) flat in vec3 quad_centre;
layout(location = 3) flat in float quad_scale;
layout(location = 4) flat in uvec3 quad_views;
layout(location = 5) flat in vec3 quad_weights;
layout(location = 6) flat in uint quad_fade;
layout(location = 0) out vec4 colour;

vec4 atlas(texture2D t, vec2 at, float level) { return textureLod(sampler2D(t, atlas_sampler), at, level); }

void main() {
  vec4 inverse = conjugate(quad_rotation);
  vec3 o = rotate(inverse, -quad_centre) / quad_scale;
  vec3 d = rotate(inverse, unit_or_zero(quad_position));
  float R = quad.radius;
  uint views = max(quad.views_per_side, 2u);

  // The level from the first view's plane through the centre.
  vec3 n0 = view_direction(quad_views.x, views);
  float t0 = plane_hit(o, d, n0, 0.0);
  vec2 texel = (t0 >= 0.0 ? plane_uv(o + d * t0, image_axes(n0), R) : vec2(0.0)) * float(quad.cell_size);
  float footprint = max(length(dFdx(texel)), length(dFdy(texel)));
  float level = atlas_level(footprint, quad.mip_levels);
  float inset = half_texel(quad.cell_size, level);

  float coverage = 0.0, luminance = 0.0;
  vec3 base = vec3(0.0), material = vec3(0.0), normal = vec3(0.0);
  for (int i = 0; i < 3; ++i) {
    uint cell = quad_views[i];
    float w = quad_weights[i];
    vec3 n = view_direction(cell, views);
    ImageAxes axes = image_axes(n);
    vec2 origin = vec2(float(cell & 0xFFFFu), float(cell >> 16u));
    bool hit = false;
    vec2 at = vec2(0.0);
    for (uint k = 0u; k < 8u && !hit; ++k) {
      float offset = slab_offset(k, R);
      float t = plane_hit(o, d, n, offset);
      if (t < 0.0) continue;
      vec2 uv = plane_uv(o + d * t, axes, R);
      if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) continue;
      at = (origin + clamp(uv, vec2(inset), vec2(1.0 - inset))) / float(views);
      vec2 slab = atlas(atlas_slab, at, level).rg;
      hit = slab_hit(offset, slab.x, slab.y, R);
    }
    if (!hit) continue;
    vec4 A = atlas(atlas_albedo, at, level);
    if (A.a <= 0.0) continue;
    vec3 N = octahedral_direction(atlas(atlas_normal, at, level).rg * 2.0 - 1.0);
    vec4 M = atlas(atlas_material, at, level);
    float c = A.a * w;
    coverage += c;
    base += A.rgb * w;
    material += (M.rgb / A.a) * c;
    float m = min(M.a / A.a, 254.0 / 255.0);
    luminance += m / (1.0 - m) * c;
    normal += N * c;
  }
  if (coverage < 0.001) discard;
  fade_or_discard(quad_fade);
  base /= coverage;
  luminance /= coverage;
  float luma = dot(base, vec3(0.2126, 0.7152, 0.0722));
  vec3 surface = luma > 0.0001 ? base * (luminance / luma) : vec3(luminance);
  vec3 world_normal = rotate(quad_rotation, unit_or_zero(normal));
  // The material texels hold occlusion, roughness and metallic as a metallic-roughness texture does.
  material /= coverage;
  vec3 p = quad_position;
  vec3 lit = sun_and_sky(p, world_normal, surface, material.b, material.g);
  colour = vec4(lit + light_term(surface, material.b, large_lights(p, world_normal)), 1.0);
}
