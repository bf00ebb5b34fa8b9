/*
 * Checks how UniqueKeys makes repeated keys distinct, where take reserves a key and insert returns
 * the key itself or a numbered form of it that is still free.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vey-common/src/error/unique_keys.hpp"

namespace vey_common::error {
namespace {

TEST(UniqueKeys, RepeatedKeysGetTheNextFreeSuffix) {
  struct Case {
    std::vector<std::string> taken;
    std::vector<std::string> asked;
    std::vector<std::string> given;
  };
  const std::vector<Case> cases = {
      {{}, {"a", "a", "a"}, {"a", "a~2", "a~3"}},
      {{}, {"k", "k~2", "k", "k"}, {"k", "k~2", "k~3", "k~4"}},
      {{}, {"", "", ""}, {"", "~2", "~3"}},
      {{"a~2"}, {"a", "a"}, {"a", "a~3"}},
      {{"b", "b~2", "b~3"}, {"b", "b~2"}, {"b~4", "b~2~2"}},
  };
  for (const Case& c : cases) {
    UniqueKeys keys;
    // With b, b~2 and b~3 reserved, asking for b gives b~4, and asking for b~2 adds a suffix to
    // that whole text: b~2~2.
    for (const std::string& t : c.taken) keys.take(t);
    std::vector<std::string> given;
    for (const std::string& a : c.asked) given.push_back(keys.insert(a));
    EXPECT_EQ(given, c.given);
  }
}

}  // namespace
}  // namespace vey_common::error
