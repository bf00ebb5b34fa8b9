#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "vey-common/src/recorder/wire.hpp"

namespace vey_common::recorder::wire {
namespace {

using B = std::vector<std::uint8_t>;


// Index, type tag, value: 300 as the LEB128 bytes AC 02; -1 and 1 zigzagged to 1 and 2; 1.0 as
// the IEEE double 0x3FF0000000000000 little-endian; "hi" after its length; -2 as 16 bytes of two's
// complement.
TEST(Wire, EachFieldIsItsIndexItsTypeTagAndItsValue) {
  const struct {
    std::uint8_t index;
    FieldValue value;
    B expected;
  } cases[] = {
      {2, FieldValue{std::uint64_t{300}}, {0x02, 0x01, 0xAC, 0x02}},
      {0, FieldValue{std::int64_t{-1}}, {0x00, 0x02, 0x01}},
      {5, FieldValue{true}, {0x05, 0x06, 0x01}},
      {1, FieldValue{std::int64_t{1}}, {0x01, 0x02, 0x02}},
      {3, FieldValue{1.0}, {0x03, 0x05, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {4, FieldValue{Text{"hi"}}, {0x04, 0x07, 0x02, 'h', 'i'}},
      {6, FieldValue{static_cast<i128>(-2)},
       {0x06, 0x04, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    B buffer;
    EXPECT_TRUE(put_field(buffer, 1000, c.index, c.value));
    EXPECT_EQ(buffer, c.expected);
    Reader reader(buffer);
    const auto back = reader.field();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->first, c.index);
    EXPECT_EQ(back->second.index(), c.value.index());
    EXPECT_TRUE(reader.at_end());
  }
}

TEST(Wire, TextsAreCutAtCharacterBoundariesOrLeftOut) {
  const struct {
    const char* name;
    std::string text;
    std::size_t limit;  // over a buffer that already holds 3 bytes
    bool written;
    B tail;             // what follows the 3 bytes
  } cases[] = {
      // 6 bytes left after index and tag: one length byte, then the first 5 bytes.
      {"ascii cut", "0123456789", 3 + 2 + 6, true, {9, 8, 5, '0', '1', '2', '3', '4'}},
      // The fifth byte would be the first of "é" (C3 A9): four bytes go in.
      {"inside a character", "0123\xC3\xA9" "6789", 3 + 2 + 6, true, {9, 8, 4, '0', '1', '2', '3'}},
      {"no room for a byte", "0123456789", 3 + 2 + 1, false, {}},
      {"no room for index and tag", "0123456789", 3 + 1, false, {}},
      {"fits whole", "0123", 3 + 2 + 5, true, {9, 7, 4, '0', '1', '2', '3'}},
  };
  for (const auto& c : cases) {
    B buffer{0xAA, 0xBB, 0xCC};
    EXPECT_EQ(put_field(buffer, c.limit, 9, Text{c.text}), c.written) << c.name;
    B expected{0xAA, 0xBB, 0xCC};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(buffer, expected) << c.name;
    EXPECT_LE(buffer.size(), c.limit) << c.name;
  }
}

TEST(Wire, LongCutTextsCloseTheGapOfTheirLengthReservation) {
  // 300 bytes of room reserve a two-byte length; a cut inside "é" leaves 299 bytes, and the
  // length varint still takes two bytes; with 129 bytes of room the written 127 fit one byte.
  const std::string text(400, 'a');
  B buffer;
  ASSERT_TRUE(put_field(buffer, 2 + 129, 0, Text{text}));
  EXPECT_EQ(buffer[1], 8);
  Reader reader(buffer);
  const auto field = reader.field();
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(std::get<CutText>(field->second).bytes.size(), buffer.size() - 3);
  EXPECT_TRUE(reader.at_end());
}

struct Pieces {
  std::vector<std::string> pieces;
  static bool format(const void* object, logging::TextSink& sink) {
    for (const auto& piece : static_cast<const Pieces*>(object)->pieces) {
      if (!sink.write(piece)) return false;
    }
    return true;
  }
};

TEST(Wire, DebugValuesAreFormattedPieceByPiece) {
  const Pieces none{};
  B empty;
  ASSERT_TRUE(put_formatted(empty, 100, 4, Tag::Text, logging::DebugValue{&none, &Pieces::format}));
  EXPECT_EQ(empty, (B{4, 7, 0}));

  const Pieces three{{"abc", "def", "ghi"}};
  B cut;
  ASSERT_TRUE(put_formatted(cut, 2 + 1 + 5, 1, Tag::Text, logging::DebugValue{&three, &Pieces::format}));
  EXPECT_EQ(cut, (B{1, 8, 5, 'a', 'b', 'c', 'd', 'e'}));

  B nothing{0x55};
  EXPECT_FALSE(put_formatted(nothing, 1 + 3, 1, Tag::Text, logging::DebugValue{&three, &Pieces::format}));
  EXPECT_EQ(nothing, B{0x55});
}

TEST(Wire, SpanReferencesRespectTheSpanLimit) {
  const B fields{0, 6, 1};
  B buffer(20, 0);
  EXPECT_FALSE(put_span(buffer, 20 + 8 + 1 + 2, 7, fields));
  EXPECT_EQ(buffer.size(), 20u);
  ASSERT_TRUE(put_span(buffer, 20 + 8 + 1 + 3, 7, fields));
  EXPECT_EQ(B(buffer.begin() + 20, buffer.end()), (B{7, 0, 0, 0, 0, 0, 0, 0, 3, 0, 6, 1}));
}

TEST(Wire, ReaderRefusesMalformedFields) {
  const struct {
    const char* name;
    B bytes;
  } cases[] = {
      {"tag 9", {0, 9, 0}},
      {"tag 0", {0, 0, 0}},
      {"boolean 2", {0, 6, 2}},
      {"text not UTF-8", {0, 7, 2, 0xC3, 0x28}},
      {"cut text not UTF-8", {0, 8, 1, 0xFF}},
      {"text longer than the bytes", {0, 7, 5, 'a'}},
      {"varint of 11 bytes", {0, 1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
      {"varint past 64 bits", {0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}},
      {"truncated varint", {0, 1, 0x80}},
      {"short float", {0, 5, 1, 2, 3}},
      {"short 128-bit", {0, 3, 1}},
      {"one byte", {0}},
  };
  for (const auto& c : cases) {
    Reader reader(c.bytes);
    EXPECT_FALSE(reader.field().has_value()) << c.name;
  }
  const B max{0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  Reader reader(max);
  const auto field = reader.field();
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(std::get<std::uint64_t>(field->second), ~std::uint64_t{0});
}

TEST(Wire, SignedValuesRoundTripThroughZigzag) {
  for (const std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{63}, std::int64_t{-64},
                               std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    B buffer;
    ASSERT_TRUE(put_field(buffer, 100, 0, FieldValue{v}));
    Reader reader(buffer);
    EXPECT_EQ(std::get<std::int64_t>(reader.field()->second), v);
  }
}

// A record's room in the ring is sized from `varint_size` before its varints are written: the two
// must agree at every length boundary, or a record would be written past its room.
TEST(Wire, VarintSizeIsTheLengthOfTheWrittenVarint) {
  std::vector<std::pair<std::uint64_t, std::size_t>> cases = {{0, 1}, {~std::uint64_t{0}, 10}};
  for (unsigned bits = 7; bits < 64; bits += 7) {
    cases.emplace_back((std::uint64_t{1} << bits) - 1, bits / 7);
    cases.emplace_back(std::uint64_t{1} << bits, bits / 7 + 1);
  }
  for (const auto& [v, size] : cases) {
    B written;
    put_varint(written, v);
    EXPECT_EQ(written.size(), size) << v;
    EXPECT_EQ(varint_size(v), size) << v;
    Reader reader(written);
    EXPECT_EQ(reader.varint(), v);
  }
}

}  // namespace
}  // namespace vey_common::recorder::wire
