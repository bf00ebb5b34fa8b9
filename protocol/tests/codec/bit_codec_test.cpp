/*
 * Checks BitReader and BitWriter against fixed bytes and against each other: raw bit fields, plain
 * and signed varints, floats and the text forms of DecodeError. Fields are packed without
 * alignment, so many tests put a few bits first to move the field under test off a byte boundary.
 * A failed read is expected to report the bit where its field started, not the bit where the
 * problem lay.
 */
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/codec/bit_writer.hpp"
#include "protocol/src/json.hpp"
#include "vey-common/src/error/json.hpp"

namespace vey_protocol::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr auto kTruncated = DecodeErrorKind::Truncated;
constexpr auto kOutOfRange = DecodeErrorKind::OutOfRange;

TEST(BitReader, FieldsAreLeastSignificantBitFirstAcrossBytes) {
  const Bytes bytes = {0b1010'1101, 0b0000'0011, 0xFF};
  BitReader reader(bytes);
  // A read of zero bits succeeds with 0 and does not move the reader.
  EXPECT_EQ(reader.bits(0), 0u);
  EXPECT_EQ(reader.bits(1), 1u);
  // Bits 1 to 3 of 1010'1101 are 0, 1, 1 from the lowest up, which makes 0b110.
  EXPECT_EQ(reader.bits(3), 0b110u);
  EXPECT_EQ(reader.bits(6), 0b11'1010u);  // four high bits of byte 0, two low bits of byte 1
  EXPECT_EQ(reader.position(), 10u);
  // The six high bits of byte 1 are zero and become the low bits; the eight ones of byte 2 go
  // above them. 10 + 14 = 24 uses up the buffer.
  EXPECT_EQ(reader.bits(14), 0b1111'1111'0000'00u);
  EXPECT_TRUE(reader.is_empty());
  EXPECT_EQ(reader.bits(1), fail(kTruncated, 24));
}

TEST(BitReader, WideFieldsAtEveryOffset) {
  // 64-bit fields at offsets 0..7, read from a long buffer (wide load) and a short one (byte loop).
  for (unsigned offset = 0; offset < 8; ++offset) {
    // The top and bottom bits are both set, so losing either end of the field shows. At offsets 1
    // to 7 the field touches nine bytes, more than one 64-bit load can hold.
    const std::uint64_t value = 0x8123'4567'89AB'CDEFull;
    for (std::size_t tail : {0u, 16u}) {
      Bytes bytes;
      BitWriter writer(bytes);
      writer.bits(0x55, offset);
      writer.bits(value, 64);
      writer.finish();
      bytes.resize(bytes.size() + tail);
      BitReader reader(bytes);
      ASSERT_TRUE(reader.bits(offset));
      EXPECT_EQ(reader.bits(64), value) << offset;
    }
  }
}

TEST(BitReader, TruncatedAtTheFieldStartWhenItWouldEndPastTheLastByte) {
  const Bytes bytes = {0xFF, 0xFF};
  BitReader reader(bytes);
  ASSERT_TRUE(reader.bits(3));
  // 3 + 14 = 17 passes the 16 bits there are, while the 13 bits read next end exactly at the last
  // one.
  EXPECT_EQ(reader.bits(14), fail(kTruncated, 3));
  EXPECT_EQ(reader.bits(13), 0x1FFFu);  // a failed read consumes nothing
  BitReader empty({});
  EXPECT_TRUE(empty.is_empty());
  EXPECT_EQ(empty.bits(1), fail(kTruncated, 0));
}

// One unread bit keeps the reader from being empty even when it is zero, so padding has to be read
// before is_empty() turns true.
TEST(BitReader, IsEmptyOnlyOnceEveryBitOfTheLastByteIsRead) {
  const Bytes bytes = {0, 0};
  BitReader reader(bytes);
  ASSERT_TRUE(reader.bits(15));
  EXPECT_FALSE(reader.is_empty());
  ASSERT_TRUE(reader.bits(1));
  EXPECT_TRUE(reader.is_empty());
}

// Each byte carries seven bits, lowest group first, and its top bit says that more follow: 0xAC
// 0x02 is 44 + 2 * 128 = 300. Nine bytes hold 63 bits, so a tenth can add only the value 1. A last
// byte of 0x00 after others adds nothing and is refused as too long a form.
TEST(BitReader, VarintForms) {
  struct Case {
    Bytes bytes;
    Decoded<std::uint64_t> expected;
  };
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {{0x00}, 0},
      {{0x7F}, 127},
      {{0x80, 0x01}, 128},
      {{0xAC, 0x02}, 300},
      {{0x80, 0x00}, fail(kOutOfRange, 0)},
      {{0xFF, 0x00}, fail(kOutOfRange, 0)},
      {{0x80}, fail(kTruncated, 0)},
      {{}, fail(kTruncated, 0)},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, max},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, std::uint64_t{1} << 63},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, fail(kOutOfRange, 0)},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x00}, fail(kOutOfRange, 0)},
      // A value below 2^63 padded out to ten bytes is not the shortest form.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, fail(kOutOfRange, 0)},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, max >> 1},
  };
  for (const Case& c : cases) {
    BitReader reader(c.bytes);
    EXPECT_EQ(reader.varint(), c.expected) << c.bytes.size();
    // With bytes after it the reader takes a wide path; the answer must not change.
    if (c.expected || c.expected.error().kind != kTruncated) {
      Bytes padded = c.bytes;
      padded.resize(padded.size() + 16, 0x00);
      BitReader wide(padded);
      EXPECT_EQ(wide.varint(), c.expected) << c.bytes.size();
      if (c.expected) {
        EXPECT_EQ(wide.position(), 8 * c.bytes.size());
      }
    }
  }
}

