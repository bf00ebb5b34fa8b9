/*
 * Draws the overlay of a view in two stages: compute kernels lay out labels and marks, then a
 * render pass draws the result with indirect draws. Marks, lists, counts, draw records and glyph
 * quads are shared by the views, while params, items, holograms and label state belong to each
 * view. A frame first prepares the views, which uploads their rows and grows the shared buffers to
 * the largest need, and then records each view. Recording remakes a view's bind groups when a
 * buffer behind them has been replaced, so growth needs no further notice.
 */
#include "vey-render/src/overlay/pass.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/markers/markers.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/overlay/items/items.hpp"
#include "vey-render/src/overlay/items/targets.hpp"
#include "vey-render/src/overlay/kept/scene_overlays.hpp"
#include "vey-render/src/overlay/label_dispatches.hpp"
#include "vey-render/src/overlay/params.hpp"
#include "vey-render/src/overlay/records.hpp"
#include "vey-render/src/vk/limits.hpp"

namespace vey_render::overlay {
namespace {

constexpr std::uint64_t kMarkBytes = sizeof(MarkRow);
constexpr std::uint64_t kGlyphBytes = sizeof(GlyphQuad);
// Must equal the size of one hologram row: the buffer is sized with this number but filled with
// the rows' own bytes.
constexpr std::uint64_t kHologramRowBytes = 80;

pass::Made<binding::TrackedBuffer> storage(const pass::ContextView& context, std::string_view label,
                                           std::uint64_t size, std::uint32_t more = 0) {
  return binding::buffer(context, label, vk::BufferUsage::kStorage | more, memory::Subsystem::Mesh, size);
}

}  // namespace

// Nearest filtering returns atlas texels unblended, and clamping keeps coordinates past an edge
// from wrapping round to the opposite side.
vk::SamplerDescriptor atlas_sampler_descriptor() {
  vk::SamplerDescriptor d;
  d.label = "overlay atlas";
  d.address_mode = {vk::AddressMode::ClampToEdge, vk::AddressMode::ClampToEdge, vk::AddressMode::ClampToEdge};
  d.mag_filter = d.min_filter = d.mipmap_filter = vk::FilterMode::Nearest;
  d.lod_min_clamp = 0.0f;
  d.lod_max_clamp = 32.0f;
  d.max_anisotropy = 1;
  return d;
}

namespace {

// The scene's chain rows as the missile mirror holds them (192 bytes a row).
std::uint32_t chain_rows(const scene::Scene& scene) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(scene.part<missiles::Mirror>().chain_table().size() / 192, UINT32_MAX));
}

// Rounds up to whole groups of 64: 1 and 64 invocations take one workgroup, 65 take two.
std::uint32_t workgroups(std::uint64_t n) { return static_cast<std::uint32_t>((n + 63) / 64); }

