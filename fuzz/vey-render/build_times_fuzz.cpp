// "build-times.txt" from any bytes: reading never fails, no label holds a line feed or a tab, and
// writing what was read and reading it again gives the same times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vey-render/src/pipeline/cache_format.hpp"

using namespace vey_render::pipeline::cache;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Times times = read_build_times(text);
  for (const auto& [label, time] : times) {
    if (label.find('\n') != std::string::npos || label.find('\t') != std::string::npos) std::abort();
    // Every entry came from a line of the input.
    if (text.find(label + '\t') == std::string_view::npos) std::abort();
  }
  if (read_build_times(build_times_text(times)) != times) std::abort();
  return 0;
}
