#pragma once
// The pipeline cache folder: what makes the next start's pipeline build faster, kept per build of
// the program and per GPU adapter under a root folder ("pipeline-cache" in the data folder).
//
//   root/current                       the adapter key of the last successful open (16 hex digits)
//   root/<BuildKey::name>/             one folder per build and adapter
//                 pipelines.bin        FNV-1a 64 of the payload (u64 LE), then the driver's blob
//                 build-times.txt      "<label>\t<nanoseconds>\n" per pipeline job, labels ascending
//                 GLCache/             the graphics driver's own disk cache, never written by us
//   root/mesa-<BuildKey::name(0)>/     Mesa's disk cache for this build, never written by us
//
//   auto key = VEY_TRY(CacheKey::of(device.adapter_info()));
//   OpenCache opened = VEY_TRY(OpenCache::open(root, key, device));   // main thread, at GPU build
//   … the pipeline pool builds every job with opened.cache …
//   VEY_TRY(opened.dir.save(opened.cache->data(), times));            // once, after the last job
//
// Opening removes the folders of every other build and adapter (sparing the one the driver was
// pointed at for this process, and this build's Mesa folder), wipes a folder whose
// "pipelines.bin" fails its checksum, and records the adapter in "current". Entries are judged without following links: a link under the
// root to a folder elsewhere is removed as a link and its target is left alone.
//
// Rules: one process uses a root at a time (the run's instance locks); open and
// `driver_cache_variables` run on the main thread, `CacheDir::save` on the build worker that
// finished the last job.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/file_error.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/pipeline/cache_format.hpp"

namespace vey_render::pipeline::cache {

// The folder under the data directory that holds the pipeline cache.
inline constexpr std::string_view kPipelineCacheFolder = "pipeline-cache";
inline constexpr std::string_view kCurrentFile = "current";
inline constexpr std::string_view kPipelinesFile = "pipelines.bin";
inline constexpr std::string_view kBuildTimesFile = "build-times.txt";
inline constexpr std::string_view kDriverCacheFolder = "GLCache";
inline constexpr std::string_view kPipelineCacheLabel = "pipelines";
inline constexpr std::string_view kDiskCacheVariable = "__GL_SHADER_DISK_CACHE";
inline constexpr std::string_view kDiskCachePathVariable = "__GL_SHADER_DISK_CACHE_PATH";
// Mesa's own shader cache (lavapipe's compiled code), kept in a folder per build that lives and is
// pruned with the pipeline cache of the same build. It needs no adapter: Mesa keys its entries by
// driver and device itself, so the folder is known before any GPU exists, on a first start too.
inline constexpr std::string_view kMesaCacheDirVariable = "MESA_SHADER_CACHE_DIR";
inline constexpr std::string_view kMesaFolderPrefix = "mesa-";
// A payload larger than this is never kept.
inline constexpr std::uint64_t kMaxPayload = 268'435'456;
// The vendor whose driver cache must be present for its pipeline blob to be worth keeping.
inline constexpr std::uint32_t kVendorWithDriverCache = 0x10DE;


namespace cache_error {
// The running executable's path could not be read (the build key names the executable).
struct Executable {
  vey_common::error::IoFailure source;
  friend bool operator==(const Executable&, const Executable&) = default;
};
// A file operation on the cache folder failed: CreateDir, ReadDir (the root or one of its
// entries), Read ("pipelines.bin"), Write (a temporary sibling), Rename (putting it in place) or
// Delete (a folder or a file).
struct File {
  vey_common::error::FileError error;
};
inline auto describe(const Executable& e) {
  return vey_common::error::describing::newtype_variant("Executable", e.source);
}
inline auto describe(const File& e) { return vey_common::error::describing::newtype_variant("File", e.error); }
}  // namespace cache_error
using CacheError = std::variant<cache_error::Executable, cache_error::File>;

// What identifies this build of the program.
struct BuildKey {
  std::string exe;         // the running executable's file name
  std::uint64_t hash = 0;  // FNV-1a 64 over the twelve embedded modules, in the loader's order

