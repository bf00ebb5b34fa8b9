// Earlier runs' logs come from disk and may be cut short or damaged: the tail reader, the first-line
// reader and the header reader must give values or errors, never crash. The first byte picks the
// chunk size and the line count, so that seams fall everywhere; what the chunked readers find must
// match the same rules applied to the whole file at once.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vey-common/src/runlog/header.hpp"
#include "vey-common/src/runlog/tail.hpp"
#include "vey-common/src/text/utf8.hpp"
#include "vey-common/tests/runlog/tail_reference.hpp"

namespace {

using vey_common::runlog::Tail;
using vey_common::runlog::testing::whole_file_tail;
using vey_common::text::lossy_utf8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey_common::runlog;
  if (size == 0) return 0;
  const std::size_t chunk = 1 + (data[0] & 0x1F);
  const std::size_t lines = data[0] >> 5;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int fd = ::memfd_create("log", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
    const auto tail = read_tail(fd, lines, chunk);
    const Tail expected = whole_file_tail(text, lines);
    if (!tail || tail->lines != expected.lines || tail->last != expected.last) std::abort();
    const auto first = read_first_line(fd, chunk);
    if (!first || *first != lossy_utf8(text.substr(0, std::min(text.find('\n'), text.size())))) std::abort();
    (void)read_header(*first);
  }
  ::close(fd);
  return 0;
}
