// The credits read from the assets' manifest and the feedback files, each checked against a second
// reading in Python (tests/play/screens/store_reference.py).
#include "vey-client/src/play/screens/store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "protocol/src/build_id.hpp"
#include "vey-asset/tests/forge/assets_folder.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_client::play::screens::store {
namespace {

namespace fs = std::filesystem;
namespace forge = vey_asset::forge;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using vey_common::testing::ScratchFolder;

// The stamp a manifest needs here to open, and the build Python expects to find in a feedback
// file.
const std::string kThisBuild(vey_protocol::BuildId::this_build().text());

// The start of a shell command. Callers append a subcommand, "sort" or "feedback", and the paths
// of two files.
std::string reference() {
  return "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
         "/vey-client/tests/play/screens/store_reference.py";
}

// Picks out the captured lines whose message equals the given text exactly, and returns only their
// "fields" object, where the tests look up values such as "dir" and "error".
std::vector<nlohmann::json> warnings(const CapturedOnThisThread& captured, std::string_view message) {
  std::vector<nlohmann::json> found;
  for (const std::string& line : captured.lines()) {
    auto event = nlohmann::json::parse(line);
    if (event["fields"]["message"] == message) found.push_back(event["fields"]);
  }
  return found;
}

// Derives author and reference from the title, so "Rock" gives "by Rock" and "ref Rock".
forge::Bytes credits_file(const std::vector<std::string>& titles) {
  forge::CreditsSpec spec;
  for (const std::string& title : titles) spec.credits.push_back({title, "by " + title, "ref " + title, 1, ""});
  return spec.write();
}

std::vector<std::string> titles(const Credits& credits) {
  std::vector<std::string> out;
  for (const Credit& work : credits.works) out.push_back(work.title);
  return out;
}

// Python's sorted(titles, key=str.encode).
std::vector<std::string> sorted_by_python(const std::vector<std::string>& in, const fs::path& folder) {
  {
    // The inner block closes the stream, which flushes it; without that Python could read a file
    // that is still partly in the buffer.
    std::ofstream out(folder / "titles.jsonl");
    // One JSON string a line: dump() escapes a line feed inside a title, so no title can spread
    // over two lines.
    for (const std::string& t : in) out << nlohmann::json(t).dump() << '\n';
  }
  const std::string command =
      reference() + " sort " + (folder / "titles.jsonl").string() + " " + (folder / "sorted.jsonl").string();
  // EXPECT, since ASSERT can't be used in a function that returns a value. If Python fails before
  // it writes the sorted file, the list stays empty and the caller's comparison fails too.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> out;
  std::ifstream sorted(folder / "sorted.jsonl");
  for (std::string line; std::getline(sorted, line);) out.push_back(nlohmann::json::parse(line).get<std::string>());
  return out;
}

TEST(Credits, WithoutAFolderTheNoticeSaysSo) {
  const Credits credits = Credits::read(std::nullopt);
  EXPECT_TRUE(credits.works.empty());
  EXPECT_EQ(credits.notice, "no assets folder is set");
}

TEST(Credits, AManifestThatDoesNotOpenIsOneWarningAndTheNotice) {
  const ScratchFolder scratch("vey-credits");
  forge::AssetsFolder assets(scratch.path / "assets");
  // The credits themselves are well formed, so the stamp is the only reason for the manifest not
  // to open.
  assets.add("rock", "credits", credits_file({"Rock"}));
  assets.write_single("000000000000");  // another build's stamp
  const CapturedOnThisThread captured(Level::Warn);
  const Credits credits = Credits::read(assets.path());
  EXPECT_TRUE(credits.works.empty());
  EXPECT_EQ(credits.notice, "the assets' manifest in " + assets.path().string() + " didn't open");
  const auto found = warnings(captured, kManifestDidNotOpen);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["dir"], assets.path().string());
  // The error travels whole, as its JSON form.
  EXPECT_TRUE(nlohmann::json::parse(found[0]["error"].get<std::string>()).contains("Stamp")) << found[0].dump();
  // Counts the lines of every message, so a further warning about a single file would fail here.
  EXPECT_EQ(captured.lines().size(), 1u);
}

