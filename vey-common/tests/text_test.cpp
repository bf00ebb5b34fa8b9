#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vey-common/src/text.hpp"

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

}  // namespace
}  // namespace vey_common::text
