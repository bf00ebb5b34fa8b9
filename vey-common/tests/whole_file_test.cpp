/*
 * Checks that a file is written under a ".part" name beside its target and takes the final name
 * only once it is complete, so a failure before the rename leaves the old file as it was. Each
 * test works in its own scratch folder and judges a write by its result, the target's bytes and
 * the names left in the folder. The fixture also collects log lines of level Warn, which the tests
 * expect to be absent except when a part cannot be deleted. A syncer that records the folder's
 * state at each step shows the order of sync and rename.
 */
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/src/whole_file.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_common::whole_file {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Keeps the log lines in memory, so that a test can look at a warning's text or assert that none
// came.
struct Lines final : logging::LineWriter {
  void write(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// Syncs nothing: notes each step with what the folder then holds, and fails the step named `fail`.
class WatchingSyncer final : public Syncer {
 public:
  WatchingSyncer(fs::path final_path, std::string fail = "") : final_(std::move(final_path)), fail_(std::move(fail)) {}

  Result file(int fd) override {
    struct stat opened {};
    struct stat part {};
    // Inode and device together identify a file, so this tells whether the open descriptor is the
    // one now named ".part". If either call fails, for example because the part is already gone,
    // the step reads "another file".
    const bool same = ::fstat(fd, &opened) == 0 && ::stat(part_path().c_str(), &part) == 0 &&
                      opened.st_ino == part.st_ino && opened.st_dev == part.st_dev;
    return step("file", same ? "the part" : "another file");
  }
  Result folder(const fs::path& folder) override { return step("folder", folder.string()); }

  // One line per step: its name, what it was given, the part's bytes and the final file's bytes.
  std::vector<std::string> steps;

 private:
  fs::path part_path() const { return fs::path(final_.string() + ".part"); }
  static std::string bytes_at(const fs::path& path) {
    // Contents are quoted and this word is not, so an empty file (`""`) and a missing one stay
    // distinct in a step's text.
    if (!fs::exists(path)) return "absent";
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return "\"" + s.str() + "\"";
  }
  Result step(const std::string& name, const std::string& given) {
    // Noted before the failure is returned, so the failing step counts too: a failed "file" sync
    // leaves one entry, a failed "folder" sync two.
    steps.push_back(name + " of " + given + ": part " + bytes_at(part_path()) + ", final " + bytes_at(final_));
    if (name == fail_) return std::unexpected(std::error_code(EIO, std::system_category()));
    return {};
  }

  fs::path final_;
  std::string fail_;
};

class WholeFile : public ::testing::Test {
 protected:

  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

  // The order of these members matters, since they are destroyed in reverse: `dir` is copied from
  // `scratch`, the subscriber's layer shares `warnings`, and `scoped` refers to the subscriber and
  // so must go before it. The folder is removed last.
  const testing::ScratchFolder scratch{"whole-file"};
  const fs::path dir = scratch.path;
  std::shared_ptr<Lines> warnings = std::make_shared<Lines>();
  std::unique_ptr<logging::Subscriber> subscriber =
      logging::Subscriber::Builder()
          .with(std::make_unique<logging::JsonLinesLayer>(warnings), logging::level_filter(logging::Level::Warn))
          .build();
  logging::ScopedDefault scoped{*subscriber};
};

TEST_F(WholeFile, WritesExactlyTheFilledBytesAroundTheBufferSize) {
  const fs::path path = dir / "settings.toml";
  // Nothing, one byte, one below, at and above 8192, and several buffers with a remainder (24581
  // bytes). Size 0 shows that a fill that writes nothing still produces a file.
  for (std::size_t size : {0, 1, 8191, 8192, 8193, 3 * 8192 + 5}) {
    std::string bytes(size, '\0');
    // The letters repeat every 26 bytes, and 8192 leaves a remainder of 2 when divided by 26, so
    // swapped or repeated blocks of 8192 would not match.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
    // Written in uneven pieces so that some fill the buffer partly and some pass it by.
    const Result written = write(path, [&](Writer& out) -> Result {
      std::size_t at = 0;
      // Pieces grow 1, 4, 13, 40, 121, 364, 1093, 3280, 9841. For 24581 bytes the first eight make
      // 4916, then come 9841 and the remaining 9824, both larger than 8192.
      for (std::size_t piece = 1; at < bytes.size(); piece = piece * 3 + 1) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        if (Result r = out.write(std::string_view(bytes).substr(at, n)); !r) return r;
        at += n;
      }
      return {};
    });
    ASSERT_TRUE(written.has_value()) << size;
    EXPECT_EQ(contents(path), bytes) << size;
    EXPECT_EQ(names(), std::vector<std::string>{"settings.toml"});
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the expected mode is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(WholeFile, MissingFolderFailsAtTheOpenAndCreatesNothing) {
  const Result written = write(dir / "absent" / "settings.toml", [](Writer& out) { return out.write("x"); });
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(error::IoFailure::of(written.error()).kind, error::IoKind::NotFound);
  EXPECT_TRUE(names().empty());
  // No part was ever created here, so its absence must not be logged as a failed deletion.
  EXPECT_TRUE(warnings->lines.empty());
}

TEST_F(WholeFile, FailingFillLeavesNoPartAndTheTargetUnchanged) {
  const fs::path path = dir / "quality-preset.toml";
  ASSERT_TRUE(write(path, [](Writer& out) { return out.write("old"); }).has_value());
  const std::error_code full(ENOSPC, std::system_category());
  const Result written = write(path, [&](Writer& out) -> Result {
    // 20000 bytes are more than the 8192 of the buffer, so the failure comes with a partly written
    // part on the disk, not just with bytes in memory.
    if (Result r = out.write(std::string(20000, 'n')); !r) return r;  // some bytes reached the file
    return std::unexpected(full);
  });
  ASSERT_FALSE(written.has_value());
  // The fill's own error code comes back unchanged; cleaning up the part must not replace it.
  EXPECT_EQ(written.error(), full);
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"quality-preset.toml"});
  EXPECT_TRUE(warnings->lines.empty());
}

TEST_F(WholeFile, LeftoverPartIsTruncatedAndReused) {
  const fs::path path = dir / "feedback.json";
  // The leftover is longer than the new content: without truncation, "new" would be followed by
  // 9997 old bytes. The temporary stream closes at the end of the statement, so its bytes are in
  // the file before the write starts.
  std::ofstream(dir / "feedback.json.part") << std::string(10000, 'L');
  ASSERT_TRUE(write(path, [](Writer& out) { return out.write("new"); }).has_value());
  EXPECT_EQ(contents(path), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"feedback.json"});
}

TEST_F(WholeFile, FailedRenameDeletesThePartAndKeepsTheTarget) {
  const fs::path path = dir / "occupied";
  // A regular file cannot be renamed over a directory, so the fill succeeds and only the last step
  // fails, with a finished part to delete.
  fs::create_directory(path);
  std::ofstream(path / "inside") << "kept";
  const Result written = write(path, [](Writer& out) { return out.write("file"); });
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(error::IoFailure::of(written.error()).kind, error::IoKind::IsADirectory);
  EXPECT_EQ(names(), std::vector<std::string>{"occupied"});
  EXPECT_EQ(contents(path / "inside"), "kept");
}

// A file that must be new never replaces one already there, and a replacing write still does.
TEST_F(WholeFile, WriteNewKeepsAnExistingFileAndLeavesNoPart) {
  const fs::path path = dir / "1700000000000.txt";
  ASSERT_TRUE(write_new(path, [](Writer& out) { return out.write("first"); }).has_value());
  // The refusal must show as EEXIST and not as a silent success, because the caller has to learn
  // that its bytes were not stored.
  const Result second = write_new(path, [](Writer& out) { return out.write("second"); });
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), std::error_code(EEXIST, std::system_category()));
  EXPECT_EQ(contents(path), "first");
  EXPECT_EQ(names(), std::vector<std::string>{"1700000000000.txt"});
  ASSERT_TRUE(write(path, [](Writer& out) { return out.write("third"); }).has_value());
  EXPECT_EQ(contents(path), "third");
  EXPECT_TRUE(warnings->lines.empty());
}

