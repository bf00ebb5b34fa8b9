#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/assets/loading.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "vey-client/src/play/assets/assets.hpp"

namespace vey_client::play::assets {

namespace {

using vey_asset::error::DecodeError;
using vey_asset::file::FileKind;

inline constexpr std::string_view kWorkerName = "assets-{}";

std::expected<Decoded, DecodeError> mesh(AssetName name, const ContentHash& hash, std::span<const std::uint8_t> bytes) {
  auto file = VEY_TRY(vey_asset::mesh::MeshFile::decode(bytes));
  return decoded::Mesh{std::move(name), hash, std::make_shared<const vey_asset::mesh::MeshFile>(std::move(file))};
}
std::optional<Decoded> read_mesh(AssetName name, const ContentHash& hash, const std::filesystem::path& path,
                                 std::vector<std::uint8_t>& scratch) {
  auto file = vey_asset::mesh::MeshFile::read(path, scratch);
  if (!file) return std::nullopt;
  return decoded::Mesh{std::move(name), hash, std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*file))};
}
std::expected<Decoded, DecodeError> body(AssetName name, const ContentHash&, std::span<const std::uint8_t> bytes) {
  auto file = VEY_TRY(vey_asset::body::BodyFile::decode(bytes));
  return decoded::Body{std::move(name), std::make_shared<const vey_asset::body::BodyFile>(std::move(file))};
}
std::expected<Decoded, DecodeError> impostor(AssetName name, const ContentHash& hash,
                                             std::span<const std::uint8_t> bytes) {
  auto file = VEY_TRY(vey_asset::impostor::ImpostorFile::decode(bytes));
  return decoded::Impostor{std::move(name), hash,
                           std::make_shared<const vey_asset::impostor::ImpostorFile>(std::move(file))};
}
std::expected<Decoded, DecodeError> field(AssetName name, const ContentHash&, std::span<const std::uint8_t> bytes) {
  auto file = VEY_TRY(vey_asset::field::FieldLayout::decode(bytes));
  return decoded::Field{std::move(name), std::make_shared<const vey_asset::field::FieldLayout>(std::move(file))};
}
std::expected<Decoded, DecodeError> rock_material(AssetName name, const ContentHash&,
                                                  std::span<const std::uint8_t> bytes) {
  return decoded::RockMaterial{std::move(name), VEY_TRY(vey_asset::rock::RockMaterialFile::decode(bytes))};
}
std::expected<Decoded, DecodeError> sky(AssetName name, const ContentHash&, std::span<const std::uint8_t> bytes) {
  return decoded::Sky{std::move(name), VEY_TRY(vey_asset::sky::SkyFile::decode(bytes))};
}
std::expected<Decoded, DecodeError> smoke(AssetName name, const ContentHash&, std::span<const std::uint8_t> bytes) {
  return decoded::Smoke{std::move(name), VEY_TRY(vey_asset::smoke::SmokeFile::decode(bytes))};
}

// One job's result: the decoded file, or the failure sent in its place. The file is read into
// `bytes`, the worker's one buffer: decoders copy what they keep, so the buffer is free again once
// they return, and its pages are faulted in once per worker instead of once per file.
Loaded load(const std::filesystem::path& folder, const Job& job, std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path path = folder / job.hash.text();
  if (job.read) {
    if (auto decoded = job.read(job.name, job.hash, path, bytes)) return std::move(*decoded);
    // A file that failed in place is read again whole, so that its failure, and the hash of the
    // bytes that failed, come from the path every kind takes.
  }
  if (auto read = vey_asset::manifest::read_whole_into(path, bytes); !read) {
    return load_failure::File{job.name, file_fault::Read{job.kind, std::move(read.error())}};
  }
  auto decoded = job.decode(job.name, job.hash, bytes);
  if (!decoded) {
    // Hashed only here: an intact file is never hashed on the client.
    return load_failure::File{job.name, file_fault::Decode{std::move(decoded.error()), job.hash,
                                                           ContentHash::of(bytes)}};
  }
  return std::move(*decoded);
}

}  // namespace

Decoder decoder_of(FileKind kind) {
  switch (kind) {
    case FileKind::Mesh:
      return mesh;
    case FileKind::Body:
      return body;
    case FileKind::Impostor:
      return impostor;
    case FileKind::Field:
      return field;
    case FileKind::RockMaterial:
      return rock_material;
    case FileKind::Sky:
      return sky;
    case FileKind::Smoke:
      return smoke;
    case FileKind::Collision:
    case FileKind::Credits:
      break;
  }
  return nullptr;
}

