/*
 * Reads a built file through one descriptor kept open from `open` onwards, using positioned reads.
 * The size taken at opening is what `layout` checks the container against, unless its own reads
 * come back short. The section extents it returns are then what callers hand to `read_part`. Both
 * go through `read_at`, which reports an early end as a smaller count, leaving each caller to
 * decide what that means.
 */
#include "vey-asset/src/file_on_disk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "vey-common/src/error/try.hpp"

namespace vey_asset::file {
namespace {

using vey_common::error::FileError;
using vey_common::error::FileOp;
using vey_common::error::IoFailure;

}  // namespace

std::expected<DiskFile, FileError> DiskFile::open(std::filesystem::path path) {
  vey_common::FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!descriptor.is_open()) return std::unexpected(FileError{std::move(path), FileOp::Read, IoFailure::os(errno)});
  struct stat info {};
  if (::fstat(descriptor.get(), &info) != 0) {
    return std::unexpected(FileError{std::move(path), FileOp::Read, IoFailure::os(errno)});
  }
  // A folder opens but does not read: the read says so, as reading it whole would.
  const std::uint64_t size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  return DiskFile(std::move(path), std::move(descriptor), size);
}

std::expected<std::size_t, FileError> DiskFile::read_at(std::uint64_t at, std::span<std::uint8_t> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    // Each call gives its own offset, so no shared file position is moved. A short read continues
    // where it stopped: 300 of 1000 bytes from offset 64 leads to a request for 700 at 364.
    const ::ssize_t got = ::pread(descriptor_.get(), into.data() + done, into.size() - done, static_cast<::off_t>(at + done));
    if (got < 0) {
      // A signal interrupted the call before it read anything, so the same range is asked for
      // again.
      if (errno == EINTR) continue;
      return std::unexpected(FileError{path_, FileOp::Read, IoFailure::os(errno)});
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::expected<Layout, ReadError> DiskFile::layout(FileKind kind, std::vector<std::uint8_t>& head) const {
  // A file that is not a regular one reads as nothing; the read names the failure.
  if (size_ == 0) {
    // An empty regular file also gets here; its probe reads zero bytes without error and the
    // layout check judges it.
    std::uint8_t probe = 0;
    static_cast<void>(VEY_TRY(read_at(0, std::span(&probe, 1))));
  }
  const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kHeaderSize));
  head.resize(first);
  const std::size_t header = VEY_TRY(read_at(0, head));
  const auto wanted = static_cast<std::size_t>(head_size(std::span(head).first(header), size_));
  // Never shrinks below the bytes already read, so that `subspan(header)` stays within the buffer.
  head.resize(std::max(wanted, header));
  const std::size_t rest = VEY_TRY(read_at(header, std::span(head).subspan(header)));
  head.resize(header + rest);
  // A file that ended early is checked as the bytes it still had.
  const std::uint64_t held = header == first && header + rest == wanted ? size_ : header + rest;
  return VEY_TRY(file::layout(head, held, kind));
}

std::expected<void, ReadError> DiskFile::read_part(const Extent& part, FileKind kind, std::uint16_t index,
                                                   std::span<std::uint8_t> into) const {
  const std::size_t got = VEY_TRY(read_at(part.start, into));
  // `held` is a position in the file, not a count: a part starting at 4096 that yields 600 bytes
  // reports 4696.
  if (got != part.length) {
    return std::unexpected(DecodeError{.kind = kind,
                                       .at = error::at::Section{index},
                                       .fault = error::fault::Truncated{.needed = part.end(), .held = part.start + got}});
  }
  return {};
}

}  // namespace vey_asset::file
