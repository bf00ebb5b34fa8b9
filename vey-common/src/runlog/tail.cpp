/*
 * Fetches the last lines of an open file by stepping backwards from its end, and its first line by
 * stepping forwards from byte 0. Both walks use one positional read helper that comes back short
 * only where the file ends. Chunks are joined before decoding, so a character split on a seam
 * comes out whole.
 */
#include "vey-common/src/runlog/tail.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "vey-common/src/error/try.hpp"
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::runlog {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Reads exactly [offset, offset + size) unless the file ends first.
std::expected<std::string, std::error_code> read_at(int fd, std::uint64_t offset, std::size_t size) {
  std::string out(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Cuts off the zero filler; the callers take a short or empty result as the end of the file.
  out.resize(done);
  return out;
}

}  // namespace

std::expected<Tail, std::error_code> read_tail(int fd, std::size_t n, std::size_t chunk) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(last_error());
  const auto length = static_cast<std::uint64_t>(info.st_size);
  // Even with `n` = 0 one uncut line is needed, for `last`.
  const std::size_t need = std::max<std::size_t>(n, 1);
  chunk = std::max<std::size_t>(chunk, 1);

  std::vector<std::string> chunks;  // latest first
  std::size_t starts = 0;
  std::uint64_t end = length;
  while (end > 0) {
    const std::uint64_t begin = end > chunk ? end - chunk : 0;
    std::string bytes = VEY_TRY(read_at(fd, begin, static_cast<std::size_t>(end - begin)));
    if (bytes.empty()) break;  // the file shrank under us
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      if (bytes[i] == '\n' && bytes[i + 1] != '\n') ++starts;
    }
    if (!chunks.empty() && bytes.back() == '\n' && !chunks.back().empty() && chunks.back().front() != '\n') {
      ++starts;  // a line starting right at the seam
    }
    const bool first_starts_line = bytes.front() != '\n';
    chunks.push_back(std::move(bytes));
    if (begin == 0) break;
    // One line more than needed must be in hand, because the first may be cut and is dropped
    // below. With `n` = 2 and the bytes "b\nc\nd\n", `starts` is 2 and the leading b makes 3, so c
    // and d remain.
    if (starts + (first_starts_line ? 1 : 0) > need) break;
    end = begin;
  }

  std::string joined;
  for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) joined += *it;
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at <= joined.size()) {
    const std::size_t feed = std::min(joined.find('\n', at), joined.size());
    if (feed > at) pieces.push_back(text::lossy_utf8(std::string_view(joined).substr(at, feed - at)));
    at = feed + 1;
  }
  Tail tail;
  // Taken before the erase, so a file holding only its header still reports it.
  if (!pieces.empty()) tail.last = pieces.back();
  if (!pieces.empty()) pieces.erase(pieces.begin());
  const std::size_t keep = std::min(n, pieces.size());
  tail.lines.assign(std::make_move_iterator(pieces.end() - static_cast<std::ptrdiff_t>(keep)),
                    std::make_move_iterator(pieces.end()));
  return tail;
}

std::expected<std::string, std::error_code> read_first_line(int fd, std::size_t chunk) {
  // A step of 0 would read nothing, never count as a short read below, and loop forever.
  chunk = std::max<std::size_t>(chunk, 1);
  std::string bytes;
  std::uint64_t offset = 0;
  for (;;) {
    const std::string read = VEY_TRY(read_at(fd, offset, chunk));
    const std::size_t feed = read.find('\n');
    if (feed != std::string::npos) {
      bytes.append(read, 0, feed);
      break;
    }
    bytes += read;
    if (read.size() < chunk) break;
    offset += read.size();
  }
  return text::lossy_utf8(bytes);
}

}  // namespace vey_common::runlog
