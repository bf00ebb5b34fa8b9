// Group 3 of the rock programs.
layout(set = 3, binding = 0) uniform texture2D rock_base;
layout(set = 3, binding = 1) uniform texture2D rock_normal;
layout(std140, set = 3, binding = 2) uniform RockBlock { RockParams rock; };
