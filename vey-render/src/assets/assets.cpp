/*
 * Installs model kinds and keeps their detail level in step with demand. `stage` compares content
 * hashes and returns a light Kept or a full Staged, both holding a pointer to the Assets and the
 * KindId found at that moment; `commit` moves their parts in. The Assets must therefore stay at
 * the same address, and no other install may be committed, between the two calls. Between
 * installs, `ask` gathers tier demands, `step` turns them into uploads and `kind_rows` reports the
 * tiers to draw. The installed list, the tables' kinds and the quads are all indexed by KindId and
 * must keep the same order.
 */
#include "vey-render/src/assets/assets.hpp"


#include <utility>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/assets/records.hpp"

namespace vey_render::assets {

namespace {

// The mounts go in by address, so `kind` must stay in place for as long as the source is read.
KindSource source_of(const Installed& kind) {
  return {&kind.mounts, kind.look ? kind.look->plume : std::nullopt, kind.mesh, kind.residency.state,
          kind.residency.resident, kind.residency.pending, kind.impostor != nullptr};
}

std::optional<vey_asset::look::PlumeLook> plume_of(const std::optional<KindLook>& look) {
  return look ? look->plume : std::nullopt;
}

// Slots are made again for all kinds, because a replaced mesh with another material count shifts
// the material base of the kinds after it. `tables` must already include `kind`: its first tier is
// read even when the kind is about to be appended.
std::vector<DrawSlot> slots_over(std::span<const Installed> installed, KindId kind, const Installed& in_place,
                                 const KindTables& tables) {
  std::vector<SlotKind> kinds;
  for (std::size_t k = 0; k < installed.size(); ++k) {
    kinds.push_back({installed[k].mesh.get(), tables.kinds[k].first_tier});
  }
  const SlotKind staged{in_place.mesh.get(), tables.kinds[kind].first_tier};
  if (kind < kinds.size()) {
    kinds[kind] = staged;
  } else {
    kinds.push_back(staged);
  }
  return draw_slots(kinds);
}

// The material rows of the installed kinds with `in_place` at `kind` (replacing or appended), and
// `look` standing for the look of `kind`.
std::vector<vey_shader_common::Material> rows_over(std::span<const Installed> installed, KindId kind,
                                                   const vey_asset::mesh::MeshFile& mesh,
                                                   const std::optional<KindLook>& look) {
  // The sources hold addresses of meshes and looks, not copies, so `mesh` and `look` have to
  // outlive the call to `records`.
  std::vector<MaterialSource> sources;
  sources.reserve(installed.size() + 1);
  for (const Installed& k : installed) sources.push_back({k.mesh.get(), &k.look});
  const MaterialSource in_place{&mesh, &look};
  if (kind < sources.size()) {
    sources[kind] = in_place;
  } else {
    sources.push_back(in_place);
  }
  return records(sources, kFallbackTextures);
}

// Each texture at the window of `tier`.
std::expected<std::vector<pass::Target>, memory::OutOfBudget> upload_textures(
    const pass::ContextView& context, const std::vector<vey_asset::texture::Texture>& textures, std::uint32_t tier) {
  std::vector<pass::Target> targets;
  targets.reserve(textures.size());
  for (const auto& texture : textures) {
    // A refusal returns from here, and the targets made so far go away with the vector.
    targets.push_back(VEY_TRY(material::upload_texture(context, texture, material::window_skip(texture, tier))));
  }
  return targets;
}

// The mesh buffers of `tier` and the textures whose window differs between the resident tier and
// `tier` (none where it does not), all granted or none made.
struct TierUpload {
  MeshBuffers buffers;
  std::vector<std::optional<pass::Target>> textures;
};

// Builds into a separate TierUpload and leaves `kind` untouched, so a refusal halfway through
// leaves the resident tier usable.
std::expected<TierUpload, memory::OutOfBudget> upload_tier(const pass::ContextView& context, const Installed& kind,
                                                           std::uint32_t tier) {
  TierUpload upload{VEY_TRY(upload_mesh(context, *kind.mesh, tier)), {}};
  const auto& textures = kind.mesh->textures();
  upload.textures.resize(textures.size());
  for (std::size_t i = 0; i < textures.size(); ++i) {
    const std::uint32_t skip = material::window_skip(textures[i], tier);
    // Both tiers show the same window of this texture, so the entry stays empty, which `step`
    // reads as keeping the current one.
    if (skip == material::window_skip(textures[i], kind.residency.resident)) continue;
    upload.textures[i] = VEY_TRY(material::upload_texture(context, textures[i], skip));
  }
  return upload;
}

}  // namespace

Assets::Assets(material::Materials materials)
    : materials_(std::move(materials)), tables_(tables::kind_tables({})) {}

std::expected<Assets, memory::OutOfBudget> Assets::make(const pass::ContextView& context) {
  return Assets(VEY_TRY(material::Materials::make(context)));
}

// Has to run after textures or the rows buffer are replaced, since bind groups go on naming the
// resources they were made with.
void Assets::rebind(const vk::Device& device) {
  std::vector<material::KindTextures> kinds;
  kinds.reserve(installed_.size());
  for (const Installed& kind : installed_) kinds.emplace_back(kind.textures);
  materials_.rebuild(device, kinds);
}

std::optional<KindId> Assets::kind_named(const vey_protocol::AssetName& name) const {
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) return std::nullopt;
  return found->second;
}

