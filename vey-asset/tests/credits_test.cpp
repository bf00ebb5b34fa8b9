#include "vey-asset/src/credits.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-asset/tests/json_forms.hpp"

namespace vey_asset::credits {
namespace {

using forge::Bytes;
using forge::CreditsSpec;
using testing::expected_json;
using testing::outcome;

TEST(CreditsDecode, WorksInFileOrder) {
  const CreditsSpec spec{.credits = {{"Zeta hull", "A. Author", "Model", 1, ""},
                                     {"Alpha sky", "B. Author", "Texture, edited", 0, "Recoloured ✓"}}};
  const auto file = CreditsFile::decode(spec.write());
  ASSERT_TRUE(file.has_value()) << outcome(file);
  ASSERT_EQ(file->credits.size(), 2U);
  EXPECT_EQ(file->credits[0], (Credit{"Zeta hull", "A. Author", "Model", Licence::Cc0, ""}));
  EXPECT_EQ(file->credits[1].note, "Recoloured ✓");
  EXPECT_EQ(shown(file->credits[0].licence), "CC0");
  EXPECT_EQ(shown(file->credits[1].licence), "CC BY 4.0");

  const auto empty = CreditsFile::decode(CreditsSpec{}.write());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->credits.empty());
}

TEST(CreditsDecode, Refusals) {
  struct Case {
    std::string name;
    CreditsSpec spec;
    std::string json;
  };
  const std::vector<Case> cases{
      {"licence index 2", {.credits = {{"t", "a", "d", 2, ""}}},
       R"({"kind":"credits","at":"Root","fault":{"Root":"Refused"}})"},
      {"one section", {.sections = {{1}}},
       R"({"kind":"credits","at":"Header","fault":{"Sections":{"found":1,"expected":0}}})"},
      {"a title that isn't UTF-8", {.credits = {{"\xFF", "a", "d", 0, ""}}},
       R"({"kind":"credits","at":"Root","fault":{"Root":"Malformed"}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(CreditsFile::decode(c.spec.write())), expected_json(c.json)) << c.name;

  Bytes cut = CreditsSpec{.credits = {{"title", "a", "d", 0, "note"}}}.root();
  cut.pop_back();
  EXPECT_EQ(outcome(CreditsFile::decode(forge::ContainerSpec{.kind = 8, .root = cut}.write())),
            expected_json(R"({"kind":"credits","at":"Root","fault":{"Root":"End"}})"));
}

}  // namespace
}  // namespace vey_asset::credits
