#pragma once
// The reports folder: "reports" in the data folder, one file per failure report.
//
//   auto [dir, stale] = VEY_TRY(FailureReportDir::open(data_folder));  // finishes what a crash left
//   Written written = VEY_TRY(dir.write(report));                        // nothing when full
//
// File names: "{utc}-{pid}-{seq}-{kind}.json", e.g. 2026-12-10T14-03-45-123456789Z-4242-1-caught.json.
// A report is created exclusively under its name + ".tmp", written, closed and then renamed onto
// its name; a ring file is written under "{stem}.rings.bin.part" and renamed to "{stem}.rings.bin".
// A process that dies in between leaves the temporary file, and the next `open` publishes a
// complete ".tmp" report and deletes everything else unfinished.
//
// Caps, checked by counting before each write (without a lock, so writers on several threads can
// overshoot by a few): 32 files ending ".json" or ".tmp", 4 ending ".rings.bin" or ".part". Nothing
// here deletes a published report or ring file, so the caps hold across runs.
//
// Copies share one sequence counter: the reports of one process are numbered 1, 2, 3, … in the
// order their writes began (0 only for the unclean-exit report of an earlier run).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vey-common/src/error/file_error.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/failure_report/report.hpp"
#include "vey-common/src/recorder/recorder.hpp"
#include "vey-common/src/runlog/header.hpp"
#include "vey-common/src/runlog/runlog.hpp"

namespace vey_common::failure_report {

using error::FileError;

inline constexpr std::string_view kReportsFolder = "reports";
inline constexpr std::string_view kReportSuffix = ".json";
inline constexpr std::string_view kTempSuffix = ".tmp";
inline constexpr std::string_view kRingsSuffix = ".rings.bin";
inline constexpr std::string_view kRingsTempSuffix = ".part";
inline constexpr std::size_t kReportCountCap = 32;
inline constexpr std::size_t kRingCap = 4;

// "{utc}-{pid}-{seq}-{kind}.json"; a time before 1970 is written as the epoch.
[[nodiscard]] std::string failure_report_name(std::chrono::system_clock::time_point time, std::uint32_t pid,
                                              std::uint32_t sequence, const Cause& cause);

// A report written under its temporary name and not yet published.
struct PendingReport {
  std::filesystem::path temp;
  std::filesystem::path final;
};

// The published report's path, or nothing when the folder already held 32 reports.
using Written = std::optional<std::filesystem::path>;

// What an earlier run left in the logs folder without the clean-exit line.
using EarlierRun = runlog::UncleanRun;

class FailureReportDir {
 public:
  struct Opened;

  // Creates the folder (and its parents), then publishes a complete ".tmp" report (one whose JSON
  // has "cause" and "run"), deletes an incomplete one and every ".part", and keeps anything else.
  // Problems on the way are listed, never fatal; only creating or listing the folder fails it.
  [[nodiscard]] static std::expected<Opened, FileError> open(const std::filesystem::path& data_folder);

  [[nodiscard]] const std::filesystem::path& folder() const noexcept { return folder_; }

  // write_pending, then publish.
  [[nodiscard]] std::expected<Written, FileError> write(const FailureReport& report) const;
  // The report written exclusively under its ".tmp" name (a failed write leaves the partial file
  // for the next `open`), or nothing when the folder is full (the counter then does not move).
  [[nodiscard]] std::expected<std::optional<PendingReport>, FileError> write_pending(
      const FailureReport& report) const;
  // Renames the ".tmp" onto the final name (replacing); on failure the ".tmp" stays for `open`.
  [[nodiscard]] std::expected<void, FileError> publish(const PendingReport& pending) const;
  // The ring file beside `report_path`, with `own_ring` first when given; nothing at the ring cap.
  [[nodiscard]] std::expected<std::optional<std::filesystem::path>, FileError> write_rings(
      const std::filesystem::path& report_path, recorder::Recorder& recorder,
      std::optional<recorder::CapturedRing> own_ring) const;

  // Accounts for an earlier unclean run: completes its panic or escalated report (a log tail
  // "Held" or "Aborted" gets the run's lines), else writes its unclean-exit report (sequence 0,
  // the run's start time and pid), then marks its log reported through `mark` (runlog::mark_reported). Nothing when the
  // folder is full (the log is left for a later start). Safe to repeat after a crash at any step.
  template <class Mark>
  [[nodiscard]] std::expected<std::optional<std::filesystem::path>, FileError> settle(EarlierRun run,
                                                                                      Mark&& mark) const;

  // The number of entries whose name ends with `a` or `b`.
  [[nodiscard]] std::expected<std::size_t, FileError> count(std::string_view a, std::string_view b) const;
  // Every entry's full path, in ascending byte order of the names (the time order of reports).
  [[nodiscard]] std::expected<std::vector<std::filesystem::path>, FileError> entries() const;
  // The folder joined with the file name of `path` followed by `suffix`.
  [[nodiscard]] std::filesystem::path temp_of(const std::filesystem::path& path, std::string_view suffix) const;

  // The number the next report of this process gets.
  [[nodiscard]] std::uint32_t next_sequence() const noexcept { return counter_->load(std::memory_order_acquire); }

 private:
  explicit FailureReportDir(std::filesystem::path folder)
      : folder_(std::move(folder)), counter_(std::make_shared<std::atomic<std::uint32_t>>(1)) {}

  // Steps 1–3 of settling; the path of the report that accounts for the run.
  [[nodiscard]] std::expected<std::optional<std::filesystem::path>, FileError> account_for(
      const EarlierRun& run) const;

  std::filesystem::path folder_;
  std::shared_ptr<std::atomic<std::uint32_t>> counter_;
};

struct FailureReportDir::Opened {
  FailureReportDir dir;
  std::vector<FileError> stale;
};

template <class Mark>
std::expected<std::optional<std::filesystem::path>, FileError> FailureReportDir::settle(EarlierRun run,
                                                                                       Mark&& mark) const {
  auto accounted = account_for(run);
  if (!accounted || !accounted->has_value()) return accounted;
  VEY_TRY(mark(run.path));
  return accounted;
}

// The file's single JSON document; nothing when the file is missing or holds anything else.
[[nodiscard]] std::expected<std::optional<Json>, FileError> read_report(const std::filesystem::path& path);

// Creates or truncates `path` and writes `bytes` (Create or Write on failure).
[[nodiscard]] std::expected<void, FileError> write_replacing(const std::filesystem::path& path,
                                                             std::string_view bytes);

// The content of a report file for `value`: its pretty text, cut to the 256 KiB cap where it can be.
[[nodiscard]] std::string report_file_bytes(Json value);

}  // namespace vey_common::failure_report
