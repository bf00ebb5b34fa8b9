/*
 * Checks the process-wide worker pool: it is built once with numbered thread names, a second build
 * is refused, and a panic inside a job comes out at the caller's boundary. The steps share that
 * one pool, so their order matters.
 */
#include "vey-common/src/isolation/parallel_pool.hpp"

#include "recording_reporter.hpp"
#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/parallel/pool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace vey_common::isolation {
namespace {

// The operating-system names of this process's threads.
std::multiset<std::string> thread_names() {
  std::multiset<std::string> names;
  // Linux lists each thread of the process as a directory here, and its comm file holds the
  // thread's name.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

using GlobalPool = testing::ReportedPanics;

// The global pool is built once per process, so one test covers its whole life.
TEST_F(GlobalPool, IsBuiltOnceWithNamedWorkersAndCarriesAJobsPanicToTheCaller) {
  ASSERT_TRUE(build_parallel_pool(3).has_value());
  auto names = thread_names();
  EXPECT_EQ(names.count("parallel-0"), 1u);
  EXPECT_EQ(names.count("parallel-1"), 1u);
  EXPECT_EQ(names.count("parallel-2"), 1u);
  // Three workers are numbered 0 to 2, so a parallel-3 would mean one too many.
  EXPECT_EQ(names.count("parallel-3"), 0u);
  ASSERT_NE(parallel::Pool::global(), nullptr);
  EXPECT_EQ(parallel::Pool::global()->threads(), 3u);

  auto second = build_parallel_pool(0);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), (SpawnError{"parallel", refused::SecondParallelPool{}}));
  EXPECT_EQ(parallel::Pool::global()->threads(), 3u) << "the first pool is untouched";

  auto caught = isolate([] {
    // Only index 1500 of the 3000 panics, so the failure comes from the middle of the work.
    parallel::Pool::global()->parallel_for(3'000, [](std::size_t i) {
      if (i == 1'500) panic("missile catch-up failed");
    });
  });
  ASSERT_FALSE(caught.has_value());
  EXPECT_EQ(caught.error().message, "missile catch-up failed");
  EXPECT_TRUE(caught.error().capture.has_value()) << "the job's capture reaches the caller's boundary";
}

}  // namespace
}  // namespace vey_common::isolation
