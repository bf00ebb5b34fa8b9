#version 460
// smoke: draw::sprite_wide_fs. At half resolution: the farthest depth of the 2 × 2 full pixels
// under the half pixel; lights are looked up at the full-resolution pixel.
#include "bindings.glsl"
#include "sprite_records.glsl"
#include "light_tiles.glsl"
float scene_depth_at(vec2 pixel) { return texelFetch(scene_depth, ivec2(pixel), 0).y; }
vec2 full_pixel(vec2 pixel) { return vec2(light_f(6u), light_f(7u)) + 2.0 * pixel; }
#include "sprite_fs.glsl"
void main() { sprite_fragment(gl_FragCoord.xy); }
