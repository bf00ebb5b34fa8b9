/*
 * Describes to the device how the overlay's buffers and textures are bound, and queues the jobs
 * that build its three render pipelines. The layouts are made once and shared: the pipelines are
 * built against them, and the bind groups made each time a buffer changes must match them entry
 * for entry. Finished pipelines arrive in shared slots, which the recording code checks before it
 * draws.
 */
#include "vey-render/src/overlay/layouts.hpp"

#include <memory>

#include "vey-render/src/render_pipeline.hpp"

namespace vey_render::overlay {
namespace {

using vk::BindingType;

// An entry's binding number is its position in `types`. Reordering a list therefore means
// reordering the shader's bindings and each bind group made from that layout.
vk::BindGroupLayout layout(const vk::Device& device, std::string_view label, std::vector<BindingType> types) {
  std::vector<vk::BindGroupLayoutEntry> entries;
  for (std::uint32_t i = 0; i < types.size(); ++i) entries.push_back({i, types[i]});
  return device.create_bind_group_layout({std::string(label), std::move(entries)});
}

}  // namespace

OverlayLayouts OverlayLayouts::make(const vk::Device& device) {
  constexpr auto U = BindingType::Uniform;
  constexpr auto R = BindingType::ReadOnlyStorage;
  constexpr auto W = BindingType::Storage;
  // Built by hand because the helper above sets only a type, and this texture must be declared
  // multisampled.
  vk::BindGroupLayoutEntry depth{0, BindingType::SampledTexture};
  depth.multisampled = true;
  return OverlayLayouts{
      .view = layout(device, "overlay view", {U, U, R, R, R, W, W, W, W}),
      .scene = layout(device, "overlay scene", {R, R, R}),
      .cull = layout(device, "overlay cull", {R, R, R}),
      .labels = layout(device, "overlay labels", {U, W, W}),
      .draw_view = layout(device, "overlay draw view", {U, U, R, R}),
      .tier = layout(device, "overlay tier", {R}),
      .scene_depth = device.create_bind_group_layout({"overlay scene depth", {depth}}),
      .glyphs = layout(device, "overlay glyphs", {U, R, BindingType::SampledTexture, BindingType::Sampler}),
      .holograms_view = layout(device, "overlay holograms view", {U, U, R}),
      .holograms_kind = layout(device, "overlay holograms kind", {R, R, R, R, R, R}),
  };
}

// Each job needs a slot of its own. The slots are shared pointers, so the pass and the queued job
// see the same one.
DrawSlots DrawSlots::make() {
  return {std::make_shared<pipeline::Slot<vk::RenderPipeline>>(), std::make_shared<pipeline::Slot<vk::RenderPipeline>>(),
          std::make_shared<pipeline::Slot<vk::RenderPipeline>>()};
}

void append_draw_jobs(pass::Jobs& jobs, const OverlayLayouts& layouts, vk::TextureFormat format,
                      const DrawSlots& slots) {
  using render_pipeline::FragmentStage;
  using render_pipeline::MultisampleState;
  using render_pipeline::PrimitiveState;
  using render_pipeline::VertexStage;
  // Straight alpha over the finished picture; the target's alpha gathers coverage.
  const vk::BlendState over{{vk::BlendFactor::SrcAlpha, vk::BlendFactor::OneMinusSrcAlpha},
                            {vk::BlendFactor::One, vk::BlendFactor::OneMinusSrcAlpha}};
  // The build function runs after this call has returned, so it captures the groups, format and
  // blend state by value. The label and entry names are captured as views and pointers, which
  // works because they refer to string constants.
  const auto job = [&](std::string_view label, const pipeline::RenderSlot& slot, std::vector<vk::BindGroupLayout> groups,
                       const char* vertex, const char* fragment) {
    jobs.push_back(pipeline::PipelineJob::render(
        label, false, slot, [label, groups = std::move(groups), vertex, fragment, format, over](const pipeline::PipelineContext& c) {
          return render_pipeline::render_pipeline(c, label, groups, shader::Module::overlay, VertexStage{vertex, {}},
                                                  PrimitiveState{vk::PrimitiveTopology::TriangleList, vk::CullMode::None},
                                                  std::nullopt, MultisampleState{1, false},
                                                  FragmentStage{fragment, {{format, over}}});
        }));
  };
  // The position in each list is the set number used when drawing. Marks and holograms both have
  // the scene depth at set 2, which the shared fragment entry mark_fs relies on.
  job(kMarksPipeline, slots.marks, {layouts.draw_view, layouts.tier, layouts.scene_depth}, "mark_vs", "mark_fs");
  job(kHologramsPipeline, slots.holograms, {layouts.holograms_view, layouts.holograms_kind, layouts.scene_depth},
      "hologram_vs", "mark_fs");
  job(kGlyphsPipeline, slots.glyphs, {layouts.draw_view, layouts.glyphs}, "glyph_vs", "glyph_fs");
}

}  // namespace vey_render::overlay
