// Placeholders and one tiny draw or dispatch per pipeline (see warm_up.hpp).
#include "vey-render/src/vk/warm_up.hpp"

#include <algorithm>

#include "vey-render/src/vk/internal.hpp"
#include "vey_probe_shaders.hpp"

namespace vey_render::vk {

namespace {

// Big enough for any one block or workgroup's reach in the renderer's shaders; the bytes are
// zero, so index and count fields read from it stay in its first elements.
constexpr std::uint64_t kWarmBufferBytes = 65'536;
constexpr std::uint32_t kWarmTargetSide = 4;
// Only for the placeholder and its multisampled bindings; render targets take the sample count of
// their pipeline instead.
constexpr std::uint32_t kWarmSamples = 4;

// Goes back from a Vulkan format to the renderer's by trying each enumerator in turn; the first
// match wins. The loop ends at Bc7RgbaUnormSrgb, so a format added after that one would not be
// found and would fall back to Rgba8Unorm.
TextureFormat warm_format_of(VkFormat format) {
  for (std::uint8_t f = 0; f <= static_cast<std::uint8_t>(TextureFormat::Bc7RgbaUnormSrgb); ++f) {
    const auto candidate = static_cast<TextureFormat>(f);
    if (internal::vk_format(candidate) == format) return candidate;
  }
  return TextureFormat::Rgba8Unorm;
}

// A zero offset for each dynamic binding of group `index`.
std::vector<std::uint32_t> warm_zero_offsets(const internal::PipelineLayoutState& layout, std::uint32_t index) {
  // Binding a group takes one offset per dynamic binding, no more and no fewer: a group with three
  // buffers of which two are dynamic gets {0, 0}, and one without any gets an empty list.
  const auto& entries = layout.groups[index]->entries;
  return std::vector<std::uint32_t>(
      static_cast<std::size_t>(std::ranges::count_if(entries, [](const auto& e) { return e.has_dynamic_offset; })), 0);
}

}  // namespace

WarmUp::WarmUp(const Device& device) : device_(device) {
  texture_ = device_.create_texture({.label = "warm-up", .usage = TextureUsage::kTextureBinding});
  multisampled_ = device_.create_texture({.label = "warm-up four samples",
                                          .sample_count = kWarmSamples,
                                          .usage = TextureUsage::kTextureBinding | TextureUsage::kRenderAttachment});
  sampler_ = device_.create_sampler({.label = "warm-up"});
  // A device may allow a uniform binding smaller than the placeholder buffer. With a limit of
  // 16,384 the binding covers the first 16,384 bytes of the 65,536.
  uniform_size_ = std::min(kWarmBufferBytes, device_.limits()[Limit::max_uniform_buffer_binding_size]);
}

// Appends to what earlier calls made, so the indices a pair carries count across all calls, in the
// order the views and samplers were given.
void WarmUp::sample(std::span<const SampledView> views, std::span<const SamplerDescriptor> samplers) {
  for (const SampledView& view : views) {
    // One block a side fits every format; four samples need the attachment use the renderer's
    // four-sample targets have.
    const std::uint32_t layers = view.layered ? 2 : 1;
    Texture made = device_.create_texture(
        {.label = "warm-up sampled",
         .size = {kWarmTargetSide, view.dimension == TextureDimension::D1 ? 1 : kWarmTargetSide,
                  view.dimension == TextureDimension::D3 ? kWarmTargetSide : layers},
         .mip_level_count = view.mipmapped ? 2u : 1u,
         .sample_count = view.samples,
         .dimension = view.dimension,
         .format = view.format,
         .usage = TextureUsage::kTextureBinding | (view.samples > 1 ? TextureUsage::kRenderAttachment : 0u)});
    // The view is where lavapipe compiles; a texture's view is otherwise made at its first binding.
    if (made.valid()) static_cast<void>(internal::view_of(*made.state_));
    // Kept even when the device refused it: dropping it would shift each later view down by one,
    // and pairs would then sample the wrong texture.
    sampled_.push_back(std::move(made));
  }
  for (const SamplerDescriptor& sampler : samplers) samplers_.push_back(device_.create_sampler(sampler));
}

// Builds the pipeline of a kind at its first use and returns the kept one afterwards. The
// reference stays good while the WarmUp lives, because the slots sit in a fixed array and a filled
// slot is not replaced.
const std::pair<RenderPipeline, BindGroupLayout>& WarmUp::probe_pipeline(ProbeKind kind) {
  auto& kept = probes_[static_cast<std::size_t>(kind)];
  if (kept) return *kept;
  namespace shaders = probe_shaders;
  std::vector<BindGroupLayoutEntry> entries{
      {.binding = 0, .type = BindingType::SampledTexture, .multisampled = kind == ProbeKind::Multisampled}};
  if (through_sampler(kind)) entries.push_back({.binding = 1, .type = BindingType::Sampler});
  BindGroupLayout group = device_.create_bind_group_layout({"sampling probe", entries});
  const std::array groups{group};
  RenderPipelineDescriptor d;
  d.label = "sampling probe";
  d.layout = device_.create_pipeline_layout("sampling probe", groups);
  d.vertex_module = device_.create_shader_module("sampling probe", shaders::probe_vert());
  // Indexed by the kind's value, so this order must follow ProbeKind: Fetched, for example, is 4
  // and picks the fifth shader. A new kind needs a shader here and a larger `probes_` array.
  const std::array fragments{shaders::probe_level_zero_frag(), shaders::probe_level_varied_frag(),
                             shaders::probe_gradients_frag(),  shaders::probe_implicit_frag(),
                             shaders::probe_fetch_frag(),      shaders::probe_multisampled_frag()};
  const auto fragment = fragments[static_cast<std::size_t>(kind)];
  d.fragment_module = device_.create_shader_module("sampling probe", fragment);
  d.targets = {{TextureFormat::Rgba8Unorm, std::nullopt}};
  // The group layout is kept beside the pipeline because each probe makes its own bind group from
  // it.
  kept.emplace(device_.create_render_pipeline(d), std::move(group));
  return *kept;
}

// Checks the pair, picks the kind of read, then records a pass of its own with one draw. It takes
// no placeholder buffers, so `bound_buffers` still tells of the last `record`.
std::expected<void, ProbeError> WarmUp::probe(CommandEncoder& encoder, const SampledPair& pair) {
  // A way past Implicit would pick a kind that reads no sampler, or none at all.
  const bool way_known = !pair.sampler || pair.way <= SampledWay::Implicit;
  // Must come before the indexing and the cast below: both trust the numbers in the pair. The
  // sampler and the way are checked only where the pair has a sampler.
  if (pair.view >= sampled_.size() || (pair.sampler && *pair.sampler >= samplers_.size()) || !way_known) {
    return std::unexpected(ProbeError{.view = pair.view,
                                      .sampler = pair.sampler,
                                      .way = static_cast<std::uint32_t>(pair.way),
                                      .views = sampled_.size(),
                                      .samplers = samplers_.size()});
  }
  const Texture& view = sampled_[pair.view];
  // A view state the device refused at `sample`: its own error went out then, and there is
  // nothing this device could sample.
  if (!view.valid()) return {};
  // The sampled kinds in the order of `SampledWay`.
  static_assert(static_cast<int>(ProbeKind::LevelZero) == static_cast<int>(SampledWay::LevelZero) &&
                static_cast<int>(ProbeKind::LevelVaried) == static_cast<int>(SampledWay::LevelVaried) &&
                static_cast<int>(ProbeKind::Gradients) == static_cast<int>(SampledWay::Gradients) &&
                static_cast<int>(ProbeKind::Implicit) == static_cast<int>(SampledWay::Implicit));
  // The sample count decides first, so a four-sample view is read by sample even when its pair
  // names a sampler. Otherwise the way's value becomes the kind unchanged, which the assertions
  // above make valid.
  const ProbeKind kind = view.descriptor().sample_count > 1 ? ProbeKind::Multisampled
                         : pair.sampler                    ? static_cast<ProbeKind>(pair.way)
                                                           : ProbeKind::Fetched;
  const auto& [pipeline, layout] = probe_pipeline(kind);
  std::vector<BindGroupEntry> entries{{.binding = 0, .textures = {view}}};
  // A kind that goes through a sampler is chosen only when the pair has one, so the optional is
  // full here.
  if (through_sampler(kind)) entries.push_back({.binding = 1, .sampler = samplers_[*pair.sampler]});
  const BindGroup group = device_.create_bind_group({"sampling probe", layout, std::move(entries)});
  RenderPassDescriptor descriptor{.label = "sampling probe", .color_attachments = {}, .depth_stencil_attachment = {},
                                  .timestamp_writes = {}};
  // What the draw writes is not wanted, only that the shader runs; hence the result is discarded
  // and one target can serve each probe.
  descriptor.color_attachments.push_back(
      {.view = target(TextureFormat::Rgba8Unorm, 1), .load_op = LoadOp::Clear, .store_op = StoreOp::Discard});
  RenderPass pass = encoder.begin_render_pass(descriptor);
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, group, {});
  pass.draw(3);
  pass.end();
  return {};
}

