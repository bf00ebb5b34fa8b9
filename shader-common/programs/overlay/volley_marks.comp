#version 460
// overlay: volley_marks. One invocation a chain row: a volley with live missiles gets the filled
// arrow head (points 13-15) turned to its heading on screen, in the own style for the viewer's
// team and the enemy style otherwise. With labels on, a member of a volley group draws nothing,
// a group's root draws the head 1.6 times as large at the group centre, and both write the count
// sign and their missile count beside the head.
#include "compute.glsl"
#include "marks.glsl"
#include "labels.glsl"
#include "glyphs.glsl"
layout(local_size_x = 64) in;

const float kHeadCentroid = 2.3333333;  // px: the head's centroid lies on the volley
const float kBehind = 4.666667;         // px behind the head, along its heading, the count starts from
const float kGroupScale = 1.6;

void main() {
  uint chain = gl_GlobalInvocationID.x;
  if (chain >= params.chain_rows) return;
  vec3 v;
  if (!volley_at(chain, v)) return;
  float heading = 0.0;
  float angle = 0.0;
  vec3 at, ahead;
  if (project(v, at) && project(v + volley_sums[chain].velocity.xyz, ahead)) {
    vec2 d = ahead.xy - at.xy;
    heading = atan(d.y, d.x);
    angle = heading + 1.5707963267949;
  }
  uint team = chain_words[chain * kChainRowWords + 43u];
  uvec4 style = team == params.team ? params.styles[0] : params.styles[2];

  float grow = 1.0;
  vec2 to_centre = vec2(0.0);
  uint count = floatBitsToUint(volley_sums[chain].offset_count.w);
  bool counted = false;
  uint x = labels.ship_labels + chain;
  if ((labels.flags & 1u) != 0u && placed(x)) {
    uint mode = mode_of(x);
    if (mode == 1u) return;
    if (mode == 2u) {
      grow = kGroupScale;
      to_centre = group_centre(x) - rec_point(x);
      count = load(labels.groups_at + x * kGroupWords + 3u);
    }
    counted = true;
  }

  // The offset is the head's own (0, centroid) grown, plus the group centre turned into the
  // head's frame.
  float c = cos(-angle), sn = sin(-angle);
  vec2 shifted = vec2(to_centre.x * c - to_centre.y * sn, to_centre.x * sn + to_centre.y * c);
  Mark m = shape_mark(v, 0.0, 13u, 3u, true, angle, vec3(vec2(0.0, kHeadCentroid * grow) + shifted, grow),
                      (style.z & 7u) | kMarkFilled, style.x, uintBitsToFloat(style.y));
  emit(m);

  if (!counted) return;
  vec2 along = vec2(cos(heading), sin(heading));
  vec2 pen = to_centre - along * kBehind * grow + vec2(9.0, -1.0 - 0.5 * labels.line_px + labels.drop_px);
  count_text(count, v, 0.0, pen, style.x);
}