// A power loss after the rename must find the new bytes on the disk under the final name: the part
// is synced whole while the final file still holds the old bytes, and the folder once the rename
// put the part in its place.
TEST_F(WholeFile, SyncsThePartBeforeTheRenameAndTheFolderAfterIt) {
  const fs::path path = dir / "settings.toml";
  // Different old bytes let the recorded steps show which side of the rename each sync ran on.
  ASSERT_TRUE(write(path, [](Writer& out) { return out.write("old"); }).has_value());
  WatchingSyncer syncer(path);
  ASSERT_TRUE(write(path, [](Writer& out) { return out.write("new"); }, syncer).has_value());
  // Comparing the whole list fixes the number of syncs as well as their order.
  EXPECT_EQ(syncer.steps, (std::vector<std::string>{
                              R"(file of the part: part "new", final "old")",
                              "folder of " + dir.string() + R"(: part absent, final "new")",
                          }));
}

// A sync that fails is the write's error. Before the rename the old file stays; after it the new
// file is in place, and the caller learns that it may not survive a power loss.
TEST_F(WholeFile, AFailedSyncIsTheWritesErrorAndLeavesNoPart) {
  struct Case {
    std::string fail;
    std::size_t steps;
    std::string left;
  };
  for (const Case& c : {Case{"file", 1, "old"}, Case{"folder", 2, "new"}}) {
    const fs::path path = dir / "keys.toml";
    // Each round starts from "old" again, so its outcome does not depend on the round before.
    ASSERT_TRUE(write(path, [](Writer& out) { return out.write("old"); }).has_value());
    WatchingSyncer syncer(path, c.fail);
    const Result written = write(path, [](Writer& out) { return out.write("new"); }, syncer);
    ASSERT_FALSE(written.has_value()) << c.fail;
    EXPECT_EQ(written.error(), std::error_code(EIO, std::system_category())) << c.fail;
    EXPECT_EQ(syncer.steps.size(), c.steps) << c.fail;
    // A failed "file" sync stops before the rename and leaves "old"; a failed "folder" sync comes
    // after it, and "new" is not rolled back.
    EXPECT_EQ(contents(path), c.left) << c.fail;
    EXPECT_EQ(names(), std::vector<std::string>{"keys.toml"}) << c.fail;
  }
  EXPECT_TRUE(warnings->lines.empty());
}

