// Render pipelines and render passes.
//
// Images live in the general layout from their first use to their last (a surface's image leaves
// it only to be presented), so attachments, sampled textures and copies need no layout changes,
// only the full barriers that every pass and copy begins with.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

namespace internal {

// The handle is null when creation was refused or failed. Otherwise it goes through retire,
// because submitted command buffers may still use the pipeline.
RenderPipelineState::~RenderPipelineState() {
  if (pipeline) core->retire({0, VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(pipeline), {}, {}});
}

}  // namespace internal

using namespace internal;

namespace {

VkFormat vertex_format(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float32: return VK_FORMAT_R32_SFLOAT;
    case VertexFormat::Float32x2: return VK_FORMAT_R32G32_SFLOAT;
    case VertexFormat::Float32x3: return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexFormat::Float32x4: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case VertexFormat::Uint32: return VK_FORMAT_R32_UINT;
    case VertexFormat::Uint32x2: return VK_FORMAT_R32G32_UINT;
    case VertexFormat::Uint32x4: return VK_FORMAT_R32G32B32A32_UINT;
    case VertexFormat::Unorm8x4: return VK_FORMAT_R8G8B8A8_UNORM;
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler that
  // checks switches can report a format added without a case.
  return VK_FORMAT_UNDEFINED;
}

VkPrimitiveTopology topology(PrimitiveTopology t) {
  switch (t) {
    case PrimitiveTopology::TriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case PrimitiveTopology::LineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case PrimitiveTopology::PointList: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    // Leaves the switch for the return below, which also serves values outside the enumeration.
    case PrimitiveTopology::TriangleList: break;
  }
  return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

VkCompareOp compare(CompareFunction f) {
  switch (f) {
    case CompareFunction::Never: return VK_COMPARE_OP_NEVER;
    case CompareFunction::Less: return VK_COMPARE_OP_LESS;
    case CompareFunction::Equal: return VK_COMPARE_OP_EQUAL;
    case CompareFunction::LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case CompareFunction::Greater: return VK_COMPARE_OP_GREATER;
    case CompareFunction::NotEqual: return VK_COMPARE_OP_NOT_EQUAL;
    case CompareFunction::GreaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case CompareFunction::Always: return VK_COMPARE_OP_ALWAYS;
  }
  return VK_COMPARE_OP_ALWAYS;
}

VkBlendFactor blend_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
    case BlendFactor::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
  }
  return VK_BLEND_FACTOR_ZERO;
}

// Whatever is not Max becomes an addition, so a new operation needs its own case here. Vulkan
// ignores the blend factors for Max.
VkBlendOp blend_operation(BlendOperation o) { return o == BlendOperation::Max ? VK_BLEND_OP_MAX : VK_BLEND_OP_ADD; }

}  // namespace

// [SECTION] Render pipelines

RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& given) const {
  // Filled only when a rewrite hook is installed; otherwise the caller's description is used
  // without a copy.
  std::optional<RenderPipelineDescriptor> rewritten;
  {
    std::shared_ptr<const testing::RenderPipelineRewrite> rewrite;
    {
      // Only the pointer is copied under the lock. The hook runs outside it, and the shared
      // pointer keeps it alive even if another thread replaces it meanwhile.
      std::lock_guard lock(core_->rewrite_mutex);
      rewrite = core_->rewrite;
    }
    // The hook edits a copy, never the caller's description. Pipelines without a fragment module
    // skip it.
    if (rewrite && given.fragment_module.state_) (*rewrite)(rewritten.emplace(given));
  }
  // From here on only `d` may be read; using `given` would bypass the rewrite.
  const RenderPipelineDescriptor& d = rewritten ? *rewritten : given;
  RenderPipeline result;
  // The state exists before any check, so a refused pipeline still has one, with no handle in it.
  // set_pipeline tests for both.
  result.state_ = std::make_shared<RenderPipelineState>();
  auto& s = *result.state_;
  s.core = core_;
  s.layout = own_layout(d.layout.state_);
  s.sample_count = d.sample_count;
  // RenderPass::ready later demands that slots 0 up to this count are set before a draw.
  s.vertex_buffers = static_cast<std::uint32_t>(d.buffers.size());
  const bool fragment = d.fragment_module.state_ != nullptr;
  const bool depth_format_ok = !d.depth_stencil || block_info(d.depth_stencil->format).depth;
  const bool colour_formats_ok = std::ranges::none_of(
      d.targets, [](const ColorTargetState& t) { return block_info(t.format).depth || block_info(t.format).compressed; });
  // The null tests come before the reads through the same pointers, so their order matters. Beyond
  // that, a pipeline needs 1 or 4 samples, at least one colour target or a depth format, and 4
  // samples if it uses alpha to coverage.
  if (!s.layout || !s.layout->layout || !d.vertex_module.state_ || !d.vertex_module.state_->module ||
      (fragment && !d.fragment_module.state_->module) || (d.sample_count != 1 && d.sample_count != 4) ||
      (d.targets.empty() && !d.depth_stencil) || d.targets.size() > core_->limits[Limit::max_color_attachments] ||
      d.buffers.size() > core_->limits[Limit::max_vertex_buffers] || !depth_format_ok || !colour_formats_ok ||
      (d.alpha_to_coverage && d.sample_count == 1)) {
    core_->raise(ErrorFilter::Validation, fmt::format("render pipeline \"{}\" has an invalid description", d.label));
    return result;
  }
  if (!check_entry_point(*core_, *d.vertex_module.state_, kModelVertex, d.vertex_entry, d.label) ||
      (fragment && !check_entry_point(*core_, *d.fragment_module.state_, kModelFragment, d.fragment_entry, d.label))) {
    return result;
  }
  core_->note("render_pipeline", d.label);

  // Both entries get their structure type; without a fragment module the second stays otherwise
  // empty and stageCount leaves it out.
  VkPipelineShaderStageCreateInfo stages[2]{{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                            {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = d.vertex_module.state_->module;
  // Points into the description's own string, which has to outlive the creation call below.
  stages[0].pName = d.vertex_entry.c_str();
  if (fragment) {
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = d.fragment_module.state_->module;
    stages[1].pName = d.fragment_entry.c_str();
  }

  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  // A buffer's place in the list is its binding number, and the attributes of all buffers share
  // one flat list. Two buffers, the first with locations 0 and 1 and the second with location 2,
  // give two bindings and three attributes with bindings 0, 0 and 1.
  for (std::uint32_t slot = 0; slot < d.buffers.size(); ++slot) {
    const auto& b = d.buffers[slot];
    bindings.push_back({slot, b.array_stride,
                        b.step_mode == VertexStepMode::Instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
    for (const auto& a : b.attributes) attributes.push_back({a.shader_location, slot, vertex_format(a.format), a.offset});
  }
  VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vertex_input.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
  vertex_input.pVertexBindingDescriptions = bindings.data();
  vertex_input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
  vertex_input.pVertexAttributeDescriptions = attributes.data();

  VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = topology(d.topology);
  // Only the counts are given, since the rectangles are dynamic state that the pass sets.
  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = d.cull_mode == CullMode::Back    ? VK_CULL_MODE_BACK_BIT
                    : d.cull_mode == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                                     : VK_CULL_MODE_NONE;
  // Passes draw with a negative viewport height, which mirrors the winding that Vulkan sees: a
  // triangle counter-clockwise in y-up clip space is counter-clockwise here too.
  raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  raster.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  multisample.rasterizationSamples = d.sample_count == 4 ? VK_SAMPLE_COUNT_4_BIT : VK_SAMPLE_COUNT_1_BIT;
  multisample.alphaToCoverageEnable = d.alpha_to_coverage ? VK_TRUE : VK_FALSE;
  // Stays zeroed without a depth attachment, which turns the depth test and depth writes off. The
  // stencil test is off in either case.
  VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  if (d.depth_stencil) {
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = d.depth_stencil->depth_write_enabled ? VK_TRUE : VK_FALSE;
    depth.depthCompareOp = compare(d.depth_stencil->depth_compare);
  }
  std::vector<VkPipelineColorBlendAttachmentState> blends;
  for (const auto& t : d.targets) {
    VkPipelineColorBlendAttachmentState b{};
    // The layer's channel bits are Vulkan's, red to alpha.
    b.colorWriteMask = static_cast<VkColorComponentFlags>(t.write_mask & ColorWrite::kAll);
    // Without a blend state the zeroed fields leave blending disabled, and the shader's colour
    // replaces the target's.
    if (t.blend) {
      b.blendEnable = VK_TRUE;
      b.srcColorBlendFactor = blend_factor(t.blend->color.src_factor);
      b.dstColorBlendFactor = blend_factor(t.blend->color.dst_factor);
      b.colorBlendOp = blend_operation(t.blend->color.operation);
      b.srcAlphaBlendFactor = blend_factor(t.blend->alpha.src_factor);
      b.dstAlphaBlendFactor = blend_factor(t.blend->alpha.dst_factor);
      b.alphaBlendOp = blend_operation(t.blend->alpha.operation);
    }
    blends.push_back(b);
    // Filled in the same loop as the blend states, so both lists have one entry per target in the
    // same order, as Vulkan requires. set_pipeline compares this list with the formats of the
    // pass.
    s.color_formats.push_back(vk_format(t.format));
  }
  VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
  blend.pAttachments = blends.data();
  // Kept out of the pipeline so that one pipeline serves attachments of different sizes.
  // begin_render_pass sets both, so a draw never finds them undefined.
  const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamic_states;

  if (d.depth_stencil) s.depth_format = vk_format(d.depth_stencil->format);
  // Dynamic rendering: the attachment formats are chained to the create info in place of a render
  // pass object, so a pass must later use the same formats.
  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.colorAttachmentCount = static_cast<std::uint32_t>(s.color_formats.size());
  // Points into the state's vector, which must not grow between here and the creation call.
  rendering.pColorAttachmentFormats = s.color_formats.data();
  rendering.depthAttachmentFormat = s.depth_format;
  // A combined format is named for both aspects. begin_render_pass decides by the same test
  // whether to attach the stencil, so the two must stay in step.
  if (d.depth_stencil && block_info(d.depth_stencil->format).stencil) rendering.stencilAttachmentFormat = s.depth_format;

  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  info.pNext = &rendering;
  info.stageCount = fragment ? 2 : 1;
  info.pStages = stages;
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = s.layout->layout;
  // A cache is optional; a null handle tells Vulkan to do without one.
  const VkPipelineCache cache = d.cache.state_ ? d.cache.state_->cache : VK_NULL_HANDLE;
  if (VkResult r = vkCreateGraphicsPipelines(core_->device, cache, 1, &info, nullptr, &s.pipeline); r != VK_SUCCESS) {
    // Keeps the destructor from retiring a handle that was never made, and lets set_pipeline
    // refuse the pipeline.
    s.pipeline = VK_NULL_HANDLE;
    core_->failed(r, "vkCreateGraphicsPipelines");
  }
  core_->name(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(s.pipeline), d.label);
  return result;
}

// [SECTION] Render passes

RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& d) {
  // The work goes in stages: check the whole description, gather the attachment infos, then
  // record. Nothing is recorded into the command buffer until `valid` has survived the first two
  // stages.
  RenderPass pass;
  auto* live_rec = live("begin_render_pass");
  if (!live_rec) return pass;
  auto& rec = *live_rec;
  rec.core->note("begin_render_pass", d.label);
  pass.core_ = rec.core;
  pass.recording_ = recording_;
  // Every attachment: a valid single-level, single-layer 2-D texture drawn into, all of one size
  // and sample count; a resolve target of that size with one sample.
  std::uint32_t width = 0, height = 0, samples = 0;
  // Passes do not nest, and a pass needs an unfinished encoder with a command buffer and at least
  // one attachment.
  bool valid = !rec.open_pass && !rec.finished && rec.commands && (!d.color_attachments.empty() || d.depth_stencil_attachment);
  // The first attachment to pass sets the size and sample count, and the later ones must match.
  // After a 1920x1080 attachment with 4 samples, another of that size with 1 sample fails as an
  // attachment but passes as a resolve target.
  const auto fits = [&](const Texture& t, bool depth, bool resolve) {
    if (!t.valid()) return false;
    const auto& td = t.descriptor();
    const auto block = block_info(td.format);
    const bool shape = (td.usage & TextureUsage::kRenderAttachment) && td.dimension == TextureDimension::D2 &&
                       td.mip_level_count == 1 && td.size.depth_or_array_layers == 1 && block.depth == depth &&
                       !block.compressed;
    if (!shape) return false;
    if (resolve) return td.sample_count == 1 && td.size.width == width && td.size.height == height;
    // A zero sample count means that no attachment has been measured yet.
    if (samples == 0) {
      width = td.size.width;
      height = td.size.height;
      samples = td.sample_count;
    }
    return td.size.width == width && td.size.height == height && td.sample_count == samples;
  };
  for (const auto& c : d.color_attachments) {
    // The view is tested before its resolve target, because the target is compared with the size
    // the view may just have set. Resolving is allowed only from 4 samples.
    valid = valid && fits(c.view, false, false) &&
            (!c.resolve_target.valid() || (samples == 4 && fits(c.resolve_target, false, true)));
  }
  // Tested after the colours, so it must match them; in a pass with depth only it sets the size
  // itself.
  if (d.depth_stencil_attachment) valid = valid && fits(d.depth_stencil_attachment->view, true, false);
  if (d.color_attachments.overfull() || d.color_attachments.size() > rec.core->limits[Limit::max_color_attachments]) {
    valid = false;
  }
  if (d.timestamp_writes) {
    valid = valid && timestamps_allowed(*rec.core, *d.timestamp_writes);
  }
  // Remembered so that a pass refused further down can take back the entries it adds.
  const std::size_t overwrites_before = rec.overwriting_uses.size();
  // The list belongs to the recording and is only cleared, so its capacity serves the next pass.
  auto& colours = rec.attachments;
  colours.clear();
  // These two describe the open pass to set_pipeline, which accepts only pipelines made for
  // exactly these formats.
  rec.pass_formats.clear();
  rec.pass_depth_format = VK_FORMAT_UNDEFINED;
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  for (const auto& c : d.color_attachments) {
    // `valid` can also turn false inside the loop, when view_of gives a null view, so it is tested
    // again for each attachment.
    if (!valid) break;
    VkRenderingAttachmentInfo a{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    a.imageView = view_of(*c.view.state_);
    a.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    a.loadOp = c.load_op == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    a.storeOp = c.store_op == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a.clearValue.color.float32[0] = static_cast<float>(c.clear_value.r);
    a.clearValue.color.float32[1] = static_cast<float>(c.clear_value.g);
    a.clearValue.color.float32[2] = static_cast<float>(c.clear_value.b);
    a.clearValue.color.float32[3] = static_cast<float>(c.clear_value.a);
    if (c.resolve_target.valid()) {
      a.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
      a.resolveImageView = view_of(*c.resolve_target.state_);
      a.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
      // Plain assignment is enough, as `valid` is known to be true here; the test of the colour
      // view below adds to it.
      valid = a.resolveImageView != VK_NULL_HANDLE;
      // Holds the texture until poll finds the submission finished and clears the list, even if
      // the caller drops it sooner.
      rec.retain(c.resolve_target.state_);
      rec.used_textures.push_back(c.resolve_target.state_);
      // The pass's end writes every texel of it, and nothing in the pass reads it.
      rec.overwriting_uses.push_back(rec.used_textures.size() - 1);
    }
    valid = valid && a.imageView != VK_NULL_HANDLE;
    rec.retain(c.view.state_);
    rec.used_textures.push_back(c.view.state_);
    // A cleared attachment does not need its old contents, while a loaded one does. The entries
    // are indices into used_textures: if that held 5, a resolve target becomes index 5 and its
    // cleared view index 6, and both are listed.
    if (c.load_op == LoadOp::Clear) rec.overwriting_uses.push_back(rec.used_textures.size() - 1);
    colours.push_back(a);
    rec.pass_formats.push_back(c.view.state_->format);
  }
  if (valid && d.depth_stencil_attachment) {
    const auto& a = *d.depth_stencil_attachment;
    depth.imageView = view_of(*a.view.state_);
    depth.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    depth.loadOp = a.depth_load_op == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = a.depth_store_op == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.clearValue.depthStencil = {a.depth_clear_value, 0};
    valid = depth.imageView != VK_NULL_HANDLE;
    rec.retain(a.view.state_);
    rec.used_textures.push_back(a.view.state_);
    // A stencil aspect takes the depth's load op and is cleared with it.
    if (a.depth_load_op == LoadOp::Clear) rec.overwriting_uses.push_back(rec.used_textures.size() - 1);
    rec.pass_depth_format = a.view.state_->format;
  }
  if (!valid) {
    rec.overwriting_uses.resize(overwrites_before);  // a pass that does not begin clears nothing
    rec.core->raise(ErrorFilter::Validation, fmt::format("render pass \"{}\" is not allowed", d.label));
    // Neither open_ nor ended_ has been set, so later calls on this pass return quietly and the
    // error is raised only once.
    pass.recording_.reset();
    return pass;
  }

  // Stays set until end(), and meanwhile bars a second pass and resolve_query_set on this encoder.
  rec.open_pass = true;
  pass.open_ = true;
  // The barrier, the label and the first timestamp go before vkCmdBeginRendering. write_timestamp
  // resets its query slot, which Vulkan forbids inside a rendering.
  rec.barrier();
  if (!d.label.empty()) rec.push_label(d.label);
  // Remembered so that end() closes the label only if one was opened.
  pass.labelled_ = !d.label.empty();
  if (d.timestamp_writes && d.timestamp_writes->beginning) {
    write_timestamp(rec, d.timestamp_writes->query_set, *d.timestamp_writes->beginning);
  }
  // Kept for end(), which writes the closing timestamp.
  pass.timestamps_ = d.timestamp_writes;
  pass.width_ = width;
  pass.height_ = height;
  pass.sample_count_ = samples;

  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = {{0, 0}, {width, height}};
  info.layerCount = 1;
  info.colorAttachmentCount = static_cast<std::uint32_t>(colours.size());
  info.pColorAttachments = colours.data();
  const bool stencil = d.depth_stencil_attachment && block_info(d.depth_stencil_attachment->view.descriptor().format).stencil;
  if (d.depth_stencil_attachment) info.pDepthAttachment = &depth;
  VkRenderingAttachmentInfo stencil_attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  if (stencil) {
    // The stencil shares the depth's view, load and store operations and clear value, whose
    // stencil part is 0.
    stencil_attachment = depth;
    info.pStencilAttachment = &stencil_attachment;
  }
  vkCmdBeginRendering(rec.commands, &info);
  // Both are dynamic state and must be set before a draw. The calls come after open_, width_ and
  // height_ are set, because both methods check against them.
  pass.set_viewport(0, 0, static_cast<float>(width), static_cast<float>(height));
  pass.set_scissor_rect(0, 0, width, height);
  return pass;
}

// The base of the pass's guards: has_pipeline calls it, and ready calls has_pipeline. recording_
// may be used only after it returns true, since end() and a refused begin both drop it.
bool RenderPass::live() {
  if (open_) return true;
  // A pass that did not begin has raised its error already.
  if (ended_ && core_) core_->raise(ErrorFilter::Validation, "a render pass used after its end");
  return false;
}

bool RenderPass::has_pipeline(std::string_view what) {
  if (!live()) return false;
  if (pipeline_) return true;
  recording_->core->raise(ErrorFilter::Validation, fmt::format("{} without a pipeline", what));
  return false;
}

// The last check before a draw: a pipeline, its vertex buffers and its bind groups. Index buffers
// are left to the indexed draws.
bool RenderPass::ready(std::string_view what) {
  if (!has_pipeline(what)) return false;
  // One bit per slot the pipeline reads: 3 buffers give (1 << 3) - 1 = 7, so with only slots 0 and
  // 2 set (5) the draw is refused. A count of 32 is handled apart, because shifting a 32-bit value
  // by 32 is undefined.
  const std::uint32_t slots = pipeline_->vertex_buffers >= 32 ? ~0u : (1u << pipeline_->vertex_buffers) - 1;
  if ((vertex_buffers_set_ & slots) != slots) {
    recording_->core->raise(ErrorFilter::Validation, fmt::format("{} before every vertex buffer of its pipeline was set", what));
    return false;
  }
  return groups_bound(*pipeline_->layout, groups_set_);
}

// Under dynamic rendering the pipeline's sample count and formats must agree with the attachments,
// so all three are compared here. A refused call leaves the previous pipeline bound.
void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  if (!live()) return;
  auto& rec = *recording_;
  const auto& p = pipeline.state_;
  if (!p || !p->pipeline || p->sample_count != sample_count_ || !std::ranges::equal(p->color_formats, rec.pass_formats) ||
      p->depth_format != rec.pass_depth_format) {
    rec.core->raise(ErrorFilter::Validation,
                    "set_pipeline with an invalid pipeline or one whose targets differ from the pass's attachments");
    return;
  }
  // Shared, so the layout that set_bind_group and ready consult stays alive even if the caller
  // drops the pipeline.
  pipeline_ = p;
  rec.core->note("set_pipeline");
  vkCmdBindPipeline(rec.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, p->pipeline);
  rec.retain(p);
}

void RenderPass::set_bind_group(std::uint32_t index, const BindGroup& group, std::span<const std::uint32_t> dynamic_offsets) {
  // The index and layout are checked against the current pipeline, so set_pipeline has to come
  // first.
  if (!has_pipeline("set_bind_group")) return;
  auto& rec = *recording_;
  if (!group.state_ || !group.state_->set || index >= pipeline_->layout->groups.size() ||
      pipeline_->layout->groups[index] != group.state_->layout) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("set_bind_group {} does not match the pipeline", index));
    return;
  }
  if (!dynamic_offsets_fit(*group.state_, dynamic_offsets)) return;
  // Tested first so that no text is formatted when logging is off. Group 1 with offsets 256 and
  // 512 is noted as "1 256 512", and without offsets as "1".
  if (rec.core->logging.load(std::memory_order_relaxed)) {
    rec.core->note("set_bind_group", fmt::format("{}{}{}", index, dynamic_offsets.empty() ? "" : " ",
                                                 fmt::join(dynamic_offsets, " ")));
  }
  // Marked only after the checks, so a refused group does not count as bound when ready() looks.
  groups_set_ |= 1u << index;
  vkCmdBindDescriptorSets(rec.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_->layout->layout, index, 1,
                          &group.state_->set, static_cast<std::uint32_t>(dynamic_offsets.size()), dynamic_offsets.data());
  rec.retain(group.state_);
  // The group's buffers and textures count as used by this recording, just as if they had been
  // bound one by one.
  for (const auto& b : group.state_->buffers) rec.used_buffers.push_back(b);
  for (const auto& t : group.state_->textures) rec.used_textures.push_back(t);
}

// Needs no pipeline, so buffers may be set before or after it, and they stay set when the pipeline
// changes.
void RenderPass::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) {
  if (!live()) return;
  auto& rec = *recording_;
  // The slot must stay below 32 whatever the device limit, because the slots set are kept as bits
  // of a 32-bit mask. An offset equal to the buffer's size is accepted.
  if (!buffer.valid() || !(buffer.usage() & BufferUsage::kVertex) || offset % 4 != 0 || offset > buffer.size() ||
      slot >= rec.core->limits[Limit::max_vertex_buffers] || slot >= 32) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("set_vertex_buffer {} is not allowed", slot));
    return;
  }
  rec.core->note("set_vertex_buffer", fmt::format("{}", slot));
  const VkBuffer handle = buffer.state_->buffer;
  const VkDeviceSize at = offset;
  vkCmdBindVertexBuffers(rec.commands, slot, 1, &handle, &at);
  vertex_buffers_set_ |= 1u << slot;
  rec.used_buffers.push_back(buffer.state_);
}