TEST(BitReader, VarintAtAnOddBitOffsetReadsAsItWouldAligned) {
  // 0xAC 0x02 shifted up by three bits, after the three bits 0b101.
  const Bytes bytes = {static_cast<std::uint8_t>((0xAC << 3) | 0b101), static_cast<std::uint8_t>((0xAC >> 5) | (0x02 << 3)), 0};
  BitReader reader(bytes);
  ASSERT_EQ(reader.bits(3), 0b101u);
  EXPECT_EQ(reader.varint(), 300u);
  // Three bits, then two whole varint bytes: 3 + 16 = 19.
  EXPECT_EQ(reader.position(), 19u);

  const Bytes overlong = {0x00, 0x04, 0x00};  // 0x80 0x00 at bit 3
  BitReader at_three(overlong);
  ASSERT_TRUE(at_three.bits(3));
  EXPECT_EQ(at_three.varint(), fail(kOutOfRange, 3));
}

// Zigzag maps v to 2v when it is not negative and to -2v - 1 when it is, so -2 is sent as 3. The
// extremes of 64 bits map to the two largest unsigned values, which need all ten bytes.
TEST(BitReader, SignedVarintIsZigzag) {
  struct Case {
    std::uint8_t byte;
    std::int64_t value;
  };
  for (const Case c : {Case{0, 0}, Case{1, -1}, Case{2, 1}, Case{3, -2}, Case{4, 2}}) {
    const Bytes bytes = {c.byte};
    BitReader reader(bytes);
    EXPECT_EQ(reader.signed_varint(), c.value);
  }
  for (std::int64_t v : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                         std::int64_t{-300}, std::int64_t{123456789}}) {
    Bytes bytes;
    BitWriter writer(bytes);
    writer.signed_varint(v);
    writer.finish();
    BitReader reader(bytes);
    EXPECT_EQ(reader.signed_varint(), v);
    EXPECT_TRUE(reader.is_empty());
  }
}

