#version 460
// sky: flare_coverage_fragment. The fraction of 64 probes around the sun that scene geometry
// covers (a depth above 0: the depth is reversed and cleared to 0).
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"
layout(std430, set = 0, binding = 3) buffer CoverageBlock { float covered; } coverage;
layout(set = 1, binding = 0) uniform texture2DMS scene_depth;
layout(location = 0) flat in vec4 sun;
layout(location = 0) out vec4 colour;  // not written: the pipeline masks every channel
void main() {
  vec2 size = view.viewport.xy;
  vec2 at = sun_pixel(sun, size.x, size.y);
  // The fragment lies in the sun's pixel, so it tells where the viewport starts in the target.
  vec2 origin = floor(gl_FragCoord.xy) - floor(at);
  float pixel = pixel_angle(view.inverse_view_projection, size.y);
  float radius = sun_pixel_radius(drawn_radius(light.radius, pixel, params.sun_min_pixels), pixel);
  uint count = 0u;
  for (uint i = 0u; i < uint(kCoverageProbes); ++i) {
    vec2 p = at + coverage_offset(i) * radius;
    if (p.x < 0.0 || p.y < 0.0 || p.x >= size.x || p.y >= size.y) continue;
    if (texelFetch(scene_depth, ivec2(origin + floor(p)), 0).r > 0.0) ++count;
  }
  coverage.covered = float(count) / float(kCoverageProbes);
  colour = vec4(0.0);
}
