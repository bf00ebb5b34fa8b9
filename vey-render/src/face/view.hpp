#pragma once
// vey-render's face (see face/gpu.hpp): the view maths the client's picture and camera share with
// the renderer. Plain arithmetic (vey_render_view), no GPU.
//
//   auto time = view::RenderTime::make(tick, fraction);              // none unless 0 ≤ fraction < 1
//   const auto eye = view::orbit_eye(target, distance_m, yaw, pitch); // a camera pose's eye, if on the grid
//   const auto near = view::NearObjects::nearest(candidates, sources, {eye, time, reach_m, field});
//
// Parts: `view::RenderTime` (the render clock's reading), `view::CameraPose` (a camera),
// `view::NearObjects` (the two objects nearest the camera, which the clip frame cuts).
#include "vey-render/src/view/near.hpp"
#include "vey-render/src/view/pose.hpp"
#include "vey-render/src/view/time.hpp"
