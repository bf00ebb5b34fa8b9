/*
 * Pins the wire layouts of the prelude, admission answer, goodbye reason, client datagram and tick
 * groups to exact bytes. Table cases build input with a BitWriter or from literal bytes, decode
 * it, and compare the value or the error kind and bit offset. Bits fill a byte from the lowest up,
 * so a literal such as 0b10 puts its rightmost digit on the wire first. For a payload, groups()
 * decodes the head and returns a Groups cursor; next() must then be called in sequence, since it
 * advances through the plaintext.
 */
#include <string>

#include <gtest/gtest.h>

#include "protocol/src/build_id.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/admission.hpp"
#include "protocol/src/session/client.hpp"
#include "protocol/src/session/groups.hpp"
#include "protocol/src/session/prelude.hpp"
#include "protocol/tests/bytes.hpp"

namespace vey_protocol::session {
namespace {

using codec::BitReader;
using codec::BitWriter;
using codec::DecodeErrorKind;
using testing::Bytes;
using testing::bytes_of;
using testing::error;

// Spells the layout out without Prelude::write, so the writer is checked against an independent
// source: magic, version low byte first, one length byte, text. The length is a separate argument
// so that a case can declare 12 and supply 11 bytes.
Bytes prelude_bytes(std::uint16_t version, std::uint8_t length, const std::string& text) {
  std::string all = "VEYp";
  all += static_cast<char>(version & 0xFF);
  all += static_cast<char>(version >> 8);
  all += static_cast<char>(length);
  all += text;
  return Bytes(all.begin(), all.end());
}

TEST(Prelude, WriteAndReadBack) {
  const Prelude prelude{*BoundedString<64>::make("0123456789ab")};
  Bytes out;
  prelude.write(out);
  EXPECT_EQ(out, prelude_bytes(1, 12, "0123456789ab"));
  // 4 magic, 2 version, 1 length and 12 text bytes make 19.
  ASSERT_EQ(out.size(), 19u);
  EXPECT_EQ(Prelude::read(out), (PreludeRead{prelude, 19}));

  // Bytes after the prelude are the caller's.
  out.push_back(0xEE);
  EXPECT_EQ(Prelude::read(out)->value().used, 19u);

  Bytes own;
  Prelude::this_build().write(own);
  EXPECT_EQ(Prelude::read(own)->value().prelude.build.text(), BuildId::this_build().text());
}

// A read ends in one of three ways: a prelude, a fault, or an empty optional when more bytes are
// needed. A wrong magic is a fault once its four bytes are there, even if the rest is absent;
// three wrong bytes still count as short.
TEST(Prelude, ShortnessAndFaultsInLayoutOrder) {
  using Result = std::expected<std::optional<PreludeRead>, PreludeFault>;
  const Result too_short = std::optional<PreludeRead>{};
  struct Case {
    const char* what;
    Bytes bytes;
    Result expected;
  };
  // Version 256 is stored as 0x00 0x01, so it shows that the high byte is read too. Length 65 is
  // refused although 70 bytes follow, because the limit is 64. In the UTF-8 case 0xC3 opens a
  // two-byte sequence that 0x28 cannot continue; the fault then carries the declared length, 2.
  const Case cases[] = {
      {"3 bytes, not the magic", {'X', 'X', 'X'}, too_short},
      {"empty", {}, too_short},
      {"5 bytes, wrong magic", {'V', 'E', 'Y', 'P', 1}, std::unexpected(prelude_fault::Magic{{'V', 'E', 'Y', 'P'}})},
      {"5 bytes, the magic", {'V', 'E', 'Y', 'p', 1}, too_short},
      {"version 2", prelude_bytes(2, 0, ""), std::unexpected(prelude_fault::Version{2})},
      {"version 256", prelude_bytes(256, 0, ""), std::unexpected(prelude_fault::Version{256})},
      {"6 bytes", {'V', 'E', 'Y', 'p', 1, 0}, too_short},
      {"length 65", prelude_bytes(1, 65, std::string(70, 'a')), std::unexpected(prelude_fault::BuildId{65})},
      {"length 12 with 11 bytes", prelude_bytes(1, 12, std::string(11, 'a')), too_short},
      {"not UTF-8", prelude_bytes(1, 2, "\xC3\x28"), std::unexpected(prelude_fault::BuildId{2})},
      {"empty identifier", prelude_bytes(1, 0, ""), PreludeRead{Prelude{*BoundedString<64>::make("")}, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Prelude::read(c.bytes), c.expected) << c.what;
  }
}

// Bit 0 separates refusal (1) from admission (0), and bit 1 picks the variant within it. An
// admission continues with the player identifier as a varint at bit 2.
TEST(Admission, Kinds) {
  struct Case {
    Bytes bytes;
    codec::Decoded<Admission> expected;
  };
  const Case cases[] = {
      {{0b11}, Admission{Refusal::Full}},
      {{0b01}, Admission{Refusal::NameInUse}},
      {bytes_of([](BitWriter& w) {
         w.bits(0b10, 2);
         w.varint(7);
       }),
       Admission{Admitted{admitted::MatchInProgress{*PlayerId::make(7)}}}},
      {bytes_of([](BitWriter& w) {
         w.bits(0b00, 2);
         w.varint(9);
       }),
       Admission{Admitted{admitted::Joined{*PlayerId::make(9)}}}},
      {bytes_of([](BitWriter& w) {
         // Zero is no valid PlayerId, so the error points at bit 2, where the identifier starts.
         w.bits(0b00, 2);
         w.varint(0);
       }),
       std::unexpected(error(DecodeErrorKind::OutOfRange, 2))},
  };
  for (const Case& c : cases) {
    BitReader reader(c.bytes);
    EXPECT_EQ(decode_admission(reader), c.expected);
  }
}

TEST(Goodbye, ReasonsAndPlaintext) {
  // Four bits hold the reason. Values without a meaning, such as 0x0B, are reported as UnknownTag
  // at bit 0 and not mapped to some default.
  const auto read = [](std::uint8_t byte) {
    const Bytes bytes = {byte};
    BitReader reader(bytes);
    return decode_goodbye_reason(reader);
  };
  EXPECT_EQ(read(0x05), GoodbyeReason::Quit);
  EXPECT_EQ(read(0x0A), GoodbyeReason::Silent);
  EXPECT_EQ(read(0x0B), std::unexpected(error(DecodeErrorKind::UnknownTag, 0)));
  EXPECT_EQ(read(0x0F), std::unexpected(error(DecodeErrorKind::UnknownTag, 0)));
  // 0x15 is Quit followed by a padding bit that the transport refuses.
  const Bytes quit_and_bit = {0x15};
  // 0x15 is binary 0001 0101: the low four bits give 5, Quit, and bit 4 is the stray one. Decoding
  // the reason succeeds and leaves the reader at bit 4, so the caller has to call padding() to
  // catch it.
  BitReader reader(quit_and_bit);
  EXPECT_EQ(decode_goodbye_reason(reader), GoodbyeReason::Quit);
  EXPECT_EQ(codec::padding(reader), std::unexpected(error(DecodeErrorKind::OutOfRange, 4)));

  for (GoodbyeReason reason : {GoodbyeReason::Quit, GoodbyeReason::Relaunch, GoodbyeReason::ErrorExit}) {
    EXPECT_EQ(read(goodbye_plaintext(reason)), reason);
    // The ready-made byte must equal what the bit encoder produces, with zeros filling the four
    // bits above the reason.
    EXPECT_EQ(Bytes{goodbye_plaintext(reason)}, bytes_of([&](BitWriter& w) { encode(w, reason); }));
  }
  EXPECT_EQ(name(GoodbyeReason::CoreLinkLost), "CoreLinkLost");
}

// Absent report (1 bit), record count 0 (8-bit varint), absent camera (1 bit) and absent last
// field (1 bit) make 11 bits, which round up to two bytes.
TEST(ClientDatagram, EmptyIsTwoZeroBytes) {
  Bytes out;
  encode(out, ClientDatagram{});
  EXPECT_EQ(out, (Bytes{0x00, 0x00}));
}

TEST(ClientDatagram, FieldsInWireOrder) {
  const std::vector<ReliableMessage> records = {
      {5, client_record::Order{41, Order{*ShipId::make(300), command::Lock{*ShipId::make(2)}}}},
      {6, client_record::Lobby{lobby_action::Ready{true}}},
      {7, client_record::Bytes{{0xDE, 0xAD}}},
  };
  const Camera camera{*WirePosition::from_wire(-1, 0, 1), Direction{-1, 2}, *NonZeroU16::make(720)};
  // The second value has its top and bottom bits set, so a lost or shifted bit in the 64-bit field
  // would show; the last is the largest 32-bit number.
  const ArrivalReport report{1000, 0x8000'0000'0000'0001ull, 123456, 0xFFFF'FFFF};
  Bytes out;
  encode(out, ClientDatagram{report, records, camera, 2'500'000});
  // Restates the layout field by field. Optional parts start with a presence bit, and a record is
  // its number, a 2-bit kind and a body. Direction components are 16-bit two's complement, so -1
  // is written as 0xFFFF.
  const Bytes expected = bytes_of([&](BitWriter& w) {
    w.bits(1, 1);
    w.varint(1000);
    w.bits(0x8000'0000'0000'0001ull, 64);
    w.varint(123456);
    w.varint(0xFFFF'FFFF);
    w.varint(3);
    w.varint(5);
    w.bits(0, 2);
    w.varint(41);
    w.varint(300);
    w.bits(4, 3);
    w.varint(2);
    w.varint(6);
    w.bits(1, 2);
    w.bits(2, 2);
    w.bits(1, 1);
    w.varint(7);
    w.bits(2, 2);
    w.varint(2);
    w.bits(0xDE, 8);
    w.bits(0xAD, 8);
    w.bits(1, 1);
    w.signed_varint(-1);
    w.signed_varint(0);
    w.signed_varint(1);
    w.bits(0xFFFF, 16);
    w.bits(2, 16);
    w.varint(720);
    w.bits(1, 1);
    w.varint(2'500'000);
  });
  EXPECT_EQ(out, expected);
}

TEST(Groups, HeadAndPadding) {
  struct Case {
    Bytes bytes;
    codec::Decoded<PayloadHead> head;
  };
  // Without an ack the head is two bits: ack presence, then the flag. The rest of that byte must
  // be zero, so 0x04 fails at bit 2.
  const Case cases[] = {
      {{0x00}, PayloadHead{std::nullopt, false}},
      {{0x02}, PayloadHead{std::nullopt, true}},
      {{0x04}, std::unexpected(error(DecodeErrorKind::OutOfRange, 2))},
      {{}, std::unexpected(error(DecodeErrorKind::Truncated, 0))},
      {bytes_of([](BitWriter& w) {
         w.bits(1, 1);
         w.varint(77);
         w.varint(1500);
         w.bits(1, 1);
       }),
       PayloadHead{NewestAck{77, 1500}, true}},
      {bytes_of([](BitWriter& w) {
         w.bits(1, 1);
         w.varint(77);
         // 2^32 is one more than the field can hold. The presence bit and the one-byte varint 77
         // fill bits 0 to 8, which puts this value, and the error, at bit 9.
         w.varint(std::uint64_t{1} << 32);
       }),
       std::unexpected(error(DecodeErrorKind::OutOfRange, 9))},
  };
  for (const Case& c : cases) {
    const auto split = groups(c.bytes);
    // Must be an ASSERT: the branches below read the expected value or error according to split
    // alone.
    ASSERT_EQ(split.has_value(), c.head.has_value());
    if (split) {
      EXPECT_EQ(split->first, *c.head);
      Groups rest = split->second;
      EXPECT_FALSE(rest.next());
    } else {
      EXPECT_EQ(split.error(), c.head.error());
    }
  }
}

TEST(Groups, SplitsGroupsAndRefusesATruncatedOne) {
  // No ack, flag set; group (tick 100, 3 bytes); group (tick 128, empty); group (tick 5, length 10)
  // with only 9 bytes left.
  Bytes plaintext = {0x02, 100, 3, 0xAA, 0xBB, 0xCC, 0x80, 0x01, 0, 5, 10};
  const Bytes first = {0xAA, 0xBB, 0xCC};
  plaintext.resize(plaintext.size() + 9, 0x00);

  auto split = groups(plaintext);
  ASSERT_TRUE(split);
  Groups& rest = split->second;
  auto g1 = rest.next();
  ASSERT_TRUE(g1 && *g1);
  EXPECT_EQ((*g1)->tick, 100u);
  EXPECT_TRUE(std::equal((*g1)->bytes.begin(), (*g1)->bytes.end(), first.begin(), first.end()));
  // The group's tick becomes the reader's base, against which relative ticks in its records are
  // resolved.
  EXPECT_EQ((*g1)->reader().base(), 100u);
  auto g2 = rest.next();
  ASSERT_TRUE(g2 && *g2);
  EXPECT_EQ((*g2)->tick, 128u);
  EXPECT_TRUE((*g2)->bytes.empty());
  auto g3 = rest.next();
  ASSERT_TRUE(g3);
  // The truncated group's head ends at byte 11: Truncated at bit 88 of the plaintext.
  EXPECT_EQ(*g3, std::unexpected(error(DecodeErrorKind::Truncated, 88)));
  // A refused group ends the iteration, as its extent is unknown and no later group could be
  // found.
  EXPECT_FALSE(rest.next());

  // An overlong length varint is refused at its first bit, counted from the plaintext's start.
  const Bytes overlong = {0x00, 0x01, 0x80, 0x00};
  // groups() itself succeeds, because it checks just the head; a bad group surfaces when next()
  // reaches it.
  auto bad = groups(overlong);
  ASSERT_TRUE(bad);
  const auto refused = bad->second.next();
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, std::unexpected(error(DecodeErrorKind::OutOfRange, 16)));
}

TEST(Groups, RecordErrorsCountFromTheirGroupsFirstByte) {
  // Head; group (tick 7) with a record of the unused tag 31; group (tick 8) with a player-left
  // record whose identifier is 0. Each error's offset is within its own group.
  const Bytes plaintext = {0x00, 7, 1, 0x1F, 8, 2, 0x06, 0x00};
  auto split = groups(plaintext);
  ASSERT_TRUE(split);
  const std::pair<Tick, codec::DecodeError> expected[] = {{7, error(DecodeErrorKind::UnknownTag, 0)},
                                                          {8, error(DecodeErrorKind::OutOfRange, 5)}};
  // A bad record does not stop the walk: the group's length has already told next() where the
  // following group begins.
  for (const auto& [tick, failure] : expected) {
    const auto group = split->second.next();
    ASSERT_TRUE(group && *group);
    BitReader reader = (*group)->reader();
    EXPECT_EQ(reader.base(), tick);
    const auto record = codec::decode(reader);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), failure);
  }
  EXPECT_FALSE(split->second.next());
}

}  // namespace
}  // namespace vey_protocol::session
