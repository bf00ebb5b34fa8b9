/*
 * Answers the desktop requests with debug log lines; the only state is the `held_` flag of
 * `ProcessActivity`. `begin_activity` sets it, a move hands it on, and `end` clears it, so an
 * activity logs its end once however often its token moves.
 */
#include "vey-client/src/os/linux/shell.hpp"

#include "vey-common/src/logging/log.hpp"

namespace vey_client::os::linux {
namespace {
VEY_LOG_TARGET("vey_client::os");
}  // namespace

void install_default_menu() { VEY_DEBUG("the default application menu has no counterpart here"); }

void activate_at_launch(bool ignoring_other_apps) {
  VEY_DEBUG("activation at launch has no counterpart here", "ignoring_other_apps"_f = ignoring_other_apps);
}

void set_regular_activation_policy() { VEY_DEBUG("the regular activation policy has no counterpart here"); }

void activate(bool ignoring_other_apps) {
  VEY_DEBUG("activation has no counterpart here", "ignoring_other_apps"_f = ignoring_other_apps);
}

ProcessActivity& ProcessActivity::operator=(ProcessActivity&& other) noexcept {
  if (this != &other) {
    // The activity held so far must end before its flag is overwritten, or its end would go
    // unlogged.
    end();
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

ProcessActivity::~ProcessActivity() { end(); }

void ProcessActivity::end() noexcept {
  // Moved-from and default tokens stop here.
  if (!held_) return;
  held_ = false;
  VEY_DEBUG("the process activity ended");
}

ProcessActivity begin_activity(std::uint64_t options, std::string_view reason) {
  VEY_DEBUG("a process activity has no counterpart here", "options"_f = options, "reason"_f = reason);
  return ProcessActivity(true);
}

}  // namespace vey_client::os::linux
