#pragma once
// Settling earlier runs: every earlier run whose log lacks the clean-exit line gets a failure
// report (its own panic or escalated report completed with its log lines, or an unclean-exit
// report), and its log is renamed so that it is settled only once. Problems are logged, never
// returned: nothing here stops a start.
//
// The caps on reports are never freed, so once the folder is full the unclean logs stay and pile
// up. To keep every start's work bounded, only the newest kSettleScanLimit candidate logs are
// read, and a log that cannot be read is skipped with its warning instead of stopping the scan.
#include <cstddef>
#include <string_view>

#include "vey-common/src/failure_report/dir.hpp"
#include "vey-common/src/runlog/runlog.hpp"

namespace vey_common::run {

inline constexpr std::size_t kSettleScanLimit = 32;
inline constexpr std::string_view kNotScannedWarning = "earlier runs were not scanned";
inline constexpr std::string_view kLogNotReadWarning = "an earlier run's log was not read";
inline constexpr std::string_view kSettleFailedWarning = "an earlier run's failure report was not written";

// Settles the earlier unclean runs of `log`'s folder, oldest first.
void settle_earlier_runs(const runlog::RunLog& log, const failure_report::FailureReportDir& reports);

}  // namespace vey_common::run