void RenderPass::set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset) {
  if (!live()) return;
  auto& rec = *recording_;
  // The offset must be a multiple of the index size: 6 is fine for 16-bit indices but not for
  // 32-bit ones.
  const std::uint64_t unit = format == IndexFormat::Uint16 ? 2 : 4;
  if (!buffer.valid() || !(buffer.usage() & BufferUsage::kIndex) || offset % unit != 0 || offset > buffer.size()) {
    rec.core->raise(ErrorFilter::Validation, "set_index_buffer is not allowed");
    return;
  }
  rec.core->note("set_index_buffer");
  vkCmdBindIndexBuffer(rec.commands, buffer.state_->buffer, offset,
                       format == IndexFormat::Uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
  rec.used_buffers.push_back(buffer.state_);
  // Holds for the rest of the pass, across pipeline changes; both indexed draws ask for it.
  index_set_ = true;
}

void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
  if (!live()) return;
  auto& rec = *recording_;
  // The tests are written as negations so that a NaN fails them too: `width <= 0` would be false
  // for a NaN and let it through. For a viewport at y 100 with height 200, Vulkan gets y 300 and
  // height -200, which covers the same rows upside down.
  if (!(width > 0) || !(height > 0) || !(x >= 0) || !(y >= 0) || x + width > static_cast<float>(width_) ||
      y + height > static_cast<float>(height_) || !(min_depth >= 0) || !(max_depth <= 1) || !(min_depth <= max_depth)) {
    rec.core->raise(ErrorFilter::Validation, "set_viewport outside the attachments");
    return;
  }
  // A negative height turns Vulkan's y-down clip space into the y-up one the shared maths use.
  const VkViewport viewport{x, y + height, width, -height, min_depth, max_depth};
  vkCmdSetViewport(rec.commands, 0, 1, &viewport);
}

