// Earlier runs' logs come from disk and may be cut short or damaged: the tail reader, the first-line
// reader and the header reader must give values or errors, never crash. The first byte picks the
// chunk size and the line count, so that seams fall everywhere.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vey-common/src/runlog/header.hpp"
#include "vey-common/src/runlog/tail.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey_common::runlog;
  if (size == 0) return 0;
  const std::size_t chunk = 1 + (data[0] & 0x1F);
  const std::size_t lines = data[0] >> 5;
  const int fd = ::memfd_create("log", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::write(fd, data + 1, size - 1) == static_cast<ssize_t>(size - 1)) {
    (void)read_tail(fd, lines, chunk);
    if (const auto first = read_first_line(fd, chunk)) (void)read_header(*first);
  }
  ::close(fd);
  return 0;
}
