// Single-instance locks inside one process (flock locks belong to the open file, so a second take
// in this process contends like another process would), and the forms of the run's errors.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/run/instance.hpp"
#include "vey-common/src/run/run.hpp"
#include "vey-common/tests/failure_report/folder.hpp"

namespace vey_common::run {
namespace {

using namespace failure_report::testing;
using namespace std::chrono_literals;

// The descriptors of this process open on `file`.
std::vector<int> descriptors_on(const fs::path& file) {
  std::vector<int> fds;
  // Each entry here is a symlink named after a descriptor number and pointing at what that
  // descriptor has open.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code code;
    const fs::path target = fs::read_symlink(entry.path(), code);
    // The number is the entry's own name, so it is parsed back from there. The kernel reports
    // resolved paths, which is why `file` is made canonical before the comparison; it must exist
    // by then.
    if (!code && target == fs::canonical(file)) fds.push_back(std::stoi(entry.path().filename().string()));
  }
  return fds;
}

TEST(Instance, HeldLockRefusesOthersUntilReleasedAndKeepsTheFile) {
  // The test makes neither "a" nor "b", so a successful take also shows that missing parent
  // folders are created.
  const fs::path folder = fresh_folder() / "a" / "b";
  auto first = Instance::take(folder, 0s);
  ASSERT_TRUE(first.has_value());
  // Two layers come back: the outer one fails on a file error, the inner one is empty when the
  // lock stayed with somebody else.
  ASSERT_TRUE(first->has_value());
  const fs::path lock = folder / kInstanceLockFile;
  put(lock, "left by someone");  // a lock file's content is never truncated away

  // Opened close-on-exec: a successor this process starts must not inherit the lock.
  const auto fds = descriptors_on(lock);
  // The size is asserted, not just expected, because the next line indexes the first descriptor.
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_NE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);

  // With no wait at all, a held lock gives an empty value and not an error.
  const auto at_once = Instance::take(folder, 0s);
  ASSERT_TRUE(at_once.has_value());
  EXPECT_FALSE(at_once->has_value());
  const auto began = std::chrono::steady_clock::now();
  const auto after_a_wait = Instance::take(folder, 30ms);
  ASSERT_TRUE(after_a_wait.has_value());
  EXPECT_FALSE(after_a_wait->has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - began, 30ms);  // it tried for the whole wait
  EXPECT_EQ(descriptors_on(lock).size(), 1u);                 // the refused takes closed their files

  // Released while a successor waits: the successor gets it.
  std::thread release([&] {
    // The pause gives the main thread time to be inside its take. The 20 s limit there is far
    // above these 50 ms, so a slow machine does not turn the hand-over into a timeout.
    std::this_thread::sleep_for(50ms);
    first->reset();
  });
  const auto successor = Instance::take(folder, 20s);
  // Joined before the assertions: an ASSERT that fails leaves the function, and destroying a
  // thread that is still joinable ends the process.
  release.join();
  ASSERT_TRUE(successor.has_value());
  EXPECT_TRUE(successor->has_value());
  EXPECT_EQ(read(lock), "left by someone");
}

TEST(Instance, FoldersAndLockFilesThatCannotBeMadeAreFileErrors) {
  const fs::path data = fresh_folder();
  put(data / "a file", "x");
  // A folder occupying the lock file's name lets the folder step succeed and makes the opening of
  // the lock itself fail.
  fs::create_directories(data / "lock is a folder" / kInstanceLockFile);
  // The expected path names whatever could not be made: the folder in the first case, the lock
  // file inside it in the second.
  const struct {
    fs::path folder;
    fs::path path;
    error::FileOp op;
  } cases[] = {
      {data / "a file" / "below", data / "a file" / "below", error::FileOp::CreateDir},
      {data / "lock is a folder", data / "lock is a folder" / kInstanceLockFile, error::FileOp::Create},
  };
  for (const auto& c : cases) {
    const auto taken = Instance::take(c.folder, 0s);
    ASSERT_FALSE(taken.has_value()) << c.folder;
    EXPECT_EQ(taken.error().path, c.path);
    EXPECT_EQ(taken.error().op, c.op);
  }
}

TEST(ExitCode, TheFirstOfManyConcurrentDecisionsStands) {
  ExitCode exit;
  EXPECT_EQ(exit.decided(), std::nullopt);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int code = 0; code < 8; ++code) {
    // `code` is captured by value because the loop changes it, while `exit` and `go` are shared.
    // The threads spin on `go` so that their decisions come as close together as possible.
    threads.emplace_back([&, code] {
      while (!go) std::this_thread::yield();
      exit.decide(static_cast<std::uint8_t>(code));
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  const auto decided = exit.decided();
  ASSERT_TRUE(decided.has_value());
  // The late decision has to differ from the one that stands, or a replacement would go unnoticed:
  // after 0 it tries 255, after 3 it tries 0.
  exit.decide(static_cast<std::uint8_t>(*decided == 0 ? 255 : 0));
  EXPECT_EQ(exit.decided(), decided);
}

TEST(StartError, ExternallyTaggedForms) {
  const error::FileError failed{"/data/logs", error::FileOp::CreateDir, error::IoFailure::os(EACCES)};
  // The inner text is produced by the code itself, so the first three cases check the tag around
  // it; the prefix check below pins the inner form.
  const std::string file_error = error::compact(error::json(failed));
  const struct {
    StartError error;
    std::string json;
  } cases[] = {
      {start_error::Instance{failed}, R"({"Instance":)" + file_error + "}"},
      {start_error::Reports{failed}, R"({"Reports":)" + file_error + "}"},
      {start_error::Log{failed}, R"({"Log":)" + file_error + "}"},
      {start_error::PanicHook{isolation::SpawnError{"report-writer", isolation::refused::Os{error::IoFailure::os(EAGAIN)}}},
       R"j({"PanicHook":{"name":"report-writer","refused":{"Os":{"kind":"WouldBlock","message":"Resource temporarily unavailable (os error 11)","os_code":11}}}})j"},
      {start_error::LoggerSet{}, R"("LoggerSet")"},
      {start_error::SubscriberSet{}, R"("SubscriberSet")"},
  };
  // Position 0 means the text starts this way. The system's message that follows is left out of
  // the comparison.
  EXPECT_EQ(file_error.find(R"({"op":"CreateDir","path":"/data/logs","source":{"kind":"PermissionDenied",)"), 0u);
  for (const auto& c : cases) EXPECT_EQ(error::compact(error::json(c.error)), c.json);
}

TEST(EndedUnasked, BodyFormsAndTypeName) {
  const EndedUnasked ended = EndedUnasked::at("transport", "receive");
  EXPECT_EQ(ended.body, "transport/receive");
  EXPECT_EQ(error::compact(error::json(ended)), R"({"body":"transport/receive"})");
  EXPECT_EQ(error::debug_text(ended), R"(EndedUnasked { body: "transport/receive" })");
  // Escalating keeps the JSON form of the error and adds the qualified type name, which is what a
  // report can show as its origin.
  const error::VEYError top = error::escalate(EndedUnasked::at("watchers", "stuck-notice"));
  EXPECT_EQ(top.type_name(), "vey_common::run::EndedUnasked");
  EXPECT_EQ(error::compact(top.error().json()), R"({"body":"watchers/stuck-notice"})");
}

}  // namespace
}  // namespace vey_common::run
