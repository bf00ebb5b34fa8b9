#pragma once
// The end of a log file, read backwards in chunks with positional reads (the append position of a
// log being written is not disturbed).
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vey_common::runlog {

struct Tail {
  // The last lines, oldest first, without the file's first line (the header, or a line the
  // reading cut); empty lines are dropped and invalid UTF-8 becomes U+FFFD.
  std::vector<std::string> lines;
  // The file's last non-empty line (the header itself in a file without other lines).
  std::optional<std::string> last;
};

inline constexpr std::size_t kTailChunk = 65536;

// At most `n` lines of the open file `fd`. `chunk` is the reading step (tests make it small to put
// line feeds on chunk seams).
[[nodiscard]] std::expected<Tail, std::error_code> read_tail(int fd, std::size_t n, std::size_t chunk = kTailChunk);

// The text of the file's first line (everything before the first line feed, all bytes when there is
// none), read from the start in chunks of at most `chunk` bytes.
[[nodiscard]] std::expected<std::string, std::error_code> read_first_line(int fd, std::size_t chunk = kTailChunk);

}  // namespace vey_common::runlog
