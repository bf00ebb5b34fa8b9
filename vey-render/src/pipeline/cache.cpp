// Opening and saving the pipeline cache folder.
#include "vey-render/src/pipeline/cache.hpp"

#include <fmt/format.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vey_render::pipeline::cache {

namespace {

using vey_common::error::FileError;
using vey_common::error::FileOp;
using vey_common::error::IoFailure;


// Removes every folder under the root but `dir` and `driven`. Entries are judged without following
// links: a link to a folder is removed as a link, so what it points to is never touched.
std::expected<void, CacheError> remove_other_folders(const std::filesystem::path& root,
                                                     const std::filesystem::path& dir,
                                                     const std::optional<std::filesystem::path>& driven,
                                                     const std::filesystem::path& mesa) {
  std::error_code error;
  std::filesystem::directory_iterator entries(root, error);
  if (error) return std::unexpected(file_error(root, FileOp::ReadDir, error));
  // Paths are collected first and deleted after the walk, since changing a directory while
  // iterating it leaves unspecified what the iterator still sees.
  std::vector<std::filesystem::path> doomed;
  for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return std::unexpected(file_error(root, FileOp::ReadDir, error));
    const std::filesystem::path& path = entries->path();
    const std::filesystem::file_status own = entries->symlink_status(error);
    if (error) return std::unexpected(file_error(path, FileOp::ReadDir, error));
    bool folder = std::filesystem::is_directory(own);
    // A link counts as a folder when its target is one. A dangling link sets an error here, which
    // is cleared because it only means the entry is left alone.
    if (std::filesystem::is_symlink(own)) folder = std::filesystem::is_directory(std::filesystem::status(path, error));
    error.clear();
    // Paths compare by their text, so the kept ones must be built from the same root as the
    // entries. An empty `driven` equals no path and spares nothing.
    if (folder && path != dir && path != driven && path != mesa) doomed.push_back(path);
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and the error
  // is caught here, before anything is deleted.
  if (error) return std::unexpected(file_error(root, FileOp::ReadDir, error));
  for (const auto& path : doomed) {
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
      VEY_TRY(remove_file(path));
    } else {
      VEY_TRY(remove_dir(path));
    }
  }
  return {};
}

// Whether the driver's own cache folder exists and holds at least one entry.
bool driver_cache_filled(const std::filesystem::path& dir) {
  std::error_code error;
  const std::filesystem::directory_iterator entries(dir / kDriverCacheFolder, error);
  // A missing folder sets the error; an empty one yields the end iterator at once.
  return !error && entries != std::filesystem::directory_iterator();
}

std::expected<std::vector<std::uint8_t>, CacheError> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(file_error(path, FileOp::Read, std::error_code(errno, std::generic_category())));
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(file_error(path, FileOp::Read, std::error_code(EIO, std::generic_category())));
  return bytes;
}

// A times file that cannot be opened gives empty times instead of an error, unlike the pipelines
// file in read_whole.
Times read_times(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return read_build_times(text);
}

}  // namespace

