#pragma once
// What every pass of the renderer is built from: the GPU context and the renderer's one list of
// pipeline jobs, to which its constructor appends its own (the pipeline workers build them later).
#include <expected>
#include <vector>

#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/pass/call_log.hpp"

namespace vey_render::pass {

using Jobs = std::vector<pipeline::PipelineJob>;

template <class T>
using Made = std::expected<T, memory::OutOfBudget>;
using Done = std::expected<void, memory::OutOfBudget>;

}  // namespace vey_render::pass