  // The key of the running program (the executable from /proc/self/exe).
  [[nodiscard]] static std::expected<BuildKey, CacheError> this_build();
  // FNV-1a 64 of the embedded modules' bytes, one after another.
  [[nodiscard]] static std::uint64_t modules_hash();
  // The folder name for this build on the adapter with key `adapter_hash`: 16 lower-case hex digits.
  [[nodiscard]] std::string name(std::uint64_t adapter_hash) const;
};

// What identifies the GPU adapter.
struct AdapterKey {
  std::string name;
  std::string driver;
  std::string driver_info;
  std::uint32_t vendor = 0;
  std::uint32_t device = 0;
  vk::Backend backend = vk::Backend::Vulkan;

  [[nodiscard]] static AdapterKey of(const vk::AdapterInfo& info);
  // The key that "current" holds.
  [[nodiscard]] std::uint64_t hash() const;
};

struct CacheKey {
  AdapterKey adapter;
  BuildKey build;
  [[nodiscard]] static std::expected<CacheKey, CacheError> of(const vk::AdapterInfo& info);
};


// The opened folder of this build and adapter.
struct CacheDir {
  std::filesystem::path dir;
  std::optional<Payload> payload;  // as read at opening
  Times times;                     // as read at opening

  // Opening without the device (steps 1 to 9): the folder, its checked payload and its times.
  [[nodiscard]] static std::expected<CacheDir, CacheError> open(const std::filesystem::path& root,
                                                                const CacheKey& key);
  // Writes "pipelines.bin" when `payload` differs from what was read (removes it when too large),
  // then "build-times.txt" from `times`.
  [[nodiscard]] std::expected<void, CacheError> save(std::optional<std::span<const std::uint8_t>> payload,
                                                     const Times& times) const;
};

struct OpenCache {
  CacheDir dir;
  std::optional<vk::PipelineCache> cache;  // only when the device has the pipeline-cache feature

  [[nodiscard]] static std::expected<OpenCache, CacheError> open(const std::filesystem::path& root,
                                                                 const CacheKey& key, const vk::Device& device);
};


// The folder that "current" names for this build, or none.
[[nodiscard]] std::optional<std::filesystem::path> driven(const std::filesystem::path& root, const BuildKey& key);

// Mesa's cache folder of this build under `root`.
[[nodiscard]] std::filesystem::path mesa_folder(const std::filesystem::path& root, const BuildKey& key);

// The drivers' shader disk cache variables for this build: the graphics driver's switch and folder
// (this build's folder for the adapter of the last run) when "current" names one, then Mesa's
// folder (Mesa makes it, parents and all, when it opens its cache; nothing is written here).
// Without "current", as on a first start, Mesa's alone: it needs no adapter, so the first start's
// compiled code is where the second start looks. Empty when the build key cannot be had. Set them
// in the process's environment before any GPU exists. Never fails.
using DriverVariables = std::vector<std::pair<std::string, std::string>>;
[[nodiscard]] DriverVariables driver_cache_variables(const std::filesystem::path& root);

// The `File` error of a failed operation on `path`.
[[nodiscard]] CacheError file_error(const std::filesystem::path& path, vey_common::error::FileOp op,
                                    const std::error_code& error);

// The file operations of the cache, each failing with the `File` error of its operation.
[[nodiscard]] std::expected<void, CacheError> write(const std::filesystem::path& path,
                                                    std::span<const std::byte> bytes);
[[nodiscard]] std::expected<void, CacheError> create_dir(const std::filesystem::path& path);
[[nodiscard]] std::expected<void, CacheError> remove_dir(const std::filesystem::path& path);
// "Not found" counts as removed.
[[nodiscard]] std::expected<void, CacheError> remove_file(const std::filesystem::path& path);

}  // namespace vey_render::pipeline::cache