TEST(Credits, OneBadFileCostsOnlyItsWorksAndTheRestSortByBytesStably) {
  const ScratchFolder scratch("vey-credits");
  forge::AssetsFolder assets(scratch.path / "assets");
  // Equal titles keep the order of their files: "asteroid" sorts before "rock" in the manifest.
  forge::CreditSpec first{"Rock", "first", "a", 0, "kept first"};
  forge::CreditSpec second{"Rock", "second", "b", 1, ""};
  forge::CreditsSpec a;
  // The titles tell byte order from alphabetical order: lower-case "rock" comes after "Zed", and
  // the accented capitals, whose UTF-8 starts with 0xC3, come last. The whole order is Asteroid,
  // Rock, Rock, Rock 2, Zed, rock, Ångström, Éclat.
  a.credits = {first, {"rock", "x", "y", 0, ""}, {"Rock 2", "x", "y", 0, ""}, {"Éclat", "x", "y", 0, ""}};
  forge::CreditsSpec b;
  b.credits = {second, {"Asteroid", "x", "y", 1, ""}, {"Zed", "x", "y", 0, ""}, {"Ångström", "x", "y", 0, ""}};
  assets.add("asteroid", "credits", a.write());
  // Lies between the two good files by name, so reading has to carry on past it to reach "rock".
  assets.add("broken", "credits", forge::Bytes{1, 2, 3});
  assets.add("rock", "credits", b.write());
  assets.write_single(kThisBuild);
  const CapturedOnThisThread captured(Level::Warn);
  const Credits credits = Credits::read(assets.path());
  EXPECT_EQ(credits.notice, std::nullopt);
  EXPECT_EQ(warnings(captured, kFileDidNotRead).size(), 1u);
  const std::vector<std::string> read = titles(credits);
  // Gathered in the order of the files, which Python's stable sort keeps for equal titles. The two
  // "Rock" entries look alike in this list, so the author checks below are what prove their order.
  std::vector<std::string> given;
  for (const auto& c : a.credits) given.push_back(c.title);
  for (const auto& c : b.credits) given.push_back(c.title);
  EXPECT_EQ(read, sorted_by_python(given, scratch.path));
  ASSERT_EQ(read[0], "Asteroid");
  EXPECT_EQ(credits.works[1].author, "first");
  EXPECT_EQ(credits.works[1].note, "kept first");
  EXPECT_EQ(credits.works[2].author, "second");
  // The 1 given as the second work's licence above reads back as Cc0.
  EXPECT_EQ(credits.works[2].licence, vey_asset::credits::Licence::Cc0);
}

TEST(Credits, AManifestWithNoReadableCreditsSaysNoWork) {
  const ScratchFolder scratch("vey-credits");
  forge::AssetsFolder assets(scratch.path / "assets");
  // Both files fail to read, each with its own warning, yet the manifest opens; the notice
  // therefore speaks of no credited work and not of the manifest.
  assets.add("broken", "credits", forge::Bytes{9});
  assets.add("other", "credits", forge::Bytes{8});
  assets.write_single(kThisBuild);
  const CapturedOnThisThread captured(Level::Warn);
  const Credits credits = Credits::read(assets.path());
  EXPECT_TRUE(credits.works.empty());
  EXPECT_EQ(credits.notice, "the assets in " + assets.path().string() + " credit no work");
  EXPECT_EQ(warnings(captured, kFileDidNotRead).size(), 2u);
}

std::uint64_t now_ms() { return epoch_ms(std::chrono::system_clock::now()); }

