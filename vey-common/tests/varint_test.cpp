/*
 * Feeds encoded bytes from memory to `decode` and checks three outcomes: a value, a number too
 * wide for 64 bits, and the reader's own error. The reader counts the bytes it hands out, so the
 * tests also fix where decoding stops. One test is a table of limits; the other encodes a value of
 * each bit width and reads it back.
 */
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "vey-common/src/varint.hpp"

namespace vey_common::varint {
namespace {

struct Exhausted {};

struct Bytes {
  std::vector<std::uint8_t> bytes;
  std::size_t read = 0;
  // At the end the error leaves `read` as it is, so it counts only bytes handed over.
  std::expected<std::uint8_t, Exhausted> operator()() {
    if (read == bytes.size()) return std::unexpected(Exhausted{});
    return bytes[read++];
  }
};

TEST(Decode, ValuesLimitsAndErrors) {
  constexpr std::uint64_t kMax = ~0ull;
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::optional<std::optional<std::uint64_t>> result;  // outer empty: the reader's error
    std::size_t read;
  };
  // A filled outer optional around an empty inner one; plain std::nullopt would mean the reader's
  // error.
  const std::optional<std::optional<std::uint64_t>> kTooWide(std::in_place, std::nullopt);
  const std::vector<std::uint8_t> nine_ff(9, 0xff);
  auto with = [](std::vector<std::uint8_t> v, std::initializer_list<std::uint8_t> more) {
    v.insert(v.end(), more);
    return v;
  };
  // Seven bits a byte, lowest first: 0xe5 0x8e 0x26 is 101 + (14 << 7) + (38 << 14) = 624485, and
  // 0x55 stays unread. Nine bytes carry 63 bits, so the tenth may add only bit 63: 0x01 fits, 0x02
  // does not.
  const std::vector<Case> cases = {
      {{0x00}, std::optional<std::uint64_t>(0), 1},
      {{0x7f}, std::optional<std::uint64_t>(127), 1},
      {{0x80, 0x01}, std::optional<std::uint64_t>(128), 2},
      {{0xe5, 0x8e, 0x26, 0x55}, std::optional<std::uint64_t>(624485), 3},
      {{0x80, 0x00}, std::optional<std::uint64_t>(0), 2},  // over-long, accepted
      {with(nine_ff, {0x01}), std::optional<std::uint64_t>(kMax), 10},
      {with(nine_ff, {0x00}), std::optional<std::uint64_t>(kMax >> 1), 10},
      {with(nine_ff, {0x02}), kTooWide, 10},
      {with(std::vector<std::uint8_t>(9, 0x80), {0x81, 0x00}), kTooWide, 10},
      {{0x80}, std::nullopt, 1},
      {{}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    Bytes reader{c.bytes};
    const auto decoded = decode(reader);
    if (!c.result) {
      EXPECT_FALSE(decoded.has_value());
    } else {
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(*decoded, *c.result);
    }
    EXPECT_EQ(reader.read, c.read);
  }
}

TEST(Decode, RoundTripsEveryWidth) {
  for (int bits = 0; bits <= 64; ++bits) {
    // Shifting a 64-bit value by 64 is undefined, so the widest value is written out.
    const std::uint64_t value = bits == 64 ? ~0ull : (1ull << bits) - 1;
    Bytes reader;
    std::uint64_t v = value;
    // The body runs once even for 0, which still takes one byte.
    do {
      reader.bytes.push_back(static_cast<std::uint8_t>((v & 0x7f) | (v > 0x7f ? 0x80 : 0)));
      v >>= 7;
    } while (v != 0);
    const auto decoded = decode(reader);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, value);
    EXPECT_EQ(reader.read, reader.bytes.size());
  }
}

}  // namespace
}  // namespace vey_common::varint
