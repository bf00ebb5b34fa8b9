#include "vey-common/src/runlog/runlog.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/sync/try_lock.hpp"
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::runlog {
namespace {

VEY_LOG_TARGET("vey_common::runlog");

namespace fs = std::filesystem;
using error::FileError;
using error::FileOp;
using error::IoFailure;

constexpr std::string_view kEndedMessage = "vey: the run log ended: {}\n";

FileError file_error(const fs::path& path, FileOp op, int number) { return FileError{path, op, IoFailure::os(number)}; }

// One whole write of `bytes`; a short write is continued, so that a line is never left half-done
// by an interrupted call.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string dropped_line(std::uint64_t count) {
  return "{\"event\":\"dropped\",\"count\":" + std::to_string(count) + "}\n";
}

// Writes the dropped line for the count taken now, if any; an errno on failure (the count is lost).
int write_dropped(Shared& shared) {
  const std::uint64_t count = shared.dropped.exchange(0, std::memory_order_acq_rel);
  return count == 0 ? 0 : write_all(shared.fd.get(), dropped_line(count));
}

void report_ended(int number) {
  const std::string message = IoFailure::os(number).message;
  std::string text(kEndedMessage);
  text.replace(text.find("{}"), 2, message);
  (void)write_all(STDERR_FILENO, text);
}

std::string file_name_text(const fs::path& path) { return text::lossy_utf8(path.filename().native()); }

bool delete_file(const fs::path& path, std::vector<FileError>& problems) {
  if (::unlink(path.c_str()) == 0) return true;
  problems.push_back(file_error(path, FileOp::Delete, errno));
  return false;
}

// Moves `from` onto `to` unless `to` exists; 0 or the errno. Some file systems (NFS among them)
// refuse the no-replace flag with EINVAL; there a hard link, which never replaces either, takes its
// place, and the old name goes afterwards.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  // The log is in place under its name; a ".new" left behind goes at a later start's upkeep.
  (void)::unlink(from.c_str());
  return 0;
}

// Step 6 of opening: at most 20 logs, unclean ones kept, ".new" leftovers removed.
std::vector<FileError> keep_folder(const fs::path& folder, const fs::path& own) {
  std::vector<FileError> problems;
  auto logs = paths_ending(folder, kLogSuffix);
  if (!logs) {
    problems.push_back(std::move(logs.error()));
  } else {
    std::size_t to_delete = logs->size() >= kLogsKept ? logs->size() - kLogsKept : 0;
    for (const fs::path& path : *logs) {
      if (to_delete == 0) break;
      if (path == own) continue;
      if (file_name_text(path).ends_with(kReportedSuffix)) {
        if (delete_file(path, problems)) --to_delete;
        continue;
      }
      const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      if (!file.is_open()) {
        problems.push_back(file_error(path, FileOp::Read, errno));
        continue;
      }
      const auto tail = read_tail(file.get(), 0);
      if (!tail) {
        problems.push_back(FileError{path, FileOp::Read, IoFailure::of(tail.error())});
        continue;
      }
      // A log without its clean-exit line waits to be settled by a later start.
      if (tail->last == kCleanExitLine && delete_file(path, problems)) --to_delete;
    }
  }
  auto leftovers = paths_ending(folder, kNewSuffix);
  if (!leftovers) {
    problems.push_back(std::move(leftovers.error()));
  } else {
    for (const fs::path& path : *leftovers) (void)delete_file(path, problems);
  }
  return problems;
}

}  // namespace

