/*
 * Exercises a run's log file from opening to settling: the header and event lines, the clean-exit
 * line, what happens when a line cannot be written, and how later runs tidy up or find logs that
 * ended badly. Some tests go through RunLog::open with a fixed header, so file names are
 * predictable. Others build the shared writer state directly, which lets them hold its lock, set
 * its flags or point it at a failing device. The writer and the closer act on that one shared
 * state, so what the writer meets decides how the close ends.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>

#include <atomic>
#include <regex>
#include <thread>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/runlog/runlog.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-common/tests/runlog/temp_folder.hpp"

namespace vey_common::runlog {
namespace {

// Events logged from this file carry this target, and the expected lines below contain it.
VEY_LOG_TARGET("vey_common::run");

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Only the time and the process id vary, because those two make up the log's name.
RunHeader header_at(std::int64_t secs, std::uint32_t pid) {
  return RunHeader{"abcdef012345", role::Client{}, "macos", pid,
                   std::chrono::system_clock::time_point(std::chrono::seconds(secs))};
}

// Blank lines are kept as empty strings, so a count of lines covers them too. A closing newline
// adds no entry: "x\ny\n" gives two.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t feed = text.find('\n', at);
    out.push_back(text.substr(at, feed - at));
    at = feed + 1;
  }
  return out;
}

// Logs through a JSON-lines layer at INFO into `log`.
struct Logging {
  explicit Logging(const RunLog& log)
      : subscriber(logging::Subscriber::Builder()
                       .with(std::make_unique<logging::JsonLinesLayer>(log.writer()),
                             logging::level_filter(logging::Level::Info))
                       .build()),
        scoped(*subscriber) {}
  // Declared before `scoped`, which refers to it: members are built in this order and destroyed in
  // reverse, so the default is withdrawn while the subscriber still exists.
  std::unique_ptr<logging::Subscriber> subscriber;
  logging::ScopedDefault scoped;
};

TEST(RunLog, HeaderEventsAndTheCleanExitLine) {
  TempFolder data;
  auto opened = RunLog::open(data.path, header_at(1'700'000'000, 77));
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->stale.empty());
  // Moved out because the clean close further down consumes the log.
  RunLog log = std::move(opened->log);
  EXPECT_EQ(log.path(), data.path / "logs" / "2023-11-14T22-13-20-000000000Z-77.jsonl");
  // The log is prepared under a name ending in ".new" and then renamed, so that name must be gone
  // once the open has succeeded.
  EXPECT_FALSE(fs::exists(log.path().string() + ".new"));
  {
    // The inner scope ends the span and the subscriber before the log is closed.
    Logging logging(log);
    VEY_INFO("the locks were taken after a wait", "waited"_f = "2s");
    // Below the layer's INFO level, so it must not add a line; the count of four further down
    // relies on that.
    VEY_DEBUG("not in the run log");
    logging::Span span = VEY_SPAN(logging::Level::Info, "session", "server"_f = "127.0.0.1");
    auto inside = span.enter();
    VEY_WARN("inside", "n"_f = 1);
  }
  ASSERT_EQ(std::move(log).close_clean(), CloseOutcome::Closed);
  // The path is spelled out because `log` has been moved from.
  const auto lines = lines_of(read_text(data.path / "logs" / "2023-11-14T22-13-20-000000000Z-77.jsonl"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            R"({"build_id":"abcdef012345","os":"macos","pid":77,"role":"Client","started":{"nanos_since_epoch":0,"secs_since_epoch":1700000000}})");
  EXPECT_EQ(logging::testing::without_timestamp(lines[1] + "\n"),
            R"({"timestamp":"T","level":"INFO","fields":{"message":"the locks were taken after a wait","waited":"2s"},"target":"vey_common::run"})"
            "\n");
  // The innermost span appears twice, once as "span" and once in the list of all open spans, with
  // its own fields ahead of its name.
  EXPECT_EQ(logging::testing::without_timestamp(lines[2] + "\n"),
            R"({"timestamp":"T","level":"WARN","fields":{"message":"inside","n":1},"target":"vey_common::run","span":{"server":"127.0.0.1","name":"session"},"spans":[{"server":"127.0.0.1","name":"session"}]})"
            "\n");
  EXPECT_EQ(lines[3], R"({"event":"clean-exit"})");
  EXPECT_EQ(lines[3].size(), 22u);
}

// A log file opened for appending, with the writer state over it.
struct Direct {
  // With a device given, writes go to the device while `path` still names the real file, so a test
  // can make writes fail and then watch the close handle that file.
  explicit Direct(const fs::path& path, const char* device = nullptr)
      : path(path),
        shared(std::make_shared<Shared>(::open(device != nullptr ? device : path.c_str(),
                                               O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666))),
        writer(shared) {}
  fs::path path;
  // Held by the writer and by every closer a test creates, so state set here is seen by both. It
  // stands before `writer`, which is built from it.
  std::shared_ptr<Shared> shared;
  RunLogWriter writer;
};

TEST(RunLogWriter, LinesDroppedWhileTheLockIsHeldAreCountedBeforeTheNextLine) {
  TempFolder folder;
  write_text(folder.path / "x.jsonl", "header\n");
  Direct log(folder.path / "x.jsonl");
  log.writer.write("{\"a\":1}\n");
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  // The lock is held by another thread, as it would be by a second thread in the middle of a
  // write.
  std::thread holder([&] {
    const std::lock_guard lock(log.shared->lock);
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  // These writes return although the lock is taken: the writer counts a line it cannot place and
  // does not wait.
  for (int i = 0; i < 3; ++i) log.writer.write("{\"lost\":true}\n");
  // The closer gives up as well, and since nothing was closed the log takes lines again after the
  // release.
  EXPECT_EQ(std::move(LogCloser(log.path, log.shared)).close_clean(), CloseOutcome::Held);
  release = true;
  holder.join();
  log.writer.write("{\"b\":2}\n");
  // The three lost lines appear as one count, placed where they would have been.
  EXPECT_EQ(read_text(log.path), "header\n{\"a\":1}\n{\"event\":\"dropped\",\"count\":3}\n{\"b\":2}\n");
  // A count still pending at the close is written before the clean-exit line.
  log.shared->dropped = 2;
  EXPECT_EQ(std::move(LogCloser(log.path, log.shared)).close_clean(), CloseOutcome::Closed);
  EXPECT_TRUE(read_text(log.path).ends_with("{\"b\":2}\n{\"event\":\"dropped\",\"count\":2}\n{\"event\":\"clean-exit\"}\n"));
  // Closed is final: lines and a second close change nothing.
  log.writer.write("{\"late\":1}\n");
  EXPECT_EQ(std::move(LogCloser(log.path, log.shared)).close_clean(), CloseOutcome::Closed);
  EXPECT_TRUE(read_text(log.path).ends_with("{\"event\":\"clean-exit\"}\n"));
}

TEST(RunLogWriter, AFailedWriteEndsTheLogWithOneMessage) {
  TempFolder folder;
  const fs::path path = folder.path / "full.jsonl";
  write_text(path, "header\n");
  // Every write to /dev/full fails as on a full disk.
  Direct log(path, "/dev/full");
  ::testing::internal::CaptureStderr();
  log.writer.write("{\"a\":1}\n");
  // The first failure has ended the log, so this write is silent and the message appears once.
  log.writer.write("{\"b\":2}\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "vey: the run log ended: No space left on device (os error 28)\n");
  EXPECT_EQ(log.shared->state, LogState::Ended);
  // The clean close renames the ended log as reported instead of writing to it.
  EXPECT_EQ(std::move(LogCloser(path, log.shared)).close_clean(), CloseOutcome::Closed);
  // Renaming is all the close can do for an ended log; the header written beforehand survives
  // under the new name.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(read_text(folder.path / "full.reported.jsonl"), "header\n");
}

TEST(RunLogWriter, ReportLaterLeavesTheLogUnclean) {
  TempFolder folder;
  const fs::path path = folder.path / "u.jsonl";
  write_text(path, "header\n");
  Direct log(path);
  // This flag asks for the log to be left to a later start, which recognises it by the missing
  // clean-exit line.
  log.shared->report_later = true;
  log.shared->dropped = 1;
  EXPECT_EQ(std::move(LogCloser(path, log.shared)).close_clean(), CloseOutcome::LeftUnclean);
  // The pending count is still written, but no clean-exit line follows it.
  EXPECT_EQ(read_text(path), "header\n{\"event\":\"dropped\",\"count\":1}\n");
  // Closing again gives the same answer and does not turn the log into a clean one.
  EXPECT_EQ(std::move(LogCloser(path, log.shared)).close_clean(), CloseOutcome::LeftUnclean);

  // An ended log with a report left to later stays where it is.
  const fs::path ended_path = folder.path / "e.jsonl";
  write_text(ended_path, "header\n");
  Direct ended(ended_path, "/dev/full");
  ::testing::internal::CaptureStderr();
  // One failed write is enough to end the log. Standard error is captured around it to keep the
  // message out of the test's output.
  ended.writer.write("x\n");
  (void)::testing::internal::GetCapturedStderr();
  ended.shared->report_later = true;
  // The wish to report later wins over the renaming that an ended log would otherwise get.
  EXPECT_EQ(std::move(LogCloser(ended_path, ended.shared)).close_clean(), CloseOutcome::LeftUnclean);
  EXPECT_TRUE(fs::exists(ended_path));
}

TEST(MarkReported, RenamesBesideTheLog) {
  TempFolder folder;
  // ".jsonl" is replaced by the longer ending, while a name with another ending keeps it and has
  // the new one added.
  const struct {
    const char* name;
    const char* renamed;
  } cases[] = {{"a.jsonl", "a.reported.jsonl"}, {"b.log", "b.log.reported.jsonl"}};
  for (const auto& c : cases) {
    write_text(folder.path / c.name, "x");
    ASSERT_TRUE(mark_reported(folder.path / c.name).has_value());
    EXPECT_TRUE(fs::exists(folder.path / c.renamed)) << c.name;
  }
  // The error names the log that was to be renamed, not the new name.
  const auto missing = mark_reported(folder.path / "none.jsonl");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().op, error::FileOp::Rename);
  EXPECT_EQ(missing.error().path, folder.path / "none.jsonl");
}

// It brings its own newline. Tests that add more show that blank lines after it do not make a log
// unclean.
const std::string kClean = "{\"event\":\"clean-exit\"}\n";

std::string header_line(std::int64_t secs, std::uint32_t pid) {
  return error::compact(error::json(header_at(secs, pid))) + "\n";
}

TEST(RunLogUpkeep, KeepsTwentyLogsAndNeverAnUncleanOne) {
  // Opening adds this run's log to the earlier ones: 24 and 1 make 25, so five must go to leave
  // 20. Unclean logs are passed over, so with 2 of them the five deleted come from the others.
  // With 24 unclean logs nothing may be deleted and all 25 stay.
  const struct {
    const char* name;
    int earlier;        // logs already in the folder
    int unclean_first;  // how many of the oldest are unclean
    int reported;       // then how many reported
    int expected_left;  // logs left after opening (this run's included)
    int unclean_left;
  } cases[] = {
      {"25 with 5 oldest clean", 24, 0, 0, 20, 0},
      {"25 with 3 reported first", 24, 0, 3, 20, 0},
      {"25 with 2 oldest unclean", 24, 2, 0, 20, 2},
      {"20 in all", 19, 0, 0, 20, 0},
      {"only unclean", 24, 24, 0, 25, 24},
  };
  for (const auto& c : cases) {
    TempFolder data;
    const fs::path logs = data.path / "logs";
    fs::create_directories(logs);
    for (int i = 0; i < c.earlier; ++i) {
      // The year 2000 puts these ahead of this run's log, and the padded seconds keep 9 before 10,
      // so `i` runs from oldest to newest.
      const std::string stem = "2000-01-01T00-00-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      if (i < c.unclean_first) {
        write_text(logs / (stem + ".jsonl"), header_line(i, 1) + "{\"x\":1}\n");
      } else if (i < c.unclean_first + c.reported) {
        write_text(logs / (stem + ".reported.jsonl"), header_line(i, 1));
      } else {
        write_text(logs / (stem + ".jsonl"), header_line(i, 1) + kClean + "\n");
      }
    }
    // A file such a run would leave when it stopped before the rename; opening clears it away.
    write_text(logs / "leftover.jsonl.new", "half");
    auto opened = RunLog::open(data.path, header_at(1'700'000'000, 5));
    ASSERT_TRUE(opened.has_value()) << c.name;
    EXPECT_TRUE(opened->stale.empty()) << c.name;
    // The ending also matches ".reported.jsonl", so reported logs count towards the limit.
    const auto left = paths_ending(logs, ".jsonl");
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(static_cast<int>(left->size()), c.expected_left) << c.name;
    EXPECT_TRUE(fs::exists(opened->log.path())) << c.name;
    EXPECT_FALSE(fs::exists(logs / "leftover.jsonl.new")) << c.name;
    int unclean = 0;
    for (const auto& path : *left) {
      // This run's own log has no clean-exit line either, as it is still open, and reported logs
      // are already settled; neither counts as unclean.
      if (read_text(path).find("clean-exit") == std::string::npos && path != opened->log.path() &&
          path.string().find(".reported.") == std::string::npos) {
        ++unclean;
      }
    }
    EXPECT_EQ(unclean, c.unclean_left) << c.name;
  }
}

TEST(RunLogUpkeep, AFileThatCannotBeDeletedIsListed) {
  TempFolder data;
  const fs::path logs = data.path / "logs";
  fs::create_directories(logs / "stuck.new");  // a folder: unlink refuses it, even for root
  auto opened = RunLog::open(data.path, header_at(1'700'000'000, 5));
  // A failed deletion does not stop the run from opening its log; it is only handed back in
  // `stale`.
  ASSERT_TRUE(opened.has_value());
  ASSERT_EQ(opened->stale.size(), 1u);
  EXPECT_EQ(opened->stale[0].op, error::FileOp::Delete);
  EXPECT_EQ(opened->stale[0].path, logs / "stuck.new");
}

TEST(RunLog, AClockBefore1970NeverReplacesAnExistingLog) {
  TempFolder data;
  // Five seconds before 1970. The name is clamped to the epoch, so every such start with process
  // id 9 asks for the same file.
  auto first = RunLog::open(data.path, header_at(-5, 9));
  ASSERT_TRUE(first.has_value());
  const fs::path path = first->log.path();
  EXPECT_EQ(path.filename(), "1970-01-01T00-00-00-000000000Z-9.jsonl");
  const std::string header = read_text(path);
  // The JSON writer refuses a time before 1970: the header is the string of its debug text.
  ASSERT_TRUE(header.starts_with("\"RunHeader {"));
  // Another run with the same process id under the same wrong clock gets the same name.
  auto second = RunLog::open(data.path, header_at(-1, 9));
  // The clash comes up at the rename, which refuses to replace a file that is there.
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().op, error::FileOp::Rename);
  EXPECT_EQ(read_text(path), header);
  // A later start skips that log as one without a run header, with a warning.
  auto later = RunLog::open(data.path, header_at(1'700'000'000, 10));
  ASSERT_TRUE(later.has_value());
  auto lines = std::make_shared<logging::testing::CapturedLines>();
  auto subscriber = logging::Subscriber::Builder()
                        .with(std::make_unique<logging::JsonLinesLayer>(lines), logging::level_filter(logging::Level::Info))
                        .build();
  // Installed before the scan, because the warning goes to whichever subscriber is the default at
  // that moment.
  logging::ScopedDefault scoped(*subscriber);
  const auto runs = later->log.unclean_runs();
  ASSERT_TRUE(runs.has_value());
  EXPECT_TRUE(runs->empty());
  ASSERT_EQ(lines->lines.size(), 1u);
  EXPECT_EQ(logging::testing::without_timestamp(lines->lines[0]),
            "{\"timestamp\":\"T\",\"level\":\"WARN\",\"fields\":{\"message\":\"a run log without a run header was "
            "skipped\",\"log\":\"" + path.string() + "\"},\"target\":\"vey_common::runlog\"}\n");
}

// From here on this process's renameat2 fails with EINVAL, as on a file system (NFS) that has no
// no-replace rename.
bool refuse_renameat2() {
  // The filter loads the number of the system call. On renameat2 it goes on to the next
  // instruction and returns EINVAL; on others it skips that one and allows the call.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // The first prctl must come first: without it a process lacking privileges may not install a
  // filter. The filter cannot be taken off again.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// What went wrong, or nothing.
std::string open_twice_without_no_replace_rename() {
  if (!refuse_renameat2()) return "no seccomp filter";
  TempFolder data;
  // Neither path exists, so an unfiltered call would fail with ENOENT. Only EINVAL proves that the
  // filter works and that what follows runs without the no-replace rename.
  if (::renameat2(AT_FDCWD, "/nonexistent-a", AT_FDCWD, "/nonexistent-b", RENAME_NOREPLACE) == 0 || errno != EINVAL) {
    return "renameat2 was not refused";
  }
  auto first = RunLog::open(data.path, header_at(-5, 9));
  if (!first) return "the first open failed: " + error::compact(error::json(first.error()));
  const fs::path path = first->log.path();
  const std::string header = read_text(path);
  if (!header.starts_with("\"RunHeader {")) return "no header in the log";
  if (fs::exists(path.string() + ".new")) return "the new name stayed";
  auto second = RunLog::open(data.path, header_at(-1, 9));
  if (second) return "the second open replaced the first log";
  // EEXIST shows that the open failed because the name was taken and not because of the refused
  // system call.
  if (second.error().op != error::FileOp::Rename || second.error().source.os_code != EEXIST) {
    return "the second open failed otherwise: " + error::compact(error::json(second.error()));
  }
  if (read_text(path) != header) return "the first log changed";
  return "";
}

TEST(RunLog, WithoutANoReplaceRenameALinkStillNeverReplacesALog) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The body runs in a child process, so the lasting filter dies with it. Standard error must be
  // empty, and a failure text therefore shows up in the test's output.
  EXPECT_EXIT(
      {
        const std::string failure = open_twice_without_no_replace_rename();
        std::fputs(failure.c_str(), stderr);
        std::exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(UncleanRuns, FindsLogsWithoutTheCleanExitLine) {
  TempFolder data;
  const fs::path logs = data.path / "logs";
  fs::create_directories(logs);
  write_text(logs / "a.jsonl", header_line(1, 1));                                 // header only: unclean
  write_text(logs / "b.jsonl", header_line(2, 2) + "x\n\ny\n");                    // unclean with lines
  write_text(logs / "c.jsonl", header_line(3, 3) + "x\n" + kClean + "\n\n");        // clean
  write_text(logs / "d.jsonl", "not a header\nx\n");                               // skipped
  write_text(logs / "e.reported.jsonl", header_line(5, 5));                        // settled
  write_text(logs / "f.jsonl", header_line(6, 6) + "bad \xff byte\n");               // invalid UTF-8
  write_text(logs / "g.jsonl", "");                                                // empty: no header
  auto opened = RunLog::open(data.path, header_at(1'700'000'000, 7));
  ASSERT_TRUE(opened.has_value());
  const auto runs = opened->log.unclean_runs();
  ASSERT_TRUE(runs.has_value());
  // Left over are a, b and f. This run's own log lacks the clean-exit line too, yet is not among
  // them.
  ASSERT_EQ(runs->size(), 3u);
  EXPECT_EQ((*runs)[0].path, logs / "a.jsonl");
  EXPECT_TRUE((*runs)[0].tail.empty());
  EXPECT_EQ((*runs)[0].header.pid, 1u);
  // The header and blank lines are not part of the tail.
  EXPECT_EQ((*runs)[1].tail, (std::vector<std::string>{"x", "y"}));
  // The byte that is not valid UTF-8 becomes the replacement character U+FFFD, and the rest of the
  // line is kept.
  EXPECT_EQ((*runs)[2].tail, std::vector<std::string>{"bad \xEF\xBF\xBD byte"});
}

TEST(RunLog, TailOfThisRun) {
  TempFolder data;
  auto opened = RunLog::open(data.path, header_at(1'700'000'000, 3));
  ASSERT_TRUE(opened.has_value());
  RunLog log = std::move(opened->log);
  const auto writer = log.writer();
  // More lines than the tail holds: of 0 to 249 the last 200 remain, so it begins at 50 and the
  // header has dropped out.
  for (int i = 0; i < 250; ++i) writer->write("{\"i\":" + std::to_string(i) + "}\n");
  // Read while the log is still open, without closing it first.
  const auto tail = log.tail();
  ASSERT_TRUE(tail.has_value());
  ASSERT_EQ(tail->size(), 200u);
  EXPECT_EQ(tail->front(), "{\"i\":50}");
  EXPECT_EQ(tail->back(), "{\"i\":249}");
}

}  // namespace
}  // namespace vey_common::runlog
