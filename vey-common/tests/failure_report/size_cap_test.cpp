/*
 * Checks how a failure report is shrunk to fit kReportCap. One that fits is written unchanged; a
 * larger one has long strings cut at character boundaries and its oldest log lines dropped, while
 * the run member stays whole. The tests climb from hashing and cutting single texts, through
 * cutting the strings and keys of a JSON value, to report_bytes, which returns the final text, and
 * end with random reports held to the same rules.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <set>

#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/failure_report/size_cap.hpp"
#include "vey-common/src/text/text.hpp"

namespace vey_common::failure_report {
namespace {

using error::Json;

const std::string kEllipsis = "\u2026";

Json run_member() {
  return Json{{"build_id", "abcdef012345"},
              {"os", "macos"},
              {"pid", 42},
              {"role", "Client"},
              {"started", {{"nanos_since_epoch", 0}, {"secs_since_epoch", 1700000000}}}};
}

// 0xef09e0f4: the high half of SipHash-1-3 (zero key) of "abc" and the 0xFF terminator, as a
// separate SipHash written in Python from its paper gives it.
TEST(KeyHash, IsTheHighHalfOfSipHash13OfTheKeyAndATerminator) {
  EXPECT_EQ(key_hash("abc"), 0xef09e0f4u);
  const std::string key(100, 'k');
  // The third argument goes inside the marker, just before the closing bracket, so a cut key
  // carries the hash of its full text.
  const auto cut = cut_text(key, 45, " #" + fmt::format("{:08x}", key_hash(key)));
  ASSERT_TRUE(cut.has_value());
  EXPECT_TRUE(cut->ends_with(" bytes cut #" + fmt::format("{:08x}", key_hash(key)) + "]"));
}

TEST(CutText, KeepsCharactersWholeAndOnlyShortens) {
  // The limit counts bytes, and the marker comes on top of it. Cutting 50 bytes to 45 would add a
  // marker of 16 and give 61, so that text is left alone and the result is nullopt.
  const struct {
    const char* name;
    std::string text;
    std::size_t keep;
    std::optional<std::string> expected;
  } cases[] = {
      {"worked example", std::string(100, 'a'), 45, std::string(45, 'a') + kEllipsis + "[55 bytes cut]"},
      {"short enough", std::string(45, 'a'), 45, std::nullopt},
      {"marker would lengthen", std::string(50, 'a'), 45, std::nullopt},
      // "α" is two bytes: keeping 45 would split the 23rd one, so 44 bytes stay.
      {"Greek", [] { std::string s; for (int i = 0; i < 60; ++i) s += "\xCE\xB1"; return s; }(), 45,
       [] { std::string s; for (int i = 0; i < 22; ++i) s += "\xCE\xB1"; return s; }() + kEllipsis + "[76 bytes cut]"},
      // CJK characters are three bytes: 45 is a boundary.
      {"CJK", [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xE4\xB8\xAD"; return s; }(), 46,
       [] { std::string s; for (int i = 0; i < 15; ++i) s += "\xE4\xB8\xAD"; return s; }() + kEllipsis + "[75 bytes cut]"},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_text(c.text, c.keep, ""), c.expected) << c.name;
  // 45 kept bytes, 3 for the ellipsis in UTF-8 and 14 for the bracketed count make 62.
  EXPECT_EQ(cut_text(std::string(100, 'a'), 45, "")->size(), 62u);
}

TEST(CutStrings, CutKeysStayApart) {
  const std::string shared(64, 's');
  // The long keys share their first 64 bytes and their length, so without the hash both would be
  // cut to the same text and collide.
  Json value = {{shared + std::string(36, 'a'), 1}, {shared + std::string(36, 'b'), 2}, {"short", "x"}};
  cut_strings(value, 64);
  ASSERT_EQ(value.size(), 3u);
  std::set<std::uint32_t> hashes;
  for (auto& [key, element] : value.items()) {
    if (key == "short") continue;
    EXPECT_TRUE(key.starts_with(shared + kEllipsis + "[36 bytes cut #")) << key;
    // The parts are the kept bytes, the ellipsis, the opening bracket, the number 36, the words,
    // the hash with its space and sign, and the closing bracket: 91 bytes in all.
    EXPECT_EQ(key.size(), 64u + 3 + 1 + 2 + 10 + 10 + 1);
  }
  EXPECT_EQ(value["short"], "x");
}

TEST(CutStrings, CollidingCutKeysGetNumbered) {
  // A kept key that happens to equal another key's cut form pushes the cut one to "~2".
  const std::string long_key(100, 'q');
  const std::string cut = *cut_text(long_key, 45, fmt::format(" #{:08x}", key_hash(long_key)));
  Json value = {{long_key, 1}, {cut, 2}};
  cut_strings(value, 45);
  // This key is 72 bytes long and so over the limit of 45, but cutting it again would give 72
  // bytes once more, so it stays as it is.
  EXPECT_EQ(value[cut], 2);
  EXPECT_EQ(value[cut + "~2"], 1);
}

// A report whose pretty text is exactly `size` bytes, grown through one string member.
Json report_of_size(std::size_t size) {
  Json report = {{"run", run_member()}, {"cause", ""}};
  const std::size_t base = error::pretty(report).size();
  // Each added letter needs no escaping and lengthens the text by exactly one byte. The size asked
  // for must not be below the base, or the unsigned subtraction wraps around.
  report["cause"] = std::string(size - base, 'c');
  return report;
}

TEST(ReportBytes, TheCapIsInclusive) {
  const Json exact = report_of_size(kReportCap);
  ASSERT_EQ(error::pretty(exact).size(), kReportCap);
  EXPECT_EQ(report_bytes(exact), error::pretty(exact));
  // One byte over the cap is enough to start cutting. Because the limits halve, the result can
  // land well below the cap, so only an upper bound is checked.
  const Json over = report_of_size(kReportCap + 1);
  const std::string bytes = report_bytes(over);
  EXPECT_LE(bytes.size(), kReportCap);
  EXPECT_NE(bytes.find(" bytes cut]"), std::string::npos);
  EXPECT_EQ(Json::parse(bytes)["run"], run_member());
}

TEST(ReportBytes, AHugeErrorStringIsCutToItsLimit) {
  Json report = {{"run", run_member()},
                 {"cause", {{"Escalated", {{"error", std::string(1 << 20, 'e')}}}}},
                 {"log_tail", "NotRead"}};
  const std::string bytes = report_bytes(report);
  EXPECT_LE(bytes.size(), kReportCap);
  const Json back = Json::parse(bytes);
  // The string began with 1,048,576 bytes, so with 131,072 kept the marker reports 917,504 as cut.
  const std::string error = back["cause"]["Escalated"]["error"];
  // The limits halve from 262,144: 131,072 bytes fit the budget.
  EXPECT_EQ(error, std::string(131072, 'e') + kEllipsis + "[" + std::to_string((1 << 20) - 131072) + " bytes cut]");
  EXPECT_EQ(back["run"], run_member());
}

TEST(ReportBytes, LongLogTailsLoseTheFewestOldestLines) {
  std::vector<std::string> lines;
  // The leading number makes every line different, so the comparison with the end of the list also
  // notices a wrong order or a gap. Together the lines exceed 400,000 bytes.
  for (int i = 0; i < 200; ++i) lines.push_back(std::to_string(i) + ":" + std::string(2000, 'l'));
  Json report = {{"run", run_member()}, {"cause", "small"}, {"log_tail", {{"Lines", lines}}}};
  const std::string bytes = report_bytes(report);
  ASSERT_LE(bytes.size(), kReportCap);
  const Json back = Json::parse(bytes);
  EXPECT_EQ(back["cause"], "small");
  EXPECT_EQ(back["run"], run_member());
  const auto kept = back["log_tail"]["Lines"].get<std::vector<std::string>>();
  ASSERT_FALSE(kept.empty());
  ASSERT_LT(kept.size(), lines.size());
  // A suffix of the originals, uncut (each line fits the room), newest last.
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), lines.end() - static_cast<std::ptrdiff_t>(kept.size())));
  // One more line would not fit.
  std::vector<Json> as_json(lines.begin(), lines.end());
  Json without = report;
  without["log_tail"]["Lines"] = Json::array();
  // The last argument is the number of lines to drop. Dropping one fewer than report_bytes did
  // must go over the cap, which proves that no line was given up needlessly.
  EXPECT_GT(without_oldest_lines(without, as_json, lines.size() - kept.size() - 1).size(), kReportCap);
}

TEST(ReportBytes, ASingleStringIsNeverCut) {
  // A report that is itself a single string comes back whole, although it is over the cap: 300,000
  // characters and two quotes.
  const Json report = std::string(300000, 's');
  EXPECT_EQ(report_bytes(report).size(), 300002u);
}

// Whether `kept` is `original` or its cut form.
bool same_or_cut(const std::string& kept, const std::string& original) {
  if (kept == original) return true;
  // The last marker is the one that cutting added; the kept text before it could contain the same
  // characters itself.
  const std::size_t marker = kept.rfind(kEllipsis + "[");
  return marker != std::string::npos && original.starts_with(kept.substr(0, marker)) && kept.ends_with(" bytes cut]");
}

TEST(ReportBytes, RandomReportsKeepTheirShape) {
  // The fixed seed yields the same numbers on each run, so a failing round can be repeated.
  std::mt19937 random(11);
  const auto text = [&](std::size_t n) {
    // The pieces are one to four bytes long, so a limit can fall inside a character. The newline
    // and the quote take two bytes each once escaped, which makes the written text longer than the
    // raw one.
    static const char* pieces[] = {"a", "\xCE\xB1", "\xE4\xB8\xAD", "\xF0\x9F\x9A\x80", "\n", "\""};
    std::string out;
    while (out.size() < n) out += pieces[random() % 6];
    return out;
  };
  for (int round = 0; round < 25; ++round) {
    std::vector<std::string> lines;
    const std::size_t line_count = random() % 220;
    for (std::size_t i = 0; i < line_count; ++i) lines.push_back(text(random() % 6000));
    Json report = {{"run", run_member()},
                   {"cause", {{"error", text(random() % 400000)}, {text(random() % 300), text(random() % 1000)}}},
                   {"context", Json::array({text(random() % 100000), 1.5, true, nullptr})},
                   {"log_tail", {{"Lines", lines}}}};
    const std::string bytes = report_bytes(report);
    const Json back = Json::parse(bytes);  // valid JSON, valid UTF-8
    EXPECT_TRUE(text::valid_utf8(bytes));
    EXPECT_LE(bytes.size(), kReportCap) << "round " << round;
    EXPECT_EQ(back["run"], run_member());
    const auto kept = back["log_tail"]["Lines"].get<std::vector<std::string>>();
    ASSERT_LE(kept.size(), lines.size());
    // Lines are dropped only from the front, so kept line i has to match original line dropped +
    // i, either whole or cut.
    const std::size_t dropped = lines.size() - kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_TRUE(same_or_cut(kept[i], lines[dropped + i])) << "round " << round << ", line " << i;
    }
    if (error::pretty(report).size() <= kReportCap) {
      EXPECT_EQ(bytes, error::pretty(report));
    }
  }
}

}  // namespace
}  // namespace vey_common::failure_report
