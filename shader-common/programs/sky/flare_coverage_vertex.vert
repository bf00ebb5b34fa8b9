#version 460
// sky: flare_coverage_vertex. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
  gl_PointSize = 1.0;  // drawn as a point list
}
