/*
 * Checks how single wire fields are read: bounded numbers, ticks, strings, vectors, options,
 * padding, ranged floats and blocks of missile identifiers. The tests write bits with a BitWriter
 * inside bytes_of, read them back with a BitReader, and compare either the value or the exact
 * error kind and bit offset. Several put filler bits before the field, so the expected offset is
 * where the field starts and the field itself lies across byte boundaries.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "protocol/src/codec/forms.hpp"
#include "protocol/src/ids.hpp"
#include "protocol/src/names.hpp"
#include "protocol/src/ranged.hpp"
#include "protocol/tests/bytes.hpp"

namespace vey_protocol {
namespace {

using codec::BitReader;
using codec::BitWriter;
using codec::DecodeErrorKind;
using testing::Bytes;
using testing::bytes_of;
using testing::error;

TEST(Forms, BoundedNumbersRefuseAtTheVarint) {
  struct Case {
    std::uint64_t value;
    bool u16_ok;
    bool u32_ok;
    bool nonzero_ok;
    bool id_ok;
  };
  // The rows sit on both sides of each limit: 65535 and 65536 for 16 bits, 2^32 - 1 and 2^32 for
  // 32 bits. Zero is refused by the non-zero number and by the identifier, while an identifier has
  // no upper limit among these values.
  const Case cases[] = {
      {0, true, true, false, false},
      {1, true, true, true, true},
      {65535, true, true, true, true},
      {65536, false, true, false, true},
      {(std::uint64_t{1} << 32) - 1, false, true, false, true},
      {std::uint64_t{1} << 32, false, false, false, true},
  };
  for (const Case& c : cases) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      // Three filler bits make the varint start at bit 3. A refusal at 3 therefore names the start
      // of the number, not the position after it was read.
      w.bits(0, 3);
      w.varint(c.value);
    });
    // Each call makes a fresh reader, because decoding consumes bits and the same bytes are
    // decoded several times per row.
    const auto at3 = [&](auto decode) {
      BitReader reader(bytes);
      (void)reader.bits(3);
      return decode(reader);
    };
    const auto refused = error(DecodeErrorKind::OutOfRange, 3);
    EXPECT_EQ(at3(codec::u16).has_value(), c.u16_ok) << c.value;
    EXPECT_EQ(at3(codec::u32).has_value(), c.u32_ok) << c.value;
    EXPECT_EQ(at3(NonZeroU16::decode).has_value(), c.nonzero_ok) << c.value;
    const auto id = at3(ShipId::decode);
    EXPECT_EQ(id.has_value(), c.id_ok) << c.value;
    if (!c.id_ok) {
      EXPECT_EQ(id.error(), refused);
    }
    if (!c.u16_ok) {
      EXPECT_EQ(at3(codec::u16).error(), refused);
    }
  }
}

// A tick is written as a signed difference from the base given to the reader. With base 100, -3
// gives 97; with base 1 it wraps below zero to 2^64 - 2, which is the maximum minus 1.
TEST(Forms, TicksAreRelativeToTheReadersBaseModulo64Bits) {
  const Bytes minus_three = bytes_of([](BitWriter& w) { w.signed_varint(-3); });
  BitReader reader(minus_three, 100);
  EXPECT_EQ(codec::tick(reader), 97u);
  BitReader wraps(minus_three, 1);
  EXPECT_EQ(codec::tick(wraps), std::numeric_limits<std::uint64_t>::max() - 1);
}

TEST(Forms, BoundedStrings) {
  struct Case {
    Bytes bytes;
    codec::Decoded<std::string> expected;
  };
  const Case cases[] = {
      {bytes_of([](BitWriter& w) { w.varint(0); }), std::string()},
      {bytes_of([](BitWriter& w) {
         w.varint(2);
         w.bits('h', 8);
         w.bits('i', 8);
       }),
       std::string("hi")},
      // One past the cap: refused at the length before any byte is read (none follow).
      {bytes_of([](BitWriter& w) { w.varint(65); }), std::unexpected(error(DecodeErrorKind::BadLength, 0))},
      {bytes_of([](BitWriter& w) {
         // 0xC3 opens a two-byte sequence but 0x28 cannot continue it. The error is placed at the
         // length, bit 0, and not at the offending byte.
         w.varint(2);
         w.bits(0xC3, 8);
         w.bits(0x28, 8);
       }),
       std::unexpected(error(DecodeErrorKind::OutOfRange, 0))},
      {bytes_of([](BitWriter& w) {
         // The length promises three bytes and one follows. Length and 'a' take 8 bits each, so
         // the data runs out at bit 16.
         w.varint(3);
         w.bits('a', 8);
       }),
       std::unexpected(error(DecodeErrorKind::Truncated, 16))},
  };
  for (const Case& c : cases) {
    BitReader reader(c.bytes);
    EXPECT_EQ(codec::bounded_text(reader, 64), c.expected);
  }
  // Well-formed UTF-8 as Python's strict decoder judges it: overlong forms, surrogates, values past
  // U+10FFFF, a cut sequence and stray bytes are OutOfRange at the length.
  const struct {
    Bytes text;
    bool accepted;
  } utf8_cases[] = {
      {{0xC0, 0x80}, false},              // an overlong NUL
      {{0xE0, 0x9F, 0xBF}, false},        // an overlong three-byte form
      {{0xED, 0xA0, 0x80}, false},        // a surrogate
      {{0xF4, 0x90, 0x80, 0x80}, false},  // past U+10FFFF
      {{0xE2, 0x82}, false},              // cut short
      {{0x80}, false},                    // a stray continuation byte
      {{0xFF}, false},
      {{0xF0, 0x9F, 0x9A, 0x80}, true},
      {{0xED, 0x9F, 0xBF}, true},         // the last scalar before the surrogates
      {{0xF4, 0x8F, 0xBF, 0xBF}, true},   // U+10FFFF
  };
  for (const auto& c : utf8_cases) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      w.bits(1, 1);  // the string starts at bit 1
      w.varint(c.text.size());
      for (std::uint8_t b : c.text) w.bits(b, 8);
    });
    BitReader reader(bytes);
    ASSERT_TRUE(reader.bits(1));
    const auto text = codec::bounded_text(reader, 64);
    if (c.accepted) {
      EXPECT_EQ(text, std::string(c.text.begin(), c.text.end()));
    } else {
      EXPECT_EQ(text, std::unexpected(error(DecodeErrorKind::OutOfRange, 1))) << c.text.size() << " bytes";
    }
  }
  // Exactly at the cap, the counterpart of the refused length 65 above.
  const Bytes full = bytes_of([](BitWriter& w) {
    w.varint(64);
    for (int i = 0; i < 64; ++i) w.bits('x', 8);
  });
  BitReader reader(full);
  EXPECT_EQ(BoundedString<64>::decode(reader)->text(), std::string(64, 'x'));
}

TEST(Forms, VectorsCheckTheirBoundBeforeTheItems) {
  // Only the count is written. If an item were read before the bound was checked, the error would
  // be Truncated and not BadLength.
  const Bytes seventeen = bytes_of([](BitWriter& w) { w.varint(17); });
  BitReader reader(seventeen);
  EXPECT_EQ(codec::vec(reader, 16, &codec::u16), std::unexpected(error(DecodeErrorKind::BadLength, 0)));

  const Bytes bad_item = bytes_of([](BitWriter& w) {
    // The count fills bits 0 to 7 and the first item bits 8 to 15, so the bad item starts at bit
    // 16. An item's error keeps its own offset and is not moved to the start of the vector.
    w.varint(2);
    w.varint(7);
    w.varint(70000);
  });
  BitReader items(bad_item);
  EXPECT_EQ(codec::vec(items, 16, &codec::u16), std::unexpected(error(DecodeErrorKind::OutOfRange, 16)));
}

TEST(Forms, OptionIsAPresenceBitThenTheValue) {
  const Bytes bytes = bytes_of([](BitWriter& w) {
    codec::option(w, std::optional<std::uint16_t>{}, [](BitWriter& x, std::uint16_t v) { x.varint(v); });
    codec::option(w, std::optional<std::uint16_t>{9}, [](BitWriter& x, std::uint16_t v) { x.varint(v); });
  });
  // Bits fill a byte from the lowest up: the presence bit at bit 1 adds 2 and the 9 from bit 2
  // adds 36, which makes 38, or 0x26. Ten bits are written, so a second byte is needed.
  EXPECT_EQ(bytes, (Bytes{0x26, 0x00}));  // 0, then 1 and the varint 9 from bit 2
  BitReader reader(bytes);
  // Both options come from one reader, so the second is found only if the absent one used up just
  // its presence bit.
  EXPECT_EQ(*codec::option(reader, &codec::u16), std::optional<std::uint16_t>{});
  EXPECT_EQ(*codec::option(reader, &codec::u16), std::optional<std::uint16_t>{9});
}

TEST(Forms, PaddingMustBeZero) {
  // The stray one is at bit 6, but the error names bit 1, where the padding begins.
  const Bytes bytes = {0b0100'0001};
  BitReader reader(bytes);
  ASSERT_TRUE(reader.bits(1));
  EXPECT_EQ(codec::padding(reader), std::unexpected(error(DecodeErrorKind::OutOfRange, 1)));
  const Bytes clean = {0b0000'0001};
  BitReader ok(clean);
  ASSERT_TRUE(ok.bits(1));
  EXPECT_TRUE(codec::padding(ok));
  EXPECT_TRUE(ok.is_empty());
  EXPECT_TRUE(codec::padding(ok));  // already aligned: reads nothing
}

TEST(Ranged, RulesWithSignedZerosAndNonFiniteFirst) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The smallest positive float: it and its negative are the nearest neighbours of zero, so a rule
  // with any tolerance around zero would fail its row.
  const float tiny = std::numeric_limits<float>::denorm_min();
  enum Outcome { Ok, Range, NonFinite };
  struct Case {
    float value;
    Outcome at_least_zero;
    Outcome above_zero;
    Outcome zero_to_one;
    Outcome half_turn;
  };
  // Negative zero compares equal to zero, so it passes where zero passes and fails where zero
  // fails. The upper bounds 1 and 3.1415927 are themselves accepted, and the next float above each
  // is refused.
  const Case cases[] = {
      {0.0f, Ok, Range, Ok, Ok},
      {-0.0f, Ok, Range, Ok, Ok},
      {tiny, Ok, Ok, Ok, Ok},
      {1.0f, Ok, Ok, Ok, Ok},
      {std::nextafter(1.0f, 2.0f), Ok, Ok, Range, Ok},
      {3.1415927f, Ok, Ok, Range, Ok},
      {std::nextafter(3.1415927f, 4.0f), Ok, Ok, Range, Range},
      {-tiny, Range, Range, Range, Range},
      {-1.0f, Range, Range, Range, Range},
      {inf, NonFinite, NonFinite, NonFinite, NonFinite},
      {-inf, NonFinite, NonFinite, NonFinite, NonFinite},
      {nan, NonFinite, NonFinite, NonFinite, NonFinite},
  };
  for (const Case& c : cases) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      w.bits(1, 1);
      // The raw 32 bits are sent, so the sign of zero and the NaN reach the decoder unchanged.
      w.bits(std::bit_cast<std::uint32_t>(c.value), 32);
    });
    const auto outcome = [&](auto decode) {
      BitReader reader(bytes);
      (void)reader.bits(1);
      const auto r = decode(reader);
      if (r) return Ok;
      EXPECT_EQ(r.error().offset, 1u);
      // Infinity satisfies "at least zero" and minus infinity breaks it, yet both must come out as
      // NonFinite, so finiteness has to be judged before the range.
      return r.error().kind == DecodeErrorKind::NonFinite ? NonFinite : Range;
    };
    EXPECT_EQ(outcome(Ranged<AtLeastZero>::decode), c.at_least_zero) << c.value;
    EXPECT_EQ(outcome(Ranged<AboveZero>::decode), c.above_zero) << c.value;
    EXPECT_EQ(outcome(Ranged<ZeroToOne>::decode), c.zero_to_one) << c.value;
    EXPECT_EQ(outcome(Ranged<HalfTurn>::decode), c.half_turn) << c.value;
  }
}

TEST(MissileIdBlock, LastIdentifierMustFit64Bits) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t first;
    std::uint64_t count;
    bool accepted;
  };
  // The last identifier is first + count - 1: max - 9 with 10 ends exactly at max, while max with
  // 2 would pass it. Apart from that the count must be from 1 to 2^32 - 1, and the first
  // identifier must not be zero.
  const Case cases[] = {
      {max, 1, true},  {max, 2, false}, {1, 0, false}, {0, 1, false},
      {1, 0xFFFF'FFFF, true}, {1, std::uint64_t{1} << 32, false}, {max - 9, 10, true},
  };
  for (const Case& c : cases) {
    const Bytes bytes = bytes_of([&](BitWriter& w) {
      w.bits(0, 2);
      w.varint(c.first);
      w.varint(c.count);
    });
    BitReader reader(bytes);
    (void)reader.bits(2);
    const auto block = MissileIdBlock::decode(reader);
    EXPECT_EQ(block.has_value(), c.accepted) << c.first << " " << c.count;
    if (block) {
      EXPECT_EQ(block->first().value(), c.first);
      EXPECT_EQ(block->count(), c.count);
    } else {
      // Every refusal is placed at bit 2, the start of the block, even when the count is the field
      // at fault.
      EXPECT_EQ(block.error(), error(DecodeErrorKind::OutOfRange, 2));
    }
  }
}

}  // namespace
}  // namespace vey_protocol
