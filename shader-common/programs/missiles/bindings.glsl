// The shared records of the "missiles" programs. Each kernel declares its own bind groups (the
// layouts differ); mirror.glsl holds those of "missile mirror" and "mirror ships". Every access is
// checked against its array's length.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/missiles.hpp"

// The `MirrorParams` window through std140: tick, now, fraction, missile rows | chain rows,
// firing rows, steps, then-sums flag.
#define MIRROR_PARAMS_BLOCK                                                      \
  layout(std140, set = 0, binding = 0) uniform ParamsBlock { uvec4 words[2]; } params;