Reader reader_of(FileKind kind) { return kind == FileKind::Mesh ? read_mesh : nullptr; }

Jobs jobs_of(const vey_asset::manifest::Files& files) {
  Jobs jobs;
  for (const auto& [key, hash] : files) {
    if (Decoder decode = decoder_of(key.second)) {
      jobs.push_back(Job{key.first, key.second, hash, decode, reader_of(key.second)});
    }
  }
  return jobs;
}

std::shared_ptr<void> LiveWorkers::enter() {
  {
    std::lock_guard lock(mutex_);
    ++live_;
  }
  // The guard's own deleter leaves, so a worker that panics out of its loop leaves too; it holds
  // the count, which the waiter may let go the moment it sees none left.
  return std::shared_ptr<void>(this, [self = shared_from_this()](LiveWorkers*) {
    {
      std::lock_guard lock(self->mutex_);
      --self->live_;
    }
    self->left_.notify_all();
  });
}

void LiveWorkers::wait_all_left() {
  std::unique_lock lock(mutex_);
  left_.wait(lock, [&] { return live_ == 0; });
}

void work(const vey_common::isolation::tree::ThreadSpawnTreeNode& node,
          const std::shared_ptr<const std::filesystem::path>& folder, const std::shared_ptr<const Jobs>& jobs,
          const std::shared_ptr<std::atomic<std::size_t>>& cursor, LoadedSender& sender) {
  std::vector<std::uint8_t> bytes;
  // A stop is seen before each file; the file in hand is finished first.
  while (!node.is_stopped()) {
    const std::size_t index = cursor->fetch_add(1);
    if (index >= jobs->size()) return;
    if (!sender.try_send(load(*folder, (*jobs)[index], bytes))) return;  // the receiving Assets is gone
  }
}

Assets::~Assets() {
  if (!live_) return;
  for (const auto& worker : workers) {
    if (worker) vey_common::isolation::record::stop(worker->node(), worker->node()->recorded->drop_grace());
  }
  live_->wait_all_left();
}

std::expected<Assets, LoadFailure> Assets::start(const vey_common::isolation::tree::SpawnTreeNode& node,
                                                 const std::filesystem::path& folder) {
  auto manifest = VEY_TRY(vey_asset::manifest::Manifest::open(folder, vey_asset::manifest::Stamp::of(true)),
                          [](vey_asset::manifest::ManifestError error) { return load_failure::Manifest{std::move(error)}; });
  return start_jobs(node, folder, jobs_of(manifest.files()));
}

std::expected<Assets, LoadFailure> Assets::start_jobs(const vey_common::isolation::tree::SpawnTreeNode& node,
                                                      const std::filesystem::path& folder, Jobs jobs) {
  const std::size_t count = jobs.size();
  auto shared_jobs = std::make_shared<const Jobs>(std::move(jobs));
  // One slot per file, so a worker never finds the channel full; the channel holds at least one.
  auto [sender, receiver] = vey_common::runtime::channel<Loaded>(std::max<std::size_t>(count, 1));
  auto cursor = std::make_shared<std::atomic<std::size_t>>(0);
  auto shared_folder = std::make_shared<const std::filesystem::path>(folder);
  Assets assets(stage::Loading{count, {}}, std::move(receiver));
  for (std::size_t index = 0; index < kWorkers; ++index) {
    auto handle = node.spawn_thread(
        fmt::format(fmt::runtime(kWorkerName), index),
        [shared_folder, shared_jobs, cursor, own = sender,
         inside = assets.live_->enter()](vey_common::isolation::tree::ThreadSpawnTreeNode& worker) mutable {
          work(worker, shared_folder, shared_jobs, cursor, own);
          inside.reset();
        });
    // A refused spawn drops `assets`, and with it the receiver, so a worker already started ends at
    // its next send.
    assets.workers[index].emplace(
        VEY_TRY(std::move(handle), [](auto error) { return LoadFailure(load_failure::Spawn{std::move(error)}); }));
  }
  // The workers hold the only senders now: the channel disconnects once both have ended.
  { auto gone = std::move(sender); }
  return assets;
}

}  // namespace vey_client::play::assets