void RenderPass::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  if (!live()) return;
  auto& rec = *recording_;
  // Subtracting avoids the wrap that x + width could suffer. In a pass 800 wide, x 700 allows a
  // width of 100 but not 101. An empty rectangle is accepted.
  if (x > width_ || width > width_ - x || y > height_ || height > height_ - y) {
    rec.core->raise(ErrorFilter::Validation, "set_scissor_rect outside the attachments");
    return;
  }
  const VkRect2D scissor{{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, {width, height}};
  vkCmdSetScissor(rec.commands, 0, 1, &scissor);
}

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
                      std::uint32_t first_instance) {
  if (!ready("draw")) return;
  recording_->core->note("draw", fmt::format("{} {} {} {}", vertex_count, instance_count, first_vertex, first_instance));
  vkCmdDraw(recording_->commands, vertex_count, instance_count, first_vertex, first_instance);
}

void RenderPass::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count, std::uint32_t first_index,
                              std::int32_t base_vertex, std::uint32_t first_instance) {
  if (!ready("draw_indexed")) return;
  // ready() does not look at the index buffer, since plain draws need none.
  if (!index_set_) {
    recording_->core->raise(ErrorFilter::Validation, "draw_indexed without an index buffer");
    return;
  }
  recording_->core->note("draw_indexed", fmt::format("{} {} {} {} {}", index_count, instance_count, first_index,
                                                      base_vertex, first_instance));
  vkCmdDrawIndexed(recording_->commands, index_count, instance_count, first_index, base_vertex, first_instance);
}

