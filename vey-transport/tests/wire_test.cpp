// Outer datagrams: the parse table, the initiation writer and the open datagram.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/src/build_id.hpp"
#include "vey-transport/src/wire/datagram.hpp"

namespace vey_transport::wire {
namespace {

using vey_protocol::session::Prelude;
namespace fault = vey_protocol::session::prelude_fault;

// The 0xab filler stands in every byte after the type, so a datagram of the right length still
// fails any check on fixed contents, as the 88-byte open does on its magic. Length 0 yields an
// empty vector and skips the type write, which would otherwise index past the end.
std::vector<std::uint8_t> filled(std::uint8_t type, std::size_t length) {
  std::vector<std::uint8_t> bytes(length, 0xab);
  if (!bytes.empty()) bytes[0] = type;
  return bytes;
}

// Cookie bytes count up from 1, so a parse that starts one byte off shows in the first or last
// value. With 16 of them the datagram is well formed; 15 and 17 serve as the refusals.
std::vector<std::uint8_t> answer(std::size_t cookie_bytes) {
  std::vector<std::uint8_t> bytes{1};
  Prelude::this_build().write(bytes);
  for (std::size_t i = 0; i < cookie_bytes; ++i) bytes.push_back(static_cast<std::uint8_t>(i + 1));
  return bytes;
}

TEST(WireParse, LengthAndTypeRefusalsInTheirOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    WireError expected;
  };
  // Fixed-size types are tried one byte either side of their length. Type 9 at 1300 bytes expects
  // BadLength although the type is unknown too, which pins the order of the checks. Transport at
  // 28 bytes leaves 15 after its 13-byte header, one short of the accepted minimum.
  const Case cases[] = {
      {"empty", {}, wire_error::NoBytes{}},
      {"transport one byte over", filled(4, 1201), wire_error::BadLength{4, 1201}},
      {"length judged before the type", filled(9, 1300), wire_error::BadLength{9, 1300}},
      {"unknown type", filled(5, 10), wire_error::UnknownType{5}},
      {"open one short", filled(0, 87), wire_error::BadLength{0, 87}},
      {"open one long", filled(0, 89), wire_error::BadLength{0, 89}},
      {"initiation short", filled(2, 68), wire_error::BadLength{2, 68}},
      {"initiation long", filled(2, 70), wire_error::BadLength{2, 70}},
      {"response short", filled(3, 56), wire_error::BadLength{3, 56}},
      {"response long", filled(3, 58), wire_error::BadLength{3, 58}},
      {"transport without a whole tag", filled(4, 28), wire_error::BadLength{4, 28}},
      {"answer cookie short", answer(15), wire_error::BadLength{1, answer(15).size()}},
      {"answer cookie long", answer(17), wire_error::BadLength{1, answer(17).size()}},
      {"answer cut inside its prelude", {1, 'V', 'E', 'Y', 'p', 1}, wire_error::BadLength{1, 6}},
      {"open with a bad magic", filled(0, 88), wire_error::BadPrelude{fault::Magic{{0xab, 0xab, 0xab, 0xab}}}},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.bytes);
    // The assert ends the whole test at the first datagram that parses, because error() needs a
    // failed result; a wrong error only marks its own case.
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error(), c.expected) << c.name;
  }
}

TEST(WireParse, OpenWithAnOldVersionIsABadPrelude) {
  std::vector<std::uint8_t> bytes = open_datagram(Prelude::this_build());
  // Byte 0 is the type and bytes 1 to 4 the magic, so this changes the version alone and the
  // length and magic checks still pass.
  bytes[5] = 2;
  auto parsed = parse(bytes);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), WireError(wire_error::BadPrelude{fault::Version{2}}));
}

