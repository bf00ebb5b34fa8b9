#include "vey-common/src/parallel/cores.hpp"


#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "vey-common/tests/parallel/one_core.hpp"

namespace vey_common::parallel {
namespace {

// coreutils' own count of the processors the calling process may use.
unsigned nproc() {
  std::unique_ptr<FILE, int (*)(FILE*)> out(::popen("env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc", "r"), ::pclose);
  char line[32] = {};
  if (!out || !std::fgets(line, sizeof line, out.get())) return 0;
  return static_cast<unsigned>(std::stoul(line));
}

TEST(Cores, CountTheProcessorsThisProcessMayRunOnAsNprocDoes) {
  EXPECT_EQ(cores(), nproc());
  {
    // nproc, started from a thread pinned to one core, inherits the pin.
    const testing::OneCore pinned;
    EXPECT_EQ(cores(), 1u);
    EXPECT_EQ(nproc(), 1u);
  }
  EXPECT_EQ(cores(), nproc());
}

}  // namespace
}  // namespace vey_common::parallel
