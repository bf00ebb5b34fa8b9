/*
 * Keeps failure reports in one folder by writing each text whole to a temporary file there and
 * then renaming it, so the final name does not show a half-written report. New reports go through
 * write_pending and publish, which create the temporary file exclusively; account_for handles an
 * earlier run and truncates instead, so that it can be repeated. The sorted listing from `entries`
 * serves the caps, the clean-up in `open` and the search for an earlier run's report. Failures
 * come back as a FileError holding the path and the operation.
 */
#include "vey-common/src/failure_report/dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/failure_report/probe.hpp"
#include "vey-common/src/file_descriptor.hpp"
#include "vey-common/src/failure_report/size_cap.hpp"
#include "vey-common/src/logging/utc.hpp"
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::failure_report {
namespace {

namespace fs = std::filesystem;
using error::FileOp;

std::error_code last_os_error() { return std::error_code(errno, std::system_category()); }

FileError file_error(const fs::path& path, FileOp op, const std::error_code& code) {
  return FileError::at(path, op)(code);
}

// The file name as text; bytes that are not UTF-8 become U+FFFD.
std::string name_text(const fs::path& path) { return text::lossy_utf8(path.filename().native()); }

bool ends_with(std::string_view name, std::string_view suffix) { return name.ends_with(suffix); }

// Writes every byte into `fd`, going on after short writes and interruptions.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal arrived before any byte was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    // After a short write of 4096 out of 10000 bytes, the remaining 5904 go into the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// An existing `to` is replaced in one step, so its readers see either the old or the new content.
// The error names `from`, the file that stays behind.
std::expected<void, FileError> rename_onto(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(file_error(from, FileOp::Rename, last_os_error()));
  return {};
}

// The presence of both keys decides; their values are not looked at.
bool is_report(const Json& value) { return value.is_object() && value.contains("cause") && value.contains("run"); }

// A report that explains its run's end: a panic or escalated cause.
bool explains_end(const Json& report) {
  // A missing cause, or one that is not a JSON object, counts as not explaining the end.
  const auto cause = report.find("cause");
  return cause != report.end() && cause->is_object() && (cause->contains("Panic") || cause->contains("Escalated"));
}

}  // namespace

// The sequence keeps two reports of one process apart when their times are equal. The suffix is
// what `count` and account_for later look for.
std::string failure_report_name(std::chrono::system_clock::time_point time, std::uint32_t pid,
                                std::uint32_t sequence, const Cause& cause) {
  return fmt::format("{}-{}-{}-{}{}", logging::utc_name(time), pid, sequence, kind_of(cause), kReportSuffix);
}

// New, completed and unclean-exit reports all get their content here, so the size cut applies to
// each of them.
std::string report_file_bytes(Json value) { return report_bytes(std::move(value)); }

std::expected<FailureReportDir::Opened, FileError> FailureReportDir::open(const fs::path& data_folder) {
  fs::path folder = data_folder / kReportsFolder;
  std::error_code code;
  // A folder that already exists leaves `code` clear, so later starts pass through here too.
  fs::create_directories(folder, code);
  if (code) return std::unexpected(file_error(folder, FileOp::CreateDir, code));

  // `folder` is moved from here on; the path lives in `opened.dir`.
  Opened opened{FailureReportDir(std::move(folder)), {}};
  // The listing is finished before the first rename or delete, so the changes below cannot disturb
  // the iteration.
  const auto listed = VEY_TRY(opened.dir.entries());
  for (const fs::path& entry : listed) {
    const std::string name = name_text(entry);
    if (ends_with(name, kTempSuffix)) {
      auto read = read_report(entry);
      // A failed read says nothing about the content, so the file stays and the error is listed;
      // deleting it could lose a complete report.
      if (!read) {
        opened.stale.push_back(std::move(read).error());
      } else if (read->has_value() && is_report(**read)) {
        fs::path final = entry;
        final.replace_extension();  // drops ".tmp"
        // May replace a published report of the same name. That is wanted when account_for had
        // written the completed text but not yet renamed it.
        if (auto renamed = rename_onto(entry, final); !renamed) opened.stale.push_back(std::move(renamed).error());
      } else if (::unlink(entry.c_str()) != 0 && errno != ENOENT) {
        opened.stale.push_back(file_error(entry, FileOp::Delete, last_os_error()));
      }
    } else if (ends_with(name, kRingsTempSuffix)) {
      // Ring data is deleted without looking inside, unlike a ".tmp" report, which may turn out
      // complete.
      if (::unlink(entry.c_str()) != 0 && errno != ENOENT) {
        opened.stale.push_back(file_error(entry, FileOp::Delete, last_os_error()));
      }
    }
  }
  return opened;
}

std::expected<std::vector<fs::path>, FileError> FailureReportDir::entries() const {
  std::vector<fs::path> paths;
  std::error_code code;
  // Construction and increment both report through `code` instead of throwing. A failure midway
  // drops the partial list, since a short list would make the caps count too few files.
  fs::directory_iterator it(folder_, code);
  for (; !code && it != fs::directory_iterator(); it.increment(code)) paths.push_back(it->path());
  if (code) return std::unexpected(file_error(folder_, FileOp::ReadDir, code));
  // The paths share the folder prefix, so comparing them whole orders them by file name.
  std::sort(paths.begin(), paths.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return paths;
}

// Only the end of the name matters: "x.json.tmp" matches ".tmp" but not ".json". An entry matching
// both suffixes counts once.
std::expected<std::size_t, FileError> FailureReportDir::count(std::string_view a, std::string_view b) const {
  const auto listed = VEY_TRY(entries());
  return static_cast<std::size_t>(std::count_if(listed.begin(), listed.end(), [&](const fs::path& p) {
    const std::string name = name_text(p);
    return ends_with(name, a) || ends_with(name, b);
  }));
}

// Appends to the name instead of replacing its extension: "x.json" becomes "x.json.tmp", from
// which `open` gets "x.json" back by dropping the last extension.
fs::path FailureReportDir::temp_of(const fs::path& path, std::string_view suffix) const {
  return folder_ / (path.filename().native() + std::string(suffix));
}

std::expected<std::optional<PendingReport>, FileError> FailureReportDir::write_pending(
    const FailureReport& report) const {
  // Unpublished ".tmp" files count as well, because the next `open` may turn them into reports.
  if (VEY_TRY(count(kReportSuffix, kTempSuffix)) >= kReportCountCap) return std::nullopt;
  // The atomic increment gives concurrent writers different numbers. A number taken by a write
  // that fails further down is not given back.
  const std::uint32_t sequence = counter_->fetch_add(1, std::memory_order_acq_rel);
  const auto pid = static_cast<std::uint32_t>(::getpid());
  PendingReport pending;
  pending.final = folder_ / failure_report_name(report.time, pid, sequence, report.cause);
  pending.temp = temp_of(pending.final, kTempSuffix);

  const std::string bytes = report_file_bytes(error::json(report));
  // O_EXCL turns an existing file of this name into a Create error instead of overwriting its
  // content.
  FileDescriptor file(::open(pending.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.is_open()) return std::unexpected(file_error(pending.temp, FileOp::Create, last_os_error()));
  probe(Step::Created);
  auto written = write_all(file.get(), bytes);
  // Closing can still report a write problem, so it is checked before the file counts as written.
  // An earlier write error is kept in preference to the closing one.
  if (const std::error_code closed = file.close(); closed && written) written = std::unexpected(closed);
  VEY_TRY(written, [&](std::error_code code) { return file_error(pending.temp, FileOp::Write, code); });
  probe(Step::Written);
  return pending;
}

std::expected<void, FileError> FailureReportDir::publish(const PendingReport& pending) const {
  return rename_onto(pending.temp, pending.final);
}

std::expected<Written, FileError> FailureReportDir::write(const FailureReport& report) const {
  const auto pending = VEY_TRY(write_pending(report));
  // A full folder is a success with an empty path, not an error.
  if (!pending) return Written{};
  VEY_TRY(publish(*pending));
  return Written{pending->final};
}

std::expected<std::optional<fs::path>, FileError> FailureReportDir::write_rings(
    const fs::path& report_path, recorder::Recorder& recorder, std::optional<recorder::CapturedRing> own_ring) const {
  if (VEY_TRY(count(kRingsSuffix, kRingsTempSuffix)) >= kRingCap) return std::nullopt;
  // For the report "x.json" the stem is "x", the ring file "x.rings.bin" and its temporary file
  // "x.rings.bin.part". The shared stem ties the ring file to its report.
  std::string stem = name_text(report_path);
  if (ends_with(stem, kReportSuffix)) stem.resize(stem.size() - kReportSuffix.size());
  fs::path ring_path = folder_ / (stem + std::string(kRingsSuffix));
  const fs::path part = temp_of(ring_path, kRingsTempSuffix);
  VEY_TRY(recorder.write_rings(std::move(own_ring), part, ring_path));
  return ring_path;
}

std::expected<std::optional<fs::path>, FileError> FailureReportDir::account_for(const EarlierRun& run) const {
  // Reports store the header as JSON, so the run is matched by comparing the whole header in that
  // form.
  const Json header_value = error::json(run.header);
  for (const fs::path& entry : VEY_TRY(entries())) {
    if (!ends_with(name_text(entry), kReportSuffix)) continue;
    auto read = VEY_TRY(read_report(entry));
    // Reports of other kinds are passed over: a run with nothing but caught panics on file still
    // gets an unclean-exit report below.
    if (!read || !read->is_object() || !explains_end(*read)) continue;
    if (const auto it = read->find("run"); it == read->end() || *it != header_value) continue;
    Json& report = *read;
    // A tail that already holds lines is left alone, so a repeated call rewrites nothing. A
    // missing tail becomes null here, matches neither text and also leaves the file unchanged.
    if (report["log_tail"] == Json("Held") || report["log_tail"] == Json("Aborted")) {
      report["log_tail"] = error::json(log_tail::Lines{run.tail});
      const fs::path temp = temp_of(entry, kTempSuffix);
      VEY_TRY(write_replacing(temp, report_file_bytes(std::move(report))));
      probe(Step::Replaced);
      VEY_TRY(rename_onto(temp, entry));
    }
    return entry;
  }

  const FailureReport unclean{
      .cause = cause::UncleanExit{},
      .run = run.header,
      .context = context::DeadRun{},
      .backtrace = std::nullopt,
      .log_tail = log_tail::Lines{run.tail},
      .time = run.header.started,
  };
  // Name parts taken from the run itself give the same path on each attempt, which lets the check
  // below find a report written earlier.
  const fs::path path = folder_ / failure_report_name(run.header.started, run.header.pid, 0, unclean.cause);
  // Looked up before the cap is checked, so a full folder does not hide a report that an earlier
  // attempt already published. The header comparison rejects a file of that name about another
  // run.
  if (const auto earlier = VEY_TRY(read_report(path)); earlier && earlier->is_object()) {
    if (const auto it = earlier->find("run"); it != earlier->end() && *it == header_value) return path;
  }
  if (VEY_TRY(count(kReportSuffix, kTempSuffix)) >= kReportCountCap) return std::nullopt;
  const fs::path temp = temp_of(path, kTempSuffix);
  // The temporary name repeats between attempts, so a leftover file is truncated; exclusive
  // creation would fail on it.
  VEY_TRY(write_replacing(temp, report_file_bytes(error::json(unclean))));
  probe(Step::Replaced);
  VEY_TRY(rename_onto(temp, path));
  return path;
}

std::expected<std::optional<Json>, FileError> read_report(const fs::path& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) {
    // A missing file is an ordinary answer here; other open failures are errors.
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(file_error(path, FileOp::Read, last_os_error()));
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(file_error(path, FileOp::Read, last_os_error()));
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  // With exceptions off, an empty or half-written file gives a discarded value, which is returned
  // as nothing. This is how `open` recognises an incomplete ".tmp" file.
  Json value = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Truncation destroys the old content before the new is written, so account_for passes a temporary
// name and renames afterwards.
std::expected<void, FileError> write_replacing(const fs::path& path, std::string_view bytes) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.is_open()) return std::unexpected(file_error(path, FileOp::Create, last_os_error()));
  auto written = write_all(file.get(), bytes);
  if (const std::error_code closed = file.close(); closed && written) written = std::unexpected(closed);
  VEY_TRY(written, [&](std::error_code code) { return file_error(path, FileOp::Write, code); });
  return {};
}

}  // namespace vey_common::failure_report
