#pragma once
// Test support: a pass's pipeline jobs built all at once on the calling thread, each settled into
// its slot as the pipeline workers would settle it.
#include <memory>
#include <optional>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"

namespace vey_render::test {

template <class Jobs>
void build_jobs(const vk::Device& device, Jobs& jobs) {
  const pipeline::PipelineContext context{device, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
  for (auto& job : jobs) pipeline::settle(job.slot, job.build(context));
}

}  // namespace vey_render::test
