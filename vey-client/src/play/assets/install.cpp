/*
 * Carries decoded assets from the workers' channel into the renderer. While the stage is
 * `Loading`, `receive` sorts waiting files into maps by asset name; once the last is in, the same
 * `install` call computes the shape tables, builds the queue and switches the stage. From then on
 * each call takes one entry off the front and `perform` hands it to the renderer, noting the ids
 * of kinds in `tables.kinds`.
 */
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/assets/install.hpp"

#include <set>
#include <string>

#include "vey-client/src/play/assets/assets.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::assets");

namespace vey_client::play::assets {

namespace {

using Names = std::set<AssetName>;

// The missile and turret models the bodies name.
Names named_models(const DecodedFiles& files) {
  // A set, so a model named by several bodies is queued once.
  Names names;
  for (const auto& [name, body] : files.bodies) {
    if (body->launch_cells) names.insert(body->launch_cells->model);
    for (const auto& turret : body->turrets) names.insert(turret.model);
  }
  return names;
}

Names field_rock_models(const FieldLayouts& layouts) {
  Names names;
  for (const auto& [name, layout] : layouts) names.insert(layout->rock_kinds.begin(), layout->rock_kinds.end());
  return names;
}

// A kind's install, taking its mesh, body and impostor out of `files` by its own name.
std::expected<Install, LoadFailure> kind_of(const AssetName& name, DecodedFiles& files) {
  // `extract` removes the entry, so a second request for the same name fails as `Missing`. Only
  // the mesh is required; a kind without a body or impostor keeps those empty.
  auto mesh = files.meshes.extract(name);
  if (mesh.empty()) return std::unexpected(load_failure::Missing{name});
  KindFiles kind{.body = nullptr, .mesh_hash = mesh.mapped().first, .mesh = std::move(mesh.mapped().second),
                 .impostor = std::nullopt};
  if (auto body = files.bodies.extract(name)) kind.body = std::move(body.mapped());
  if (auto impostor = files.impostors.extract(name)) kind.impostor = std::move(impostor.mapped());
  return install::Kind{name, std::move(kind)};
}

}  // namespace

std::expected<InstallQueue, LoadFailure> queue_of(DecodedFiles& files, const FieldLayouts& layouts) {
  const Names named = named_models(files);
  const Names rocks = field_rock_models(layouts);
  // Sorted out before the first `kind_of` call, because each call shrinks `files.meshes`. With
  // meshes "a", "m" and "r", where a body names "m" and a field layout lists "r", the kinds are
  // queued as "m", "a", "r".
  Names others;
  for (const auto& [name, mesh] : files.meshes) {
    if (!named.contains(name) && !rocks.contains(name)) others.insert(name);
  }
  InstallQueue queue;
  for (const AssetName& name : named) queue.push_back(VEY_TRY(kind_of(name, files)));
  for (const AssetName& name : others) queue.push_back(VEY_TRY(kind_of(name, files)));
  for (auto& [name, sky] : files.skies) queue.push_back(install::Sky{name, std::move(sky)});
  for (auto& [name, smoke] : files.smokes) queue.push_back(install::Smoke{name, std::move(smoke)});
  for (auto& [name, material] : files.rock_materials) queue.push_back(install::RockMaterial{name, std::move(material)});
  // A name both named and a field rock model finds its mesh taken by its first install: the set
  // contradicts itself, and `Missing` says so before anything is installed.
  for (const AssetName& name : rocks) queue.push_back(VEY_TRY(kind_of(name, files)));
  return queue;
}

picture::AssetTables shapes_of(const DecodedFiles& files, const FieldLayouts& layouts) {
  shapes::Meshes meshes;
  // Borrowed pointers: `files` keeps the meshes alive while the shapes are computed.
  for (const auto& [name, mesh] : files.meshes) meshes.emplace(name, mesh.second.get());
  picture::AssetTables tables;
  shapes::KindShapes::of(meshes, files.bodies, layouts).fill(tables);
  return tables;
}

std::expected<void, LoadFailure> perform(Install install, InstallGpu& gpu, picture::Kinds& kinds) {
  auto refused = [](const AssetName& name) {
    // Holds the name by reference, which works because `install` lives until `perform` returns and
    // only the files are moved out of it.
    return [&name](InstallError error) { return LoadFailure(load_failure::Install{name, std::move(error)}); };
  };
  if (auto* kind = std::get_if<install::Kind>(&install)) {
    const KindId id = VEY_TRY(gpu.install_kind(kind->name, std::move(kind->files)), refused(kind->name));
    VEY_INFO(kKindInstalled, "asset"_f = std::string(kind->name.text()));
    // Reached only after the renderer accepted the kind, so a refused one gets no id in the table.
    kinds.insert_or_assign(kind->name, id);
  } else if (auto* sky = std::get_if<install::Sky>(&install)) {
    VEY_TRY(gpu.set_sky(std::move(sky->file)), refused(sky->name));
  } else if (auto* smoke = std::get_if<install::Smoke>(&install)) {
    VEY_TRY(gpu.set_smoke(std::move(smoke->file)), refused(smoke->name));
  } else {
    auto& material = std::get<install::RockMaterial>(install);
    VEY_TRY(gpu.set_rock_material(std::move(material.file)), refused(material.name));
  }
  return {};
}

std::expected<void, LoadFailure> Assets::install(InstallGpu& gpu) {
  if (auto* loading = std::get_if<stage::Loading>(&stage)) {
    if (!VEY_TRY(receive(*loading))) return {};
    DecodedFiles files = std::move(loading->files);
    // Must come before `queue_of`, which takes the meshes and bodies out of `files`.
    tables = shapes_of(files, field_layouts);
    InstallQueue queue = VEY_TRY(queue_of(files, field_layouts));
    // Bodies and impostors that no kind took are dropped with `files`.
    stage = stage::Installing{std::move(queue)};
  }
  auto& queue = std::get<stage::Installing>(stage).queue;
  if (queue.empty()) return {};
  Install next = std::move(queue.front());
  // The entry leaves the queue before its install runs, so a refused install is not tried again.
  queue.pop_front();
  return perform(std::move(next), gpu, tables.kinds);
}

bool Assets::all_installed() const {
  const auto* installing = std::get_if<stage::Installing>(&stage);
  // An empty queue alone is not enough: while files are still arriving there is no queue yet, and
  // the answer is false.
  return installing != nullptr && installing->queue.empty();
}

std::expected<bool, LoadFailure> Assets::receive(stage::Loading& loading) {
  // Drains whatever waits without blocking. With three files remaining and two waiting, it stores
  // both, leaves `remaining` at 1 and returns false. With none expected, it returns true at once.
  while (loading.remaining > 0) {
    auto item = receiver.try_recv();
    if (!item) {
      if (item.error() == vey_common::runtime::RecvFailure::Closed) {
        // Both workers ended short of the files: nothing more can arrive. A worker publishes its
        // end only after dropping its sender, so a panic not yet published here is reported by a
        // later call.
        if (auto panicked = worker_panic()) return std::unexpected(std::move(*panicked));
      }
      return false;
    }
    if (auto* failure = std::get_if<LoadFailure>(&*item)) return std::unexpected(std::move(*failure));
    std::visit(
        [&](auto&& file) {
          using F = std::decay_t<decltype(file)>;
          if constexpr (std::is_same_v<F, decoded::Mesh>) {
            loading.files.meshes.insert_or_assign(std::move(file.name), std::pair{file.hash, std::move(file.file)});
          } else if constexpr (std::is_same_v<F, decoded::Body>) {
            loading.files.bodies.insert_or_assign(std::move(file.name), std::move(file.file));
          } else if constexpr (std::is_same_v<F, decoded::Impostor>) {
            loading.files.impostors.insert_or_assign(std::move(file.name), std::pair{file.hash, std::move(file.file)});
          } else if constexpr (std::is_same_v<F, decoded::Field>) {
            // Field layouts go to the member, not to `loading.files`, so they outlast the loading
            // stage.
            field_layouts.insert_or_assign(std::move(file.name), std::move(file.file));
          } else if constexpr (std::is_same_v<F, decoded::RockMaterial>) {
            loading.files.rock_materials.insert_or_assign(std::move(file.name), std::move(file.file));
          } else if constexpr (std::is_same_v<F, decoded::Sky>) {
            loading.files.skies.insert_or_assign(std::move(file.name), std::move(file.file));
          } else {
            loading.files.smokes.insert_or_assign(std::move(file.name), std::move(file.file));
          }
        },
        std::get<Decoded>(std::move(*item)));
    // Counts deliveries, not names: a second file of the same kind and name replaces the first and
    // still counts.
    --loading.remaining;
  }
  return true;
}

std::optional<LoadFailure> Assets::worker_panic() {
  for (auto& worker : workers) {
    if (!worker) continue;
    auto end = worker->try_take();
    // A worker with no end to take yet is passed over and looked at again by a later call.
    if (!end) continue;
    // A worker that ended normally is passed over; the first panic returns at once, leaving the
    // ends of later workers unread.
    if (!*end) return load_failure::Panicked{std::move(end->error())};
  }
  return std::nullopt;
}

}  // namespace vey_client::play::assets