std::expected<CacheDir, CacheError> CacheDir::open(const std::filesystem::path& root, const CacheKey& key) {
  const std::uint64_t adapter_hash = key.adapter.hash();
  CacheDir opened{root / key.build.name(adapter_hash), std::nullopt, {}};
  VEY_TRY(create_dir(root));
  const std::optional<std::filesystem::path> driver_dir = driven(root, key.build);
  // Mesa's folder of this build is in use in this very process, whatever the adapter.
  VEY_TRY(remove_other_folders(root, opened.dir, driver_dir, mesa_folder(root, key.build)));
  VEY_TRY(create_dir(opened.dir));

  const std::filesystem::path pipelines = opened.dir / kPipelinesFile;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(pipelines, error);
  bool keep = false;
  // A size that cannot be read is treated as no file: `keep` stays false and the payload stays
  // empty.
  if (!error) {
    // The first 8 bytes are the checksum. A 5-byte file counts as payload 0 instead of wrapping
    // round to a huge number, and is left for check_pipelines to judge; 1008 bytes count as 1000.
    const std::uint64_t payload_size = size < 8 ? 0 : size - 8;
    keep = payload_size <= kMaxPayload;
    // For this vendor the pipelines file is kept only while the driver's own folder holds an
    // entry. Otherwise just that file is dropped, and the build times remain.
    if (key.adapter.vendor == kVendorWithDriverCache) keep = keep && driver_cache_filled(opened.dir);
    if (!keep) VEY_TRY(remove_file(pipelines));
  }
  if (keep) {
    const std::vector<std::uint8_t> file = VEY_TRY(read_whole(pipelines));
    opened.payload = check_pipelines(file);
    if (!opened.payload) {
      // A corrupt or truncated file is no error: the folder starts again empty.
      VEY_TRY(remove_dir(opened.dir));
      VEY_TRY(create_dir(opened.dir));
    }
  }
  // Read after the check above, so that when a corrupt pipelines file has emptied the folder, its
  // build times are gone too.
  opened.times = read_times(opened.dir / kBuildTimesFile);
  // Padded to 16 hex digits, so 0x1a2b becomes 0000000000001a2b. It is written last: a failure in
  // an earlier step returns before the current file changes.
  const std::string current = fmt::format("{:016x}", adapter_hash);
  VEY_TRY(write(root / kCurrentFile, std::as_bytes(std::span(current))));
  return opened;
}

std::expected<OpenCache, CacheError> OpenCache::open(const std::filesystem::path& root, const CacheKey& key,
                                                     const vk::Device& device) {
  CacheDir dir = VEY_TRY(CacheDir::open(root, key));
  std::optional<vk::PipelineCache> cache;
  // Without the feature there is no cache object, but the folder and its build times are still
  // returned.
  if (device.features().contains(vk::Feature::PipelineCache)) {
    // The layer starts empty from a blob of another driver or device ("fallback allowed").
    const std::span<const std::uint8_t> blob =
        dir.payload ? std::span<const std::uint8_t>(dir.payload->bytes) : std::span<const std::uint8_t>();
    // The blob points into `dir`, so the cache is created before `dir` is moved out below.
    cache = device.create_pipeline_cache(kPipelineCacheLabel, blob);
  }
  return OpenCache{std::move(dir), std::move(cache)};
}

// No payload leaves the pipelines file as it is; the build times are written either way, unless a
// pipelines step fails first.
std::expected<void, CacheError> CacheDir::save(std::optional<std::span<const std::uint8_t>> payload,
                                               const Times& times) const {
  if (payload) {
    const std::filesystem::path pipelines = dir / kPipelinesFile;
    // The same limit as in open, which would drop such a file anyway. Removing the old one keeps
    // an outdated payload from being loaded next time.
    if (payload->size() > kMaxPayload) {
      VEY_TRY(remove_file(pipelines));
    } else {
      const std::uint64_t checksum = fnv1a(std::as_bytes(*payload));
      // Skips the write when the checksum equals that of the payload loaded by open.
      if (!this->payload || this->payload->checksum != checksum) {
        std::vector<std::byte> file(8 + payload->size());
        // Lowest byte first, whatever the machine's byte order: 0x0102030405060708 is stored as 08
        // 07 06 05 04 03 02 01. The payload follows at offset 8, the same 8 bytes open subtracts.
        for (std::size_t i = 0; i < 8; ++i) file[i] = static_cast<std::byte>((checksum >> (8 * i)) & 0xFFu);
        std::memcpy(file.data() + 8, payload->data(), payload->size());
        VEY_TRY(write(pipelines, file));
      }
    }
  }
  const std::string text = build_times_text(times);
  VEY_TRY(write(dir / kBuildTimesFile, std::as_bytes(std::span(text))));
  return {};
}

}  // namespace vey_render::pipeline::cache
