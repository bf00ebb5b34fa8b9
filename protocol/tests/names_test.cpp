/*
 * Checks the text rules of two names, BuildId and AssetName, by offering accepted and refused
 * texts to parse and make and by comparing the debug form.
 */
#include <string>

#include <gtest/gtest.h>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/build_id.hpp"

namespace vey_protocol {
namespace {

TEST(BuildId, ThisBuildIsTwelveLowerCaseHexDigits) {
  // The build's own identifier is put back through parse, so it must obey the rule applied to any
  // other text.
  const BuildId& id = BuildId::this_build();
  EXPECT_TRUE(BuildId::parse(id.text()).has_value()) << id.text();
  EXPECT_EQ(id.debug(), "BuildId(" + std::string(id.text()) + ")");
}

TEST(BuildId, ParseAcceptsOnlyTwelveLowerCaseHexDigits) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"0123456789ab", true}, {"abcdefabcdef", true}, {"0123456789AB", false},
      {"0123456789a", false}, {"0123456789abc", false}, {"0123456789ag", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildId::parse(c.text).has_value(), c.accepted) << c.text;
  }
}

TEST(AssetName, MakeAppliesTheCharacterAndLengthRule) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // The lengths 64 and 65 stand on either side of the cap. The last row gives its length
  // explicitly to keep the embedded NUL; as a plain C string it would end at "a" and be accepted.
  const Case cases[] = {
      {"a", true},
      {"frigate-2-mk0", true},
      {std::string(64, 'z'), true},
      {std::string(65, 'z'), false},
      {"", false},
      {"Frigate", false},
      {"frig_ate", false},
      {"fr\xC3\xA9gate", false},
      {"frigate 2", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    const auto name = AssetName::make(c.text);
    EXPECT_EQ(name.has_value(), c.accepted) << c.text;
    if (name) {
      EXPECT_EQ(name->text(), c.text);
    }
  }
  EXPECT_EQ(AssetName::make("frigate")->debug(), "AssetName(frigate)");
}

}  // namespace
}  // namespace vey_protocol
