/*
 * Draws distant objects as quads whose instance counts come from GPU-written indirect records.
 * Making the pass creates layouts, sampler and indices and queues two pipeline jobs; their results
 * arrive through slots shared with the pass. Each commit turns the quad slots into a list of
 * drawable entries, and bind then builds the group over the committed uniforms, so bind has to
 * follow every commit and precede draw. Drawing walks the list, using the slot number to find both
 * the uniform and the indirect record.
 */
#include "vey-render/src/impostor/pass.hpp"

#include <limits>
#include <utility>

#include "shader-common/src/overlay.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/render_pipeline.hpp"

namespace vey_render::impostor {

namespace vk = vey_render::vk;

namespace {

// Distance in bytes between records in the mesh draws buffer, taken from the struct shared with
// the shaders so that both sides agree.
constexpr std::uint64_t kRecordBytes = sizeof(vey_shader_common::MeshDraw);
// Matches the four sampled texture bindings of the atlas layout; commit indexes exactly this many.
constexpr std::size_t kAtlasTextures = 4;


}  // namespace

// Linear within and between levels; the march clamps its coordinates half a texel inside a cell.
vk::SamplerDescriptor atlas_sampler_descriptor() {
  vk::SamplerDescriptor d;
  d.label = kAtlasSamplerLabel;
  // Clamping keeps filtering at the atlas border from wrapping round to the opposite edge.
  d.address_mode = {vk::AddressMode::ClampToEdge, vk::AddressMode::ClampToEdge, vk::AddressMode::ClampToEdge};
  d.mag_filter = d.min_filter = d.mipmap_filter = vk::FilterMode::Linear;
  return d;
}

vk::RenderPipeline pipeline(const pipeline::PipelineContext& context, std::string_view label, std::string_view vertex,
                            std::string_view fragment, std::span<const vk::BindGroupLayout> layouts) {
  // The colour format here, like the depth format and sample count below, has to match the pass
  // that draw records into.
  const render_pipeline::FragmentStage fragment_stage{
      std::string(fragment), {{vk::TextureFormat::Rgba16Float, std::nullopt, vk::ColorWrite::kAll}}};
  return render_pipeline::render_pipeline(
      context, label, layouts, shader::Module::impostor, {std::string(vertex), {}},
      {vk::PrimitiveTopology::TriangleList, vk::CullMode::None},
      vk::DepthStencilState{vk::TextureFormat::Depth32Float, true, vk::CompareFunction::Greater}, {4, true},
      fragment_stage);
}

pass::Made<ImpostorPass> ImpostorPass::make(const pass::ContextView& context, pass::Jobs& jobs,
                                               const vk::BindGroupLayout& view_layout) {
  const vk::Device& device = context.device;
  // The dynamic offset on binding 2 lets one group serve all quad slots: draw moves the offset
  // instead of binding a group per slot. The atlas bindings are in the order in which commit lists
  // the textures, with the sampler last.
  Layouts layouts{device.create_bind_group_layout({kQuadsGroupLabel,
                                                   {{.binding = 0, .type = vk::BindingType::ReadOnlyStorage},
                                                    {.binding = 1, .type = vk::BindingType::ReadOnlyStorage},
                                                    {.binding = 2, .type = vk::BindingType::Uniform,
                                                     .has_dynamic_offset = true}}}),
                  device.create_bind_group_layout({kAtlasGroupLabel,
                                                   {{.binding = 0, .type = vk::BindingType::SampledTexture},
                                                    {.binding = 1, .type = vk::BindingType::SampledTexture},
                                                    {.binding = 2, .type = vk::BindingType::SampledTexture},
                                                    {.binding = 3, .type = vk::BindingType::SampledTexture},
                                                    {.binding = 4, .type = vk::BindingType::Sampler}}})};
  // Indices for a single quad are enough, since every draw shares them and repeats the quad by
  // instance.
  const auto indices = vey_shader_common::quad_indices(1);
  auto index_buffer = VEY_TRY(binding::holding(context, kQuadIndicesLabel, vk::BufferUsage::kIndex,
                                               memory::Subsystem::Mesh, std::as_bytes(std::span(indices))));
  // Both steps that can be refused come before the first job is appended, so a refusal leaves jobs
  // as it was.
  auto draws = VEY_TRY(QuadDraws::make(context, {}, 0));

  Pipelines pipelines{std::make_shared<pipeline::Slot<vk::RenderPipeline>>(),
                      std::make_shared<pipeline::Slot<vk::RenderPipeline>>()};
  // The jobs outlive this call, so the lambdas capture these lists by value rather than referring
  // to view_layout or layouts.
  const std::vector<vk::BindGroupLayout> impostor_layouts{view_layout, layouts.quads, layouts.atlas};
  // Dots sample no atlas and therefore leave out group 2.
  const std::vector<vk::BindGroupLayout> dot_layouts{view_layout, layouts.quads};
  jobs.push_back(pipeline::PipelineJob::render(
      kImpostorPipeline, false, pipelines.impostor, [impostor_layouts](const pipeline::PipelineContext& c) {
        return pipeline(c, kImpostorPipeline, "impostor_vertex", "impostor_fragment", impostor_layouts);
      }));
  jobs.push_back(pipeline::PipelineJob::render(kDotPipeline, false, pipelines.dot,
                                               [dot_layouts](const pipeline::PipelineContext& c) {
                                                 return pipeline(c, kDotPipeline, "dot_vertex", "dot_fragment",
                                                                 dot_layouts);
                                               }));
  return ImpostorPass(std::move(layouts), device.create_sampler(atlas_sampler_descriptor()), std::move(index_buffer),
                      std::move(draws), std::move(pipelines));
}

void ImpostorPass::commit(const vk::Device& device, QuadDraws draws, std::span<const assets::Installed> installed) {
  std::vector<Drawn> drawn;
  const auto slots = draws.slots();
  // The index i is kept in each entry because skipped slots leave gaps: if slot 0 lacks its
  // textures and slot 1 is a dot, the list holds one entry with slot 1, which still finds its own
  // uniform and record.
  for (std::uint32_t i = 0; i < slots.size(); ++i) {
    const QuadSlot& slot = slots[i];
    if (slot.dot) {
      drawn.push_back({i, std::nullopt});
      continue;
    }
    // A kind beyond the installed assets is left out rather than read out of range.
    if (slot.kind >= installed.size()) continue;
    const auto& textures = installed[slot.kind].impostor_textures;
    if (textures.size() != kAtlasTextures) continue;
    drawn.push_back({i, binding::group(device, kAtlasGroupLabel, layouts_.atlas,
                                       {binding::texture(textures[0].texture.get()),
                                        binding::texture(textures[1].texture.get()),
                                        binding::texture(textures[2].texture.get()),
                                        binding::texture(textures[3].texture.get()), binding::sampler(sampler_)})});
  }
  // Moved only now, after the loop has finished reading the slots from draws.
  draws_ = std::move(draws);
  drawn_ = std::move(drawn);
}

void ImpostorPass::bind(const vk::Device& device, const vk::Buffer& visible, const vk::Buffer& mesh_draws) {
  // The group refers to the uniforms of the present draws_, so one made before a commit still
  // points at the previous buffer.
  quads_group_ = binding::draws_group<vey_shader_common::QuadUniform>(device, {kQuadsGroupLabel, layouts_.quads},
                                                                      visible, mesh_draws, draws_.uniforms());
}

void ImpostorPass::draw(vk::RenderPass& pass, const vk::BindGroup& view, const vk::Buffer& mesh_draws) const {
  const vk::RenderPipeline* impostor = pipelines_.impostor->get();
  const vk::RenderPipeline* dot = pipelines_.dot->get();
  // Either pipeline missing holds back the whole list, even if it needs only the other one.
  if (!impostor || !dot) return;
  // Groups are bound against a pipeline, so the view group and the indices follow the first one;
  // both pipelines share groups 0 and 1, which stay bound across the switches.
  const vk::RenderPipeline* current = nullptr;
  for (const Drawn& entry : drawn_) {
    const std::uint64_t offset = std::uint64_t{entry.slot} * draws_.stride();
    // Dynamic offsets are 32-bit, so a slot beyond that range is skipped instead of wrapping round
    // to another slot's uniform.
    if (offset > std::numeric_limits<std::uint32_t>::max()) continue;
    const vk::RenderPipeline* wanted = entry.atlas ? impostor : dot;
    // The list impostor, impostor, dot, impostor sets a pipeline three times, but the view group
    // and indices once.
    if (wanted != current) {
      pass.set_pipeline(*wanted);
      if (!current) {
        pass.set_bind_group(0, view);
        pass.set_index_buffer(indices_.get(), vk::IndexFormat::Uint32);
      }
      current = wanted;
    }
    // Set for each impostor entry, as neighbouring slots may belong to different kinds.
    if (entry.atlas) pass.set_bind_group(2, *entry.atlas);
    const std::array dynamic{static_cast<std::uint32_t>(offset)};
    pass.set_bind_group(1, quads_group_, dynamic);
    // The quad records start at first_record within a buffer shared with other draws: with
    // first_record 10, slot 3 reads record 13.
    pass.draw_indexed_indirect(mesh_draws, (std::uint64_t{draws_.first_record()} + entry.slot) * kRecordBytes);
  }
}

}  // namespace vey_render::impostor
