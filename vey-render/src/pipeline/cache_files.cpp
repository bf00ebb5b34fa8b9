// The file formats and file operations of the pipeline cache.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <utility>

#include "vey-common/src/whole_file.hpp"
#include "vey-render/src/pipeline/cache.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_render::pipeline::cache {

namespace {

using vey_common::error::FileError;
using vey_common::error::FileOp;
using vey_common::error::IoFailure;


std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

CacheError file_error(const std::filesystem::path& path, FileOp op, const std::error_code& error) {
  return cache_error::File{FileError{path, op, IoFailure::of(error)}};
}

std::expected<void, CacheError> write(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  std::filesystem::path part_path = path;
  part_path += vey_common::whole_file::kPartSuffix;
  const int fd = ::open(part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(file_error(path, FileOp::Write, last_error()));
  // From here the guard owns the sibling: it is deleted unless renamed into place.
  vey_common::whole_file::Part part(path);
  vey_common::whole_file::Writer writer(fd);
  auto written = writer.write(bytes);
  if (written) written = writer.flush();
  const int closed = ::close(fd);
  if (written && closed != 0) written = std::unexpected(last_error());
  // Dropping the guard on these paths deletes the temporary sibling.
  VEY_TRY(written, [&](const auto& error) { return file_error(path, FileOp::Write, error); });
  VEY_TRY(vey_common::whole_file::Part::rename(std::move(part)),
          [&](const auto& error) { return file_error(path, FileOp::Rename, error); });
  return {};
}

std::expected<void, CacheError> create_dir(const std::filesystem::path& path) {
  std::error_code error;
  // Permission bits 0777 before the mask, as create_directories gives.
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(file_error(path, FileOp::CreateDir, error));
  return {};
}

std::expected<void, CacheError> remove_dir(const std::filesystem::path& path) {
  std::error_code error;
  // remove_all removes links inside as links, never what they point to.
  std::filesystem::remove_all(path, error);
  if (error) return std::unexpected(file_error(path, FileOp::Delete, error));
  return {};
}

std::expected<void, CacheError> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(file_error(path, FileOp::Delete, last_error()));
  return {};
}

}  // namespace vey_render::pipeline::cache
