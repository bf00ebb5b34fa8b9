// What the mesh and impostor programs bind alike, after each has declared its own view block
// (binding 0 of group 0), which reads a different length of the `View` record:
//   group 0, bindings 1–5: the sun and ambient light, the sky parameters and the view's lights;
//   group 1, bindings 0–1: the instances the cull pass placed, and the draw records.
// The includer brings view.hpp, sky.hpp, draws.hpp and light_bins.hpp first.
layout(std140, set = 0, binding = 1) uniform SceneLightBlock { SceneLight scene_light; };
layout(std140, set = 0, binding = 2) uniform SkyParamsBlock { SkyParams sky; };
layout(std140, set = 0, binding = 3) uniform LightParamsBlock { LightParams light_params; };
layout(std430, set = 0, binding = 4) readonly buffer LightCountWords { uint light_counts[]; };
layout(std430, set = 0, binding = 5) readonly buffer KeptLights { Light lights[]; };

// One placed instance (or one node of it), written by the cull pass.
struct VisibleRow {
  vec3 position;  // relative to the camera, metres
  float scale;
  vec4 rotation;  // x, y, z, w
  uint fade_tier;
  uint drawn_tier;
  uint fade;
  uint near;
};
layout(std430, set = 1, binding = 0) readonly buffer VisibleRows { VisibleRow visible[]; };
layout(std430, set = 1, binding = 1) readonly buffer MeshDraws { MeshDraw draws[]; };
