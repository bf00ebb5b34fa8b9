// A capsule fragment, shaded by the shared capsule rule against the view's planar depth.
#extension GL_EXT_samplerless_texture_functions : require
layout(set = 2, binding = 8) uniform texture2D planar_depth_image;
layout(location = 0) in vec3 capsule_position;
layout(location = 1) flat in vec3 capsule_tail;
layout(location = 2) flat in vec3 capsule_head;
layout(location = 3) flat in vec2 capsule_radii;
layout(location = 4) flat in vec3 capsule_tail_colour;
layout(location = 5) flat in vec3 capsule_head_colour;
layout(location = 0) out vec4 colour;

float scene_planar_depth() { return texelFetch(planar_depth_image, ivec2(gl_FragCoord.xy), 0).r; }

Capsule fragment_capsule() {
  Capsule c;
  c.drawn = true;
  c.tail = capsule_tail;
  c.head = capsule_head;
  c.tail_radius = capsule_radii.x;
  c.head_radius = capsule_radii.y;
  c.tail_colour = capsule_tail_colour;
  c.head_colour = capsule_head_colour;
  return c;
}

// The capsule's fragment; a discarded one never returns.
CapsuleFragment capsule_here(float least_pixels) {
  CapsuleFragment f = capsule_fragment(load_view(), capsule_position, fragment_capsule(), least_pixels,
                                       scene_planar_depth());
  if (!f.drawn) discard;
  return f;
}
