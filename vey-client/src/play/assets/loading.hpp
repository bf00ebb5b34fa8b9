#pragma once
// The loading half of the assets: every built file the manifest names and the client draws or
// simulates with is read and decoded on one of two worker threads ("assets-0", "assets-1"), and
// handed to the main thread through a channel with one slot per file.
//
//   jobs (manifest order) ──▶ cursor (fetch-and-add) ──▶ assets-0 ─┐
//                                                    └──▶ assets-1 ─┴─▶ channel ──▶ Assets::install
//
// A worker checks its node's stop before each file, sends each result without waiting (a slot per
// file, so it never finds the channel full while the receiver lives), and goes on after a failed
// file: the main thread decides, from the first failure it takes. A file is hashed only when it
// failed to decode. Collision and credits files get no job: no decoder here reads them.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "vey-asset/src/body.hpp"
#include "vey-asset/src/error.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/hash.hpp"
#include "vey-asset/src/impostor.hpp"
#include "vey-asset/src/manifest.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-asset/src/rock.hpp"
#include "vey-asset/src/sky.hpp"
#include "vey-asset/src/smoke.hpp"
#include "vey-client/src/play/assets/load_failure.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/runtime/channel.hpp"

namespace vey_client::play::assets {

using vey_asset::hash::ContentHash;
using vey_protocol::AssetName;

// One decoded file, by kind. Mesh, impostor and field values are shared: the renderer and the match
// keep them too.
namespace decoded {
struct Mesh {
  AssetName name;
  ContentHash hash;
  std::shared_ptr<const vey_asset::mesh::MeshFile> file;
};
struct Body {
  AssetName name;
  std::shared_ptr<const vey_asset::body::BodyFile> file;
};
struct Impostor {
  AssetName name;
  ContentHash hash;
  std::shared_ptr<const vey_asset::impostor::ImpostorFile> file;
};
struct Field {
  AssetName name;
  std::shared_ptr<const vey_asset::field::FieldLayout> file;
};
struct RockMaterial {
  AssetName name;
  vey_asset::rock::RockMaterialFile file;
};
struct Sky {
  AssetName name;
  vey_asset::sky::SkyFile file;
};
struct Smoke {
  AssetName name;
  vey_asset::smoke::SmokeFile file;
};
}  // namespace decoded
using Decoded = std::variant<decoded::Mesh, decoded::Body, decoded::Impostor, decoded::Field, decoded::RockMaterial,
                             decoded::Sky, decoded::Smoke>;

// Decodes one file's bytes as its kind (the container and its kind byte included).
using Decoder = std::expected<Decoded, vey_asset::error::DecodeError> (*)(AssetName name, const ContentHash& hash,
                                                                          std::span<const std::uint8_t> bytes);

// Reads and decodes the file at `path` in place, for a kind whose large sections go straight from
// the file into the storage that keeps them; `scratch` is the worker's buffer for the rest. Nothing
// when the file did not read or decode: the whole-file path then settles its failure.
using Reader = std::optional<Decoded> (*)(AssetName name, const ContentHash& hash, const std::filesystem::path& path,
                                          std::vector<std::uint8_t>& scratch);

// One built file to load; shared read-only by both workers.
struct Job {
  AssetName name;
  vey_asset::file::FileKind kind;
  ContentHash hash;
  Decoder decode;
  Reader read = nullptr;  // none: the file is read whole, then decoded
};
using Jobs = std::vector<Job>;

// The decoder of a kind, or none for the kinds nobody here reads (collision, credits).
[[nodiscard]] Decoder decoder_of(vey_asset::file::FileKind kind);

// The in-place reader of a kind, or none for the kinds read whole first (every kind but meshes).
[[nodiscard]] Reader reader_of(vey_asset::file::FileKind kind);

// The jobs of the manifest's files in its order (by asset name, then kind), those without a
// decoder left out.
[[nodiscard]] Jobs jobs_of(const vey_asset::manifest::Files& files);

// What the channel carries: a decoded file, or the failure sent in a file's place.
using Loaded = std::variant<Decoded, LoadFailure>;
using LoadedSender = vey_common::runtime::Sender<Loaded>;
using LoadedReceiver = vey_common::runtime::Receiver<Loaded>;

// The workers still inside their loop. The owner waits on it before it goes: a worker may be deep
// in one long decode (a large compressed sky) that no stop interrupts, and it reads the decoders'
// process-wide tables, which must not be destroyed under it at the process's exit.
class LiveWorkers : public std::enable_shared_from_this<LiveWorkers> {
 public:
  // Counts one worker in until the returned guard goes.
  [[nodiscard]] std::shared_ptr<void> enter();
  // Blocks until every entered worker has left its loop.
  void wait_all_left();

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  std::size_t live_ = 0;
};

// The worker loop: takes the next job by the shared cursor until none is left, the node is
// stopped, or the channel refuses a send (the receiving `Assets` is gone).
void work(const vey_common::isolation::tree::ThreadSpawnTreeNode& node,
          const std::shared_ptr<const std::filesystem::path>& folder, const std::shared_ptr<const Jobs>& jobs,
          const std::shared_ptr<std::atomic<std::size_t>>& cursor, LoadedSender& sender);

}  // namespace vey_client::play::assets
