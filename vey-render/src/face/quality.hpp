#pragma once
// vey-render's face (see face/gpu.hpp): how much the renderer draws and what it costs, for the
// client's preset, graphics settings and governor. CPU rules (vey_render_rules), no GPU.
//
//   quality::Quality ceiling = quality::Quality::highest();
//   ceiling[quality::Knob::RenderScale] = quality::Level{4};
//   const auto lower = gpu::step_down(ceiling);             // the next cheaper quality, if any
//
// Parts: `quality::Quality`, `Knob` and `Level` (the eight levels per knob), `quality::Tuning` (a
// view's look constants), `quality::Stage` and `StageTimes` (the frame's timed stages),
// `quality::Bytes` (memory figures), `gpu::step_down` (the step-down order), the post chain's
// parameters (`post::PostTuning`, `exposure_params`, …) and `cull::mesh_distance_bias`.
#include "vey-render/src/cull/distance.hpp"
#include "vey-render/src/gpu/step_down.hpp"
#include "vey-render/src/post/params.hpp"
#include "vey-render/src/quality/bytes.hpp"
#include "vey-render/src/quality/quality.hpp"
#include "vey-render/src/quality/stage.hpp"
#include "vey-render/src/quality/tuning.hpp"
