/*
 * Holds the range rules for blocks of missile identifiers, and the decoders of blocks and mounts.
 */
#include "protocol/src/ids.hpp"

#include <limits>

#include <fmt/format.h>

namespace vey_protocol {

std::optional<MissileIdBlock> MissileIdBlock::make(std::uint64_t first, std::uint64_t count) noexcept {
  if (first == 0 || count == 0 || count > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  // Compares by subtraction because first + count - 1 could wrap; with `first` at 2^64 - 1 only a
  // count of 1 passes. The zero check above keeps `count - 1` from wrapping.
  if (count - 1 > std::numeric_limits<std::uint64_t>::max() - first) return std::nullopt;
  return MissileIdBlock(first, static_cast<std::uint32_t>(count));
}

codec::Decoded<MissileIdBlock> MissileIdBlock::decode(codec::BitReader& reader) noexcept {
  const std::uint64_t start = reader.position();
  const MissileId first = VEY_TRY(MissileId::decode(reader));
  const std::uint64_t count = VEY_TRY(reader.varint());
  const auto block = make(first.value(), count);
  // A bad count is also reported at the block's first bit, since the rule spans both values.
  if (!block) return codec::fail(codec::DecodeErrorKind::OutOfRange, start);
  return *block;
}

std::string ClassId::debug() const { return fmt::format("ClassId({})", value); }

codec::Decoded<MountRef> MountRef::decode(codec::BitReader& reader) noexcept {
  const ShipId ship = VEY_TRY(ShipId::decode(reader));
  return MountRef{ship, VEY_TRY(codec::u16(reader))};
}

}  // namespace vey_protocol
