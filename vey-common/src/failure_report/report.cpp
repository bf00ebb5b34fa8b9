/*
 * Names the causes and builds the escalated and refused reports. Both builders move in the header,
 * context and log tail supplied by the caller and stamp the current time, which write_pending
 * later puts into the file name.
 */
#include "vey-common/src/failure_report/report.hpp"

#include <type_traits>

namespace vey_common::failure_report {

std::string_view kind_of(const Cause& cause) noexcept {
  return std::visit(
      []<class C>(const C&) -> std::string_view {
        // One of these branches remains for each alternative. A cause added to the variant needs
        // its own line, or the lambda would end without returning a value.
        if constexpr (std::is_same_v<C, cause::Panic>) return "panic";
        if constexpr (std::is_same_v<C, cause::Escalated>) return "escalated";
        if constexpr (std::is_same_v<C, cause::Caught>) return "caught";
        if constexpr (std::is_same_v<C, cause::Survived>) return "survived";
        if constexpr (std::is_same_v<C, cause::UncleanExit>) return "unclean-exit";
        if constexpr (std::is_same_v<C, cause::Refused>) return "refused";
      },
      cause);
}

// What is taken from `error` is stored as strings and JSON owned by the report, so the report can
// outlive the error.
FailureReport FailureReport::escalated(const error::VEYError& error, std::optional<Json> late_stuck,
                                       runlog::RunHeader run, ContextSnapshot context, LogTail tail) {
  return FailureReport{
      .cause = cause::Escalated{.boundary = std::string(error.type_name()),
                                .error = error.error().json(),
                                .at = error.location().text(),
                                .late_stuck = std::move(late_stuck)},
      .run = std::move(run),
      .context = std::move(context),
      .backtrace = error.backtrace().text(),
      .log_tail = std::move(tail),
      .time = std::chrono::system_clock::now(),
  };
}

// There is no error object to take a backtrace from, so that member stays empty.
FailureReport FailureReport::refused(Json notice, runlog::RunHeader run, ContextSnapshot context, LogTail tail) {
  return FailureReport{
      .cause = cause::Refused{.notice = std::move(notice)},
      .run = std::move(run),
      .context = std::move(context),
      .backtrace = std::nullopt,
      .log_tail = std::move(tail),
      .time = std::chrono::system_clock::now(),
  };
}

}  // namespace vey_common::failure_report