std::array<float, 4> floats(const pass::Viewport& v) {
  return {float(v.x), float(v.y), float(v.width), float(v.height)};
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

// Makes the buffers at their smallest sizes, then queues the kernel and draw jobs. The pass can be
// used at once, but record returns false until those jobs have filled their slots.
pass::Made<OverlayPass> OverlayPass::make(const pass::ContextView& context, pass::Jobs& jobs) {
  using namespace vk::BufferUsage;
  // The mark lists and the glyph sections are bound at offsets within one buffer, and such offsets
  // must be multiples of this device limit. The capacities are therefore taken from units derived
  // from it.
  const Units units = Units::of(context.device.limits()[vk::Limit::min_storage_buffer_offset_alignment]);
  // Buffers first: a refusal leaves no jobs behind.
  auto marks = VEY_TRY(storage(context, "overlay marks", kMinMarkCapacity * kMarkBytes));
  // One buffer holds all the mark lists end to end, each with room for the full mark capacity at 4
  // bytes an entry.
  auto lists = VEY_TRY(storage(context, "overlay lists", kMarkLists * kMinMarkCapacity * 4));
  auto counts = VEY_TRY(storage(context, "overlay counts", kCountWords * 4, kCopyDst));
  // Created without copy usage, so the draw records can only come from kernels; the CPU never
  // writes them.
  auto draws = VEY_TRY(storage(context, "overlay draws", kDrawRecords * kDrawRecordBytes, kIndirect));
  const std::vector<std::uint32_t> indices = vey_shader_common::quad_indices(kQuadsPerMark);
  auto quads = VEY_TRY(binding::holding(context, "overlay quads", kIndex, memory::Subsystem::Mesh,
                                        std::as_bytes(std::span(indices))));
  // Two sections of equal size, boxes and then text, matching the sizes the constructor gives
  // sections_.
  auto glyph_quads = VEY_TRY(storage(context, "overlay glyph quads", 2 * units.glyph * kGlyphBytes));

  OverlayLayouts layouts = OverlayLayouts::make(context.device);
  // Every kernel gets the same four groups, which lets record bind one set of groups for all its
  // dispatches.
  kernels::Kernels<Kernel> kernels(jobs, [&](Kernel) { return layouts.compute(); });
  DrawSlots slots = DrawSlots::make();
  append_draw_jobs(jobs, layouts, context.surface_format, slots);
  OverlayPass pass(std::move(layouts), std::move(kernels), std::move(slots), units, std::move(marks), std::move(lists),
                   std::move(counts), std::move(draws), std::move(quads), std::move(glyph_quads),
                   context.device.create_sampler(atlas_sampler_descriptor()),
                   overlay::stores_srgb(context.surface_format));
  pass.log_.note("make");
  return pass;
}

// The item and hologram buffers start with room for one row, because a storage binding cannot be
// empty. The item count of 0 keeps that row from being processed.
pass::Made<OverlayView> OverlayPass::open_view(const pass::ContextView& context) {
  using namespace vk::BufferUsage;
  auto params = VEY_TRY(binding::buffer(context, "overlay params", kUniform | kCopyDst, memory::Subsystem::Mesh,
                                        sizeof(OverlayParams)));
  auto items = VEY_TRY(storage(context, "overlay items", sizeof(vey_shader_common::OverlayItem), kCopyDst));
  auto holograms = VEY_TRY(storage(context, "overlay holograms", kHologramRowBytes, kCopyDst));
  auto labels = VEY_TRY(labels::LabelView::open(context));
  log_.note("open_view");
  return OverlayView{std::move(params), std::move(items), std::move(holograms), std::move(labels), 0};
}

// Views and requests are paired by index, up to the shorter of the two. The shared buffers grow
// only after every view has been prepared; a refusal in one view ends the call before that.
pass::Done OverlayPass::prepare(const pass::ContextView& context, std::span<const pass::ViewRequest> requests,
                                std::span<OverlayView* const> views, const mesh::MeshPass& mesh,
                                const vey_render::labels::LabelFrame* label_frame, float pixel_scale) {
  log_.note("prepare", requests.size());
  Need need;
  for (std::size_t i = 0; i < requests.size() && i < views.size(); ++i) {
    const pass::ViewRequest& request = requests[i];
    const scene::Scene* scene = request.scene ? request.scene->scene() : nullptr;
    const SceneOverlays* kept = scene ? &scene->part<SceneOverlays>() : nullptr;
    // A view without a scene, without kept overlays or without current overlays is passed over and
    // adds nothing to the need.
    if (!kept || !kept->kept_overlays() || !kept->overlays() || !views[i]) continue;
    const hologram::HologramKinds kinds{mesh.kind_tables().kinds, mesh.assets().slots()};
    VEY_TRY(prepare_view(context, *scene, request.time, *views[i], kinds));
    // The label layout works in overlay pixels, as the params' viewport does (overlay_params
    // divides the same rectangle by the same scale), so its grid holds the points label_bin projects.
    const float scale = pixel_scale > 0.0f ? pixel_scale : 1.0f;
    const labels::ScreenRect rect{float(request.origin.x) / scale, float(request.origin.y) / scale,
                                  float(request.size.width) / scale, float(request.size.height) / scale};
    VEY_TRY(views[i]->labels.prepare(context, *scene, label_frame, rect));
    // The shared buffers are refilled for each view in turn, so they must fit the most demanding
    // view, not the sum of all.
    need = need.largest(Need::of_view(scene->rows().ship_rows().size(), chain_rows(*scene), views[i]->item_count));
  }
  return grow(context, need);
}

// Builds the view's hologram and item rows in vectors the view owns and then uploads them. Each
// buffer grows only when too small, and the counts and draws end up matching what the buffers
// hold, even after a refusal.
pass::Done OverlayPass::prepare_view(const pass::ContextView& context, const scene::Scene& scene, view::RenderTime time,
                                     OverlayView& view, const hologram::HologramKinds& kinds) const {
  const auto ship_rows = static_cast<std::uint32_t>(scene.rows().ship_rows().size());
  const items::SceneTargets targets = items::targets_of(scene);
  const Overlays& overlays = *scene.part<SceneOverlays>().overlays();
  items::items(overlays, targets, ship_rows, time, view.item_rows);
  hologram::hologram_draws(overlays, targets, ship_rows, kinds, view.hologram_draws);
  view.hologram_rows.clear();
  // Row i belongs to draw i. draw_holograms relies on this when it turns the draw's index into a
  // base vertex.
  for (const hologram::HologramDraw& draw : view.hologram_draws) view.hologram_rows.push_back(draw.row);
  // Sized for at least one row, so that the buffer can be bound when there are no holograms.
  const std::uint64_t hologram_bytes = std::max<std::size_t>(1, view.hologram_rows.size()) * kHologramRowBytes;
  if (view.holograms.size() < hologram_bytes) {
    // Refused, the draws would name rows the old buffer does not hold: none are drawn this frame.
    auto draws = std::exchange(view.hologram_draws, {});
    view.holograms = VEY_TRY(storage(context, "overlay holograms", hologram_bytes, vk::BufferUsage::kCopyDst));
    view.hologram_draws = std::move(draws);
  }
  if (!view.hologram_rows.empty()) {
    context.device.queue().write_buffer(view.holograms.get(), 0, std::as_bytes(std::span(view.hologram_rows)));
  }
  const std::uint64_t n = view.item_rows.size();
  const std::uint64_t bytes = std::max<std::uint64_t>(1, n) * sizeof(vey_shader_common::OverlayItem);
  if (view.items.size() < bytes) {
    view.items = VEY_TRY(storage(context, "overlay items", bytes, vk::BufferUsage::kCopyDst));
  }
  if (n > 0) context.device.queue().write_buffer(view.items.get(), 0, std::as_bytes(std::span(view.item_rows)));
  // Set last: if the larger buffer is refused, the earlier count stays with the earlier buffer.
  view.item_count = static_cast<std::uint32_t>(n);
  return {};
}

// Returns false and records nothing until the kernels and the three pipelines are ready and the
// scene has overlays. To be called after prepare, whose counts and buffer sizes it uses.
bool OverlayPass::record(vk::CommandEncoder& encoder, const OverlayFrame& frame) const {
  const auto kernels = kernels_.ready();
  const auto& kept = frame.scene.part<SceneOverlays>().kept_overlays();
  const auto& overlays = frame.scene.part<SceneOverlays>().overlays();
  if (!kernels || !draws_.ready() || !kept || !overlays) return false;

  const auto ship_rows = static_cast<std::uint32_t>(frame.scene.rows().ship_rows().size());
  const std::uint32_t chains = chain_rows(frame.scene);
  const std::uint32_t items = frame.view.item_count;
  // Stays all zero when there is no target or the target has no anchor in this scene, which the
  // params take as none.
  std::array<std::uint32_t, 8> target{};
  if (overlays->target) {
    if (const auto anchor = items::target_anchor(items::targets_of(frame.scene), ship_rows, *overlays->target)) {
      std::memcpy(target.data(), &*anchor, sizeof(target));
    }
  }
  ParamsFrame params_frame{.target = target,
                           .rect = floats(frame.rect),
                           .depth_rect = floats(frame.depth_rect),
                           .pixel_scale = frame.pixel_scale,
                           .owner = overlays->viewer ? frame.scene.owner_number(*overlays->viewer) : std::nullopt,
                           .ship_rows = ship_rows,
                           .item_count = items,
                           .class_rows = kept->class_rows(),
                           .chain_rows = chains,
                           .mark_capacity = static_cast<std::uint32_t>(mark_capacity_),
                           .srgb = srgb_,
                           .time = frame.time,
                           .view_projection = frame.record.view_projection};
  const OverlayParams params = overlay_params(*overlays, params_frame);
  // Queue writes take effect before a command buffer submitted later, so the kernels see these
  // params although they are written during recording. Two views in one submission need separate
  // params buffers for that reason.
  frame.queue.write_buffer(frame.view.params.get(), 0, std::as_bytes(std::span(&params, 1)));
  // The counts are shared by the views, so the clear goes through the encoder, in order with the
  // dispatches. Each view then starts from zero after the previous one has finished with them.
  encoder.clear_buffer(counts());
  labels::LabelView& label_view = frame.view.labels;
  // Without an atlas size this is the empty layout with labels off. It is still uploaded, because
  // the label group is bound for every kernel.
  const auto label_params =
      label_view.params(frame.atlas_size.has_value(), frame.atlas_size.value_or(std::array<float, 2>{}),
                        static_cast<std::uint32_t>(sections_.boxes), static_cast<std::uint32_t>(sections_.glyphs));
  frame.queue.write_buffer(label_view.params_buffer(), 0, std::as_bytes(std::span(&label_params, 1)));
  // Entry 0 holds the label flags, with bit 0 for labels on, and entry 28 the label count, as
  // indexed in labels/view.cpp.
  const bool labels_on = (label_params.sections[0] & 1u) != 0;
  const std::uint32_t label_count = label_params.sections[28];
  if (labels_on) label_view.clear(encoder, label_params);

  // Must come before any group is used, since prepare may have replaced buffers the old groups
  // still point at.
  refresh_groups(frame);
  const ViewGroups& groups = frame.view.groups;
  markers::encoder_group(encoder, "OverlayMarks", [&](vk::CommandEncoder& e) {
    auto compute = e.begin_compute_pass("overlay", frame.timing ? std::optional(frame.timing->writes(24, 25)) : std::nullopt);
    // A count of zero dispatches nothing, so callers pass their row counts unchecked. All four
    // groups are set again for each kernel.
    const auto dispatch = [&](Kernel kernel, std::uint64_t n) {
      if (n == 0) return;
      compute.set_pipeline((*kernels)[kernel]);
      compute.set_bind_group(0, groups.view);
      compute.set_bind_group(1, groups.scene);
      compute.set_bind_group(2, groups.cull);
      compute.set_bind_group(3, groups.labels);
      compute.dispatch(workgroups(n));
    };
    // Labels off: no label kernels run and label_text is not dispatched.
    if (labels_on) {
      // With labels on but no labels in the scene, label_bin still gets one invocation and the
      // other two steps are skipped.
      for (const LabelDispatch& step : label_dispatches(label_count)) dispatch(step.kernel, step.invocations);
    }
    dispatch(Kernel::ship_marks, ship_rows);
    dispatch(Kernel::item_marks, items);
    // Entry 27 is the number of ship labels, so this kernel gets no invocations for the missile
    // chain labels that follow them.
    if (labels_on) dispatch(Kernel::label_text, label_params.sections[27]);
    dispatch(Kernel::volley_marks, chains);
    // One workgroup after all the kernels that add marks, and before the render pass reads the
    // draw records.
    dispatch(Kernel::finish, 1);
    compute.end();
  });
  // A buffer copy cannot be recorded inside a compute pass, so it waits until the pass has ended
  // and the roots are final.
  if (labels_on) label_view.read_back(encoder, label_params);

  markers::encoder_group(encoder, "Overlay", [&](vk::CommandEncoder& e) {
    std::optional<vk::TimestampWrites> times;
    if (frame.timing) times = frame.timing->writes(26, 27);
    // Loads the colour target to keep the picture already there. No depth attachment is given; the
    // marks and holograms get the scene's depth as a texture in set 2.
    auto pass = e.begin_render_pass(
        {"overlay", {{frame.colour, {}, vk::LoadOp::Load, vk::StoreOp::Store, {}}}, std::nullopt, std::move(times)});
    const pass::Viewport& r = frame.rect;
    pass.set_viewport(float(r.x), float(r.y), float(r.width), float(r.height), 0.0f, 1.0f);
    pass.set_scissor_rect(r.x, r.y, r.width, r.height);
    // Drawn first, so marks and holograms blend over labels. It changes the pipeline and sets 0
    // and 1, which is why the marks set their full state afterwards.
    if (labels_on && frame.atlas) draw_glyphs(pass, frame);
    pass.set_pipeline(*draws_.marks->get());
    pass.set_bind_group(0, groups.draw_view);
    pass.set_bind_group(2, groups.scene_depth);
    pass.set_index_buffer(quads(), vk::IndexFormat::Uint32);
    // The CPU does not know how many marks each list holds. It issues one indirect draw per list,
    // with list i bound at set 1 and its instance data read from record i.
    for (std::uint32_t i = 0; i < kMarkLists; ++i) {
      pass.set_bind_group(1, groups.tiers[i]);
      pass.draw_indexed_indirect(draws(), std::uint64_t{i} * kDrawRecordBytes);
    }
    if (!frame.view.hologram_draws.empty() && frame.model_poses) draw_holograms(pass, frame);
    pass.end();
  });
  return true;
}

// Remakes all of the view's groups when any of their buffers or the depth texture differs from
// last time, and otherwise returns early. Comparing the buffers themselves means code that
// replaces one need not report it here.
void OverlayPass::refresh_groups(const OverlayFrame& frame) const {
  const auto& kept = *frame.scene.part<SceneOverlays>().kept_overlays();
  const auto& mirror = frame.scene.part<missiles::Mirror>();
  OverlayView& v = frame.view;
  // The groups below pick their buffers by position in this array, so a new entry belongs at the
  // end or the indices must be renumbered. A buffer bound below but left out of the array would
  // stay stale after being replaced.
  const std::array<vk::Buffer, ViewGroups::kKeys> keys{
      frame.view_uniform,         v.params.get(),          v.items.get(),           kept.shapes().get(),
      kept.classes().get(),       marks(),                 lists(),                 counts(),
      draws(),                    frame.scene.ship_table().get(), mirror.chain_table().get(), mirror.volley_sums().get(),
      frame.decisions,            frame.poses,             frame.kinds,             v.labels.params_buffer(),
      v.labels.words(),        glyph_quads(),           v.holograms.get()};
  const void* depth = &frame.depth.descriptor();
  ViewGroups& g = v.groups;
  if (g.keys == keys && g.depth == depth) return;
  using binding::whole;
  const vk::Device& device = frame.device;
  g.view = binding::group(device, "overlay view", layouts_.view,
                          {whole(keys[0]), whole(keys[1]), whole(keys[2]), whole(keys[3]), whole(keys[4]), whole(keys[5]),
                           whole(keys[6]), whole(keys[7]), whole(keys[8])});
  g.scene = binding::group(device, "overlay scene", layouts_.scene, {whole(keys[9]), whole(keys[10]), whole(keys[11])});
  g.cull = binding::group(device, "overlay cull", layouts_.cull, {whole(keys[12]), whole(keys[13]), whole(keys[14])});
  g.labels = v.labels.with_words(device, layouts_.labels, glyph_quads());
  g.draw_view = binding::group(device, "overlay draw view", layouts_.draw_view,
                               {whole(keys[0]), whole(keys[1]), whole(keys[3]), whole(keys[5])});
  g.scene_depth = binding::group(device, "overlay scene depth", layouts_.scene_depth, {binding::texture(frame.depth)});
  g.holograms_view = binding::group(device, "overlay holograms view", layouts_.holograms_view,
                                    {whole(keys[0]), whole(keys[1]), whole(keys[18])});
  g.atlas = nullptr;  // the glyph sections are remade at their next draw
  // List i starts at i × capacity × 4 bytes: with a capacity of 1024, list 2 starts at byte 8192.
  // A change of capacity always brings a new lists buffer, so the key comparison catches it.
  const std::uint64_t list_bytes = mark_capacity_ * 4;
  for (std::uint32_t i = 0; i < kMarkLists; ++i) {
    g.tiers[i] = binding::group(device, "overlay tier", layouts_.tier, {binding::range(lists(), i * list_bytes, list_bytes)});
  }
  // Stored once all the groups are made, so that the keys describe the groups now held.
  g.keys = keys;
  g.depth = depth;
}

// Draws the boxes and then the text from two ranges of one quad buffer. The two groups are kept
// until the atlas changes or refresh_groups resets the key.
void OverlayPass::draw_glyphs(vk::RenderPass& pass, const OverlayFrame& frame) const {
  ViewGroups& g = frame.view.groups;
  const void* atlas = &frame.atlas->descriptor();
  if (g.atlas != atlas) {
    const vk::Buffer& params = frame.view.labels.params_buffer();
    const std::uint64_t boxes = sections_.boxes * kGlyphBytes, glyphs = sections_.glyphs * kGlyphBytes;
    const auto section = [&](std::uint64_t offset, std::uint64_t size) {
      return binding::group(frame.device, "overlay glyphs", layouts_.glyphs,
                            {binding::whole(params), binding::range(glyph_quads(), offset, size),
                             binding::texture(*frame.atlas), binding::sampler(sampler_)});
    };
    // Index 0 is the box section at the start of the buffer, and index 1 the text section right
    // after it. The draw loop below relies on that order.
    g.glyphs = {section(0, boxes), section(boxes, glyphs)};
    g.atlas = atlas;
  }
  pass.set_pipeline(*draws_.glyphs->get());
  pass.set_bind_group(0, g.draw_view);
  for (std::uint32_t s = 0; s < 2; ++s) {
    pass.set_bind_group(1, g.glyphs[s]);
    // The two glyph records follow the kMarkLists mark records in the same buffer, boxes first.
    pass.draw_indirect(draws(), std::uint64_t{kMarkLists + s} * kDrawRecordBytes);
  }
}

// Draws one quad per hologram draw. The mesh of a kind is bound as storage buffers and not as
// vertex input, so a change of kind needs a new group at set 1.
void OverlayPass::draw_holograms(vk::RenderPass& pass, const OverlayFrame& frame) const {
  ViewGroups& g = frame.view.groups;
  const auto& mirror = frame.scene.part<missiles::Mirror>();
  pass.set_pipeline(*draws_.holograms->get());
  pass.set_bind_group(0, g.holograms_view);
  pass.set_bind_group(2, g.scene_depth);
  pass.set_index_buffer(quads(), vk::IndexFormat::Uint32);
  const std::vector<hologram::HologramDraw>& draws = frame.view.hologram_draws;
  // Empty at first, so the first draw always binds its kind. Neighbouring draws of one kind share
  // the group, which makes a list ordered by kind the cheapest.
  std::optional<scene::KindId> bound;
  vk::BindGroup kind_group;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const hologram::HologramDraw& draw = draws[i];
    // A kind with no installed mesh is skipped, but i still advances, so later draws keep their
    // own rows.
    if (draw.kind >= frame.installed.size()) continue;
    if (bound != draw.kind) {
      const assets::MeshBuffers& mesh = frame.installed[draw.kind].mesh_buffers;
      using binding::whole;
      kind_group = binding::group(frame.device, "overlay holograms kind", layouts_.holograms_kind,
                                  {whole(frame.poses), whole(*frame.model_poses), whole(mesh.indices.get()),
                                   whole(mesh.vertices.get()), whole(mirror.chain_table().get()),
                                   whole(mirror.volley_sums().get())});
      pass.set_bind_group(1, kind_group);
      bound = draw.kind;
    }
    // Six indices make one quad, and the base vertex carries the row: draw 2 starts at vertex 8,
    // and 8 / 4 = 2.
    pass.draw_indexed(6, draw.instance_count, 0, static_cast<std::int32_t>(4 * i), draw.first_instance);
  }
}

