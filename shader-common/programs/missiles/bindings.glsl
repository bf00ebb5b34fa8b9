// The bind groups of the "missiles" programs, laid out by the shared records.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/view.hpp"
#include "shader-common/src/missile.hpp"
layout(std430, set = 0, binding = 0) buffer Flights { MissileFlight flights[]; };
layout(std430, set = 0, binding = 1) buffer States { MissileState states[]; };
layout(std430, set = 0, binding = 2) buffer Launches { LaunchState launches[]; };
layout(std430, set = 0, binding = 3) buffer ShipRows { ShipRow ships[]; };
