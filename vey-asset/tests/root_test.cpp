/*
 * Feeds hand-written byte strings and forge-written ones to the binary reader and compares the
 * decoded value, or the exact fault, with what is due. Most checks go through one helper that
 * decodes a single value and also demands that no byte is left over. The enum and list checks
 * drive a reader directly, since they need several reads from one reader or a count that its bytes
 * cannot back.
 */
#include "vey-asset/src/root.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "vey-asset/tests/forge/bytes.hpp"
#include "vey-asset/tests/forge/root_writer.hpp"

namespace vey_asset::root {
namespace {

using forge::hex;
using forge::RootWriter;

// Decodes one T and requires every byte to be used.
template <class T>
Result<T> whole(const forge::Bytes& bytes) {
  Reader reader(bytes);
  auto value = reader.read<T>();
  // Leftover bytes give the same fault as a bad encoding, so a Malformed result here can come from
  // either cause.
  if (value && reader.remaining() != 0) return std::unexpected(RootFault::Malformed);
  return value;
}

// Each byte carries seven bits, lowest first, and its top bit says another follows. FF FF 03 is
// 127 + (127 << 7) + (3 << 14) = 65535; a last byte of 04 would set bit 16, which 16 bits cannot
// hold.
TEST(RootVarints, LongerFormsAcceptedOverflowingLastBytesRefused) {
  EXPECT_EQ(whole<std::uint16_t>(hex("FF FF 03")), 65535);
  EXPECT_EQ(whole<std::uint16_t>(hex("FF FF 04")), std::unexpected(RootFault::Malformed));
  // The third byte still asks for another, which no 16-bit value may need, so this is Malformed,
  // while 80 80 merely runs out and is End.
  EXPECT_EQ(whole<std::uint16_t>(hex("80 80 80")), std::unexpected(RootFault::Malformed));
  EXPECT_EQ(whole<std::uint16_t>(hex("80 00")), 0);
  EXPECT_EQ(whole<std::uint16_t>(hex("80 80")), std::unexpected(RootFault::End));
  EXPECT_EQ(whole<std::uint32_t>(hex("FF FF FF FF 0F")), 0xFFFFFFFFU);
  EXPECT_EQ(whole<std::uint32_t>(hex("FF FF FF FF 10")), std::unexpected(RootFault::Malformed));
  EXPECT_EQ(whole<std::uint32_t>(hex("81 80 80 80 00")), 1U);
  EXPECT_EQ(whole<std::uint64_t>(hex("FF FF FF FF FF FF FF FF FF 01")),
            std::numeric_limits<std::uint64_t>::max());
  // Nine bytes cover 63 bits, so the tenth may only add bit 63: 01 fits and 02 does not.
  EXPECT_EQ(whole<std::uint64_t>(hex("FF FF FF FF FF FF FF FF FF 02")),
            std::unexpected(RootFault::Malformed));
  EXPECT_EQ(whole<std::uint64_t>(hex("80 80 80 80 80 80 80 80 80 00")), 0U);
  EXPECT_EQ(whole<std::uint64_t>({}), std::unexpected(RootFault::End));
}

TEST(RootValues, SignedFloatsBoolsOptionsTextsEnums) {
  // Zigzag: 0 → 0, −1 → 1, 1 → 2, −2 → 3; the extremes of each width.
  EXPECT_EQ(whole<std::int16_t>(hex("03")), -2);
  // The varint is 65534, even, so it halves to 32767; 65535 is odd and gives −32768.
  EXPECT_EQ(whole<std::int16_t>(hex("FE FF 03")), 32767);
  EXPECT_EQ(whole<std::int16_t>(hex("FF FF 03")), -32768);
  EXPECT_EQ(whole<std::int32_t>(hex("FF FF FF FF 0F")), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(whole<std::int64_t>(RootWriter().i64(std::numeric_limits<std::int64_t>::min()).bytes()),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(whole<std::int64_t>(RootWriter().i64(-123456789).bytes()), -123456789);
  // A signed byte is taken as it stands, without zigzag, which would have made FF −128.
  EXPECT_EQ(whole<std::int8_t>(hex("FF")), -1);

  EXPECT_EQ(whole<float>(hex("00 00 C0 3F")), 1.5F);
  EXPECT_TRUE(std::isnan(*whole<float>(hex("01 00 C0 7F"))));  // every bit pattern is read
  EXPECT_EQ(whole<double>(hex("00 00 00 00 00 00 F8 BF")), -1.5);
  EXPECT_EQ(whole<float>(hex("00 00 C0")), std::unexpected(RootFault::End));

  EXPECT_EQ(whole<bool>(hex("01")), true);
  EXPECT_EQ(whole<bool>(hex("02")), std::unexpected(RootFault::Malformed));
  EXPECT_EQ(whole<std::optional<std::uint8_t>>(hex("00")).value(), std::nullopt);
  EXPECT_EQ(whole<std::optional<std::uint8_t>>(hex("01 07")).value(), std::uint8_t{7});
  EXPECT_EQ(whole<std::optional<std::uint8_t>>(hex("02 07")), std::unexpected(RootFault::Malformed));

  EXPECT_EQ(whole<std::string>(RootWriter().text("héllo").bytes()), "héllo");
  // C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one.
  EXPECT_EQ(whole<std::string>(hex("02 C3 28")), std::unexpected(RootFault::Malformed));
  EXPECT_EQ(whole<std::string>(hex("03 ED A0 80")), std::unexpected(RootFault::Malformed));  // surrogate
  EXPECT_EQ(whole<std::string>(hex("05 61")), std::unexpected(RootFault::End));

  // The argument is the number of variants, so index 2 passes and index 3 is Refused, a fault
  // distinct from Malformed.
  const auto enum_bytes = hex("02 03");
  Reader enums(enum_bytes);
  EXPECT_EQ(enums.variant(3), 2U);
  EXPECT_EQ(enums.variant(3), std::unexpected(RootFault::Refused));

  // An array has no count in front, its length being in the type, whereas the vector below starts
  // with its count of 2.
  EXPECT_EQ((whole<std::array<std::uint16_t, 2>>(hex("01 80 01"))),
            (std::array<std::uint16_t, 2>{1, 128}));
  EXPECT_EQ(whole<std::vector<std::uint8_t>>(hex("02 05 06")), (std::vector<std::uint8_t>{5, 6}));
}

TEST(RootLists, ForgedCountsEndWithoutLargeReservation) {
  // The bytes after the count run out long before a million elements, and the list must then fail,
  // not come back short.
  const auto bytes = RootWriter().count(1'000'000).u32(1).u32(2).raw(hex("00 00 00 00")).bytes();
  Reader reader(bytes);
  EXPECT_EQ(reader.list<std::uint64_t>(), std::unexpected(RootFault::End));

  // A count the remaining bytes could hold is reserved only up to 1 MiB of elements.
  const auto big = RootWriter().count(std::numeric_limits<std::uint64_t>::max()).bytes();
  // No element follows this count, and multiplying it by the 64-byte element size would overflow
  // 64 bits.
  Reader big_reader(big);
  EXPECT_EQ((big_reader.list<std::array<std::uint8_t, 64>>()), std::unexpected(RootFault::End));
}

}  // namespace
}  // namespace vey_asset::root