TEST_F(WholeFile, DiskSyncsReportTheirFailuresAsValues) {
  // -1 is never an open descriptor, so the system call itself fails with EBADF.
  const Result no_file = disk().file(-1);
  ASSERT_FALSE(no_file.has_value());
  EXPECT_EQ(no_file.error(), std::error_code(EBADF, std::system_category()));
  const Result no_folder = disk().folder(dir / "absent");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(error::IoFailure::of(no_folder.error()).kind, error::IoKind::NotFound);
  EXPECT_TRUE(disk().folder(dir).has_value());
}

// A Part is given the final path and deletes the matching ".part" when it is destroyed. A
// destructor cannot return an error, so a failed deletion shows up only as a warning.
TEST_F(WholeFile, PartThatCannotBeDeletedIsReportedOnce) {
  {
    // Someone else removed the part file already: nothing to report.
    Part gone(dir / "gone");
  }
  EXPECT_TRUE(warnings->lines.empty());
  fs::create_directory(dir / "stuck.part");  // unlink refuses a directory
  {
    Part stuck(dir / "stuck");
    // Both objects end at the same brace. If the moved-from one still tried to delete, the failure
    // would be logged twice and the count below would be 2.
    Part moved = std::move(stuck);  // only the last owner deletes
  }
  ASSERT_EQ(warnings->lines.size(), 1u);
  const std::string& line = warnings->lines[0];
  EXPECT_THAT(line, HasSubstr(R"("message":"a .part was not deleted")"));
  EXPECT_THAT(line, HasSubstr(R"("target":"vey_common::whole_file")"));
  // The quotes are escaped because the error is JSON text held inside a string field of the JSON
  // log line.
  EXPECT_THAT(line, HasSubstr(R"(\"kind\":\"IsADirectory\")"));
  EXPECT_THAT(line, HasSubstr((dir / "stuck.part").string()));
}

}  // namespace
}  // namespace vey_common::whole_file
