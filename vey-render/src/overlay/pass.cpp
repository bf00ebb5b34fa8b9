#include "vey-render/src/overlay/pass.hpp"

#include <utility>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/overlay/records.hpp"
#include "vey-render/src/vk/limits.hpp"

namespace vey_render::overlay {
namespace {

constexpr std::uint64_t kMarkBytes = sizeof(MarkRow);
constexpr std::uint64_t kGlyphBytes = sizeof(GlyphQuad);

pass::Made<binding::TrackedBuffer> storage(const pass::ContextView& context, std::string_view label,
                                           std::uint64_t size, std::uint32_t more = 0) {
  return binding::buffer(context, label, vk::BufferUsage::kStorage | more, memory::Subsystem::Mesh, size);
}

vk::Sampler make_atlas_sampler(const vk::Device& device) {
  vk::SamplerDescriptor d;
  d.label = "overlay atlas";
  d.address_mode = {vk::AddressMode::ClampToEdge, vk::AddressMode::ClampToEdge, vk::AddressMode::ClampToEdge};
  d.mag_filter = d.min_filter = d.mipmap_filter = vk::FilterMode::Nearest;
  d.lod_min_clamp = 0.0f;
  d.lod_max_clamp = 32.0f;
  d.max_anisotropy = 1;
  return device.create_sampler(d);
}

}  // namespace

OverlayPass::OverlayPass(OverlayLayouts layouts, kernels::Kernels<Kernel> kernels, DrawSlots draws, Units units,
                         binding::TrackedBuffer marks, binding::TrackedBuffer lists, binding::TrackedBuffer counts,
                         binding::TrackedBuffer draws_buffer, binding::TrackedBuffer quads,
                         binding::TrackedBuffer glyph_quads, vk::Sampler sampler, bool srgb)
    : layouts_(std::move(layouts)), kernels_(std::move(kernels)), draws_(std::move(draws)), units_(units),
      sections_{units.glyph, units.glyph}, marks_(std::move(marks)), lists_(std::move(lists)),
      counts_(std::move(counts)), draws_buffer_(std::move(draws_buffer)), quads_(std::move(quads)),
      glyph_quads_(std::move(glyph_quads)), sampler_(std::move(sampler)), srgb_(srgb) {}

pass::Made<OverlayPass> OverlayPass::make(const pass::ContextView& context, pass::Jobs& jobs) {
  using namespace vk::BufferUsage;
  const Units units = Units::of(context.device.limits()[vk::Limit::min_storage_buffer_offset_alignment]);
  // Buffers first: a refusal leaves no jobs behind.
  auto marks = VEY_TRY(storage(context, "overlay marks", kMinMarkCapacity * kMarkBytes));
  auto lists = VEY_TRY(storage(context, "overlay lists", kMarkLists * kMinMarkCapacity * 4));
  auto counts = VEY_TRY(storage(context, "overlay counts", kCountWords * 4, kCopyDst));
  auto draws = VEY_TRY(storage(context, "overlay draws", kDrawRecords * kDrawRecordBytes, kIndirect));
  const std::vector<std::uint32_t> indices = vey_shader_common::quad_indices(kQuadsPerMark);
  auto quads = VEY_TRY(binding::holding(context, "overlay quads", kIndex, memory::Subsystem::Mesh,
                                        std::as_bytes(std::span(indices))));
  auto glyph_quads = VEY_TRY(storage(context, "overlay glyph quads", 2 * units.glyph * kGlyphBytes));

  OverlayLayouts layouts = OverlayLayouts::make(context.device);
  kernels::Kernels<Kernel> kernels(jobs, [&](Kernel) { return layouts.compute(); });
  DrawSlots slots = DrawSlots::make();
  append_draw_jobs(jobs, layouts, context.surface_format, slots);
  OverlayPass pass(std::move(layouts), std::move(kernels), std::move(slots), units, std::move(marks), std::move(lists),
                   std::move(counts), std::move(draws), std::move(quads), std::move(glyph_quads),
                   make_atlas_sampler(context.device), overlay::stores_srgb(context.surface_format));
  pass.log_.note("make");
  return pass;
}

pass::Made<OverlayView> OverlayPass::open_view(const pass::ContextView&) {
  log_.note("open_view");
  return OverlayView{};
}

pass::Done OverlayPass::prepare(const pass::ContextView&, std::span<const pass::ViewRequest> requests,
                                const mesh::MeshPass&) {
  log_.note("prepare", requests.size());
  return {};
}

pass::Done OverlayPass::grow(const pass::ContextView& context, const Need& need) {
  const std::uint64_t capacity = units_.mark_capacity(need.marks);
  if (capacity > mark_capacity_) {
    // Both made before either is kept, so a refusal leaves the old pair and capacity.
    auto marks = VEY_TRY(storage(context, "overlay marks", capacity * kMarkBytes));
    auto lists = VEY_TRY(storage(context, "overlay lists", kMarkLists * capacity * 4));
    marks_ = std::move(marks);
    lists_ = std::move(lists);
    mark_capacity_ = capacity;
  }
  const GlyphSections wanted{units_.glyph_section(need.boxes), units_.glyph_section(need.glyphs)};
  if (wanted.boxes > sections_.boxes || wanted.glyphs > sections_.glyphs) {
    const GlyphSections next{std::max(wanted.boxes, sections_.boxes), std::max(wanted.glyphs, sections_.glyphs)};
    glyph_quads_ = VEY_TRY(storage(context, "overlay glyph quads", (next.boxes + next.glyphs) * kGlyphBytes));
    sections_ = next;
  }
  log_.note("grow", mark_capacity_);
  return {};
}

}  // namespace vey_render::overlay
