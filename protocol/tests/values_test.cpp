/*
 * Checks the value types that messages are built from: names, positions, fixed-point vectors,
 * orientations, directions, class maps, seats, scores and lobby actions. Many tests write a few
 * filler bits and skip them before decoding, so that the value starts at a nonzero offset and the
 * expected error shows which position is reported. A value that breaks a rule of its type is
 * reported at its own start, while a malformed varint or missing bits are reported at the
 * component that failed.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "protocol/src/class_map.hpp"
#include "protocol/src/lobby.hpp"
#include "protocol/src/names.hpp"
#include "protocol/src/space.hpp"
#include "protocol/tests/bytes.hpp"

namespace vey_protocol {
namespace {

using codec::BitReader;
using codec::BitWriter;
using codec::DecodeErrorKind;
using testing::Bytes;
using testing::bytes_of;
using testing::error;
using vey_shader_common::ShipAngularVelocity;
using vey_shader_common::ShipVelocity;

// The rules run in a fixed order, length, then control characters, then white space at the ends,
// and the first one broken is the answer.
TEST(NameRefusal, RulesInOrder) {
  struct Case {
    std::string text;
    std::optional<NameRefusal> refusal;
  };
  std::string greek24;
  // 24 letters take 48 bytes and are still accepted, so the limit of 24 counts characters, not
  // bytes.
  for (int i = 0; i < 24; ++i) greek24 += "\xCE\xB1";  // α, two bytes each
  const Case cases[] = {
      {"", NameRefusal::Empty},
      {"Vega", std::nullopt},
      {"Ve ga", std::nullopt},
      {greek24, std::nullopt},
      {greek24 + "a", NameRefusal::TooLong},
      {std::string(25, 'a'), NameRefusal::TooLong},
      {" Vega", NameRefusal::Spaces},
      {"Vega ", NameRefusal::Spaces},
      {"Vega\xE3\x80\x80", NameRefusal::Spaces},      // U+3000
      {"\xC2\xA0Vega", NameRefusal::Spaces},          // U+00A0
      {"Ve\xC2\x85ga", NameRefusal::Control},         // U+0085 inside
      {"\xC2\x85Vega", NameRefusal::Control},         // control comes before white space
      {"Ve\x7Fga", NameRefusal::Control},
      {"Ve\tga", NameRefusal::Control},
      {std::string(25, ' '), NameRefusal::TooLong},  // length comes before the other rules
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_refusal(c.text), c.refusal) << c.text;
  }
}

// A name with a readable length but forbidden text is OutOfRange, while a length no name could
// have is BadLength. Both point at the length varint, bit 4, and not at the offending character.
TEST(PlayerName, RefusedNamesAreOutOfRangeAtTheLength) {
  const auto encode = [](const std::string& text) {
    return bytes_of([&](BitWriter& w) {
      w.bits(0, 4);
      w.varint(text.size());
      for (char c : text) w.bits(static_cast<std::uint8_t>(c), 8);
    });
  };
  const auto decode = [](const Bytes& bytes) {
    BitReader reader(bytes);
    (void)reader.bits(4);
    return PlayerName::decode(reader);
  };
  EXPECT_EQ(decode(encode("Vega"))->text(), "Vega");
  EXPECT_EQ(decode(encode(" Vega")).error(), error(DecodeErrorKind::OutOfRange, 4));
  // 24 characters of at most four UTF-8 bytes need 96 bytes, so 97 cannot be a name.
  EXPECT_EQ(decode(encode(std::string(97, 'a'))).error(), error(DecodeErrorKind::BadLength, 4));

  // Asset names share the length-prefixed form but have their own rules: upper case and the empty
  // string are refused. The buffer is local to this lambda, so the returned name must own its
  // text.
  const auto asset = [&](const std::string& text) {
    const Bytes bytes = encode(text);
    BitReader reader(bytes);
    (void)reader.bits(4);
    return decode_asset_name(reader);
  };
  EXPECT_EQ(asset("frigate")->text(), "frigate");
  EXPECT_EQ(asset("Frigate").error(), error(DecodeErrorKind::OutOfRange, 4));
  EXPECT_EQ(asset("").error(), error(DecodeErrorKind::OutOfRange, 4));
}

TEST(WirePosition, DecodeLimitsAndOffsets) {
  // One wire step is 8 grid units, so the largest coordinate, 2^27 - 1, becomes 2^30 - 8 on the
  // grid. The range is symmetric.
  constexpr std::int64_t kMax = (std::int64_t{1} << 27) - 1;
  struct Case {
    std::int64_t x, y, z;
    codec::Decoded<GridPos> expected;
  };
  // An out-of-range z is still reported at bit 1, where the position starts. 2^40 has its low 32
  // bits all zero, so narrowing before the range check would let it pass as 0.
  const Case cases[] = {
      {kMax, -kMax, 0, GridPos{(1 << 30) - 8, -((1 << 30) - 8), 0}},
      {kMax + 1, 0, 0, std::unexpected(error(DecodeErrorKind::OutOfRange, 1))},
      {0, 0, -(kMax + 1), std::unexpected(error(DecodeErrorKind::OutOfRange, 1))},
      {std::int64_t{1} << 40, 0, 0, std::unexpected(error(DecodeErrorKind::OutOfRange, 1))},
      {-1, 2, -3, GridPos{-8, 16, -24}},
  };
  for (const Case& c : cases) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      w.bits(1, 1);
      w.signed_varint(c.x);
      w.signed_varint(c.y);
      w.signed_varint(c.z);
    });
    BitReader reader(bytes);
    (void)reader.bits(1);
    const auto decoded = WirePosition::decode(reader);
    if (c.expected) {
      ASSERT_TRUE(decoded) << c.x;
      EXPECT_EQ(decoded->grid(), *c.expected);
      // Encoding the decoded position must give back the same bytes, filler bit included.
      const Bytes again = bytes_of([&](BitWriter& w) {
        w.bits(1, 1);
        decoded->encode(w);
      });
      EXPECT_EQ(again, bytes);
    } else {
      EXPECT_EQ(decoded.error(), c.expected.error()) << c.x;
    }
  }
  // A varint's own failure is reported at that varint: y starts at bit 9.
  const Bytes overlong_y = bytes_of([](BitWriter& w) {
    w.bits(1, 1);
    w.signed_varint(0);
    // 0x80 0x00 spells zero in two bytes where one would do, which the varint reader refuses. The
    // filler bit and the one-byte x put it at bit 9.
    w.bits(0x80, 8);
    w.bits(0x00, 8);
    w.signed_varint(0);
  });
  BitReader reader(overlong_y);
  (void)reader.bits(1);
  EXPECT_EQ(WirePosition::decode(reader).error(), error(DecodeErrorKind::OutOfRange, 9));
}

TEST(WirePosition, RoundHalvesUpWithinTheWireRange) {
  struct Case {
    GridPos in;
    std::optional<GridPos> out;
  };
  // Rounding goes to the nearest multiple of 8, with halves towards positive infinity: 4 gives 8,
  // -4 gives 0, -12 gives -8. The limits are therefore lopsided: 2^30 - 4 rounds up to 2^30 and is
  // refused, while -(2^30 - 4) rounds up to -(2^30 - 8) and fits.
  const Case cases[] = {
      {{4, -4, 3}, GridPos{8, 0, 0}},
      {{(1 << 30) - 5, 0, 0}, GridPos{(1 << 30) - 8, 0, 0}},
      {{(1 << 30) - 4, 0, 0}, std::nullopt},
      {{-((1 << 30) - 4), 0, 0}, GridPos{-((1 << 30) - 8), 0, 0}},
      {{-((1 << 30) - 3), 0, 0}, std::nullopt},
      {{0, 0, -12}, GridPos{0, 0, -8}},
  };
  for (const Case& c : cases) {
    const auto rounded = WirePosition::round(c.in);
    ASSERT_EQ(rounded.has_value(), c.out.has_value()) << c.in.x;
    if (rounded) {
      EXPECT_EQ(rounded->grid(), *c.out);
    }
  }
}

// Components are two's complement, 17 bits for velocity and 13 for angular velocity. The most
// negative pattern is refused, which keeps the range symmetric: 0x10001 is -65535 and valid,
// 0x10000 would be -65536.
TEST(Fixed, WidthsAndTheRefusedMostNegativeValue) {
  const auto decode_velocity = [](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      w.bits(0, 3);
      w.bits(a, 17);
      w.bits(b, 17);
      w.bits(c, 17);
    });
    BitReader reader(bytes);
    (void)reader.bits(3);
    return decode_fixed<ShipVelocity>(reader);
  };
  EXPECT_EQ(*decode_velocity(0x0FFFF, 0x1FFFF, 1), (Fixed<ShipVelocity>(65535, -1, 1)));
  EXPECT_EQ(*decode_velocity(0x10001, 0, 0), (Fixed<ShipVelocity>(-65535, 0, 0)));
  // The second component is the bad one, yet the error names bit 3, the start of the vector.
  EXPECT_EQ(decode_velocity(0, 0x10000, 0).error(), error(DecodeErrorKind::OutOfRange, 3));

  // Truncation is reported at the failing component, even after a refused one.
  const Bytes short_bytes = bytes_of([](BitWriter& w) {
    // 0x1000 is the refused 13-bit pattern. Two components take 26 bits, padded to 32, so six bits
    // remain for the third and Truncated at 26 wins over OutOfRange.
    w.bits(0x1000, 13);
    w.bits(0, 13);
  });
  BitReader reader(short_bytes);
  EXPECT_EQ(decode_fixed<ShipAngularVelocity>(reader).error(), error(DecodeErrorKind::Truncated, 26));
}

TEST(Orientation, ComponentAndSquareRules) {
  struct Case {
    int a, b, c;
    bool accepted;
  };
  // The squares may sum to at most 2 * 2047^2 = 8380418. Two components of 2047 reach that
  // exactly, and a third of 1 goes one over. -2048 is refused for its own sake.
  const Case cases[] = {
      {2047, 2047, 0, true},  {2047, 2047, 1, false}, {-2047, 0, 0, true},
      {-2048, 0, 0, false},   {0, 0, 0, true},        {-2047, -2047, 0, true},
  };
  for (const Case& c : cases) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      w.bits(0, 5);
      w.bits(2, 2);
      // The cast keeps the two's complement pattern, whose low 12 bits are what goes on the wire:
      // -2047 becomes 0x801.
      w.bits(static_cast<std::uint32_t>(c.a), 12);
      w.bits(static_cast<std::uint32_t>(c.b), 12);
      w.bits(static_cast<std::uint32_t>(c.c), 12);
    });
    BitReader reader(bytes);
    (void)reader.bits(5);
    const auto o = decode_orientation(reader);
    EXPECT_EQ(o.has_value(), c.accepted) << c.a << "," << c.b << "," << c.c;
    if (o) {
      EXPECT_EQ(o->largest, 2u);
      EXPECT_EQ(o->components[0], c.a);
      EXPECT_EQ(o->components[2], c.c);
    } else {
      EXPECT_EQ(o.error(), error(DecodeErrorKind::OutOfRange, 5));
    }
  }
}

TEST(Direction, OctahedralFormAndBack) {
  struct Case {
    float x, y, z;
    std::int16_t u, v;
  };
  // The axes fall on exact steps of the 16-bit form, which is why the way back can be held to
  // 1e-6.
  const Case cases[] = {
      {0, 0, 1, 0, 0},          {1, 0, 0, 32767, 0},          {0, -1, 0, 0, -32767},
      {0, 0, -1, 32767, 32767},  // folds: both signs count as positive at zero
      {-1, 0, 0, -32767, 0},
  };
  for (const Case& c : cases) {
    const auto d = Direction::of(c.x, c.y, c.z);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->u, c.u) << c.x << c.y << c.z;
    EXPECT_EQ(d->v, c.v) << c.x << c.y << c.z;
    const auto back = d->unit();
    EXPECT_NEAR(back[0], c.x, 1e-6);
    EXPECT_NEAR(back[1], c.y, 1e-6);
    EXPECT_NEAR(back[2], c.z, 1e-6);
  }
  // A zero vector has no direction, and NaN or infinity cannot be normalised, so of() returns
  // nothing for them.
  EXPECT_FALSE(Direction::of(0, 0, 0));
  EXPECT_FALSE(Direction::of(NAN, 0, 1));
  EXPECT_FALSE(Direction::of(INFINITY, 0, 1));
  // Arbitrary unit vectors survive the form to within its precision.
  for (float a = 0.1f; a < 6.2f; a += 0.37f) {
    // 0.6 and 0.8 give unit length. Flipping z halfway round exercises both the plain upper half
    // and the folded lower one. A step is about 3e-5, so 1e-4 leaves room for rounding.
    const float x = std::cos(a) * 0.6f, y = std::sin(a) * 0.6f, z = a < 3 ? 0.8f : -0.8f;
    const auto back = Direction::of(x, y, z)->unit();
    EXPECT_NEAR(back[0], x, 1e-4);
    EXPECT_NEAR(back[1], y, 1e-4);
    EXPECT_NEAR(back[2], z, 1e-4);
  }
}

TEST(ClassMap, ClassesStrictlyIncrease) {
  struct Case {
    std::vector<std::uint16_t> ids;
    bool accepted;
  };
  // Duplicates are refused along with descending classes, which leaves one valid encoding per map;
  // an empty map is fine.
  const Case cases[] = {{{}, true}, {{0, 3, 9}, true}, {{3, 3}, false}, {{4, 2}, false}};
  for (const Case& c : cases) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      w.bits(0, 2);
      w.varint(c.ids.size());
      for (std::uint16_t id : c.ids) {
        w.varint(id);
        w.varint(10);
      }
    });
    BitReader reader(bytes);
    (void)reader.bits(2);
    const auto map = decode_prices(reader);
    EXPECT_EQ(map.has_value(), c.accepted);
    if (!map) {
      // The error points at the start of the map, bit 2, and not at the class that broke the
      // order.
      EXPECT_EQ(map.error(), error(DecodeErrorKind::OutOfRange, 2));
    }
  }
  const auto prices = ClassPrices::make({{ClassId{1}, 5}, {ClassId{4}, 0}});
  ASSERT_TRUE(prices);
  // A price of 0 is a real entry: find() returns a pointer to it, and nullptr is kept for classes
  // that are absent.
  EXPECT_EQ(*prices->find(ClassId{4}), 0);
  EXPECT_EQ(prices->find(ClassId{2}), nullptr);
}

TEST(Seat, KindsAndOptionalTeams) {
  struct Case {
    Bytes bytes;
    Seat seat;
  };
  // The low two bits are the kind. Lobby and NextMatch then carry a presence bit before the team,
  // whereas Playing and Respawning carry the team bit directly. The quotes in the literals
  // separate these fields, the last on the wire leftmost.
  const Case cases[] = {
      {bytes_of([](BitWriter& w) { w.bits(0b0'00, 3); }), seat::Lobby{std::nullopt}},
      {bytes_of([](BitWriter& w) { w.bits(0b1'1'11, 4); }), seat::NextMatch{Team::Bravo}},
      {bytes_of([](BitWriter& w) { w.bits(0b0'01, 3); }), seat::Playing{Team::Alpha}},
      {bytes_of([](BitWriter& w) {
         w.bits(0b1'10, 3);
         w.signed_varint(-2);
       }),
       seat::Respawning{Team::Bravo, 98}},
  };
  for (const Case& c : cases) {
    // Base 100 is what the respawn tick is relative to: the signed varint -2 gives 98.
    BitReader reader(c.bytes, 100);
    EXPECT_EQ(decode_seat(reader), c.seat);
  }
}

TEST(Score, DamageTakesAnyVarintTheCountsFit32Bits) {
  const auto decode = [](std::uint64_t kills, std::uint64_t damage) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      w.varint(kills);
      w.varint(2);
      w.varint(damage);
      w.varint(3);
    });
    BitReader reader(bytes);
    return Score::decode(reader);
  };
  // 2^40 does not fit 32 bits, so the result shows that damage keeps its full width.
  EXPECT_EQ(*decode(1, std::uint64_t{1} << 40), (Score{1, 2, std::uint64_t{1} << 40, 3}));
  EXPECT_EQ(decode(std::uint64_t{1} << 32, 0).error(), error(DecodeErrorKind::OutOfRange, 0));
}

TEST(LobbyAction, Encodings) {
  const auto fleet = FleetCounts::make({{ClassId{2}, *NonZeroU16::make(3)}});
  struct Case {
    LobbyAction action;
    Bytes bytes;
  };
  // The low two bits are the kind, so Bravo or ready is bit 2. The fleet takes 2 + 3 * 8 = 26
  // bits; its last varint spills two zero bits into a fourth byte, hence the trailing 0.
  const Case cases[] = {
      {lobby_action::ChooseTeam{Team::Bravo}, {0b100}},
      {lobby_action::Ready{true}, {0b110}},
      {lobby_action::Leave{}, {0b11}},
      // kind 1, count 1, class 2, count 3, each varint from bit 2 on
      {lobby_action::ChooseFleet{*fleet}, {0x01 | (1 << 2), (2 << 2), (3 << 2), 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes_of([&](BitWriter& w) { encode(w, c.action); }), c.bytes) << c.action.index();
  }
}

}  // namespace
}  // namespace vey_protocol