// Saves through the real clock and has Python check the file's name and bytes.
void expect_saved_as_python_reads(const std::string& name, const std::string& note) {
  const ScratchFolder scratch("vey-feedback");
  // The save takes its own time, so the test can't know the file's name beforehand. It brackets
  // the call between two readings in whole milliseconds and hands both to Python as bounds.
  const std::uint64_t before = now_ms();
  auto saved = save_feedback(scratch.path / "data", name, "example.net:4000", note);
  const std::uint64_t after = now_ms();
  // A failed ASSERT leaves only this helper, so the calling test still goes on to its next case.
  ASSERT_TRUE(saved.has_value()) << saved.error().text();
  EXPECT_EQ(saved->parent_path(), scratch.path / "data" / "feedback");
  const nlohmann::json c = {{"before", before}, {"after", after}, {"name", name},
                            {"server", "example.net:4000"}, {"build", kThisBuild}, {"note", note}};
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // Python opens it.
  std::ofstream(scratch.path / "case.json") << c.dump();
  const std::string command = reference() + " feedback " + saved->string() + " " + (scratch.path / "case.json").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(*saved, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // A line feed typed at the end of the note is kept and the file's own is added after it, so
  // "ends with a line feed\n" ends in two.
  if (!note.empty() && note.back() == '\n') {
    EXPECT_TRUE(text.ends_with("\n\n"));
  }
}

TEST(FeedbackFile, PythonReadsTheTemplateAndTheMillisecondName) {
  expect_saved_as_python_reads("Vega", "the radar\nis hard to read");
  expect_saved_as_python_reads("Vega", "ends with a line feed\n");
  expect_saved_as_python_reads("", "idle: no name yet");
  // Braces in a name or note would be taken for placeholders if the typed text were ever used as a
  // format string.
  expect_saved_as_python_reads("{} {:x}", "{0} braces stay as typed ✓");
}

TEST(FeedbackFile, AnIdleNameLineIsNameColonSpaceThenTheLineFeed) {
  const ScratchFolder scratch("vey-feedback");
  auto saved = save_feedback(scratch.path, "", "h:1", "n");
  ASSERT_TRUE(saved.has_value());
  std::ifstream in(*saved);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "name: ");
}

TEST(FeedbackFile, AFolderThatCannotBeMadeNamesTheWholeFilePath) {
  const ScratchFolder scratch("vey-feedback");
  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123));
  // A regular file in place of a parent folder stops root as well, so this case needs no skip,
  // unlike the read-only one.
  std::ofstream(scratch.path / "data") << "a file where the data folder should be";
  auto saved = save_feedback(scratch.path / "data", "Vega", "h:1", "n", at);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().text(),
            (scratch.path / "data" / "feedback" / "1700000000123.txt").string() + " was not written: Not a directory");
}

TEST(FeedbackFile, AReadOnlyFolderNamesTheWholeFilePath) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const ScratchFolder scratch("vey-feedback");
  // Mode 0555 lets the folder be entered and listed but not written, so "feedback" can't be
  // created in it. The mode is put back before the first assertion on the result, because an
  // ASSERT that returned early would leave the scratch folder read-only.
  ASSERT_EQ(::chmod(scratch.path.c_str(), 0555), 0);
  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123));
  auto saved = save_feedback(scratch.path, "Vega", "h:1", "n", at);
  ::chmod(scratch.path.c_str(), 0755);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().text(),
            (scratch.path / "feedback" / "1700000000123.txt").string() + " was not written: Permission denied");
}

TEST(FeedbackFile, ASecondSaveInTheSameMillisecondFailsAndKeepsTheFirst) {
  const ScratchFolder scratch("vey-feedback");
  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123));
  auto first = save_feedback(scratch.path, "Vega", "h:1", "first note", at);
  ASSERT_TRUE(first.has_value());
  // The same instant gives the same file name, so the second save meets the first one's file and
  // must refuse it, not overwrite it.
  auto second = save_feedback(scratch.path, "Vega", "h:1", "second note", at);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().text(), first->string() + " was not written: File exists");
  std::ifstream in(*first);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_TRUE(bytes.str().ends_with("\n\nfirst note\n"));
  // One entry in the folder: the refused save leaves no second or temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path / "feedback"), fs::directory_iterator()), 1);
}

TEST(FeedbackFile, AClockBefore1970NamesTheFileZero) {
  // A negative count would wrap to a huge number as unsigned, so it is held at 0. Part
  // milliseconds are cut off, not rounded: 1,999,999 ns is 1 ms.
  EXPECT_EQ(epoch_ms(std::chrono::system_clock::time_point(std::chrono::milliseconds(-5))), 0u);
  EXPECT_EQ(epoch_ms(std::chrono::system_clock::time_point(std::chrono::nanoseconds(1999999))), 1u);
}

}  // namespace
}  // namespace vey_client::play::screens::store
