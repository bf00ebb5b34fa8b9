// The session prelude from arbitrary bytes; an accepted prelude writes back to the bytes it used.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/src/session/prelude.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto read = vey_protocol::session::Prelude::read(bytes);
  if (read && *read) {
    std::vector<std::uint8_t> again;
    (*read)->prelude.write(again);
    if (again.size() != (*read)->used || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
  }
  return 0;
}
