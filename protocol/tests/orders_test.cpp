/*
 * Checks the wire form of orders and of the answers to them. Commands are encoded and compared
 * with bytes written field by field, which fixes the tags, widths and field order. In the other
 * direction, paths and answers are written by hand, including ones the value types refuse to
 * build, and decoding must give the value or the exact error and bit offset.
 */
#include <gtest/gtest.h>

#include "protocol/src/orders.hpp"
#include "protocol/tests/bytes.hpp"
#include "protocol/tests/ids.hpp"

namespace vey_protocol {
namespace {

using testing::ship;

using codec::BitReader;
using codec::BitWriter;
using codec::DecodeErrorKind;
using testing::Bytes;
using testing::bytes_of;
using testing::error;

WirePosition at(std::int64_t x, std::int64_t y, std::int64_t z) { return *WirePosition::from_wire(x, y, z); }
// Only the identifier and x vary, since the path tests turn on these two; there is no facing.
Waypoint waypoint(std::uint8_t id, std::int64_t x = 0) { return Waypoint{WaypointId{id}, at(x, 0, 0), std::nullopt}; }

TEST(Orders, CommandsEncodeToTheirBytes) {
  struct Case {
    const char* what;
    Command command;
    Bytes bytes;
  };
  // The first three bits are the command's kind and the fields follow without alignment. For lock
  // 300, 4 plus 0xAC shifted by 3 gives 0x64 in the first byte and carries 5 into the second,
  // where the 02 adds 0x10 to make 0x15; the 19 bits need three bytes.
  const Case cases[] = {
      {"facing none: kind 1 then one 0 bit", command::Facing{std::nullopt}, {0x01}},
      {"lock 300: kind 4 then AC 02 from bit 3", command::Lock{ship(300)}, {0x64, 0x15, 0x00}},
      {"unlock 1", command::Unlock{ship(1)}, {0x0D, 0x00}},
      {"laser none", command::Laser{std::nullopt}, {0x02}},
      {"laser at 2: kind 2, presence, varint 2", command::Laser{ship(2)}, {0x0A | (2 << 4), 0x00}},
      {"holding: kind 0, movement 0", command::Movement{movement::Holding{}}, {0x00}},
      {"missiles at 3 with a salvo of 4",
       command::Missiles{MissileEngagement{ship(3), NonZeroU16::make(4)}},
       bytes_of([](BitWriter& w) {
         // Kind 3, the engagement's presence bit, the target, then the salvo's own presence bit
         // and its value.
         w.bits(3, 3);
         w.bits(1, 1);
         w.varint(3);
         w.bits(1, 1);
         w.varint(4);
       })},
      {"facing a rock with a roll",
       command::Facing{Facing{aim::Rock{70000}, Roll{65535}}},
       bytes_of([](BitWriter& w) {
         // Kind 1, presence, and a two-bit aim tag, 3 for a rock. The roll has its own presence
         // bit and is a varint, not a fixed 16-bit field.
         w.bits(1, 3);
         w.bits(1, 1);
         w.bits(3, 2);
         w.varint(70000);
         w.bits(1, 1);
         w.varint(65535);
       })},
      {"formation with negative offsets",
       command::Movement{movement::Formation{ship(9), Slot{-1, 2, std::numeric_limits<std::int32_t>::min()}}},
       bytes_of([](BitWriter& w) {
         w.bits(0, 3);
         w.bits(3, 3);
         w.varint(9);
         // Signed offsets are folded into unsigned varints, so that small negatives stay short: -1
         // becomes 1, 2 becomes 4, and -2^31 becomes 2^32 - 1.
         w.varint(1);
         w.varint(4);
         w.varint((std::uint64_t{1} << 32) - 1);
       })},
      {"orbit a point",
       command::Movement{movement::Orbit{orbit_centre::Point{at(-1, 0, 5)}, 500, Direction{-2, 3}}},
       bytes_of([](BitWriter& w) {
         w.bits(0, 3);
         w.bits(2, 3);
         w.bits(2, 2);
         // The point's coordinates are folded the same way: -1, 0 and 5 become 1, 0 and 10.
         w.varint(1);
         w.varint(0);
         w.varint(10);
         w.varint(500);
         // A direction has two fixed 16-bit fields in two's complement, so -2 is 0xFFFE.
         w.bits(0xFFFE, 16);
         w.bits(3, 16);
       })},
      {"a path of one waypoint with a facing on a ship",
       command::Movement{movement::Path{*Path::make({Waypoint{WaypointId{7}, at(1, 1, 1), Facing{aim::Ship{ship(5)}, std::nullopt}}})}},
       bytes_of([](BitWriter& w) {
         w.bits(0, 3);
         w.bits(1, 3);
         // The path's count comes first. Each waypoint is then an 8-bit identifier, three folded
         // coordinates (1 becomes 2) and a presence bit for the facing.
         w.varint(1);
         w.bits(7, 8);
         w.varint(2);
         w.varint(2);
         w.varint(2);
         w.bits(1, 1);
         w.bits(1, 2);
         w.varint(5);
         w.bits(0, 1);
       })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes_of([&](BitWriter& w) { encode(w, c.command); }), c.bytes) << c.what;
  }
}

TEST(Orders, WaypointPositionsRoundToWireSteps) {
  // A grid position that is not a multiple of 8 cannot be built; round() gives the wire's nearest.
  const auto p = WirePosition::round(GridPos{12, -13, 3});
  ASSERT_TRUE(p);
  const Bytes bytes = bytes_of([&](BitWriter& w) { p->encode(w); });
  // One wire step is 8 grid units: 12 / 8 = 1.5 goes to 2, -13 / 8 = -1.625 to -2, and 3 / 8 to 0.
  EXPECT_EQ(bytes, bytes_of([](BitWriter& w) {
              w.signed_varint(2);
              w.signed_varint(-2);
              w.signed_varint(0);
            }));
}

TEST(Path, RuleOnCountAndIdentifiers) {
  std::vector<Waypoint> distinct32;
  for (std::uint8_t i = 0; i < 32; ++i) distinct32.push_back(waypoint(i));
  std::vector<Waypoint> distinct33 = distinct32;
  // Identifier 200 is not yet in the list, so the count of 33 is the only reason for the refusal.
  distinct33.push_back(waypoint(200));
  EXPECT_TRUE(Path::make(distinct32));
  EXPECT_FALSE(Path::make(distinct33));
  // The repeated 5 is not next to the first one, so comparing neighbours alone would miss it.
  EXPECT_FALSE(Path::make({waypoint(5), waypoint(7), waypoint(5)}));
  EXPECT_FALSE(Path::make({}));

  // Writes the count and the waypoints itself instead of through Path, so lists that Path::make
  // refuses can reach the decoder. The filler bit puts the path at bit 1.
  const auto decode_path = [](const std::vector<std::uint8_t>& ids) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      w.bits(1, 1);
      w.varint(ids.size());
      for (std::uint8_t id : ids) waypoint(id).encode(w);
    });
    BitReader reader(bytes);
    (void)reader.bits(1);
    return Path::decode(reader);
  };
  EXPECT_EQ(decode_path({1, 2, 3})->waypoints().size(), 3u);
  EXPECT_EQ(decode_path({}).error(), error(DecodeErrorKind::OutOfRange, 1));
  EXPECT_EQ(decode_path({4, 4}).error(), error(DecodeErrorKind::OutOfRange, 1));
  // This list is both too long and full of repeats. BadLength shows that the count is judged
  // before the identifiers.
  EXPECT_EQ(decode_path(std::vector<std::uint8_t>(33, 1)).error(), error(DecodeErrorKind::BadLength, 1));
}

