#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vey-common/src/text/text.hpp"
#include "vey-common/src/text/toml.hpp"

namespace vey_common::text {
namespace {

TEST(LineColumn, PositionOfTheCharacterAtTheOffset) {
  struct Case {
    std::string text;
    std::size_t offset;
    LineColumn at;
  };
  const std::vector<Case> cases = {
      {"", 0, {1, 1}},
      {"", 5, {1, 1}},
      {"ab\ncd", 4, {2, 2}},
      {"ab\ncd", 3, {2, 1}},
      {"ab\ncd", 2, {1, 3}},
      {"ab\ncd", 99, {2, 3}},                // past the end: the whole text
      {"a\r\nb", 3, {2, 1}},                 // a carriage return is an ordinary character
      {"a\r\nb", 2, {1, 3}},
      {"\xc3\xa9x", 2, {1, 2}},             // a two-byte character is one column
      {"\xc3\xa9x", 1, {1, 2}},             // an offset inside a character counts that character
      {"\xf0\x9f\x98\x80\n\n", 5, {2, 1}},
      {"\n\n\n", 3, {4, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(line_column(c.text, c.offset), c.at) << c.text << " @" << c.offset;
}

TEST(ValidUtf8, AcceptsWellFormedTextOnly) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", true},          {"plain", true},           {"\xc3\xa9", true},      {"\xef\xbf\xbd", true},
      {"\xf4\x8f\xbf\xbf", true}, {"\xc3", false},    {"\xc0\xaf", false},     {"\xe0\x80\xaf", false},
      {"\xed\xa0\x80", false},    {"\xf4\x90\x80\x80", false}, {"\xff", false}, {"a\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.bytes), c.valid);
}

// ASCII is checked eight bytes at a time: a sequence is judged the same at every position, on
// either side of a word's edge and in the tail.
TEST(ValidUtf8, JudgesASequenceTheSameAtEveryPosition) {
  struct Case {
    std::string_view sequence;
    bool valid;
  };
  const Case cases[] = {{"\xc3\xa9", true}, {"\xf0\x9f\x9a\x80", true}, {"\xff", false}, {"\x80", false},
                        {"\xed\xa0\x80", false}};
  for (const Case& c : cases) {
    for (std::size_t at = 0; at <= 24; ++at) {
      std::string text(24, 'a');
      text.insert(at, c.sequence);
      EXPECT_EQ(valid_utf8(text), c.valid) << "at " << at;
      // Cut short at the end of the text.
      EXPECT_FALSE(valid_utf8(std::string(at, 'a') + std::string(c.sequence.substr(0, c.sequence.size() - 1)) + "\xc3"))
          << "at " << at;
      // After another character, where the scan goes back to whole words.
      std::string after = "ab\xc3\xa9" + std::string(24, 'a');
      after.insert(4 + at, c.sequence);
      EXPECT_EQ(first_invalid_utf8(after), c.valid ? after.size() : 4 + at) << "after another, at " << at;
    }
  }
}

}  // namespace
}  // namespace vey_common::text

// Code points U+FB26..U+FEFE where toml++ asks "is this whitespace?" once led it into undefined
// behaviour. The verdicts are Python's tomllib's.
TEST(Toml, CodePointsBelowTheByteOrderMarkAreNotWhitespace) {
  struct Case {
    std::string text;
    std::optional<std::string> a;  // the parsed `a`, or nothing when the file is refused
  };
  const std::vector<Case> cases = {
      {"\t\xef\xb3\xbf = 1\n", std::nullopt},                                     // U+FCFF before a key
      {"a = 1 \xef\xb3\xbf\n", std::nullopt},                                     // after a value
      {"a = \"\"\"x\\\n  \xef\xad\x90y\"\"\"\n", "x\xef\xad\x90y"},               // U+FB50 after a line-ending backslash
      {"a = \"\"\"x\\\n\xef\xbb\xbe\"\"\"\n", "x\xef\xbb\xbe"},                   // U+FEFE, the last of them
      {"a = \"\"\"x\\\n \xef\xac\xa6\"\"\"\n", "x\xef\xac\xa6"},                 // U+FB26, the first of them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const auto document = toml::parse(c.text);
      ASSERT_TRUE(c.a.has_value()) << "accepted";
      EXPECT_EQ(document["a"].value<std::string>(), c.a);
    } catch (const toml::parse_error&) {
      EXPECT_FALSE(c.a.has_value()) << "refused";
    }
  }
}
