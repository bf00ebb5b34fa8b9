// Group 1 of the aim and compaction kernels, "cull parts": the aim parameters, each ship row's
// first part + 1, each part's target missile + 1, the part rows and the mount arcs.
layout(std140, set = 1, binding = 0) uniform AimBlock {
  float elapsed;
  uint step;
  uint part_count;
  uint reserved;
} aim_params;
layout(std430, set = 1, binding = 1) readonly buffer PartBases { uint part_bases[]; };
layout(std430, set = 1, binding = 2) readonly buffer PartTargets { uint part_targets[]; };
layout(std430, set = 1, binding = 3) buffer PartRows { PartRow parts[]; };
layout(std430, set = 1, binding = 4) readonly buffer MountArcs { MountArc arcs[]; };