// Enlarges the shared buffers and never shrinks them. Old contents are not copied, and the views
// pick up the new buffers through refresh_groups.
pass::Done OverlayPass::grow(const pass::ContextView& context, const Need& need) {
  const std::uint64_t capacity = units_.mark_capacity(need.marks);
  bool grew = false;
  if (capacity > mark_capacity_) {
    // Both made before either is kept, so a refusal leaves the old pair and capacity.
    auto marks = VEY_TRY(storage(context, "overlay marks", capacity * kMarkBytes));
    auto lists = VEY_TRY(storage(context, "overlay lists", kMarkLists * capacity * 4));
    marks_ = std::move(marks);
    lists_ = std::move(lists);
    mark_capacity_ = capacity;
    grew = true;
  }
  const GlyphSections wanted{units_.glyph_section(need.boxes), units_.glyph_section(need.glyphs)};
  if (wanted.boxes > sections_.boxes || wanted.glyphs > sections_.glyphs) {
    // Takes the larger size for each section separately, so growth in one never shrinks the other:
    // sections of 256 and 512 with 512 and 256 wanted become 512 and 512.
    const GlyphSections next{std::max(wanted.boxes, sections_.boxes), std::max(wanted.glyphs, sections_.glyphs)};
    // A refusal returns before sections_ changes, so the old buffer keeps its matching sizes.
    // Marks and lists enlarged above stay enlarged.
    glyph_quads_ = VEY_TRY(storage(context, "overlay glyph quads", (next.boxes + next.glyphs) * kGlyphBytes));
    sections_ = next;
    grew = true;
  }
  if (grew) log_.note("grow", mark_capacity_);
  return {};
}

}  // namespace vey_render::overlay
