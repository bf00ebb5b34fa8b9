// ui: the bindings of the UI toolkit's draws. Group 0 is the screen, group 1 one texture of the UI
// renderer with its sampler.
layout(set = 0, binding = 0) uniform UiScreen {
  // Points to clip space: clip = position × scale + offset (y up).
  vec2 scale;
  vec2 offset;
  // 1 when the renderer dithers its output, else 0.
  float dithering;
} screen;
layout(set = 1, binding = 0) uniform texture2D ui_texture;
layout(set = 1, binding = 1) uniform sampler ui_sampler;