// Finds the attachment for this exact format and sample count, or makes and keeps it. Pipelines
// with equal formats share it, which works because each pass clears it on load and keeps nothing.
Texture WarmUp::target(TextureFormat format, std::uint32_t samples) {
  const auto key = std::pair{format, samples};
  const auto found = std::ranges::find(targets_, key, [](const auto& kept) { return kept.first; });
  if (found != targets_.end()) return found->second;
  Texture made = device_.create_texture({.label = "warm-up target",
                                         .size = {kWarmTargetSide, kWarmTargetSide, 1},
                                         .sample_count = samples,
                                         .format = format,
                                         .usage = TextureUsage::kRenderAttachment});
  targets_.emplace_back(key, made);
  return made;
}

// Hands out placeholders in order and makes a new one only when all are taken, so the list grows
// to the largest need of a single warm-up. One buffer may be a uniform in one warm-up and a vertex
// buffer in the next, hence the wide usage.
Buffer WarmUp::next_buffer() {
  if (buffers_used_ == buffers_.size()) {
    buffers_.push_back(device_.create_buffer(
        {"warm-up", kWarmBufferBytes,
         BufferUsage::kUniform | BufferUsage::kStorage | BufferUsage::kVertex | BufferUsage::kCopyDst |
             BufferUsage::kCopySrc}));
  }
  return buffers_[buffers_used_++];
}

