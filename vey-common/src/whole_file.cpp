/*
 * write_with drives one save: it opens the sibling file, lets the fill callback push bytes through
 * a Writer, flushes and syncs, and only then gives the Part guard to Part::rename. One Result
 * carries the first failure past the remaining steps, and leaving before the rename lets the
 * guard's destructor remove the sibling. The order file sync, rename, folder sync is fixed here,
 * while the syncs themselves go through the Syncer passed in.
 */
#include "vey-common/src/whole_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/file_descriptor.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_common::whole_file {
namespace {

VEY_LOG_TARGET("vey_common::whole_file");

constexpr std::string_view kNotDeleted = "a .part was not deleted";

std::unexpected<std::error_code> last_os_error() { return std::unexpected(std::error_code(errno, std::system_category())); }

std::filesystem::path with_part_suffix(const std::filesystem::path& path) {
  // Appending to the raw bytes turns save.bin into save.bin.part in the same folder, so the later
  // rename does not cross folders.
  std::string bytes = path.native();
  bytes += kPartSuffix;
  return std::filesystem::path(std::move(bytes));
}

Result fsync_or_unsupported(int fd) {
  if (::fsync(fd) == 0 || errno == EINVAL) return {};
  return last_os_error();
}

class DiskSyncer final : public Syncer {
 public:
  Result file(int fd) override { return fsync_or_unsupported(fd); }
  Result folder(const std::filesystem::path& folder) override {
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.is_open()) return last_os_error();
    return fsync_or_unsupported(opened.get());
  }
};

// A bare name lies in the working folder.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

Syncer& disk() noexcept {
  static DiskSyncer syncer;
  return syncer;
}

// final_path_ is declared before part_path_ and so is filled first; the suffix must be added to
// the member, as the parameter has been moved from by then.
Part::Part(std::filesystem::path final_path)
    : final_path_(std::move(final_path)), part_path_(with_part_suffix(final_path_)) {}

// Marking the source as moved keeps its destructor from unlinking the file that the new guard now
// owns.
Part::Part(Part&& other) noexcept
    : final_path_(std::move(other.final_path_)),
      part_path_(std::move(other.part_path_)),
      moved_(std::exchange(other.moved_, true)) {}

Part::~Part() {
  if (moved_) return;
  if (::unlink(part_path_.c_str()) == 0 || errno == ENOENT) return;
  // errno is captured first, because building the texts below may overwrite it.
  const error::IoFailure failure = error::IoFailure::os(errno);
  const std::string error_text = error::compact(error::json(failure));
  const std::string path_text = part_path_.native();
  VEY_WARN(kNotDeleted, "error"_f = error_text, "path"_f = path_text);
}

Result Part::rename(Part part, Syncer& syncer, Existing existing) {
  // renameat2 refuses in the kernel, so no other writer can slip in between a check and the rename.
  const unsigned flags = existing == Existing::Keep ? RENAME_NOREPLACE : 0u;
  if (::renameat2(AT_FDCWD, part.part_path_.c_str(), AT_FDCWD, part.final_path_.c_str(), flags) != 0) {
    return last_os_error();
  }
  // Set before the folder sync: the sibling name is gone by now, so even a failed sync must not
  // lead to an unlink.
  part.moved_ = true;
  return syncer.folder(folder_of(part.final_path_));
}

Result Writer::write_all(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    // Without this exit a write that takes no bytes would repeat forever.
    if (n == 0) return std::unexpected(std::error_code(error::IoKind::WriteZero));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result Writer::write(std::span<const std::byte> bytes) {
  // used_ never exceeds the buffer size, so the subtraction cannot wrap. With 8000 bytes held, 192
  // more fit and 193 force a flush.
  if (bytes.size() > buffer_.size() - used_) {
    if (Result flushed = flush(); !flushed) return flushed;
  }
  if (bytes.size() >= buffer_.size()) return write_all(bytes);  // too large to gain from the buffer
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return {};
}

Result Writer::flush() {
  // The count is reset before writing, so a failed flush discards the buffer and a later one
  // cannot write the same bytes twice.
  const std::size_t used = std::exchange(used_, 0);
  return write_all(std::span(buffer_.data(), used));
}

Result write_with(const std::filesystem::path& path, FillStep fill, void* context, Syncer& syncer,
                  Existing existing) {
  const std::filesystem::path part_path = with_part_suffix(path);
  FileDescriptor file(::open(part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.is_open()) return last_os_error();
  // The guard is made only after the open succeeded, so a failed open deletes nothing.
  Part part(path);
  Writer writer(file.get());
  Result filled = fill(context, writer);
  if (filled) filled = writer.flush();
  if (filled) filled = syncer.file(file.get());
  // Errors on closing are not reported: the bytes are on the disk by now.
  (void)file.close();
  if (!filled) return filled;  // dropping the guard deletes the part file
  return Part::rename(std::move(part), syncer, existing);
}

}  // namespace vey_common::whole_file
