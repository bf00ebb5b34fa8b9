// The first start of the end-to-end program in a test run compiles every pipeline's shaders with
// lavapipe's LLVM: a minute or more on a small machine with an empty cache. The build folder's shader
// cache (cmake/with-temp-home.sh) then holds them, so this one start runs before the end-to-end tests
// (a CTest fixture), and their deadlines time what they test rather than that compile. How long a
// cold start takes is the first-match benchmark's to measure.
// FIXME: that compile grew to about a minute with the effects, smoke and trails pipelines; a player
// on a software driver waits that long before the first join.
#include <gtest/gtest.h>

#include "vey-client/src/play/show.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"

namespace vey_client::e2e {
namespace {

TEST(EndToEndShaderCache, TheBareEntryJoinsOnceAndLeavesItsPipelinesInTheCache) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  ProgramRun run;
  ASSERT_TRUE(run.ready()) << run.program().err();
  run.type_name("Vega");
  // The join waits for every pipeline: up to three deadlines, within the test's own timeout.
  bool welcomed = false;
  for (int round = 0; round < 3 && !welcomed; ++round) {
    welcomed = run.await([&] { return !run.events(play::kWelcomeOpened).empty(); });
  }
  EXPECT_TRUE(welcomed) << run.log();
}

}  // namespace
}  // namespace vey_client::e2e