// Gathers sources for the whole installed list, swaps or appends the one being staged and derives
// the tables anew; `tables_` itself is left alone until a commit.
KindTables Assets::tables_with(KindId kind, const KindSource& source, const Ribbons& ribbons,
                               const std::optional<NewKind>& adding) const {
  std::vector<KindSource> sources;
  sources.reserve(installed_.size() + 1);
  for (const Installed& k : installed_) sources.push_back(source_of(k));
  if (kind < sources.size()) {
    sources[kind] = source;
  } else {
    sources.push_back(source);
  }
  const auto parts = ribbons::kinds_parts(sources, ribbons::ribbon_looks(by_name_, adding, ribbons));
  return tables::kind_tables(parts);
}

// Mounts are resolved first, so a missing turret or missile model is reported before any GPU work.
// Names are looked up among the kinds already committed, so a new kind cannot refer to itself.
std::expected<Stage, InstallError> Assets::stage(const pass::ContextView& context, const vey_protocol::AssetName& name,
                                                 KindFiles files) {
  mounts::Mounts mounts;
  if (files.body) {
    mounts = VEY_TRY(mounts::Mounts::of(*files.body, by_name_));
    if (!mounts.engines.empty()) mounts.thrusters = mounts::placed_thrusters(*files.mesh);
  }
  const std::optional<KindId> found = kind_named(name);
  // A separate set that travels with the result; `ribbons_` still holds the old looks, which the
  // comparison below needs.
  const Ribbons ribbons = ribbons_.installed(name, !mounts.engines.empty(), files.mesh->bounds().radius);
  const auto impostor_hash =
      files.impostor ? std::optional<ContentHash>(files.impostor->first) : std::optional<ContentHash>();

  if (found) {
    const Installed& old = installed_[*found];
    if (same_files(old.mesh_hash, old.impostor_hash, files.mesh_hash, impostor_hash)) {
      const TableFeeds before{&old.mounts, plume_of(old.look), ribbons_.look(name)};
      const TableFeeds after{&mounts, plume_of(files.look), ribbons.look(name)};
      std::optional<KindTables> tables;
      // This comparison and the source below borrow the address of `mounts`, so both must be done
      // before it is moved into the Kept.
      if (!feeds_unchanged(before, after)) {
        // Starts from the installed kind so that its mesh, impostor and current residency carry
        // over; the mounts and plume are what the new files can change here.
        KindSource source = source_of(old);
        source.mounts = &mounts;
        source.plume = plume_of(files.look);
        tables = tables_with(*found, source, ribbons, std::nullopt);
      }
      return Kept(*this, context.device, std::move(mounts), std::move(tables), std::move(files.look), ribbons, *found);
    }
  }

  // A new name takes the next index: with kinds 0, 1 and 2 installed it becomes 3.
  const KindId kind = found.value_or(static_cast<KindId>(installed_.size()));
  std::vector<std::uint32_t> texture_counts;
  for (const Installed& k : installed_) texture_counts.push_back(static_cast<std::uint32_t>(k.mesh->textures().size()));
  // Checked ahead of the uploads, so a kind with too many textures costs no GPU memory.
  VEY_TRY(fit_textures(texture_counts, found, static_cast<std::uint32_t>(files.mesh->textures().size())));

  // Buffers, texture windows and the Residency below must all use this tier, because `upload_tier`
  // compares windows against the resident tier to decide what to replace.
  const std::uint32_t first_tier = coarsest_tier(*files.mesh);
  auto buffers = VEY_TRY(upload_mesh(context, *files.mesh, first_tier), out_of_budget);
  auto textures = VEY_TRY(upload_textures(context, files.mesh->textures(), first_tier), out_of_budget);
  std::vector<pass::Target> impostor_textures;
  if (files.impostor) {
    for (const auto& texture : files.impostor->second->textures()) {
      // Skip 0 uploads the whole texture; residency steps replace mesh textures and leave these
      // alone.
      impostor_textures.push_back(VEY_TRY(material::upload_texture(context, texture, 0), out_of_budget));
    }
  }
  // Built while `files.look` still holds its value, as the Installed below takes it by move. A new
  // buffer is needed because another mesh may bring another number of rows.
  auto rows = VEY_TRY(material::rows_buffer(context, rows_over(installed_, kind, *files.mesh, files.look)),
                      out_of_budget);
  // Fields are given by position and must follow the order in Installed. The install number is one
  // above the current one, and the Assets adopt it at commit, so a dropped Staged uses none up.
  Installed installed{std::move(mounts),
                      std::nullopt,
                      std::move(textures),
                      std::move(files.look),
                      Residency::at_coarsest(first_tier),
                      files.impostor ? files.impostor->second : nullptr,
                      std::move(impostor_textures),
                      std::move(buffers),
                      files.mesh,
                      install_number_ + 1,
                      false,
                      files.mesh_hash,
                      impostor_hash};
  // A new name is not in `by_name_` until commit, so the ribbon looks have to be told of it
  // separately.
  const std::optional<NewKind> adding = found ? std::nullopt : std::optional<NewKind>(NewKind{name, kind});
  // The tables come before the slots, which read first tier rows from them, and both come before
  // `installed` is moved away.
  KindTables tables = tables_with(kind, source_of(installed), ribbons, adding);
  std::vector<DrawSlot> slots = slots_over(installed_, kind, installed, tables);
  return Staged(*this, context.device, name, std::move(installed), std::move(slots), std::move(tables),
                std::move(rows), ribbons, kind);
}

