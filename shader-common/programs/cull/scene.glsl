// Group 1 of the culling kernels, "cull scene": the scene's ship, placed, missile and chain rows.
layout(std430, set = 1, binding = 0) readonly buffer ShipRows { ShipRow ships[]; };
layout(std430, set = 1, binding = 1) readonly buffer PlacedRows { PlacedRow placed[]; };
layout(std430, set = 1, binding = 2) readonly buffer MissileRows { MissileRow missiles[]; };
layout(std430, set = 1, binding = 3) readonly buffer ChainRows { ChainRow chains[]; };
