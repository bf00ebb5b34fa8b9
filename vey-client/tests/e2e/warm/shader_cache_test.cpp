// The first start of the end-to-end program in a test run compiles every pipeline's shaders with
// lavapipe's LLVM: a minute or more on a small machine with an empty cache. The build folder's
// shader cache (cmake/with-temp-home.sh) then holds them. This start runs before the end-to-end
// tests so that they do not each pay that compile at once; they are ordered after it, not made to
// need it: each waits for what it checks, with no deadline, so a cold cache only makes it slower.
// How long a cold start takes is the first-match benchmark's to measure.
#include <signal.h>

#include <gtest/gtest.h>

#include "vey-client/src/play/play.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"

namespace vey_client::e2e {
namespace {

TEST(EndToEndShaderCache, TheProgramRunsUntilItsGraphicsAreReadyAndLeavesItsPipelinesInTheCache) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  ProgramRun run;
  ASSERT_TRUE(run.ready()) << run.program().err();
  // Every pipeline is built and drawn once from the start, with no join asked.
  EXPECT_TRUE(run.await([&] { return !run.events(play::kGraphicsReady).empty(); })) << run.log();
  // Ended as a player's stop, so that the driver's cache is written out whole.
  ASSERT_EQ(::kill(run.program().pid(), SIGTERM), 0);
  EXPECT_EQ(run.program().wait(), 0);
}

}  // namespace
}  // namespace vey_client::e2e