void Assets::ask(KindId kind, std::uint32_t tier) {
  if (kind >= installed_.size()) return;
  auto& demand = installed_[kind].demand;
  // Lower numbers are finer: demands of 3, 1 and 2 leave 1.
  if (!demand || tier < *demand) demand = tier;
}

void Assets::note_stamp(KindId kind, std::uint64_t stamp) {
  if (kind >= installed_.size()) return;
  // A read-back recorded before a re-install must not count for the new files: with install number
  // 5, a stamp of 4 is ignored and 5 is accepted.
  if (stamp >= installed_[kind].install_number) installed_[kind].reported = true;
}

std::expected<void, memory::OutOfBudget> Assets::step(const pass::ContextView& context, std::uint32_t level) {
  bool uploaded = false;
  // The lambda confines the early return of a refused upload, so the rebind below still runs for
  // kinds that were already swapped.
  const auto stepped = [&]() -> std::expected<void, memory::OutOfBudget> {
    for (Installed& kind : installed_) {
      // Taking the demand clears it, so it drives one step; kinds after a refusal keep theirs for
      // the next call.
      const std::optional<std::uint32_t> demand = std::exchange(kind.demand, std::nullopt);
      const StepPlan plan = plan_step(kind.residency, demand, level);
      if (plan.upload) {
        TierUpload upload = VEY_TRY(upload_tier(context, kind, *plan.upload));
        // The old buffers are held until the new ones exist, so both take up memory for a moment.
        kind.mesh_buffers = std::move(upload.buffers);
        for (std::size_t i = 0; i < upload.textures.size(); ++i) {
          if (upload.textures[i]) kind.textures[i] = std::move(*upload.textures[i]);
        }
        uploaded = true;
      }
      // Set last, so a refused upload leaves the residency describing what is really resident. A
      // plan without an upload can still change it.
      kind.residency = plan.next;
    }
    return {};
  }();
  if (uploaded) rebind(context.device);
  return stepped;
}

