/*
 * Keeps a match's toasts, its latest refusal and the shake of the refused command's key. Expired
 * toasts leave when the next one is added, so readers must check ages themselves.
 */
#include "vey-client/src/play/ui/panels/notes/notes.hpp"

#include <utility>

#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::ui::panels::notes");

namespace vey_client::play::ui::panels::notes {

void Notes::toast(std::string text, ToastKind kind, Instant now) {
  std::erase_if(toasts_, [&](const Toast& held) { return age(held.at, now) >= kToastLife; });
  while (toasts_.size() >= kMaxToasts) toasts_.pop_front();
  toasts_.push_back(Toast{std::move(text), kind, now});
}

void Notes::refuse(std::string reason, keys::Command command, Instant now) {
  // The log line reads `reason`, so it has to come before the move that empties it.
  VEY_INFO(kRefusedEvent, "button"_f = keys::text(command), "tip"_f = reason);
  refusal_ = Refusal{std::move(reason), now};
  refused_ = command;
  shake_since_ = now;
}

void Notes::set_refusal(std::string text, Instant now) { refusal_ = Refusal{std::move(text), now}; }

}  // namespace vey_client::play::ui::panels::notes
