/*
 * Binds the generic map decoder to its two value readers: non-zero 16-bit counts and plain 16-bit
 * prices.
 */
#include "protocol/src/class_map.hpp"

namespace vey_protocol {

codec::Decoded<FleetCounts> decode_fleet(codec::BitReader& reader) {
  return FleetCounts::decode(reader, &NonZeroU16::decode);
}

codec::Decoded<ClassPrices> decode_prices(codec::BitReader& reader) {
  return ClassPrices::decode(reader, &codec::u16);
}

}  // namespace vey_protocol
