/*
 * Draws rounds as instanced quads with no vertex buffer: the index buffer supplies the corners and
 * the instance count supplies the lanes. `make` creates the layout and indices and queues a job
 * that later fills a shared pipeline slot. `draw` reads that slot each time and records nothing
 * until it is filled, so callers may start drawing before the pipeline is built.
 */
#include "vey-render/src/rounds/pass.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/render_pipeline.hpp"

namespace vey_render::rounds {

namespace {

namespace vk = vey_render::vk;

// Two triangles over corners 0 to 3, sharing the edge between 1 and 2.
constexpr std::array<std::uint32_t, 6> kQuadIndices{0, 1, 2, 2, 1, 3};
constexpr std::uint32_t kSceneSamples = 4;

vk::BindGroupLayout make_layout(const vk::Device& device) {
  using vk::BindingType;
  return device.create_bind_group_layout({kRoundsLayout,
                                          {{.binding = 0, .type = BindingType::Uniform},
                                           {.binding = 1, .type = BindingType::Uniform},
                                           {.binding = 2, .type = BindingType::ReadOnlyStorage},
                                           {.binding = 3, .type = BindingType::ReadOnlyStorage},
                                           {.binding = 4, .type = BindingType::ReadOnlyStorage},
                                           {.binding = 5, .type = BindingType::ReadOnlyStorage},
                                           {.binding = 6, .type = BindingType::ReadOnlyStorage}}});
}

// The rounds glow over the scene: tested against its depth but never hiding what is drawn after
// them, premultiplied so that a faded round adds less light.
vk::RenderPipeline make_pipeline(const pipeline::PipelineContext& context, const vk::BindGroupLayout& layout) {
  // The source is added whole and the scene is dimmed by its alpha: colour 0.5 with alpha 0.25
  // over a scene value of 1.0 gives 0.5 + 0.75 = 1.25.
  const vk::BlendComponent over{vk::BlendFactor::One, vk::BlendFactor::OneMinusSrcAlpha};
  const std::array layouts{layout};
  return render_pipeline::render_pipeline(
      context, kRoundsPipeline, layouts, shader::Module::rounds, {"rounds_vs", {}},
      {vk::PrimitiveTopology::TriangleList, vk::CullMode::None},
      vk::DepthStencilState{vk::TextureFormat::Depth32Float, false, vk::CompareFunction::Greater},
      {kSceneSamples, false},
      render_pipeline::FragmentStage{
          "rounds_fs", {{vk::TextureFormat::Rgba16Float, vk::BlendState{over, over}, vk::ColorWrite::kAll}}});
}

}  // namespace

std::uint32_t round_instances(std::uint64_t firing_rows) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Dividing before comparing keeps the product within 32 bits: 134217727 rows give 4294967264
  // instances, while one row more would reach 2^32 and is clamped to 4294967295.
  return static_cast<std::uint32_t>(firing_rows > kMax / kLanesPerFiring ? kMax : firing_rows * kLanesPerFiring);
}

pass::Made<RoundsPass> RoundsPass::make(const pass::ContextView& context, pass::Jobs& jobs) {
  // The only step that can be refused comes first, so a refusal leaves `jobs` unchanged.
  auto indices = VEY_TRY(binding::holding(context, kQuadIndicesLabel, vk::BufferUsage::kIndex, memory::Subsystem::Mesh,
                                          std::as_bytes(std::span(kQuadIndices))));
  vk::BindGroupLayout layout = make_layout(context.device);
  // Shared by the job and the pass, so the pipeline the job builds becomes visible to `draw`.
  auto slot = std::make_shared<pipeline::Slot<vk::RenderPipeline>>();
  jobs.push_back(pipeline::PipelineJob::render(
      kRoundsPipeline, false, slot,
      [layout](const pipeline::PipelineContext& c) { return make_pipeline(c, layout); }));
  return RoundsPass(std::move(layout), std::move(indices), std::move(slot));
}

bool RoundsPass::draw(const vk::Device& device, vk::RenderPass& pass, const RoundsFrame& frame) const {
  const vk::RenderPipeline* pipeline = pipeline_->get();
  if (!pipeline) return false;
  // Capped by what the buffer can hold: with 320 bytes there is room for 10 poses, so a count of
  // 12 becomes 10.
  const std::uint64_t poses = std::min(frame.ship_poses, frame.poses.size() / kPoseBytes);
  // Leaving here also keeps a zero-length pose range out of the bind group.
  if (poses == 0 || frame.firing_rows == 0) return false;
  // Entries go in binding order 0 to 6, matching `make_layout`. The poses are bound only up to the
  // ship rows' end, so the vertex program's view of that buffer stops there.
  const vk::BindGroup group = binding::group(
      device, kRoundsGroup, layout_,
      {binding::whole(frame.view), binding::whole(frame.round_params), binding::whole(frame.firings),
       binding::whole(frame.latches), binding::range(frame.poses, 0, poses * kPoseBytes), binding::whole(frame.ships),
       binding::whole(frame.effect_kinds)});
  pass.set_pipeline(*pipeline);
  pass.set_bind_group(0, group);
  pass.set_index_buffer(indices_.get(), vk::IndexFormat::Uint32);
  pass.draw_indexed(static_cast<std::uint32_t>(kQuadIndices.size()), round_instances(frame.firing_rows), 0, 0, 0);
  return true;
}

}  // namespace vey_render::rounds
