#version 460
// mesh: rock_cap_fragment. FIXME: the sun's irradiance and the cap coverage arrive with the mesh
// shading.
#include "bindings.glsl"
#include "rock_bindings.glsl"
#include "shade.glsl"
void main() {
  vec3 base = textureLod(sampler2D(rock_base, material_sampler), vec2(0.5), 16.0).rgb;
  colour = vec4(base * rock.value * camera.time_cap.y, 1.0);
}