TEST(BitReader, F32RefusesInfinitiesAndNaNsAtTheFieldStart) {
  const auto encode = [](std::uint32_t raw) {
    Bytes bytes;
    BitWriter writer(bytes);
    // Two leading bits place the float at bit 2, the offset that the error must carry.
    writer.bits(0, 2);
    writer.bits(raw, 32);
    writer.finish();
    return bytes;
  };
  struct Case {
    std::uint32_t raw;
    bool finite;
  };
  // The refused patterns have all eight exponent bits set. The accepted ones are the largest
  // finite float, negative zero and the smallest denormal.
  const Case cases[] = {{0x7F80'0000, false}, {0xFF80'0000, false}, {0x7FC0'0000, false},
                        {0x7F80'0001, false}, {0xFFFF'FFFF, false}, {0x7F7F'FFFF, true},
                        {0x8000'0000, true},  {0x0000'0001, true}};
  for (const Case& c : cases) {
    const Bytes bytes = encode(c.raw);
    BitReader reader(bytes);
    ASSERT_TRUE(reader.bits(2));
    const Decoded<float> value = reader.f32();
    if (c.finite) {
      // Compared as bits, because negative zero equals positive zero as a float.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*value), c.raw);
    } else {
      EXPECT_EQ(value, fail(DecodeErrorKind::NonFinite, 2)) << std::hex << c.raw;
    }
  }
}

// One bit 1, then 300 as a varint (0xAC 0x02) one bit up: 0x01 | 0xAC << 1 = 0x59, 0xAC >> 7 |
// 0x02 << 1 = 0x05, and the last bit of 0x02 flushed in a byte of its own.
TEST(BitWriter, PacksBitsLeastSignificantFirstAcrossByteBoundaries) {
  Bytes bytes;
  BitWriter writer(bytes);
  writer.bits(1, 1);
  writer.varint(300);
  writer.finish();
  EXPECT_EQ(bytes, (Bytes{0x59, 0x05, 0x00}));
}

TEST(BitWriter, VarintsRoundTripInShortestForm) {
  for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{127}, std::uint64_t{128}, std::uint64_t{1} << 63,
                          std::numeric_limits<std::uint64_t>::max(), std::uint64_t{0x3FFF}, std::uint64_t{0x4000}}) {
    Bytes bytes;
    BitWriter writer(bytes);
    writer.bits(0, 5);
    writer.varint(v);
    writer.finish();
    BitReader reader(bytes);
    ASSERT_TRUE(reader.bits(5));
    EXPECT_EQ(reader.varint(), v);
    // The shortest form takes the significant bits divided by seven, rounded up: 0x3FFF has 14 and
    // takes two bytes, 0x4000 has 15 and takes three. Zero has none but still takes one byte,
    // hence the special case.
    const unsigned significant = 64 - static_cast<unsigned>(std::countl_zero(v));
    EXPECT_EQ(reader.position(), 5 + 8 * (significant == 0 ? 1 : (significant + 6) / 7));
  }
}

// The JSON form writes the kind as its enumerator's name, so renaming an enumerator's text changes
// the output.
TEST(DecodeError, JsonAndDebugForms) {
  const DecodeError e{DecodeErrorKind::BadLength, 17};
  EXPECT_EQ(vey_common::error::compact(vey_common::error::json(e)), R"({"kind":"BadLength","offset":17})");
  EXPECT_EQ(vey_common::error::debug_text(e), "DecodeError { kind: BadLength, offset: 17 }");
  const std::pair<DecodeErrorKind, const char*> names[] = {
      {DecodeErrorKind::Truncated, R"("Truncated")"},   {DecodeErrorKind::UnknownTag, R"("UnknownTag")"},
      {DecodeErrorKind::BadLength, R"("BadLength")"},   {DecodeErrorKind::NonFinite, R"("NonFinite")"},
      {DecodeErrorKind::OutOfRange, R"("OutOfRange")"},
  };
  for (const auto& [kind, text] : names) {
    EXPECT_EQ(vey_common::error::compact(vey_common::error::json(kind)), text);
  }
}

}  // namespace
}  // namespace vey_protocol::codec
