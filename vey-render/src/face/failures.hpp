#pragma once
// vey-render's face (see face/gpu.hpp): the renderer's failures as values, for the client's
// reports, notices and decisions. No GPU code: the readers may include it.
//
//   if (std::holds_alternative<gpu::DeviceLost>(failure)) …   // a gpu::GpuFailure from the slot
//   std::expected<void, memory::OutOfBudget> grown = …;       // the memory line refused a resource
//
// Parts: `gpu::GpuFailure` (a device failure) and its `gpu::Slot`, `gpu::GpuBuildError` and the
// adapter requirements it names (`gpu::Missing`, `gpu::AdapterSummary`), `memory::OutOfBudget` (a
// refusal of the memory line), `scene::OpenSceneError` (a scene that could not open) and
// `assets::InstallError` (a kind, the sky or the smoke that could not install).
#include "vey-render/src/assets/install_error.hpp"
#include "vey-render/src/gpu/build_error.hpp"
#include "vey-render/src/gpu/failure.hpp"
#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"
#include "vey-render/src/scene/open_error.hpp"