// The GPU reads the counts from the buffer when the commands run, not when they are recorded. One
// whole argument record must fit between the offset and the buffer's end.
void RenderPass::draw_indirect(const Buffer& buffer, std::uint64_t offset) {
  if (!ready("draw_indirect")) return;
  auto& rec = *recording_;
  if (!buffer.valid() || !(buffer.usage() & BufferUsage::kIndirect) || offset % 4 != 0 || offset > buffer.size() ||
      sizeof(DrawIndirectArgs) > buffer.size() - offset) {
    rec.core->raise(ErrorFilter::Validation, "draw_indirect is not allowed");
    return;
  }
  rec.core->note("draw_indirect", fmt::format("{}", offset));
  // A single draw, so the stride is never stepped over.
  vkCmdDrawIndirect(rec.commands, buffer.state_->buffer, offset, 1, sizeof(DrawIndirectArgs));
  rec.used_buffers.push_back(buffer.state_);
}

void RenderPass::draw_indexed_indirect(const Buffer& buffer, std::uint64_t offset) {
  if (!ready("draw_indexed_indirect")) return;
  auto& rec = *recording_;
  // A missing index buffer is reported with the same message as a bad argument buffer or offset.
  if (!index_set_ || !buffer.valid() || !(buffer.usage() & BufferUsage::kIndirect) || offset % 4 != 0 ||
      offset > buffer.size() || sizeof(DrawIndexedIndirectArgs) > buffer.size() - offset) {
    rec.core->raise(ErrorFilter::Validation, "draw_indexed_indirect is not allowed");
    return;
  }
  rec.core->note("draw_indexed_indirect", fmt::format("{}", offset));
  vkCmdDrawIndexedIndirect(rec.commands, buffer.state_->buffer, offset, 1, sizeof(DrawIndexedIndirectArgs));
  rec.used_buffers.push_back(buffer.state_);
}

