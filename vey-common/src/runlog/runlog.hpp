#pragma once
// The run log: one file of JSON lines per run in the folder "logs" of the data folder.
//
//   auto [log, stale] = VEY_TRY(RunLog::open(data_folder, RunHeader::this_run(role::Client{})));
//   builder.with(std::make_unique<logging::JsonLinesLayer>(log.writer()), logging::level_filter(Info));
//   …
//   std::move(log).close_clean();   // appends {"event":"clean-exit"}
//
// The first line is the run's header, every later line one event, and a run that closes cleanly
// ends its log with the clean-exit line; a log without it belongs to a run that ended uncleanly,
// which the next start finds with `unclean_runs`. Writing never blocks a logging thread for long:
// a line that cannot get the file's lock within the try-lock ladder is counted, and the count is
// written as {"event":"dropped","count":N} before the next line that gets through.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vey-common/src/error/file_error.hpp"
#include "vey-common/src/file_descriptor.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/runlog/header.hpp"
#include "vey-common/src/runlog/tail.hpp"

namespace vey_common::runlog {

inline constexpr std::string_view kLogsFolder = "logs";
inline constexpr std::string_view kLogSuffix = ".jsonl";
inline constexpr std::string_view kNewSuffix = ".new";
inline constexpr std::string_view kReportedSuffix = ".reported.jsonl";
inline constexpr std::string_view kCleanExitLine = "{\"event\":\"clean-exit\"}";
inline constexpr std::size_t kLogsKept = 20;
inline constexpr std::size_t kTailLines = 200;
// Logged (target "vey_common::runlog", field "log") for a log whose first line is no run header.
inline constexpr std::string_view kNoHeaderWarning = "a run log without a run header was skipped";

enum class LogState : std::uint8_t {
  Open,         // lines are written
  Ended,        // a write failed; every later line is discarded
  Closed,       // closed with the clean-exit line, or renamed as reported
  LeftUnclean,  // closed without the clean-exit line because a report is left to the next start
};

// The writer state shared by the run log, its line writer and its closers.
struct Shared {
  explicit Shared(FileDescriptor fd) noexcept : fd(std::move(fd)) {}
  explicit Shared(int fd) noexcept : fd(fd) {}

  std::mutex lock;  // guards fd's writes and state
  FileDescriptor fd;
  LogState state = LogState::Open;
  std::atomic<std::uint64_t> dropped{0};
  std::atomic<bool> report_later{false};
};

// Writes each formatted event line into the run log; never reports a failure to the facility.
class RunLogWriter final : public logging::LineWriter {
 public:
  explicit RunLogWriter(std::shared_ptr<Shared> shared) noexcept : shared_(std::move(shared)) {}
  void write(std::string_view line) override;

 private:
  std::shared_ptr<Shared> shared_;
};

enum class CloseOutcome : std::uint8_t {
  Closed,       // the clean-exit line was written, or the ended log was renamed as reported
  LeftUnclean,  // a report is left to the next start: no clean-exit line
  Held,         // the log's lock could not be had; nothing was written
};

// Closes the log from wherever it is held.
class LogCloser {
 public:
  LogCloser(std::filesystem::path path, std::shared_ptr<Shared> shared)
      : path_(std::move(path)), shared_(std::move(shared)) {}
  // The outcome, or the FileError of a failed rename of an ended log.
  [[nodiscard]] std::expected<CloseOutcome, error::FileError> close_clean() &&;

 private:
  std::filesystem::path path_;
  std::shared_ptr<Shared> shared_;
};

struct UncleanRun {
  std::filesystem::path path;
  RunHeader header;
  std::vector<std::string> tail;  // at most 200 lines, oldest first, without the header
};

// Why `RunLog::tail` has no lines.
struct TailHeld {};
struct TailUnreadable {
  error::IoFailure source;
};
using TailError = std::variant<TailHeld, TailUnreadable>;

class RunLog {
 public:
  struct Opened;

  // Creates "logs" with its parents, writes the header into "{name}.new", renames it to its final
  // name (never over an existing file), then keeps the folder: at most 20 logs, never deleting an
  // unclean one, and no ".new" leftovers. Problems with other files are listed, not fatal.
  [[nodiscard]] static std::expected<Opened, error::FileError> open(const std::filesystem::path& data_folder,
                                                                    const RunHeader& header);

  [[nodiscard]] const std::filesystem::path& folder() const noexcept { return folder_; }
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
  [[nodiscard]] const RunHeader& header() const noexcept { return header_; }

  // The line writer for the JSON-lines layer.
  [[nodiscard]] std::shared_ptr<RunLogWriter> writer() const;
  [[nodiscard]] LogCloser closer() const { return LogCloser(path_, shared_); }
  // Leaves the log without its clean-exit line at the close: the run's report is left to the next
  // start. Set once, never cleared.
  void report_later() noexcept { shared_->report_later.store(true, std::memory_order_release); }

  // Up to the last 200 lines of this run's log, oldest first, without the header.
  [[nodiscard]] std::expected<std::vector<std::string>, TailError> tail() const;

  [[nodiscard]] std::expected<CloseOutcome, error::FileError> close_clean() &&;

  // Earlier runs of the folder whose logs lack the clean-exit line, in file-name order.
  [[nodiscard]] std::expected<std::vector<UncleanRun>, error::FileError> unclean_runs() const;

 private:
  RunLog(std::filesystem::path folder, std::filesystem::path path, RunHeader header, std::shared_ptr<Shared> shared)
      : folder_(std::move(folder)), path_(std::move(path)), header_(std::move(header)), shared_(std::move(shared)) {}

  std::filesystem::path folder_;
  std::filesystem::path path_;
  RunHeader header_;
  std::shared_ptr<Shared> shared_;
};

struct RunLog::Opened {
  RunLog log;
  std::vector<error::FileError> stale;
};

// Renames a log to its ".reported.jsonl" name in the same folder.
[[nodiscard]] std::expected<void, error::FileError> mark_reported(const std::filesystem::path& path);

// The folder's entries whose file name ends with `suffix`, in ascending byte order.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, error::FileError> paths_ending(
    const std::filesystem::path& folder, std::string_view suffix);

}  // namespace vey_common::runlog
