// LEB128 decoding of arbitrary bytes: never reads more than ten bytes, never more than there are,
// and a decoded value re-encodes to the bytes read when they were in shortest form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <vector>

#include "vey-common/src/varint.hpp"

namespace {

struct Exhausted {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t read = 0;
  const auto decoded = vey_common::varint::decode([&]() -> std::expected<std::uint8_t, Exhausted> {
    if (read == size) return std::unexpected(Exhausted{});
    return data[read++];
  });
  if (read > 10 || read > size) std::abort();
  if (!decoded.has_value() || !decoded->has_value()) return 0;
  std::vector<std::uint8_t> shortest;
  std::uint64_t v = **decoded;
  do {
    shortest.push_back(static_cast<std::uint8_t>((v & 0x7f) | (v > 0x7f ? 0x80 : 0)));
    v >>= 7;
  } while (v != 0);
  if (shortest.size() > read) std::abort();
  const bool was_shortest = read == 1 || data[read - 1] != 0;
  if (was_shortest && shortest != std::vector<std::uint8_t>(data, data + read)) std::abort();
  return 0;
}