// Clears just the buffers taken so far, so it has to run after the last `next_buffer` and before
// the pass begins: Vulkan does not allow buffer fills inside a render pass.
void WarmUp::clear_used(CommandEncoder& encoder) const {
  for (std::size_t i = 0; i < buffers_used_; ++i) encoder.clear_buffer(buffers_[i]);
}

std::vector<BindGroup> WarmUp::groups_for(const std::shared_ptr<internal::PipelineLayoutState>& layout) {
  // Starts again from the first placeholder. A caller that needs vertex buffers must therefore
  // take them after this call, or they would be handed out twice.
  buffers_used_ = 0;
  std::vector<BindGroup> groups;
  for (const auto& group_layout : layout->groups) {
    BindGroupDescriptor descriptor{.label = "warm-up", .layout = {}, .entries = {}};
    // Wraps the layout state the pipeline already holds, so the group is made against that same
    // layout and not an equal copy.
    descriptor.layout.state_ = group_layout;
    for (const BindGroupLayoutEntry& entry : group_layout->entries) {
      BindGroupEntry bound{.binding = entry.binding};
      switch (entry.type) {
        case BindingType::Uniform:
          bound.buffer = next_buffer();
          bound.size = uniform_size_;
          break;
        case BindingType::Storage:
        case BindingType::ReadOnlyStorage:
          bound.buffer = next_buffer();
          break;
        case BindingType::SampledTexture:
          // Every element of an array, so that no index the shader computes meets an empty one.
          bound.textures.assign(entry.count, entry.multisampled ? multisampled_ : texture_);
          break;
        case BindingType::Sampler:
          bound.sampler = sampler_;
          break;
      }
      descriptor.entries.push_back(std::move(bound));
    }
    groups.push_back(device_.create_bind_group(descriptor));
  }
  return groups;
}

// Reads the attachments, layout and vertex slots from the pipeline's own state, so the pass fits
// it without the caller describing anything. The order is fixed: groups first, then vertex
// buffers, then the clears, then the pass.
void WarmUp::record(CommandEncoder& encoder, const RenderPipeline& pipeline, std::string_view label) {
  const internal::RenderPipelineState& state = *pipeline.state_;
  RenderPassDescriptor descriptor{.label = std::string(label), .color_attachments = {}, .depth_stencil_attachment = {},
                                  .timestamp_writes = {}};
  for (VkFormat format : state.color_formats) {
    descriptor.color_attachments.push_back({.view = target(warm_format_of(format), state.sample_count),
                                            .load_op = LoadOp::Clear,
                                            .store_op = StoreOp::Discard});
  }
  // An undefined format means the pipeline has no depth attachment, and the pass must then have
  // none either.
  if (state.depth_format != VK_FORMAT_UNDEFINED) {
    descriptor.depth_stencil_attachment = RenderPassDepthStencilAttachment{
        .view = target(warm_format_of(state.depth_format), state.sample_count),
        .depth_load_op = LoadOp::Clear,
        .depth_store_op = StoreOp::Discard};
  }
  const std::vector<BindGroup> groups = groups_for(state.layout);
  std::vector<Buffer> vertices;
  // These follow the ones the groups took: with three buffer bindings and two vertex slots, the
  // slots get placeholders 3 and 4.
  for (std::uint32_t slot = 0; slot < state.vertex_buffers; ++slot) vertices.push_back(next_buffer());
  clear_used(encoder);
  RenderPass pass = encoder.begin_render_pass(descriptor);
  pass.set_pipeline(pipeline);
  for (std::uint32_t i = 0; i < groups.size(); ++i) pass.set_bind_group(i, groups[i], warm_zero_offsets(*state.layout, i));
  for (std::uint32_t slot = 0; slot < state.vertex_buffers; ++slot) pass.set_vertex_buffer(slot, vertices[slot]);
  pass.draw(3);
  pass.end();
}

// Same order as for a render pipeline, without attachments or vertex buffers: `groups_for` alone
// settles which buffers are cleared.
void WarmUp::record(CommandEncoder& encoder, const ComputePipeline& pipeline, std::string_view label) {
  const internal::ComputePipelineState& state = *pipeline.state_;
  const std::vector<BindGroup> groups = groups_for(state.layout);
  clear_used(encoder);
  ComputePass pass = encoder.begin_compute_pass(label);
  pass.set_pipeline(pipeline);
  for (std::uint32_t i = 0; i < groups.size(); ++i) pass.set_bind_group(i, groups[i], warm_zero_offsets(*state.layout, i));
  pass.dispatch(1);
  pass.end();
}

}  // namespace vey_render::vk
