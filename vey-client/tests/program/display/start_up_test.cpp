// Start-up past the event loop, with a display: the supervisor's parts that cannot be built end
// the run through its finish, with the error-exit notice and the failure's report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vey-client/tests/program/process.hpp"
#include "vey-client/tests/program/display/x11.hpp"

namespace vey_client::testing {
namespace {

TEST(StartUp, PartsThatCannotBeBuiltEndTheRunWithTheErrorExitNoticeAndItsReport) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  const fs::path data = scratch() / "refused-bind";
  const Ended ended = run_program(vey_common::testing::test_path("VEY_REFUSED_BIND_HELPER"), {"--data-dir", data}, Environment::of_test());
  EXPECT_EQ(ended.exit_code(), 1);
  EXPECT_EQ(ended.err,
            "Something unexpected happened, and the game had to close. A report goes out the next time you start "
            "the game.\n");
  std::string reports;
  for (const auto& entry : fs::directory_iterator(data / "reports")) reports += read_file(entry.path());
  EXPECT_NE(reports.find("vey_transport::client::ClientBindError"), std::string::npos) << reports;
  std::string log;
  for (const auto& entry : fs::directory_iterator(data / "logs")) log += read_file(entry.path());
  EXPECT_TRUE(log.ends_with("{\"event\":\"clean-exit\"}\n")) << log;
}

}  // namespace
}  // namespace vey_client::testing
