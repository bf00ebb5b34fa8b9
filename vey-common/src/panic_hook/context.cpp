/*
 * Holds the process-wide report context and copies it field by field into a snapshot for failure
 * reports.
 */
#include "vey-common/src/panic_hook/context.hpp"

#include "vey-common/src/logging/log.hpp"

namespace vey_common::panic_hook {
namespace {
VEY_LOG_TARGET("vey_common::panic_hook");
}  // namespace

namespace detail {
void warn_context_locked() { VEY_WARN(kContextLockedWarning); }
}  // namespace detail

ReportContextFields& report_context() noexcept {
  // Never destroyed: reports may be made while statics are torn down.
  static auto* fields = new ReportContextFields();
  return *fields;
}

failure_report::ContextSnapshot report_context_snapshot() {
  if (!detail::context_installed()) return failure_report::context::Unset{};
  ReportContextFields& fields = report_context();
  // Each copy takes and releases its own field's lock, so no two are held at once.
  auto adapter = fields.adapter.copy();
  // Only the outer optional is tested: empty means the lock was not had. A field never set passes
  // and stays null in the snapshot.
  if (!adapter) return failure_report::context::Locked{};
  auto settings = fields.settings.copy();
  if (!settings) return failure_report::context::Locked{};
  auto session = fields.session.copy();
  if (!session) return failure_report::context::Locked{};
  return failure_report::context::Taken{failure_report::ReportContext{
      .adapter = std::move(*adapter), .settings = std::move(*settings), .session = std::move(*session)}};
}

}  // namespace vey_common::panic_hook
