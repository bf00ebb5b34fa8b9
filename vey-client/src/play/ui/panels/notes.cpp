/*
 * Holds a match's toasts and its latest refusal; toasts age out when another is added, so a reader
 * must test ages itself.
 */
#include "vey-client/src/play/ui/panels/notes.hpp"

#include <utility>

namespace vey_client::play::ui::panels::notes {

void Notes::toast(std::string text, ToastKind kind, Instant now) {
  // Expired toasts go before the size test, so they never cost a live toast its place.
  std::erase_if(toasts_, [&](const Toast& held) { return now - held.at >= kToastLife; });
  while (toasts_.size() >= kMaxToasts) toasts_.pop_front();
  toasts_.push_back(Toast{std::move(text), kind, now});
}

void Notes::refuse(std::uint16_t command, std::string text, Instant now) {
  refusal_ = Refusal{std::move(text), now, command};
}

void Notes::set_refusal(std::string text, Instant now) { refusal_ = Refusal{std::move(text), now, std::nullopt}; }

}  // namespace vey_client::play::ui::panels::notes
