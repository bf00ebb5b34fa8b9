// The bind groups of the "overlay" programs, laid out by the shared records.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/view.hpp"
#include "shader-common/src/overlay.hpp"
layout(std430, set = 0, binding = 0) readonly buffer ViewBlock { View view; };
layout(std430, set = 0, binding = 1) readonly buffer LabelBlock { LabelParams label_params; };
layout(std430, set = 0, binding = 2) buffer Items { OverlayItem items[]; };
layout(std430, set = 0, binding = 3) buffer Anchors { Anchor anchors[]; };
