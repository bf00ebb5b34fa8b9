// Projection into overlay pixels, for programs that declared the view and params blocks.

float view_near() { return view.near_words.x; }

vec4 clip_of(vec3 p) { return view.view_projection * vec4(p, 1.0); }

// A clip-space point (w at least the near distance) to overlay pixels.
vec2 pixel_of(vec4 c) {
  vec4 v = params.viewport;
  return vec2(v.x + (c.x / c.w * 0.5 + 0.5) * v.z, v.y + (0.5 - c.y / c.w * 0.5) * v.w);
}

bool project(vec3 p, out vec3 screen) {
  vec4 c = clip_of(p);
  screen = vec3(0.0);
  if (c.w < view_near()) return false;
  screen = vec3(pixel_of(c), c.z / c.w);
  return true;
}

// Pixels a metre covers at distance d.
float pixel_factor(float d) {
  vec3 row = vec3(view.view_projection[0][1], view.view_projection[1][1], view.view_projection[2][1]);
  return length(row) * params.viewport.w * 0.5 / max(d, 0.001);
}

