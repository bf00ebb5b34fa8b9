#version 460
// ui: ui_fs. The toolkit's colours and textures hold sRGB-coded values and are meant to be mixed
// as such: a plain target (a plain view of the sRGB surface among them) takes and blends them as
// they are. An sRGB target drawn into as it is codes what it is given, so for one the product is
// decoded here, and blending then happens on linear values.
#include "bindings.glsl"
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;
layout(location = 0) out vec4 colour;

vec3 decode_srgb(vec3 c) {
  vec3 low = c / 12.92;
  vec3 high = pow((c + 0.055) / 1.055, vec3(2.4));
  return mix(high, low, lessThanEqual(c, vec3(0.04045)));
}

// Interleaved gradient noise in [0, 1): breaks the bands of smooth gradients at 8 bits.
float gradient_noise(vec2 pixel) {
  return fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715))));
}

void main() {
  vec4 c = v_colour * texture(sampler2D(ui_texture, ui_sampler), v_uv);
  vec3 coded = c.rgb + screen.dithering * (gradient_noise(gl_FragCoord.xy) - 0.5) / 255.0;
  coded = clamp(coded, 0.0, 1.0);
  colour = vec4(screen.srgb_target > 0.5 ? decode_srgb(coded) : coded, c.a);
}
