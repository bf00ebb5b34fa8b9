/*
 * Describes the resource bindings of the post shaders and queues the building of their pipelines.
 * Each pipeline has a shared slot, held both by its job and by the Pipelines object, so a finished
 * build shows up in ready without further wiring. The layouts are used twice, for the pipelines
 * here and for the bind groups made elsewhere, and both have to agree with the shaders.
 */
#include "vey-render/src/post/pipelines.hpp"

#include <vector>

#include "vey-render/src/render_pipeline.hpp"

namespace vey_render::post {

namespace {

namespace vk = vey_render::vk;
using vk::BindingType;

vk::BindGroupLayout layout(const vk::Device& device, std::string_view label, std::vector<vk::BindGroupLayoutEntry> entries) {
  return device.create_bind_group_layout({std::string(label), std::move(entries)});
}

template <class Slot>
Slot slot() {
  // The slot starts empty; sharing it lets the job fill it wherever the Pipelines object has been
  // moved to.
  return std::make_shared<typename Slot::element_type>();
}

// The build runs later, so the job keeps its own layouts. The entry name is kept as a view and
// must outlive the job, which the string literals passed below do.
pipeline::PipelineJob kernel_job(pipeline::ComputeSlot into, std::string_view entry, std::vector<vk::BindGroupLayout> layouts) {
  return pipeline::PipelineJob{std::move(into),
                               [entry, layouts = std::move(layouts)](const pipeline::PipelineContext& c) -> pipeline::Built {
                                 return render_pipeline::compute_pipeline(c, shader::Module::post, entry, layouts);
                               },
                               entry, false};
}

pipeline::PipelineJob fragment_job(pipeline::RenderSlot into, std::string_view entry, std::vector<vk::BindGroupLayout> layouts,
                                   vk::ColorTargetState target) {
  return pipeline::PipelineJob::render(
      entry, false, std::move(into), [entry, layouts = std::move(layouts), target](const pipeline::PipelineContext& c) {
        // Every fragment pipeline uses the same vertex entry and takes no vertex buffers, which is
        // why a bare draw of three vertices is enough.
        return render_pipeline::render_pipeline(c, entry, layouts, shader::Module::post, {std::string(kPostVertex), {}},
                                                {}, std::nullopt, {},
                                                render_pipeline::FragmentStage{std::string(entry), {target}});
      });
}

}  // namespace

Layouts Layouts::make(const vk::Device& device) {
  // The values are matched to the fields by position, and all have the same type, so a swapped
  // pair would still compile. The true in the bloom view marks its parameters as taking a dynamic
  // offset, which each bloom draw supplies.
  return Layouts{
      layout(device, "exposure view", {{0, BindingType::Uniform}, {1, BindingType::Storage}, {2, BindingType::Uniform}}),
      layout(device, "exposure",
             {{0, BindingType::SampledTexture}, {1, BindingType::SampledTexture}, {2, BindingType::Sampler},
              {3, BindingType::Storage}}),
      layout(device, "bloom view", {{0, BindingType::Uniform, true}, {1, BindingType::ReadOnlyStorage}}),
      layout(device, "bloom", {{0, BindingType::SampledTexture}, {1, BindingType::Sampler}}),
      layout(device, "tonemap view",
             {{0, BindingType::Uniform}, {1, BindingType::ReadOnlyStorage}, {2, BindingType::ReadOnlyStorage}}),
      layout(device, "tonemap",
             {{0, BindingType::SampledTexture}, {1, BindingType::SampledTexture}, {2, BindingType::Sampler}}),
  };
}

Pipelines Pipelines::queue(const Layouts& l, vk::TextureFormat output, pass::Jobs& jobs) {
  Pipelines p;
  p.histogram_ = slot<pipeline::ComputeSlot>();
  p.reduce_ = slot<pipeline::ComputeSlot>();
  p.prefilter_ = slot<pipeline::RenderSlot>();
  p.down_ = slot<pipeline::RenderSlot>();
  p.up_ = slot<pipeline::RenderSlot>();
  p.tonemap_ = slot<pipeline::RenderSlot>();
  const vk::ColorTargetState bloom{kBloomFormat, std::nullopt};
  // The up passes add onto the level below: one times the source plus one times the destination.
  const vk::BlendComponent add{vk::BlendFactor::One, vk::BlendFactor::One};
  // The same sum serves colour and alpha: 0.25 drawn over 0.5 leaves 0.75. It works together with
  // the load operation of the up passes in record_at.
  const vk::ColorTargetState bloom_added{kBloomFormat, vk::BlendState{add, add}};
  jobs.push_back(kernel_job(p.histogram_, "exposure_histogram", {l.exposure_view, l.exposure}));
  jobs.push_back(kernel_job(p.reduce_, "exposure_reduce", {l.exposure_view, l.exposure}));
  jobs.push_back(fragment_job(p.prefilter_, "bloom_prefilter_fragment", {l.bloom_view, l.bloom}, bloom));
  jobs.push_back(fragment_job(p.down_, "bloom_down_fragment", {l.bloom_view, l.bloom}, bloom));
  jobs.push_back(fragment_job(p.up_, "bloom_up_fragment", {l.bloom_view, l.bloom}, bloom_added));
  // The one pipeline tied to the output's format; a surface of another format needs it built
  // again.
  jobs.push_back(fragment_job(p.tonemap_, "tonemap_fragment", {l.tonemap_view, l.tonemap}, {output, std::nullopt}));
  return p;
}

std::optional<Pipelines::Ready> Pipelines::ready() const {
  // Reads through the slot pointers, so the object must come from queue, which sets all six.
  const auto* histogram = histogram_->get();
  const auto* reduce = reduce_->get();
  const auto* prefilter = prefilter_->get();
  const auto* down = down_->get();
  const auto* up = up_->get();
  const auto* tonemap = tonemap_->get();
  if (!histogram || !reduce || !prefilter || !down || !up || !tonemap) return std::nullopt;
  // Ready holds references into the slots, so it must not be kept longer than they live. The three
  // bloom pipelines share a type, and the order here is what tells them apart.
  return Ready{*histogram, *reduce, *prefilter, *down, *up, *tonemap};
}

}  // namespace vey_render::post