std::vector<vey_shader_common::KindRow> Assets::kind_rows() const {
  std::vector<std::uint32_t> drawn;
  drawn.reserve(installed_.size());
  for (const Installed& kind : installed_) drawn.push_back(drawn_tier(kind.residency));
  return tables::kind_rows(tables_, drawn);
}

// Moves the members out, so it may be called once.
KindId Staged::commit() {
  Assets& a = *assets_;
  a.install_number_ = installed_.install_number;
  if (kind_ < a.installed_.size()) {
    a.installed_[kind_] = std::move(installed_);
  } else {
    a.installed_.push_back(std::move(installed_));
  }
  a.by_name_.insert_or_assign(name_, kind_);
  a.materials_.replace_rows(std::move(rows_));
  // Comes after the kind and the rows buffer are in place, because the bind groups are built from
  // both.
  a.rebind(*device_);
  a.slots_ = std::move(slots_);
  a.ribbons_ = std::move(ribbons_);
  a.tables_ = std::move(tables_);
  return kind_;
}

KindId Kept::commit() {
  Assets& a = *assets_;
  a.ribbons_ = std::move(ribbons_);
  Installed& kind = a.installed_[kind_];
  kind.mounts = std::move(mounts_);
  // An equal look skips the GPU write; a NaN in a look compares unequal and causes one.
  if (kind.look != look_) {
    kind.look = std::move(look_);
    const auto rows = rows_over(a.installed_, kind_, *kind.mesh, kind.look);
    // The buffer itself stays the same, so no rebind is needed. Rows of all kinds are written from
    // offset 0, not just those of this kind.
    if (!rows.empty()) device_->queue().write_buffer(a.materials_.rows().get(), 0, std::as_bytes(std::span(rows)));
  }
  if (tables_) a.tables_ = std::move(*tables_);
  return kind_;
}

assets::QuadKind quad_kind_under(const Installed& installed, const std::optional<KindLook>& look) {
  assets::QuadKind quad;
  if (installed.impostor) {
    const auto& file = *installed.impostor;
    const auto& factors = file.factors();
    quad.views_per_side = file.grid().get();
    quad.cell_size = file.tile();
    quad.centre = file.sphere().centre;
    quad.radius = file.sphere().radius;
    quad.mean_colour = vey_shader_common::vec3(factors[0], factors[1], factors[2]);
    return quad;
  }
  quad.centre = installed.mesh->bounds().centre;
  quad.radius = installed.mesh->bounds().radius;
  quad.mean_colour = plain_quad_colour(*installed.mesh, look);
  return quad;
}

std::vector<assets::QuadKind> quad_kinds_of(std::span<const Installed> installed, const KindTables& tables) {
  std::vector<assets::QuadKind> quads;
  quads.reserve(installed.size());
  for (std::size_t k = 0; k < installed.size(); ++k) {
    quads.push_back(quad_kind_under(installed[k], installed[k].look));
    // A kind beyond the end of the tables keeps its default row.
    if (k < tables.kinds.size()) quads.back().row = tables.kinds[k];
  }
  return quads;
}

// Call before `commit`, which moves out the staged kind and the tables read here.
std::vector<assets::QuadKind> Staged::quad_kinds() const {
  const auto& before = assets_->installed_;
  std::vector<assets::QuadKind> quads = quad_kinds_of(before, tables_);
  const assets::QuadKind own = quad_kind_under(installed_, installed_.look);
  if (kind_ < quads.size()) {
    quads[kind_] = own;
  } else {
    quads.push_back(own);
  }
  // `own` carries no row, so it is filled in after being placed: with two kinds installed, a new
  // one sits at 2 and takes row 2.
  if (kind_ < tables_.kinds.size()) quads[kind_].row = tables_.kinds[kind_];
  return quads;
}

std::vector<assets::QuadKind> Kept::quad_kinds() const {
  const auto& a = *assets_;
  // Without new tables the current ones stay in force, so the rows come from there.
  std::vector<assets::QuadKind> quads = quad_kinds_of(a.installed_, tables_ ? *tables_ : a.tables_);
  if (kind_ < quads.size()) {
    // Saved because the quad rebuilt under the new look comes back without its row.
    const auto row = quads[kind_].row;
    quads[kind_] = quad_kind_under(a.installed_[kind_], look_);
    quads[kind_].row = row;
  }
  return quads;
}

}  // namespace vey_render::assets
