#include "vey-render/src/assets/assets.hpp"


#include <utility>

#include "vey-common/src/error/try.hpp"

namespace vey_render::assets {

namespace {

KindSource source_of(const Installed& kind) {
  return {&kind.mounts, kind.look ? kind.look->plume : std::nullopt, kind.mesh, kind.residency.state,
          kind.residency.resident, kind.residency.pending, kind.impostor != nullptr};
}

std::optional<vey_asset::look::PlumeLook> plume_of(const std::optional<KindLook>& look) {
  return look ? look->plume : std::nullopt;
}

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

}  // namespace

Assets::Assets() : tables_(tables::kind_tables({})) {}

std::optional<KindId> Assets::kind_named(const vey_protocol::AssetName& name) const {
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) return std::nullopt;
  return found->second;
}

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

std::expected<Stage, InstallError> Assets::stage(const gpu::ContextView& context, const vey_protocol::AssetName& name,
                                                 KindFiles files) {
  mounts::Mounts mounts;
  if (files.body) {
    mounts = VEY_TRY(mounts::Mounts::of(*files.body, by_name_));
    if (!mounts.engines.empty()) mounts.thrusters = mounts::placed_thrusters(*files.mesh);
  }
  const std::optional<KindId> found = kind_named(name);
  const Ribbons ribbons = ribbons_.installed(name, !mounts.engines.empty(), files.mesh->bounds().radius);
  const auto impostor_hash =
      files.impostor ? std::optional<ContentHash>(files.impostor->first) : std::optional<ContentHash>();

  if (found) {
    const Installed& old = installed_[*found];
    if (same_files(old.mesh_hash, old.impostor_hash, files.mesh_hash, impostor_hash)) {
      const TableFeeds before{&old.mounts, plume_of(old.look), ribbons_.look(name)};
      const TableFeeds after{&mounts, plume_of(files.look), ribbons.look(name)};
      std::optional<KindTables> tables;
      if (!feeds_unchanged(before, after)) {
        KindSource source = source_of(old);
        source.mounts = &mounts;
        source.plume = plume_of(files.look);
        tables = tables_with(*found, source, ribbons, std::nullopt);
      }
      return Kept(*this, std::move(mounts), std::move(tables), std::move(files.look), ribbons, *found);
    }
  }

  const KindId kind = found.value_or(static_cast<KindId>(installed_.size()));
  std::vector<std::uint32_t> texture_counts;
  for (const Installed& k : installed_) texture_counts.push_back(static_cast<std::uint32_t>(k.mesh->textures().size()));
  VEY_TRY(fit_textures(texture_counts, found, static_cast<std::uint32_t>(files.mesh->textures().size())));

  const std::uint32_t first_tier = coarsest_tier(*files.mesh);
  auto buffers = VEY_TRY(upload_mesh(context, *files.mesh, first_tier),
                         [](memory::OutOfBudget&& e) { return InstallError{InstallError::OutOfBudget{e}}; });
  Installed installed{std::move(mounts),
                      std::nullopt,
                      std::move(files.look),
                      Residency::at_coarsest(first_tier),
                      files.impostor ? files.impostor->second : nullptr,
                      std::move(buffers),
                      files.mesh,
                      install_number_ + 1,
                      false,
                      files.mesh_hash,
                      impostor_hash};
  const std::optional<NewKind> adding = found ? std::nullopt : std::optional<NewKind>(NewKind{name, kind});
  KindTables tables = tables_with(kind, source_of(installed), ribbons, adding);
  std::vector<DrawSlot> slots = slots_over(installed_, kind, installed, tables);
  return Staged(*this, name, std::move(installed), std::move(slots), std::move(tables), ribbons, kind);
}

void Assets::ask(KindId kind, std::uint32_t tier) {
  if (kind >= installed_.size()) return;
  auto& demand = installed_[kind].demand;
  if (!demand || tier < *demand) demand = tier;
}

std::expected<void, memory::OutOfBudget> Assets::step(const gpu::ContextView& context, std::uint32_t level) {
  for (Installed& kind : installed_) {
    const std::optional<std::uint32_t> demand = std::exchange(kind.demand, std::nullopt);
    const StepPlan plan = plan_step(kind.residency, demand, level);
    if (plan.upload) kind.mesh_buffers = VEY_TRY(upload_mesh(context, *kind.mesh, *plan.upload));
    kind.residency = plan.next;
  }
  return {};
}

std::vector<vey_shader_common::KindRow> Assets::kind_rows() const {
  std::vector<std::uint32_t> drawn;
  drawn.reserve(installed_.size());
  for (const Installed& kind : installed_) drawn.push_back(drawn_tier(kind.residency));
  return tables::kind_rows(tables_, drawn);
}

KindId Staged::commit() {
  Assets& a = *assets_;
  a.install_number_ = installed_.install_number;
  if (kind_ < a.installed_.size()) {
    a.installed_[kind_] = std::move(installed_);
  } else {
    a.installed_.push_back(std::move(installed_));
  }
  a.by_name_.insert_or_assign(name_, kind_);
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
  // FIXME: a changed look rewrites the material rows in place once the material binding is here.
  if (kind.look != look_) kind.look = std::move(look_);
  if (tables_) a.tables_ = std::move(*tables_);
  return kind_;
}

}  // namespace vey_render::assets