void RenderPass::push_debug_group(std::string_view label) {
  if (!live()) return;
  recording_->core->note("push_debug_group", label);
  recording_->push_label(label);
  // Counts only groups opened within the pass, so that pop_debug_group cannot close the pass's own
  // label or one opened before it.
  ++pushed_;
}

void RenderPass::pop_debug_group() {
  if (!live()) return;
  // Groups opened before the pass stay open: Vulkan wants labels balanced inside a render pass.
  if (pushed_ == 0) {
    recording_->core->raise(ErrorFilter::Validation, "pop_debug_group without a group pushed in the pass");
    return;
  }
  recording_->core->note("pop_debug_group");
  recording_->pop_label();
  --pushed_;
}

// Undoes begin_render_pass in reverse order: groups left open, the rendering, the closing
// timestamp, then the pass's label. A second call raises an error through live() and records
// nothing.
void RenderPass::end() {
  if (!live()) return;
  auto& rec = *recording_;
  if (pushed_ > 0) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("render pass ended with {} debug groups open", pushed_));
    // Closed before vkCmdEndRendering, because they were opened inside the rendering. The pass
    // still ends properly after the error.
    for (; pushed_ > 0; --pushed_) rec.pop_label();
  }
  rec.core->note("end_render_pass");
  vkCmdEndRendering(rec.commands);
  if (timestamps_ && timestamps_->end) {
    // After the rendering, since write_timestamp resets the slot, and behind a barrier so that the
    // pass's work is done when the time is taken.
    rec.barrier();
    write_timestamp(rec, timestamps_->query_set, *timestamps_->end);
  }
  // Closed outside the rendering, where it was opened.
  if (labelled_ && rec.debug_depth > 0) rec.pop_label();
  rec.open_pass = false;
  open_ = false;
  // Tells a finished pass from one that never began; only the finished one gets an error on later
  // use, raised through core_, which is kept.
  ended_ = true;
  // Lets go of the recording, since poll can reuse one only when no other reference to it remains.
  recording_.reset();
  pipeline_.reset();
}

}  // namespace vey_render::vk
