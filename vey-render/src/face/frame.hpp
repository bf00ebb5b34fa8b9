#pragma once
// vey-render's face (see face/gpu.hpp): one redraw as the client asks for it and hears back, without
// the renderer behind it: the view requests (each pointing at a scene handle), the frame's result
// and its errors, and the surface acquire's outcomes.
//
//   pass::ViewRequest request{pose, near, &view, &scene, &quality, &tuning, {0, 0}, {1280, 720}, time};
//   auto frame = gpu.frame(window, {requests, &ui_frame});
//   if (!frame) end_run(frame.error());                       // every gpu::FrameError ends the run
//   else if (auto* drawn = std::get_if<gpu::Drawn>(&*frame)) governor.note(drawn->cpu, drawn->stage_times);
//
// Parts: `gpu::FrameRequest`, `gpu::Frame` (`Drawn` or `Skipped`) and `gpu::FrameError`,
// `pass::ViewRequest` (one view to draw), `scene::SceneHandle` (the client's owning handle on an
// open scene and the figures the frame reads of it), the acquire steps' results.
#include "vey-render/src/gpu/acquire.hpp"
#include "vey-render/src/gpu/frame.hpp"
#include "vey-render/src/scene/handle.hpp"
