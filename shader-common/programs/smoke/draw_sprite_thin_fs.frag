#version 460
// smoke: draw::sprite_thin_fs. At full resolution: the scene's planar depth at the pixel.
#include "bindings.glsl"
#include "sprite_records.glsl"
#include "light_tiles.glsl"
float scene_depth_at(vec2 pixel) { return texelFetch(scene_depth, ivec2(pixel), 0).x; }
vec2 full_pixel(vec2 pixel) { return pixel; }
#include "sprite_fs.glsl"
void main() { sprite_fragment(gl_FragCoord.xy); }