TEST(Path, KeepsLegComparesIdentifierAndPositionOnly) {
  const Waypoint a = waypoint(3, 10);
  Waypoint turned = a;
  turned.facing = Facing{aim::Rock{1}, std::nullopt};
  EXPECT_TRUE(keeps_leg(a, turned));
  EXPECT_FALSE(keeps_leg(a, waypoint(3, 11)));
  EXPECT_FALSE(keeps_leg(a, waypoint(4, 10)));
  EXPECT_FALSE(keeps_leg(a, std::nullopt));
  // Two absent waypoints are not a kept leg, although they compare equal as optionals.
  EXPECT_FALSE(keeps_leg(std::nullopt, std::nullopt));
}

// An answer's head (number 7, ship 2) followed by `rest`.
template <class F>
codec::Decoded<OrderAnswer> answer(F&& rest) {
  const Bytes bytes = bytes_of([&](BitWriter& w) {
    // Both numbers fit in one varint byte, so whatever `rest` writes begins at bit 16.
    w.varint(7);
    w.varint(2);
    rest(w);
  });
  BitReader reader(bytes);
  return OrderAnswer::decode(reader);
}

TEST(OrderAnswer, RefusalReasons) {
  // Runs through all values of the four-bit field. 0 to 11 map straight to the enumerators, so
  // their numeric order is part of the wire format; 12 to 15 are unknown tags at bit 17, after the
  // 16-bit head and the refusal bit.
  for (std::uint64_t reason = 0; reason < 16; ++reason) {
    const auto decoded = answer([&](BitWriter& w) {
      w.bits(1, 1);
      w.bits(reason, 4);
    });
    if (reason < 12) {
      ASSERT_TRUE(decoded);
      EXPECT_EQ(std::get<RejectReason>(decoded->outcome), static_cast<RejectReason>(reason));
    } else {
      EXPECT_EQ(decoded.error(), error(DecodeErrorKind::UnknownTag, 17));
    }
  }
  EXPECT_EQ(name(RejectReason::Itself), "Itself");
  EXPECT_EQ(name(RejectReason::NotYourShip), "NotYourShip");
}