void RunLogWriter::write(std::string_view line) {
  Shared& shared = *shared_;
  auto lock = sync::try_lock_ladder(shared.lock);
  if (!lock.owns_lock()) {
    shared.dropped.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  if (shared.state != LogState::Open) return;
  int failure = write_dropped(shared);
  if (failure == 0) failure = write_all(shared.fd.get(), line);
  if (failure != 0) {
    shared.state = LogState::Ended;
    lock.unlock();
    report_ended(failure);
  }
}

std::expected<CloseOutcome, FileError> LogCloser::close_clean() && {
  Shared& shared = *shared_;
  const auto lock = sync::try_lock_ladder(shared.lock);
  if (!lock.owns_lock()) return CloseOutcome::Held;
  const bool later = shared.report_later.load(std::memory_order_acquire);
  switch (shared.state) {
    case LogState::Open:
      if (later) {
        (void)write_dropped(shared);
        shared.state = LogState::LeftUnclean;
        return CloseOutcome::LeftUnclean;
      }
      if (write_dropped(shared) == 0 && write_all(shared.fd.get(), std::string(kCleanExitLine) + "\n") == 0) {
        shared.state = LogState::Closed;
        return CloseOutcome::Closed;
      }
      shared.state = LogState::Ended;
      [[fallthrough]];
    case LogState::Ended:
      if (later) {
        shared.state = LogState::LeftUnclean;
        return CloseOutcome::LeftUnclean;
      }
      // The next start must not take this run for an unclean one.
      VEY_TRY(mark_reported(path_));
      shared.state = LogState::Closed;
      return CloseOutcome::Closed;
    case LogState::Closed: return CloseOutcome::Closed;
    case LogState::LeftUnclean: return CloseOutcome::LeftUnclean;
  }
  return CloseOutcome::Closed;
}

std::expected<RunLog::Opened, FileError> RunLog::open(const fs::path& data_folder, const RunHeader& header) {
  const fs::path folder = data_folder / kLogsFolder;
  std::error_code created;
  fs::create_directories(folder, created);
  if (created) return std::unexpected(FileError{folder, FileOp::CreateDir, IoFailure::of(created)});

  const std::string name = header.log_name();
  const fs::path path = folder / name;
  const fs::path fresh = folder / (name + std::string(kNewSuffix));
  FileDescriptor file(::open(fresh.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.is_open()) return std::unexpected(file_error(fresh, FileOp::Create, errno));

  // A header the JSON writer refuses (a start before 1970) is written as the string of its debug text.
  const std::string line = error::compact(error::json(header)) + "\n";
  if (const int failure = write_all(file.get(), line); failure != 0) {
    return std::unexpected(file_error(fresh, FileOp::Write, failure));
  }
  // Never over an existing log: under a clock before 1970 every run of one process id gets the
  // same name, and an earlier run's log (perhaps not yet settled) must survive.
  if (const int failure = rename_no_replace(fresh, path); failure != 0) {
    return std::unexpected(file_error(fresh, FileOp::Rename, failure));
  }
  std::vector<FileError> stale = keep_folder(folder, path);
  auto shared = std::make_shared<Shared>(std::move(file));
  return Opened{RunLog(folder, path, header, std::move(shared)), std::move(stale)};
}

std::shared_ptr<RunLogWriter> RunLog::writer() const { return std::make_shared<RunLogWriter>(shared_); }

std::expected<std::vector<std::string>, TailError> RunLog::tail() const {
  const auto lock = sync::try_lock_ladder(shared_->lock);
  if (!lock.owns_lock()) return std::unexpected(TailHeld{});
  auto tail = VEY_TRY(read_tail(shared_->fd.get(), kTailLines),
                      [](std::error_code code) { return TailUnreadable{IoFailure::of(code)}; });
  return std::move(tail.lines);
}

std::expected<CloseOutcome, FileError> RunLog::close_clean() && { return closer().close_clean(); }

std::expected<std::vector<UncleanRun>, FileError> RunLog::unclean_runs() const {
  const auto logs = VEY_TRY(paths_ending(folder_, kLogSuffix));
  std::vector<UncleanRun> runs;
  for (const fs::path& path : logs) {
    if (path == path_ || file_name_text(path).ends_with(kReportedSuffix)) continue;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open()) return std::unexpected(file_error(path, FileOp::Read, errno));
    const auto unreadable = [&](std::error_code code) { return FileError{path, FileOp::Read, IoFailure::of(code)}; };
    const auto first = VEY_TRY(read_first_line(file.get()), unreadable);
    auto header = read_header(first);
    if (!header) {
      VEY_WARN(kNoHeaderWarning, "log"_f = path);
      continue;
    }
    auto tail = VEY_TRY(read_tail(file.get(), kTailLines), unreadable);
    if (tail.last == kCleanExitLine) continue;
    runs.push_back(UncleanRun{path, std::move(*header), std::move(tail.lines)});
  }
  return runs;
}

std::expected<void, FileError> mark_reported(const fs::path& path) {
  std::string stem = file_name_text(path);
  if (stem.ends_with(kLogSuffix)) stem.resize(stem.size() - kLogSuffix.size());
  const fs::path target = path.parent_path() / (stem + std::string(kReportedSuffix));
  if (::rename(path.c_str(), target.c_str()) != 0) return std::unexpected(file_error(path, FileOp::Rename, errno));
  return {};
}

std::expected<std::vector<fs::path>, FileError> paths_ending(const fs::path& folder, std::string_view suffix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::unexpected(file_error(folder, FileOp::ReadDir, errno));
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int failure = errno;
      ::closedir(dir);
      if (failure != 0) return std::unexpected(file_error(folder, FileOp::ReadDir, failure));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (text::lossy_utf8(name).ends_with(suffix)) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<fs::path> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(folder / name);
  return paths;
}

}  // namespace vey_common::runlog
