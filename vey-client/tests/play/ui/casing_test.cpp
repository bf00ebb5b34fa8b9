// Upper-casing the UI's own words: ASCII letters only, every other byte kept, and long texts that
// pass the inline room.
#include "vey-client/src/play/ui/casing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vey_client::play::ui {
namespace {

TEST(Casing, OnlyAsciiLettersAreRaisedAndLongTextsSpill) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"your fleet", "YOUR FLEET"},
      {"Fleet · 3 ships", "FLEET · 3 SHIPS"},        // the middle dot's bytes stay
      {"azAZ@[`{09", "AZAZ@[`{09"},                   // the neighbours of the letter ranges stay
      {"éß µ ÿ", "éß µ ÿ"},                            // letters outside ASCII stay as they are
      {std::string(121, 'q'), std::string(121, 'Q')},  // one byte past the inline room
      {std::string(120, 'z'), std::string(120, 'Z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const UpperCased held(c.in);
    EXPECT_EQ(held.text(), c.out);
    const UpperCased copy = held;
    EXPECT_EQ(copy.text(), c.out) << "a copy holds its own";
    std::string in_place = c.in;
    upper_case(in_place);
    EXPECT_EQ(in_place, c.out);
  }
}

}  // namespace
}  // namespace vey_client::play::ui
