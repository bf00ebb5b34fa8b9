#pragma once
// Identifiers and small numbers of the game: typed non-zero identifiers, blocks of missile
// identifiers, class ids, points, mounts, rocks and non-zero counts, each with its wire form.
//
//   Decoded<ShipId> ship = ShipId::decode(reader);   // OutOfRange at the varint for 0
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/src/codec/forms.hpp"

namespace vey_protocol {

namespace kind {
struct Player {};
struct Ship {};
struct Missile {};
}  // namespace kind

// A typed non-zero 64-bit identifier. Wire: a non-zero varint.
template <class Kind>
class Id {
 public:
  [[nodiscard]] static constexpr std::optional<Id> make(std::uint64_t value) noexcept {
    if (value == 0) return std::nullopt;
    return Id(value);
  }
  [[nodiscard]] constexpr std::uint64_t value() const noexcept { return value_; }

  [[nodiscard]] static codec::Decoded<Id> decode(codec::BitReader& reader) noexcept {
    return codec::checked(reader, &codec::BitReader::varint, &Id::make);
  }
  void encode(codec::BitWriter& writer) const { writer.varint(value_); }

  friend constexpr auto operator<=>(const Id&, const Id&) = default;

 private:
  constexpr explicit Id(std::uint64_t value) noexcept : value_(value) {}
  std::uint64_t value_;
};

using PlayerId = Id<kind::Player>;
using ShipId = Id<kind::Ship>;
using MissileId = Id<kind::Missile>;

// `count` consecutive missile identifiers from `first`; the last one fits 64 bits.
// Wire: varint first (non-zero), varint count (1 to 2^32 - 1).
class MissileIdBlock {
 public:
  [[nodiscard]] static std::optional<MissileIdBlock> make(std::uint64_t first, std::uint64_t count) noexcept;
  [[nodiscard]] MissileId first() const noexcept { return *MissileId::make(first_); }
  [[nodiscard]] std::uint32_t count() const noexcept { return count_; }

  [[nodiscard]] static codec::Decoded<MissileIdBlock> decode(codec::BitReader& reader) noexcept;

  friend bool operator==(const MissileIdBlock&, const MissileIdBlock&) = default;

 private:
  MissileIdBlock(std::uint64_t first, std::uint32_t count) noexcept : first_(first), count_(count) {}
  std::uint64_t first_;
  std::uint32_t count_;
};

// A count from 1 to 65535. Wire: a varint.
class NonZeroU16 {
 public:
  [[nodiscard]] static constexpr std::optional<NonZeroU16> make(std::uint64_t value) noexcept {
    if (value == 0 || value > 0xFFFF) return std::nullopt;
    return NonZeroU16(static_cast<std::uint16_t>(value));
  }
  [[nodiscard]] constexpr std::uint16_t value() const noexcept { return value_; }

  [[nodiscard]] static codec::Decoded<NonZeroU16> decode(codec::BitReader& reader) noexcept {
    return codec::checked(reader, &codec::BitReader::varint, &NonZeroU16::make);
  }
  void encode(codec::BitWriter& writer) const { writer.varint(value_); }

  friend constexpr auto operator<=>(const NonZeroU16&, const NonZeroU16&) = default;

 private:
  constexpr explicit NonZeroU16(std::uint16_t value) noexcept : value_(value) {}
  std::uint16_t value_;
};

// A ship class's index in the match's shown classes. Wire: a 16-bit varint.
struct ClassId {
  std::uint16_t value;

  [[nodiscard]] static codec::Decoded<ClassId> decode(codec::BitReader& reader) noexcept {
    return ClassId{VEY_TRY(codec::u16(reader))};
  }
  void encode(codec::BitWriter& writer) const { writer.varint(value); }
  // The debug form: `ClassId(3)`.
  [[nodiscard]] std::string debug() const;

  friend constexpr auto operator<=>(const ClassId&, const ClassId&) = default;
};

// Lobby budgets and class prices. Wire: a 16-bit varint.
using Points = std::uint16_t;
// A weapon mount's index on its ship. Wire: a 16-bit varint.
using MountIndex = std::uint16_t;
// A rock of the field. Wire: a 32-bit varint.
using RockId = std::uint32_t;

// A mount of one ship: the ship, then the mount's index.
struct MountRef {
  ShipId ship;
  MountIndex mount;

  [[nodiscard]] static codec::Decoded<MountRef> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const MountRef&, const MountRef&) = default;
};

}  // namespace vey_protocol
