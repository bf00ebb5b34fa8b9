// ui: the bindings of the UI toolkit's draws. Group 0 is the screen, group 1 one texture of the UI
// renderer with its sampler.
layout(set = 0, binding = 0) uniform UiScreen {
  // Points to clip space: clip = position × scale + offset (y up).
  vec2 scale;
  vec2 offset;
  // 1 when the renderer dithers its output, else 0.
  float dithering;
  // 1 when the target codes what it is given as sRGB (so the output must be linear), else 0.
  float srgb_target;
} screen;
layout(set = 1, binding = 0) uniform texture2D ui_texture;
layout(set = 1, binding = 1) uniform sampler ui_sampler;