TEST(OrderAnswer, StandingOrdersDecodeWithTheirRules) {
  // Movement starts at bit 17 (after number, ship and the answer bit).
  constexpr std::uint64_t kMovement = 17;
  struct Case {
    const char* what;
    std::function<void(BitWriter&)> movement;
    // Empty when the movement must be accepted.
    std::optional<codec::DecodeError> failure;
  };
  const Case cases[] = {
      {"movement kind 5", [](BitWriter& w) { w.bits(5, 3); }, error(DecodeErrorKind::UnknownTag, kMovement)},
      {"movement kind 7", [](BitWriter& w) { w.bits(7, 3); }, error(DecodeErrorKind::UnknownTag, kMovement)},
      {"slot right 2^31",
       [](BitWriter& w) {
         w.bits(3, 3);
         w.varint(1);
         // One more than a 32-bit signed offset can hold. It starts at bit 28: 17, plus 3 for the
         // kind and 8 for the leader. The next row shows that -2^31 still fits.
         w.signed_varint(std::int64_t{1} << 31);
         w.signed_varint(0);
         w.signed_varint(0);
       },
       error(DecodeErrorKind::OutOfRange, kMovement + 3 + 8)},
      {"slot right -2^31",
       [](BitWriter& w) {
         w.bits(3, 3);
         w.varint(1);
         w.signed_varint(-(std::int64_t{1} << 31));
         w.signed_varint(0);
         w.signed_varint(0);
       },
       std::nullopt},
      {"orbit centre kind 3",
       [](BitWriter& w) {
         w.bits(2, 3);
         w.bits(3, 2);
       },
       error(DecodeErrorKind::UnknownTag, kMovement + 3)},
      {"rock centre 2^32",
       [](BitWriter& w) {
         w.bits(2, 3);
         w.bits(1, 2);
         w.varint(std::uint64_t{1} << 32);
       },
       error(DecodeErrorKind::OutOfRange, kMovement + 5)},
      {"orbit radius 2^32",
       [](BitWriter& w) {
         w.bits(2, 3);
         w.bits(1, 2);
         w.varint(4);
         // The radius follows the kind (3 bits), the centre's tag (2) and the one-byte rock number
         // (8).
         w.varint(std::uint64_t{1} << 32);
       },
       error(DecodeErrorKind::OutOfRange, kMovement + 5 + 8)},
      {"approach ship 0",
       [](BitWriter& w) {
         w.bits(4, 3);
         w.varint(0);
       },
       error(DecodeErrorKind::OutOfRange, kMovement + 3)},
      {"empty path", [](BitWriter& w) {
         w.bits(1, 3);
         w.varint(0);
       },
       error(DecodeErrorKind::OutOfRange, kMovement + 3)},
  };
  for (const Case& c : cases) {
    const auto decoded = answer([&](BitWriter& w) {
      w.bits(0, 1);
      c.movement(w);
      // The accepted row needs these absent options to be complete; the refused rows fail before
      // reaching them.
      w.bits(0, 3);  // no facing, laser or missiles
    });
    if (c.failure) {
      ASSERT_FALSE(decoded) << c.what;
      EXPECT_EQ(decoded.error(), *c.failure) << c.what;
    } else {
      EXPECT_TRUE(decoded) << c.what;
    }
  }
}

TEST(OrderAnswer, AppliedOrdersReadBackWhatTheEncoderWrote) {
  const StandingOrders orders{
      movement::Path{*Path::make({waypoint(1, -4), Waypoint{WaypointId{2}, at(0, 9, 0), Facing{aim::Direction{Direction{1, -1}}, Roll{7}}}})},
      Facing{aim::Missile{*MissileId::make(77)}, std::nullopt},
      ship(12),
      MissileEngagement{ship(13), std::nullopt},
  };
  const auto decoded = answer([&](BitWriter& w) {
    // The answer bit 0 means applied. The fields must be written in the order the decoder reads
    // them: movement, facing, laser, missiles, the last three each behind a presence bit.
    w.bits(0, 1);
    encode(w, orders.movement);
    codec::option(w, orders.facing, [](BitWriter& x, const Facing& f) { f.encode(x); });
    codec::option(w, orders.laser, [](BitWriter& x, ShipId s) { s.encode(x); });
    codec::option(w, orders.missiles, [](BitWriter& x, const MissileEngagement& e) { e.encode(x); });
  });
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->number, 7u);
  EXPECT_EQ(decoded->ship, ship(2));
  EXPECT_EQ(std::get<StandingOrders>(decoded->outcome), orders);
}

}  // namespace
}  // namespace vey_protocol
