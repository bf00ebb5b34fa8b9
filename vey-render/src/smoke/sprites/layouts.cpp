/*
 * Describes to the GPU what each smoke kernel and draw binds, and builds the render jobs for the
 * draws. Layouts::make creates the layouts once; kernel_groups and job then hand them out in group
 * order, with the shared uniforms always as group 0. The tables here are indexed by the numeric
 * value of Kernel or Draw, so reordering either enum means reordering them too. Pipelines arrive
 * later through the slots, and ready tells when all the draws can run.
 */
#include "vey-render/src/smoke/sprites/layouts.hpp"

#include <memory>
#include <string>

#include "vey-render/src/render_pipeline.hpp"

namespace vey_render::smoke::sprites::layouts {

namespace {

namespace vk = vey_render::vk;
using vk::BindingType;
constexpr auto U = BindingType::Uniform;
constexpr auto R = BindingType::ReadOnlyStorage;
constexpr auto W = BindingType::Storage;
constexpr auto T = BindingType::SampledTexture;

// A type's position in the list becomes its binding number, so inserting one in the middle
// renumbers those after it, and the shader and bind groups must follow.
vk::BindGroupLayout layout(const vk::Device& device, std::string_view label, const std::vector<BindingType>& types) {
  std::vector<vk::BindGroupLayoutEntry> list;
  for (std::uint32_t i = 0; i < types.size(); ++i) list.push_back({i, types[i]});
  return device.create_bind_group_layout({std::string(label), std::move(list)});
}

struct DrawSpec {
  std::string_view label;
  const char* vertex;
  const char* fragment;
};

// In Draw order. The last two share a vertex stage and differ in their fragment stage.
constexpr std::array<DrawSpec, 4> kSpecs{{
    {"thin smoke", "draw::sprite_thin_vs", "draw::sprite_thin_fs"},
    {"wide smoke", "draw::sprite_wide_vs", "draw::sprite_wide_fs"},
    {"smoke half depth", "draw::smoke_fullscreen_vs", "draw::half_depth_fs"},
    {"smoke composite", "draw::smoke_fullscreen_vs", "draw::composite_fs"},
}};

}  // namespace

std::string_view label(Draw draw) { return kSpecs[static_cast<std::size_t>(draw)].label; }

// These name the bind groups; the layouts themselves carry the kernel's entry point as label, set
// in Layouts::make.
std::string_view group_label(Kernel kernel) {
  constexpr std::array<std::string_view, kKernelCount> kLabels{
      "smoke clear", "smoke own lights", "sprite count", "sprite scan", "sprite keys", "smoke tiles", "sprite shade"};
  return kLabels[static_cast<std::size_t>(kernel)];
}

// Read-only and writable storage are distinct binding types, so each entry must agree with the
// access the shader declares. For tiles_tiles, bindings 0 to 3 are read and binding 4 is written.
std::vector<BindingType> entries(Kernel kernel) {
  switch (kernel) {
    case Kernel::expand_clear: return {W};
    case Kernel::expand_own: return {R, R, R, R, W, R};
    case Kernel::expand_count: return {R, R, W, W, W};
    case Kernel::expand_scan_top: return {W, W, W, W};
    case Kernel::expand_write_keys: return {R, R, R, R, R, W};
    case Kernel::tiles_tiles: return {R, R, R, R, W};
    case Kernel::expand_shade_keys: return {R, R, R, R, W, U, R, R};
  }
  // Reached only by a value outside the enum, since each kernel returns above.
  return {};
}

// Each draw gets a slot object of its own; sharing one would let one draw's pipeline stand in for
// another's.
DrawSlots make_draw_slots() {
  DrawSlots slots;
  for (auto& slot : slots) slot = std::make_shared<pipeline::Slot<vk::RenderPipeline>>();
  return slots;
}

// Dereferences every slot unchecked, so the array must come from make_draw_slots. A single draw
// without its pipeline makes the whole answer false.
bool ready(const DrawSlots& slots) {
  for (const auto& slot : slots) {
    if (!slot->get()) return false;
  }
  return true;
}

Layouts Layouts::make(const vk::Device& device) {
  Layouts out{
      .uniforms = layout(device, "sprite uniforms", {U, U, U, U, U, U}),
      .kernels = {},
      .records = layout(device, "sprite records", {R, R, R, R, T, R}),
      .flipbook = layout(device, "smoke flipbook", {U, T, T, BindingType::Sampler}),
      .half_depth = layout(device, "smoke half depth", {T}),
      .composite = layout(device, "smoke composite", {T, T, T}),
  };
  // The entry-point table and the enum are walked by the same index, so their orders must agree.
  for (std::size_t k = 0; k < kKernelCount; ++k) {
    const auto kernel = static_cast<Kernel>(k);
    out.kernels[k] = layout(device, kernels::KernelSet<Kernel>::kEntryPoints[k], entries(kernel));
  }
  return out;
}

// The position in the returned list is the group index the shader uses.
std::vector<vk::BindGroupLayout> Layouts::kernel_groups(Kernel kernel) const {
  return {uniforms, kernels[static_cast<std::size_t>(kernel)]};
}

// The returned job holds copies of the spec, group layouts and target, so its callback refers
// neither to this object nor to the locals here.
pipeline::PipelineJob Layouts::job(Draw draw, const pipeline::RenderSlot& slot) const {
  using render_pipeline::FragmentStage;
  using render_pipeline::MultisampleState;
  using render_pipeline::PrimitiveState;
  using render_pipeline::VertexStage;
  const DrawSpec spec = kSpecs[static_cast<std::size_t>(draw)];
  std::vector<vk::BindGroupLayout> groups;
  vk::ColorTargetState target{vk::TextureFormat::Rgba16Float, std::nullopt, vk::ColorWrite::kAll};
  switch (draw) {
    // Thin and wide puffs share groups and target state; they differ in label and shader entry
    // points.
    case Draw::thin:
    case Draw::wide: groups = {uniforms, records, flipbook}; break;
    case Draw::half_depth: groups = {uniforms, half_depth}; break;
    case Draw::composite: groups = {uniforms, composite}; break;
  }
  if (draw == Draw::half_depth) {
    // The blend stays empty, so depth values are written as they are rather than mixed with the
    // target. The other draws keep the 16-bit float format set above.
    target.format = vk::TextureFormat::Rg32Float;
  } else {
    // Premultiplied: the puffs carry their own opacity in their colour.
    const vk::BlendComponent over{vk::BlendFactor::One, vk::BlendFactor::OneMinusSrcAlpha};
    // The same factors serve colour and alpha. A premultiplied colour of 0.3 with alpha 0.4 over
    // 0.5 gives 0.3 + 0.6 × 0.5 = 0.6.
    target.blend = vk::BlendState{over, over};
  }
  return pipeline::PipelineJob::render(
      spec.label, true, slot, [spec, groups = std::move(groups), target](const pipeline::PipelineContext& c) {
        return render_pipeline::render_pipeline(c, spec.label, groups, shader::Module::smoke,
                                                VertexStage{spec.vertex, {}},
                                                PrimitiveState{vk::PrimitiveTopology::TriangleList, vk::CullMode::None},
                                                std::nullopt, MultisampleState{1, false}, FragmentStage{spec.fragment, {target}});
      });
}

}  // namespace vey_render::smoke::sprites::layouts
