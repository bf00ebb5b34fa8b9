// The file formats and file operations of the pipeline cache.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <utility>

#include "vey-common/src/whole_file.hpp"
#include "vey-render/src/pipeline/cache.hpp"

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

std::optional<Payload> check_pipelines(std::span<const std::uint8_t> file) {
  if (file.size() < 8) return std::nullopt;
  std::uint64_t stored = 0;
  for (std::size_t i = 0; i < 8; ++i) stored |= static_cast<std::uint64_t>(file[i]) << (8 * i);
  const auto payload = file.subspan(8);
  if (fnv1a(std::as_bytes(payload)) != stored) return std::nullopt;
  return Payload{std::vector<std::uint8_t>(payload.begin(), payload.end()), stored};
}

Times read_build_times(std::string_view text) {
  Times times;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view number = line.substr(tab + 1);
    if (number.starts_with('+')) number.remove_prefix(1);
    std::uint64_t nanoseconds = 0;
    const auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), nanoseconds);
    if (number.empty() || error != std::errc() || rest != number.data() + number.size()) continue;
    times.insert_or_assign(std::string(line.substr(0, tab)), Nanoseconds(nanoseconds));
  }
  return times;
}

std::string build_times_text(const Times& times) {
  std::string text;
  for (const auto& [label, time] : times) {
    text += label;
    text += '\t';
    text += std::to_string(time.count());
    text += '\n';
  }
  return text;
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
  if (!written) return std::unexpected(file_error(path, FileOp::Write, written.error()));
  if (auto renamed = vey_common::whole_file::Part::rename(std::move(part)); !renamed) {
    return std::unexpected(file_error(path, FileOp::Rename, renamed.error()));
  }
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
