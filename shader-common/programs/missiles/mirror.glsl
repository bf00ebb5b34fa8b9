// "missile mirror" (set 0) and "mirror ships" (set 1), as step and sum_volleys bind them.
#include "bindings.glsl"
MIRROR_PARAMS_BLOCK
layout(std430, set = 0, binding = 1) buffer MissileRows { MissileRow rows[]; };
layout(std430, set = 0, binding = 2) readonly buffer ChainRows { ChainRow chains[]; };
layout(std430, set = 0, binding = 3) readonly buffer Members { uint members[]; };
layout(std430, set = 0, binding = 4) buffer Sums { VolleySum sums[]; };
layout(std430, set = 1, binding = 0) readonly buffer ShipRows { ShipRow ships[]; };
