#pragma once
// Test support: where the tests find what lies outside them (the source tree with the Python
// references, the helper programs, the tiny assets folder). cmake/with-temp-home.sh exports these from
// the build folder's test-paths.env, so no path is compiled into a test: a test object is the same in
// every build folder and clone, and ccache serves it to all of them.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vey_common::testing {

// The variable `name` of the test environment; a program started without it stops at once, saying
// how to start it, rather than failing later on a path that means nothing.
inline std::string test_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    std::fprintf(stderr, "%s is not set: run the test through ctest or cmake/with-temp-home.sh\n", name);
    std::abort();
  }
  return value;
}

}  // namespace vey_common::testing