TEST(WireParse, EveryTypeSplitsItsFields) {
  // Open: bytes after the prelude are not examined.
  std::vector<std::uint8_t> open = open_datagram(Prelude::this_build());
  ASSERT_EQ(open.size(), 88u);
  open[87] = 0x77;
  auto parsed_open = parse(open);
  ASSERT_TRUE(parsed_open);
  EXPECT_EQ(std::get<datagram::Open>(*parsed_open).prelude, Prelude::this_build());

  // The input is a temporary gone after this statement, so the reads below rely on Answer holding
  // its own prelude and cookie.
  auto parsed_answer = parse(answer(16));
  ASSERT_TRUE(parsed_answer);
  const auto& a = std::get<datagram::Answer>(*parsed_answer);
  EXPECT_EQ(a.prelude, Prelude::this_build());
  EXPECT_EQ(a.cookie[0], 1);
  EXPECT_EQ(a.cookie[15], 16);

  std::vector<std::uint8_t> initiation;
  Cookie cookie{};
  for (std::size_t i = 0; i < cookie.size(); ++i) cookie[i] = static_cast<std::uint8_t>(0xc0 + i);
  std::array<std::uint8_t, 48> message{};
  message[0] = 0x11;
  message[47] = 0x22;
  write_initiation(cookie, 0x04030201, message, initiation);
  // One type byte, 16 of cookie, 4 of index and 48 of message make 69. The index starts at byte
  // 17, lowest byte first.
  ASSERT_EQ(initiation.size(), 69u);
  EXPECT_EQ(initiation[17], 0x01);
  EXPECT_EQ(initiation[20], 0x04);
  auto parsed_initiation = parse(initiation);
  ASSERT_TRUE(parsed_initiation);
  const auto& i = std::get<datagram::Initiation>(*parsed_initiation);
  EXPECT_EQ(i.cookie, cookie);
  EXPECT_EQ(i.index, 0x04030201u);
  ASSERT_EQ(i.message.size(), 48u);
  EXPECT_EQ(i.message[0], 0x11);
  EXPECT_EQ(i.message[47], 0x22);

  std::vector<std::uint8_t> response(57, 0);
  response[0] = 3;
  // Receiver fills bytes 1 to 4 and sender 5 to 8, both little-endian, so 0x78 and 0x12 at the
  // ends read as 0x12000078. The message starts at 9, which puts byte 56 at message[47].
  response[1] = 0x78;
  response[4] = 0x12;
  response[5] = 0xff;
  response[56] = 0x99;
  auto parsed_response = parse(response);
  ASSERT_TRUE(parsed_response);
  const auto& r = std::get<datagram::Response>(*parsed_response);
  EXPECT_EQ(r.receiver, 0x12000078u);
  EXPECT_EQ(r.sender, 0x000000ffu);
  EXPECT_EQ(r.message.size(), 48u);
  EXPECT_EQ(r.message[47], 0x99);

  // Both ends of the accepted range: 29 leaves 16 bytes of ciphertext, 1200 leaves 1187.
  for (std::size_t length : {std::size_t{29}, std::size_t{1200}}) {
    std::vector<std::uint8_t> transport(length, 0);
    transport[0] = 4;
    transport[1] = 7;
    transport[5] = 0xfe;
    // Top byte of the eight-byte counter at 5 to 12, so a counter cut to 32 bits would fail.
    transport[12] = 0xff;
    auto parsed = parse(transport);
    ASSERT_TRUE(parsed) << length;
    const auto& t = std::get<datagram::Transport>(*parsed);
    EXPECT_EQ(t.receiver, 7u);
    EXPECT_EQ(t.counter, 0xff000000000000feull);
    EXPECT_EQ(t.ciphertext.size(), length - 13);
  }
}

TEST(WireOpen, IsTheBuildsPreludeThenZeros) {
  const std::vector<std::uint8_t> open = open_datagram(Prelude::this_build());
  // Stops the test before the fixed indexes below could run past a shorter vector.
  ASSERT_EQ(open.size(), 88u);
  EXPECT_EQ(open[0], 0);
  EXPECT_EQ(std::string(open.begin() + 1, open.begin() + 5), "VEYp");
  EXPECT_EQ(open[7], vey_protocol::BuildId::kLength);
  // The build id text takes bytes 8 to 19, so this holds only for a 12-character id; zeros run
  // from 20 to 87.
  EXPECT_EQ(std::string(open.begin() + 8, open.begin() + 20), vey_protocol::BuildId::this_build().text());
  for (std::size_t i = 20; i < 88; ++i) EXPECT_EQ(open[i], 0) << i;
}

}  // namespace
}  // namespace vey_transport::wire
