// The tests' entry: as the program does, the process leaves by std::_Exit once the tests ran. A run
// leaves threads behind on purpose (stuck ones among them), and static destructors must not run
// under them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(result);
}
