/*
 * Holds read_tail and read_first_line to fixed results and to whole_file_tail, which splits the
 * full text in one go. Each test writes a file into its own folder, opens it read-only and passes
 * the descriptor with a small chunk size, so that lines straddle chunk boundaries. A tail carries
 * the kept lines and the last line separately: the file's first non-empty line is not among the
 * kept ones, yet it is the last line when it stands alone.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>

#include "vey-common/src/file_descriptor.hpp"
#include "vey-common/src/runlog/tail.hpp"
#include "vey-common/tests/runlog/tail_reference.hpp"
#include "vey-common/tests/runlog/temp_folder.hpp"

namespace vey_common::runlog {
namespace {

using testing::TempFolder;
using testing::whole_file_tail;
using testing::write_text;

TEST(ReadTail, SmallFilesAtEverySeam) {
  TempFolder folder;
  const struct {
    const char* name;
    std::string text;
    std::size_t n;
    std::vector<std::string> lines;
    std::optional<std::string> last;
  } cases[] = {
      {"empty file", "", 3, {}, std::nullopt},
      {"one line, n 0", "header\n", 0, {}, "header"},
      {"header only, no final feed", "header", 5, {}, "header"},
      {"three lines", "h\nab\ncd\n", 5, {"ab", "cd"}, "cd"},
      {"keep the last one", "h\nab\ncd\n", 1, {"cd"}, "cd"},
      {"blank lines dropped", "h\n\n\nab\n\n\ncd\n\n\n", 5, {"ab", "cd"}, "cd"},
      {"clean exit then blank line", "h\nx\n{\"event\":\"clean-exit\"}\n\n", 0, {}, "{\"event\":\"clean-exit\"}"},
      {"leading feeds", "\n\nh\nab\n", 5, {"ab"}, "ab"},
      {"invalid UTF-8", "h\na\xff" "b\n", 5, {"a\xEF\xBF\xBD" "b"}, "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : cases) {
    const auto path = folder.path / "t";
    write_text(path, c.text);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Chunks from one byte up to past the file: every line feed lands on a seam somewhere.
    for (std::size_t chunk = 1; chunk <= c.text.size() + 2; ++chunk) {
      // One descriptor serves every chunk size, so the result must not depend on the file offset
      // that the call before left behind.
      const auto tail = read_tail(file.get(), c.n, chunk);
      ASSERT_TRUE(tail.has_value());
      EXPECT_EQ(tail->lines, c.lines) << c.name << ", chunk " << chunk;
      EXPECT_EQ(tail->last, c.last) << c.name << ", chunk " << chunk;
    }
  }
}

TEST(ReadTail, AgreesWithTheWholeFileRuleOnRandomFiles) {
  TempFolder folder;
  // The fixed seed gives the same 300 files on each run, so a round number in a failure can be
  // reproduced.
  std::mt19937 random(7);
  const auto path = folder.path / "r";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int lines = static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
      // A length of 0 to 3 followed by 1 to 3 feeds also yields leading feeds and blank lines:
      // lengths 0 and 2 with one feed each give "\nxx\n".
      text.append(random() % 4, 'x');
      text.append(1 + random() % 3, '\n');
    }
    // About half the files end without a feed. With no lines before it, "tail" is the only piece,
    // so it becomes the last line and no lines are kept.
    if (random() % 2 == 0) text.append("tail");
    write_text(path, text);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const std::size_t n = random() % 6;
    const std::size_t chunk = 1 + random() % 9;
    const auto tail = read_tail(file.get(), n, chunk);
    ASSERT_TRUE(tail.has_value());
    const Tail expected = whole_file_tail(text, n);
    EXPECT_EQ(tail->lines, expected.lines) << "round " << round;
    EXPECT_EQ(tail->last, expected.last) << "round " << round;
  }
}

TEST(ReadTail, ReadsOnlyTheEndOfALongFile) {
  TempFolder folder;
  const auto path = folder.path / "long";
  std::string text = "header\n";
  for (int i = 0; i < 10000; ++i) text += "line " + std::to_string(i) + "\n";
  write_text(path, text);
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const auto tail = read_tail(file.get(), 200, 64);
  ASSERT_TRUE(tail.has_value());
  ASSERT_EQ(tail->lines.size(), 200u);
  EXPECT_EQ(tail->lines.front(), "line 9800");
  EXPECT_EQ(tail->lines.back(), "line 9999");
}

TEST(ReadFirstLine, StopsAtTheFirstFeedAcrossChunks) {
  TempFolder folder;
  const struct {
    std::string text;
    std::string line;
  } cases[] = {{"", ""}, {"abc", "abc"}, {"abc\ndef", "abc"}, {"\nabc", ""}, {"a\xff\n", "a\xEF\xBF\xBD"}};
  for (const auto& c : cases) {
    const auto path = folder.path / "f";
    write_text(path, c.text);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    for (std::size_t chunk = 1; chunk <= 5; ++chunk) {
      // A leading feed gives an empty first line here, whereas the tail rule drops empty pieces.
      // For "abc\ndef" the feed at offset 3 ends the first chunk at size 4 and opens the second at
      // size 3.
      const auto line = read_first_line(file.get(), chunk);
      ASSERT_TRUE(line.has_value());
      EXPECT_EQ(*line, c.line);
    }
  }
}

}  // namespace
}  // namespace vey_common::runlog
