#pragma once
// Names for the cases of parameterised suites, so that CTest's test names and GoogleTest's output
// say which case ran instead of printing the parameter's bytes.
//
//   struct Case { std::string_view name; int input; };
//   INSTANTIATE_TEST_SUITE_P(Table, Suite, ::testing::Values(Case{"Empty", 0}), vey_test::ByName{});
//
// A case struct also says its name where GoogleTest prints the parameter (a failure's "where
// GetParam() = …"): give it `friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }`.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace vey_test {

// A test name from free text: letters and digits are kept and every other run of characters becomes
// one '_' (GoogleTest takes nothing else in a name); an empty text reads "Empty".
inline std::string case_name(std::string_view text) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name.empty() ? std::string("Empty") : name;
}

// The name generator of suites whose cases carry a `name`.
struct ByName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.name);
  }
};

}  // namespace vey_test
