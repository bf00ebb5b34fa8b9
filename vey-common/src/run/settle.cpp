/*
 * Walks the run log folder and hands earlier logs that have a run header but no clean-exit line to
 * the failure reports, at most kSettleScanLimit of them. settle_earlier_runs picks the candidates
 * by file name alone, then opens them one at a time through read_earlier, so a log's lines are
 * held only while that run is settled. A log that fails at either stage costs one warning and the
 * loop goes on to the next.
 */
#include "vey-common/src/run/settle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/file_descriptor.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/runlog/tail.hpp"
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::run {
namespace {

VEY_LOG_TARGET("vey_common::run");

namespace fs = std::filesystem;
using error::FileError;
using error::FileOp;

// One earlier log: its run when unclean, nothing when clean or without a header.
std::expected<std::optional<runlog::UncleanRun>, FileError> read_earlier(const fs::path& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) {
    return std::unexpected(FileError::at(path, FileOp::Read)(std::error_code(errno, std::system_category())));
  }
  const auto first = VEY_TRY(runlog::read_first_line(file.get()), FileError::at(path, FileOp::Read));
  auto header = runlog::read_header(first);
  if (!header) {
    // The run log's own warning, under its target: the file stays as it is and is offered again.
    VEY_LOG_TARGET("vey_common::runlog");
    VEY_WARN(runlog::kNoHeaderWarning, "log"_f = path);
    return std::nullopt;
  }
  auto tail = VEY_TRY(runlog::read_tail(file.get(), runlog::kTailLines), FileError::at(path, FileOp::Read));
  if (tail.last == runlog::kCleanExitLine) return std::nullopt;
  return runlog::UncleanRun{path, std::move(*header), std::move(tail.lines)};
}

}  // namespace

void settle_earlier_runs(const runlog::RunLog& log, const failure_report::FailureReportDir& reports) {
  auto logs = runlog::paths_ending(log.folder(), runlog::kLogSuffix);
  if (!logs) {
    VEY_WARN(kNotScannedWarning, "error"_f = error::json(logs.error()));
    return;
  }
  std::vector<fs::path> candidates;
  for (fs::path& path : *logs) {
    // Reported logs also end with kLogSuffix (".reported.jsonl" ends with ".jsonl"), so the
    // listing includes them and they are dropped here. This run's own log has no clean-exit line
    // yet and would otherwise be taken for an unclean one.
    if (path == log.path() || text::lossy_utf8(path.filename().native()).ends_with(runlog::kReportedSuffix)) continue;
    candidates.push_back(std::move(path));
  }
  // Names begin with the start time, so the newest candidates are the last ones.
  if (candidates.size() > kSettleScanLimit) {
    // With 40 candidates the first 8 go and the last 32 stay, still oldest first.
    candidates.erase(candidates.begin(), candidates.end() - static_cast<std::ptrdiff_t>(kSettleScanLimit));
  }
  for (const fs::path& path : candidates) {
    auto run = read_earlier(path);
    if (!run) {
      VEY_WARN(kLogNotReadWarning, "error"_f = error::json(run.error()));
      continue;
    }
    if (!run->has_value()) continue;
    // The rename is passed along as a function, not called here.
    auto settled = reports.settle(std::move(**run), runlog::mark_reported);
    if (!settled) VEY_WARN(kSettleFailedWarning, "error"_f = error::json(settled.error()));
  }
}

}  // namespace vey_common::run
