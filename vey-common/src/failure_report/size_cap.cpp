/*
 * Shrinks a report's JSON until its pretty text fits kReportCap, as far as cutting allows. Text
 * that fits is returned unchanged. Otherwise the log lines are set aside, long strings and keys in
 * the other members are cut under a limit that halves each round, and the lines are then cut the
 * same way and put back, with the oldest dropped last. The `run` member is spared because
 * account_for finds a run's report by comparing it.
 */
#include "vey-common/src/failure_report/size_cap.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/error/unique_keys.hpp"
#include "vey-common/src/siphash.hpp"
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::failure_report {
namespace {

using error::Json;

constexpr std::string_view kLogTail = "log_tail";
constexpr std::string_view kLines = "Lines";
constexpr std::string_view kRun = "run";
constexpr std::string_view kCutMarker = "{}\u2026[{} bytes cut{}]";

bool has_lines(const Json& report) {
  if (!report.is_object()) return false;
  const auto tail = report.find(kLogTail);
  if (tail == report.end() || !tail->is_object()) return false;
  const auto lines = tail->find(kLines);
  return lines != tail->end() && lines->is_array();
}

// Call this after has_lines has returned true: on another shape operator[] would add members or
// throw.
Json& lines_of(Json& report) { return report[std::string(kLogTail)][std::string(kLines)]; }

// Stopping at kSmallestCut makes the loops in report_bytes reach exactly that value, which is
// their end condition.
std::size_t halved(std::size_t limit) { return std::max(limit / 2, kSmallestCut); }

}  // namespace

// Keeps the upper half of the hash. cut_strings prints it as eight hex digits to tell apart long
// keys that begin alike.
std::uint32_t key_hash(std::string_view key) noexcept {
  std::vector<std::uint8_t> bytes(key.begin(), key.end());
  bytes.push_back(0xFF);
  return static_cast<std::uint32_t>(siphash13(0, 0, bytes) >> 32);
}

std::optional<std::string> cut_text(std::string_view text, std::size_t keep, std::string_view suffix) {
  if (text.size() <= keep) return std::nullopt;
  const std::size_t b = text::floor_char_boundary(text, keep);
  // With 100 ASCII bytes and `keep` 20, the result has 20 bytes, 3 for the ellipsis and 14 for
  // "[80 bytes cut]", 37 in all. A text of 30 bytes would grow to 37 and is therefore left whole.
  std::string candidate = fmt::format(fmt::runtime(kCutMarker), text.substr(0, b), text.size() - b, suffix);
  if (candidate.size() < text.size()) return candidate;
  return std::nullopt;
}

void cut_strings(Json& value, std::size_t limit) {
  if (value.is_string()) {
    if (auto cut = cut_text(value.get_ref<const std::string&>(), limit, "")) value = std::move(*cut);
  } else if (value.is_array()) {
    for (Json& element : value) cut_strings(element, limit);
  } else if (value.is_object()) {
    struct Member {
      std::string key;
      std::optional<std::string> cut_key;
      Json value;
    };
    // Keys cannot be changed in place, so the members are moved out and the object is built anew.
    std::vector<Member> members;
    members.reserve(value.size());
    for (auto& [key, element] : value.items()) {
      Member member{key, std::nullopt, std::move(element)};
      cut_strings(member.value, limit);
      member.cut_key = cut_text(key, limit, fmt::format(" #{:08x}", key_hash(key)));
      members.push_back(std::move(member));
    }
    error::UniqueKeys keys;
    // Uncut keys are reserved first, whatever their position. Otherwise a cut key could equal one
    // of them and one member would overwrite the other.
    for (const Member& m : members) {
      if (!m.cut_key) keys.take(m.key);
    }
    Json rebuilt = Json::object();
    for (Member& m : members) {
      std::string key = m.cut_key ? keys.insert(std::move(*m.cut_key)) : std::move(m.key);
      rebuilt[std::move(key)] = std::move(m.value);
    }
    value = std::move(rebuilt);
  }
}

// Works on a copy, so report_bytes can try several values of `k`. A `k` at or beyond the line
// count leaves an empty array.
std::string without_oldest_lines(const Json& report, const std::vector<Json>& lines, std::size_t k) {
  Json copy = report;
  Json& kept = lines_of(copy);
  kept = Json::array();
  for (std::size_t i = std::min(k, lines.size()); i < lines.size(); ++i) kept.push_back(lines[i]);
  return error::pretty(copy);
}

std::string report_bytes(Json report) {
  std::string text = error::pretty(report);
  if (text.size() <= kReportCap) return text;

  std::optional<std::vector<Json>> lines;
  if (has_lines(report)) {
    Json& held = lines_of(report);
    lines.emplace();
    for (Json& line : held) lines->push_back(std::move(line));
    // Emptied so that the next measurement covers the report without its lines.
    held = Json::array();
  }
  const std::size_t rest_size = error::pretty(report).size();
  const std::size_t lines_size = text.size() > rest_size ? text.size() - rest_size : 0;
  // The rest gets what the lines leave, but at least half the cap. With a cap of 256 KiB, lines of
  // 100 KiB leave 156 KiB, while lines of 200 KiB leave 128 KiB, not 56.
  const std::size_t rest_budget = std::max(kReportCap > lines_size ? kReportCap - lines_size : 0, kReportCap / 2);

  if (rest_size > rest_budget) {
    std::size_t limit = kReportCap;
    for (;;) {
      // Each round cuts a fresh copy; cutting an already cut string again would give a wrong count
      // of removed bytes.
      Json copy = report;
      if (copy.is_object()) {
        for (auto& [key, member] : copy.items()) {
          if (key != kLogTail && key != kRun) cut_strings(member, limit);
        }
      }
      // At the smallest limit the result is accepted even when it is still over budget.
      if (error::pretty(copy).size() <= rest_budget || limit == kSmallestCut) {
        report = std::move(copy);
        break;
      }
      limit = halved(limit);
    }
  }
  if (!lines) return error::pretty(report);

  const std::size_t size = error::pretty(report).size();
  const std::size_t room = kReportCap > size ? kReportCap - size : 0;
  std::size_t limit = room < kSmallestCut + 1 ? kSmallestCut : room;
  std::vector<Json> cut;
  for (;;) {
    cut = *lines;
    for (Json& line : cut) cut_strings(line, limit);
    // The newest line is tested alone because it is the last one the search below would drop.
    const std::vector<Json> newest = cut.empty() ? std::vector<Json>{} : std::vector<Json>{cut.back()};
    if (without_oldest_lines(report, newest, 0).size() <= kReportCap || limit == kSmallestCut) break;
    limit = halved(limit);
  }

  std::string whole = without_oldest_lines(report, cut, 0);
  if (whole.size() <= kReportCap) return whole;
  // The fewest oldest lines whose removal makes the report fit.
  std::size_t lo = 0;
  // `lo` is known not to fit, and `hi` starts at dropping every line. With 8 lines of which 3 must
  // go, the tries are 4 (fits), 2 (too big) and 3 (fits), so `hi` ends at 3.
  std::size_t hi = cut.size();
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (without_oldest_lines(report, cut, mid).size() <= kReportCap) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return without_oldest_lines(report, cut, hi);
}

}  // namespace vey_common::failure_report
