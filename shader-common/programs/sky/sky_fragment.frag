#version 460
// sky: sky_fragment. The sky image in the pixel's direction and the limb-darkened sun disc.
#include "bindings.glsl"
layout(set = 1, binding = 0) uniform texture2D sky_image;
layout(set = 1, binding = 1) uniform sampler sky_sampler;
layout(location = 0) in vec2 ndc;
layout(location = 1) flat in float sin_drawn;
layout(location = 2) flat in vec3 disc;
layout(location = 0) out vec4 colour;
void main() {
  vec3 d = sky_direction(view.inverse_view_projection, ndc.x, ndc.y);
  vec2 uv = sky_uv(d);
  vec2 dx = dFdx(uv);
  vec2 dy = dFdy(uv);
  dx.x = wrap_half(dx.x);
  dy.x = wrap_half(dy.x);
  vec3 sky = textureGrad(sampler2D(sky_image, sky_sampler), uv, dx, dy).rgb;
  float r = disc_r(d, light.direction, sin_drawn);
  float s = disc_edge(r, fwidth(r));
  colour = vec4(sky * params.sky_brightness + disc * limb_darkening(r) * s, 1.0);
}
