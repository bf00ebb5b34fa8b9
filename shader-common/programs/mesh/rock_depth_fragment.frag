#version 460
// mesh: rock_depth_fragment, the depth pre-pass of the rocks (colour writes off): the coverage
// alpha of the near fade and the level-of-detail dither decide which samples the rock covers.
#extension GL_EXT_nonuniform_qualifier : require
#include "bindings.glsl"
#include "shade.glsl"
layout(location = 0) out vec4 colour;
void main() {
  uint index = pixel_dither_index();
  float alpha = surface_alpha(index);
  discard_unless(lod_keep(fade_word, index, alpha));
  colour = vec4(0.0, 0.0, 0.0, alpha);
}
