#pragma once
// vey-render's face: what the client includes of the renderer, and nothing else of it (layers.py
// fails an include of any other vey-render header from outside vey-render). Each face header names
// the parts it shows and what they are for; the parts' own headers hold the rules.
//
// | header             | for                                                                           | GPU code |
// |--------------------|-------------------------------------------------------------------------------|----------|
// | face/gpu.hpp       | the GPU root: build it for a window, draw frames, open scenes                 | yes      |
// | face/frame.hpp     | one redraw: view requests, scene handles, the frame's result and errors       | headers  |
// | face/failures.hpp  | the failures as values: the GPU's, the memory line's, a scene's, an install's | no       |
// | face/view.hpp      | the view maths: render time, camera pose, nearest objects                     | no       |
// | face/records.hpp   | what the picture tells a scene: changes, CPU rows, overlays                   | no       |
// | face/readbacks.hpp | the missile books the client reads back: volleys, ledger, firings, parts      | no       |
// | face/quality.hpp   | quality levels, tuning, stages and the figures the governor weighs            | no       |
// | face/ui.hpp        | the UI toolkit's frame and the label records the renderer draws               | no       |
// | face/testing.hpp   | tests and fault injection: the device's test hooks, the missile pass          | yes      |
//
// The headers marked "no" reach only the renderer's CPU-side libraries (vey_render_view, _rules,
// _kinds, _books, _changes), so the client's readers and their sanitizer builds may include them;
// "headers" compiles the GPU layer's headers but calls none of it.
//
// This header, the GPU root:
//
//   auto tree = VEY_TRY(gpu_root::Gpu::build(recorded, window, after_device_lost, settings));
//   gpu_root::Gpu& gpu = tree.value();
//   gpu.configure(width, height);                          // each resize, in physical pixels
//   auto frame = gpu.frame(window, {requests, &ui_frame}); // gpu::Drawn, gpu::Skipped or a gpu::FrameError
//   auto scene = gpu.open_scene(…);                        // a scene::SceneHandle the picture fills
//
// Parts: `gpu_root::Gpu` (the one handle on drawing), `renderer::Renderer` and `frame::draw` (the
// passes and one frame's recording, for benchmarks that draw without a window), `scene::Scene` (an
// open match scene) with the parts it opens with (`renderer::scene_parts`, among them the missile
// mirror `missiles::Mirror`), `assets::Installed` (an installed model kind),
// `pipeline::PipelineCache` (the pipeline cache file), `vk::Surface` (the window's surface), the
// debug markers and `gpu_root::start_instance_ahead` (the driver loaded beside the window's making).
#include "vey-render/src/face/failures.hpp"
#include "vey-render/src/face/frame.hpp"
#include "vey-render/src/assets/assets.hpp"
#include "vey-render/src/frame/draw.hpp"
#include "vey-render/src/gpu_root/gpu.hpp"
#include "vey-render/src/gpu_root/instance_ahead.hpp"
#include "vey-render/src/markers/markers.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/pipeline/cache.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/vk/surface.hpp"
