/*
 * Holds the GPU state for the installed kinds and records their draws. A slot's position in the
 * slot list ties the parts together: it selects the draw record and the uniform, and the quad
 * records follow the last slot. An install therefore prepares new buffers for the whole list,
 * commits them together and rebinds. Between installs, demands read back from the GPU steer
 * residency, prepare uploads the kind rows that result, and the visible table may be replaced by a
 * larger one. Whoever replaces a buffer that the groups refer to must call bind before the next
 * draw.
 */
#include "vey-render/src/mesh/pass.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "shader-common/src/draws.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/markers/markers.hpp"

namespace vey_render::mesh {

namespace vk = vey_render::vk;
using vey_shader_common::DrawUniform;
using vey_shader_common::MeshDraw;

namespace {

// Goes into the uniform of a rock slot in place of a material index.
constexpr std::uint32_t kNoMaterial = 0xFFFFFFFFu;
constexpr std::uint32_t kNoDemand = 0xFFFFFFFFu;
constexpr std::uint64_t kDrawUniformBytes = sizeof(DrawUniform);
// Copy sources too, so that what the cull pass placed can be read back to be checked.
constexpr std::uint32_t kDrawsUsage = vk::BufferUsage::kStorage | vk::BufferUsage::kIndirect | vk::BufferUsage::kCopySrc;
constexpr std::uint32_t kVisibleUsage = vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst | vk::BufferUsage::kCopySrc;

// Rounds the uniform size up to the device's alignment, because a dynamic offset must be a
// multiple of it. With 16 bytes and an alignment of 256 this gives (16 + 255) / 256 * 256 = 256;
// with an alignment of 16 it stays 16. The lower bound of 1 keeps a reported alignment of 0 from
// dividing by zero.
std::uint64_t uniform_stride(const vk::Device& device) {
  const std::uint64_t align = std::max<std::uint64_t>(device.limits()[vk::Limit::min_uniform_buffer_offset_alignment], 1);
  return (kDrawUniformBytes + align - 1) / align * align;
}

// The draw records: one per draw slot with its index range, tier row and node, zero elsewhere,
// then one per quad slot.
std::vector<MeshDraw> draw_records(std::span<const assets::DrawSlot> slots, std::span<const impostor::QuadSlot> quads) {
  std::vector<MeshDraw> records;
  records.reserve(std::max<std::size_t>(slots.size() + quads.size(), 1));
  for (const assets::DrawSlot& slot : slots) {
    // The second word is the instance count of an indexed indirect draw; at 0 the record draws
    // nothing until the cull pass has written it.
    records.push_back({slot.index_count, 0, slot.first_index, 0, 0, 0, slot.tier_row, slot.node});
  }
  // Quads come after every slot, so the first quad's record index equals the slot count, the same
  // number install passes on as first_quad.
  const auto quad_records = impostor::quad_records(quads);
  records.insert(records.end(), quad_records.begin(), quad_records.end());
  // With neither slots nor quads, as in make, one zeroed record keeps the buffer from being empty.
  if (records.empty()) records.push_back({});
  return records;
}

// The rows of the largest "visible" table the device can bind whole.
std::uint64_t visible_row_limit(const vk::Device& device) {
  const vk::Limits limits = device.limits();
  std::uint64_t bytes = limits[vk::Limit::max_storage_buffer_binding_size];
  // A buffer limit of 0 is taken as not reported and leaves the binding limit alone. The division
  // then rounds down to whole rows: 134217728 bytes hold 2796202 rows of 48 bytes, with 32 bytes
  // left over.
  if (const std::uint64_t buffer = limits[vk::Limit::max_buffer_size]; buffer != 0) bytes = std::min(bytes, buffer);
  return bytes / kVisibleRowBytes;
}

// Entry i carries i itself, which is also the index of the slot's draw record, so the two lists
// must be built from the same slots in the same order.
std::vector<DrawUniform> draw_uniforms(std::span<const assets::DrawSlot> slots) {
  std::vector<DrawUniform> uniforms;
  uniforms.reserve(slots.size());
  for (std::uint32_t i = 0; i < slots.size(); ++i) {
    uniforms.push_back({i, slots[i].rock ? kNoMaterial : slots[i].material, {0, 0}});
  }
  return uniforms;
}

// The records are built whole for each staged install rather than patched in place, so the buffer
// in use stays untouched while the new one can still be refused.
std::expected<binding::TrackedBuffer, memory::OutOfBudget> draws_buffer(const pass::ContextView& context,
                                                                        std::span<const assets::DrawSlot> slots,
                                                                        std::span<const impostor::QuadSlot> quads) {
  const auto records = draw_records(slots, quads);
  return binding::holding(context, kDrawsLabel, kDrawsUsage, memory::Subsystem::Mesh, std::as_bytes(std::span(records)));
}

// Entries lie a stride apart, not packed: at a stride of 256, slot 3 starts at byte 768.
std::expected<binding::TrackedBuffer, memory::OutOfBudget> uniforms_buffer(const pass::ContextView& context,
                                                                          std::uint64_t stride,
                                                                          std::span<const assets::DrawSlot> slots) {
  const auto uniforms = draw_uniforms(slots);
  return binding::uniforms<DrawUniform>(context, {kUniformsLabel, memory::Subsystem::Mesh}, stride,
                                        std::span<const DrawUniform>(uniforms));
}

// A primitive that names no material is the one that needs the rock material; a single such
// primitive is enough.
bool uses_rock(const vey_asset::mesh::MeshFile& mesh) {
  return std::ranges::any_of(mesh.primitives(), [](const auto& primitive) { return !primitive.material; });
}

}  // namespace

// Leaves the mesh group unmade and the row limit at 1, so make has to set the limit and call bind
// before it hands the pass out.
MeshPass::MeshPass(assets::Assets assets, rock::RockMaterial rock, Layouts layouts,
                   std::array<pipeline::RenderSlot, kPipelineCount> pipelines, binding::TrackedBuffer visible,
                   binding::TrackedBuffer draws, binding::TrackedBuffer uniforms, std::uint64_t stride,
                   KindBuffers kind_buffers, impostor::ImpostorPass impostors)
    : assets_(std::move(assets)), rock_(std::move(rock)), layouts_(std::move(layouts)),
      pipelines_(std::move(pipelines)), visible_(std::move(visible)), draws_(std::move(draws)),
      uniforms_(std::move(uniforms)), stride_(stride), kind_buffers_(std::move(kind_buffers)),
      impostors_(std::move(impostors)) {}

pass::Made<MeshPass> MeshPass::make(const pass::ContextView& context, pass::Jobs& jobs) {
  const vk::Device& device = context.device;
  auto assets = VEY_TRY(assets::Assets::make(context));
  auto rock = rock::RockMaterial::make(device);
  // The eight view bindings stand in the order in which open_view lists its buffers: four
  // uniforms, then four storage tables. Binding 2 of the mesh group takes a dynamic offset, so one
  // group can serve all slots, each at its own multiple of the stride.
  Layouts layouts{
      device.create_bind_group_layout({kViewGroupLabel,
                                       {{.binding = 0, .type = vk::BindingType::Uniform},
                                        {.binding = 1, .type = vk::BindingType::Uniform},
                                        {.binding = 2, .type = vk::BindingType::Uniform},
                                        {.binding = 3, .type = vk::BindingType::Uniform},
                                        {.binding = 4, .type = vk::BindingType::ReadOnlyStorage},
                                        {.binding = 5, .type = vk::BindingType::ReadOnlyStorage},
                                        {.binding = 6, .type = vk::BindingType::ReadOnlyStorage},
                                        {.binding = 7, .type = vk::BindingType::ReadOnlyStorage}}}),
      device.create_bind_group_layout({kMeshGroupLabel,
                                       {{.binding = 0, .type = vk::BindingType::ReadOnlyStorage},
                                        {.binding = 1, .type = vk::BindingType::ReadOnlyStorage},
                                        {.binding = 2, .type = vk::BindingType::Uniform, .has_dynamic_offset = true}}})};

  std::array<pipeline::RenderSlot, kPipelineCount> pipelines;
  // The position in this list is the group index: view 0, mesh 1, materials 2. The rock layout is
  // appended as 3, so the first three indices are the same for every pipeline.
  const std::vector<vk::BindGroupLayout> mesh_layouts{layouts.view, layouts.mesh, assets.materials().layout()};
  std::vector<vk::BindGroupLayout> rock_layouts = mesh_layouts;
  rock_layouts.push_back(rock.layout());
  for (std::size_t i = 0; i < kPipelineCount; ++i) {
    const PipelineSpec& s = kPipelines[i];
    // The pass and the job share this slot: the pipeline appears in the pass once a worker has
    // built it, and the slot lives as long as either side holds it.
    pipelines[i] = std::make_shared<pipeline::Slot<vk::RenderPipeline>>();
    // The job can run after this function has returned, so it copies the spec and the layouts
    // instead of referring to the locals.
    jobs.push_back(pipeline::PipelineJob::render(
        s.label, false, pipelines[i],
        [s, layouts = s.rock ? rock_layouts : mesh_layouts](const pipeline::PipelineContext& c) {
          return pipeline(c, s.label, layouts, s.vertex, s.fragment, s.cull, s.depth);
        }));
  }
  // Impostors get the same view layout as the meshes, which lets draw hand one view group to both.
  auto impostors = VEY_TRY(impostor::ImpostorPass::make(context, jobs, layouts.view));

  const std::uint64_t stride = uniform_stride(device);
  // One row matches the initial value of visible_rows_; grow_visible compares against that count,
  // so the two must agree.
  auto visible = VEY_TRY(binding::buffer(context, kVisibleLabel, kVisibleUsage, memory::Subsystem::Mesh, kVisibleRowBytes));
  auto draws = VEY_TRY(draws_buffer(context, {}, {}));
  auto uniforms = VEY_TRY(uniforms_buffer(context, stride, {}));
  // Reads the tables while assets is still whole; the next statement moves it into the pass.
  auto kind_buffers = VEY_TRY(KindBuffers::make(context, assets.tables()));
  MeshPass pass(std::move(assets), std::move(rock), std::move(layouts), std::move(pipelines), std::move(visible),
                std::move(draws), std::move(uniforms), stride, std::move(kind_buffers), std::move(impostors));
  pass.max_rows_ = visible_row_limit(device);
  VEY_TRY(pass.bind(context));
  // bind has just logged itself, so the log is emptied to start with "make" alone.
  pass.log_.clear();
  pass.log_.note("make");
  return pass;
}

// Works in two phases: first everything that can be refused is made on the side, then the results
// are committed. stage chooses the path. Kept leaves the mesh draw records, the uniforms and the
// rock order as they are, while Staged replaces them along with the slot list.
std::expected<assets::KindId, assets::InstallError> MeshPass::install(const pass::ContextView& context,
                                                                      const vey_protocol::AssetName& name,
                                                                      assets::KindFiles files) {
  log_.note("install");
  // files.mesh must be set, and it is read here because stage takes the files by move.
  if (!rock_.is_set() && uses_rock(*files.mesh)) {
    return std::unexpected(assets::InstallError{assets::InstallError::RockMaterialMissing{}});
  }
  auto stage = VEY_TRY(assets_.stage(context, name, std::move(files)));
  if (auto* kept = std::get_if<assets::Kept>(&stage)) {
    std::optional<KindBuffers> buffers;
    // Without new tables the kind buffers already on the GPU stay in use.
    if (kept->tables()) buffers = VEY_TRY(KindBuffers::make(context, *kept->tables()), assets::out_of_budget);
    const auto first_quad = static_cast<std::uint32_t>(assets_.slots().size());
    auto quads = VEY_TRY(impostor::QuadDraws::make(context, kept->quad_kinds(), first_quad), assets::out_of_budget);
    const assets::KindId kind = kept->commit();
    if (buffers) kind_buffers_ = std::move(*buffers);
    // Comes after the kind's own commit, so that installed() is the list that includes this
    // install.
    impostors_.commit(context.device, std::move(quads), assets_.installed());
    VEY_TRY(bind(context), assets::out_of_budget);
    return kind;
  }
  auto& staged = std::get<assets::Staged>(stage);
  const auto first_quad = static_cast<std::uint32_t>(staged.slots().size());
  // Quads are made before the draw records, which need their slots. With 12 mesh slots and 2
  // quads, first_quad is 12 and the draws buffer holds 14 records.
  auto quads = VEY_TRY(impostor::QuadDraws::make(context, staged.quad_kinds(), first_quad), assets::out_of_budget);
  auto draws = VEY_TRY(draws_buffer(context, staged.slots(), quads.slots()), assets::out_of_budget);
  auto uniforms = VEY_TRY(uniforms_buffer(context, stride_, staged.slots()), assets::out_of_budget);
  auto buffers = VEY_TRY(KindBuffers::make(context, staged.tables()), assets::out_of_budget);
  // The rock order belongs to this slot list, so it is worked out from the staged slots and
  // swapped in together with them.
  auto rocks = mesh::rock_order(staged.slots());
  // The last buffer that could be refused exists by now. Committing any earlier would let a
  // refusal leave the new slot list with the old draws and uniforms.
  const assets::KindId kind = staged.commit();
  draws_ = std::move(draws);
  uniforms_ = std::move(uniforms);
  kind_buffers_ = std::move(buffers);
  rock_order_ = std::move(rocks);
  impostors_.commit(context.device, std::move(quads), assets_.installed());
  // Until this call the mesh group still refers to the buffers just replaced. bind has no failing
  // path of its own, so the commit is not left half done.
  VEY_TRY(bind(context), assets::out_of_budget);
  return kind;
}

// No rebind is needed afterwards, because draw asks the material for its group each time it runs.
pass::Done MeshPass::set_rock_material(const pass::ContextView& context, vey_asset::rock::RockMaterialFile file) {
  log_.note("set_rock_material");
  return rock_.set(context, std::move(file));
}

void MeshPass::take_demand(readback::Demand demand) {
  log_.note("take_demand", demand.stamp);
  const auto& words = demand.words;
  // Worked out afresh from each demand, so an earlier result does not linger. Slots whose kind has
  // no word in this read-back are passed over.
  demand_unmet_ = std::ranges::any_of(assets_.slots(), [&](const assets::DrawSlot& slot) {
    return !slot.rock && slot.kind < words.size() && slot.tier == words[slot.kind];
  });
  // The read-back can be older than the last install: with 5 kinds installed and 3 words, kinds 0
  // to 2 are handled and 3 and 4 wait for a later demand. Words beyond the installed kinds are
  // ignored.
  const std::size_t kinds = std::min(assets_.installed().size(), words.size());
  for (std::size_t k = 0; k < kinds; ++k) {
    const auto kind = static_cast<assets::KindId>(k);
    // The stamp is noted even when the word asks for nothing, since residency_settled waits for
    // every kind to be reported, wanted or not.
    assets_.note_stamp(kind, demand.stamp);
    if (words[k] != kNoDemand) assets_.ask(kind, words[k]);
  }
}

bool MeshPass::residency_settled() const {
  return std::ranges::all_of(assets_.installed(), [](const assets::Installed& kind) {
    return kind.reported && !kind.demand && kind.residency.state == assets::ResidencyState::Steady;
  });
}

pass::Done MeshPass::prepare(const pass::ContextView& context, quality::Level residency) {
  log_.note("prepare", residency.value);
  VEY_TRY(assets_.step(context, residency.value));
  // Read after the step, so the upload carries what the step changed. A refused step returns
  // before this, and the rows on the GPU stay as they were.
  const auto rows = assets_.kind_rows();
  if (!rows.empty()) context.device.queue().write_buffer(kind_buffers_.kinds.get(), 0, std::as_bytes(std::span(rows)));
  return {};
}

std::uint64_t MeshPass::row_limit() const {
  // The whole table is bound at once, so it may hold no more rows than one storage binding (and
  // one buffer) can reach.
  return max_rows_;
}

// Only grows, and to exactly the rows asked for; the old contents are not carried over. Callers
// must keep rows within row_limit and call bind after a true result, because the mesh group and
// the impostors still refer to the old buffer.
pass::Made<bool> MeshPass::grow_visible(const pass::ContextView& context, std::uint64_t rows) {
  log_.note("grow_visible", rows);
  if (rows <= visible_rows_) return false;
  // The new buffer exists before the old one is dropped, so for a moment both are counted: going
  // from 1000 to 2000 rows needs 48000 + 96000 bytes. On a refusal neither the buffer nor
  // visible_rows_ changes.
  visible_ = VEY_TRY(binding::buffer(context, kVisibleLabel, kVisibleUsage, memory::Subsystem::Mesh, rows * kVisibleRowBytes));
  visible_rows_ = rows;
  return true;
}

// Both users of the visible table and the draw records are rebound together; leaving out the
// impostors would keep them on a replaced buffer.
pass::Done MeshPass::bind(const pass::ContextView& context) {
  log_.note("bind");
  mesh_group_ = binding::draws_group<DrawUniform>(context.device, {kMeshGroupLabel, layouts_.mesh}, visible_.get(),
                                                  draws_.get(), uniforms_.get());
  impostors_.bind(context.device, visible_.get(), draws_.get());
  return {};
}

pass::Made<MeshView> MeshPass::open_view(const pass::ContextView& context, const ViewBuffers& b) {
  log_.note("open_view");
  // The order must follow the bindings of the view layout. The group refers to these very buffers,
  // so a view needs opening again when one of them is re-created.
  return MeshView{binding::group(context.device, kViewGroupLabel, layouts_.view,
                                 {binding::whole(b.view), binding::whole(b.scene_light), binding::whole(b.sky_params),
                                  binding::whole(b.light_params), binding::whole(b.light_counts),
                                  binding::whole(b.lights), binding::whole(b.light_z_bins),
                                  binding::whole(b.light_masks)})};
}

void MeshPass::draw(vk::RenderPass& pass, const MeshView& view, quality::Level anisotropy,
                    std::span<const assets::KindId> near_kinds) const {
  const auto* mesh = ready(PipelineId::Mesh);
  const auto* double_sided = ready(PipelineId::MeshDoubleSided);
  const auto* rock_depth = ready(PipelineId::RockDepth);
  const auto* rock_colour = ready(PipelineId::Rock);
  const auto& slots = assets_.slots();
  // The four pipelines are required together, so meshes appear all at once rather than, say, hulls
  // without rocks.
  if (mesh && double_sided && rock_depth && rock_colour && !slots.empty()) {
    const DrawSource source{assets_.installed(), assets_.materials().groups(), rock_.group(), view.group,
                            mesh_group_,         draws_.get(),                 stride_};
    const std::uint32_t level = anisotropy.value;
    RecordState state;
    // Rocks are recorded twice from the same order, here with the depth pipeline and again with
    // the colour pipeline after the other slots.
    markers::pass_group(pass, kRockDepthGroup, [&](vk::RenderPass& p) {
      record_meshes(p, state, source, level, rock_order_, [&](const assets::DrawSlot&) -> const auto& { return *rock_depth; });
    });
    markers::pass_group(pass, kOwnSlotsGroup, [&](vk::RenderPass& p) {
      // The index also counts the slots that are skipped, because it selects the record and the
      // uniform: if slot 0 is a rock, the hull in slot 1 still draws with index 1.
      for (std::uint32_t draw = 0; draw < slots.size(); ++draw) {
        const assets::DrawSlot& slot = slots[draw];
        if (slot.rock || !drawable(source, draw, slot, level)) continue;
        record_slot(p, state, source, level, draw, slot, slot.double_sided ? *double_sided : *mesh);
      }
    });
    markers::pass_group(pass, kRockColourGroup, [&](vk::RenderPass& p) {
      record_meshes(p, state, source, level, rock_order_, [&](const assets::DrawSlot&) -> const auto& { return *rock_colour; });
    });
    const auto* cap = ready(PipelineId::Cap);
    const auto* rock_cap = ready(PipelineId::RockCap);
    // Caps wait for their own two pipelines without holding back the meshes above.
    if (cap && rock_cap && !near_kinds.empty()) {
      markers::pass_group(pass, kCapsGroup, [&](vk::RenderPass& p) {
        for (std::uint32_t draw = 0; draw < slots.size(); ++draw) {
          const assets::DrawSlot& slot = slots[draw];
          // The binary search relies on near_kinds being sorted in ascending order; in an unsorted
          // list a near kind could be missed and lose its caps without any error. Double-sided
          // slots get none even when near.
          if (slot.double_sided || !std::ranges::binary_search(near_kinds, slot.kind)) continue;
          if (!drawable(source, draw, slot, level)) continue;
          record_slot(p, state, source, level, draw, slot, slot.rock ? *rock_cap : *cap);
        }
      });
    }
  }
  // Stands outside the condition above, so impostors are recorded even with no mesh slots or with
  // mesh pipelines still being built. They read their records from the same draws buffer, behind
  // those of the slots.
  markers::pass_group(pass, kImpostorsGroup, [&](vk::RenderPass& p) { impostors_.draw(p, view.group, draws_.get()); });
}

std::optional<scene::KindId> MeshPass::kind_named(const vey_protocol::AssetName& name) const {
  return assets_.kind_named(name);
}

}  // namespace vey_render::mesh
