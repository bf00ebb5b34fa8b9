// Group 0 of every "smoke" program, "sprite uniforms": the view, the sprite params, the light
// parameters, the scene light, the sky parameters and the cull parameters. Uniform blocks keep
// std140's rules, so each record travels as whole vec4 words and is read through the accessors
// below by its word index.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/smoke.hpp"
#include "shader-common/src/smoke_shade.hpp"

layout(std140, set = 0, binding = 0) uniform ViewBlock { uvec4 view_words[12]; };
layout(std140, set = 0, binding = 1) uniform SpriteBlock { uvec4 sprite_words[10]; };
layout(std140, set = 0, binding = 2) uniform LightBlock { uvec4 light_words[11]; };
layout(std140, set = 0, binding = 3) uniform SceneLightBlock { uvec4 scene_light_words[11]; };
layout(std140, set = 0, binding = 4) uniform SkyBlock { uvec4 sky_words[3]; };
layout(std140, set = 0, binding = 5) uniform CullBlock { uvec4 cull_words[9]; };

uint view_u(uint i) { return view_words[i / 4u][i % 4u]; }
float view_f(uint i) { return uintBitsToFloat(view_u(i)); }
uint sprite_u(uint i) { return sprite_words[i / 4u][i % 4u]; }
float sprite_f(uint i) { return uintBitsToFloat(sprite_u(i)); }
float light_f(uint i) { return uintBitsToFloat(light_words[i / 4u][i % 4u]); }
uint light_u(uint i) { return light_words[i / 4u][i % 4u]; }
float scene_light_f(uint i) { return uintBitsToFloat(scene_light_words[i / 4u][i % 4u]); }
float sky_f(uint i) { return uintBitsToFloat(sky_words[i / 4u][i % 4u]); }
vec4 cull_plane(uint p) { return uintBitsToFloat(cull_words[p]); }

// The live rings, the lanes and the key capacity of the sprite params.
uint live_rings() { return sprite_u(0u); }
uint lane_count() { return sprite_u(1u); }
uint key_capacity() { return sprite_u(2u); }

// The view record's clip matrix (words 0-15, column-major) and its inverse (16-31).
mat4 view_clip() {
  return mat4(uintBitsToFloat(view_words[0]), uintBitsToFloat(view_words[1]), uintBitsToFloat(view_words[2]),
              uintBitsToFloat(view_words[3]));
}
mat4 view_clip_inverse() {
  return mat4(uintBitsToFloat(view_words[4]), uintBitsToFloat(view_words[5]), uintBitsToFloat(view_words[6]),
              uintBitsToFloat(view_words[7]));
}

// What the puff model reads of the frame: the view record's parts and the sprite params.
SmokeFrame smoke_frame() {
  SmokeFrame f;
  mat4 m = view_clip();
  f.row1 = vec3(m[0][1], m[1][1], m[2][1]);
  f.height = view_f(33u);
  f.origin_x = int(view_u(40u));
  f.origin_y = int(view_u(41u));
  f.origin_z = int(view_u(42u));
  f.tick = view_u(43u);
  f.fraction = view_f(44u);
  f.spacing = sprite_f(4u);
  f.limit = sprite_f(5u);
  for (int i = 0; i < 5; ++i) f.planes[i] = cull_plane(uint(i));
  for (int i = 0; i < 32; ++i) f.w[i] = sprite_f(8u + uint(i));
  return f;
}

// The sky's ambient light plus the sun on smoke facing n.
vec3 sky_and_sun(vec3 n, SmokeFrame f) {
  vec3 band0 = vec3(scene_light_f(8u), scene_light_f(9u), scene_light_f(10u));
  vec3 sun_direction = vec3(scene_light_f(0u), scene_light_f(1u), scene_light_f(2u));
  vec3 sun_colour = vec3(scene_light_f(4u), scene_light_f(5u), scene_light_f(6u));
  return smoke_sky(band0, sky_f(0u), f.w[8]) + smoke_sun(sun_colour, sun_direction, scene_light_f(3u), n, f.w[9], f.w[19]);
}

// The pixel of a point relative to the eye (the screen centre behind the eye), in target pixels.
vec2 screen_of(vec3 p) {
  vec2 origin = vec2(light_f(6u), light_f(7u));
  vec2 size = vec2(view_f(32u), view_f(33u));
  vec4 c = view_clip() * vec4(p, 1.0);
  if (!(c.w > 0.0)) return origin + 0.5 * size;
  return origin + vec2((c.x / c.w * 0.5 + 0.5) * size.x, (0.5 - c.y / c.w * 0.5) * size.y);
}
