// A list of shown ship classes from arbitrary bytes: an accepted list obeys the list rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/src/classes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  vey_protocol::codec::BitReader reader(bytes);
  const auto shown = vey_protocol::ShownClasses::decode(reader);
  if (!shown) {
    if (shown.error().offset > size * 8) std::abort();
    return 0;
  }
  int stations = 0;
  for (const auto& [id, ship_class] : shown->iter()) {
    if (vey_protocol::class_refusal(ship_class)) std::abort();
    if (!ship_class.is_ship()) ++stations;
  }
  if (stations != 1 || shown->classes().size() > 16) std::abort();
  return 0;
}
