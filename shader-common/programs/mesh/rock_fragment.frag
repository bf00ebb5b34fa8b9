#version 460
// mesh: rock_fragment, drawn where the pre-pass left equal depth. FIXME: the world-space
// projection of the rock textures and the shading arrive with the mesh shading; until then the
// base texture's mean stands for the albedo.
#include "bindings.glsl"
#include "rock_bindings.glsl"
#include "shade.glsl"
void main() {
  vec3 base = textureLod(sampler2D(rock_base, material_sampler), vec2(0.5), 16.0).rgb;
  colour = vec4(headlight(base * rock.value), 1.0);
}
