/*
 * Picks the frame's screen by a fixed precedence: an open match's status, then a join, then the
 * menu.
 */
#include "vey-client/src/play/ui_step/screen.hpp"

#include <variant>

namespace vey_client::play::ui_step {

ScreenKind screen_kind(const ScreenFacts& facts) {
  // A status outranks `join`, so a join flag set beside it changes nothing.
  if (facts.status != nullptr) {
    if (std::holds_alternative<vey_protocol::match_status::Ended>(*facts.status)) return ScreenKind::End;
    if (std::holds_alternative<vey_protocol::match_status::Running>(*facts.status) && facts.seated) {
      return ScreenKind::Match;
    }
    return ScreenKind::Lobby;
  }
  if (facts.join) return facts.match_kept ? ScreenKind::Reconnecting : ScreenKind::Connecting;
  return ScreenKind::Menu;
}

}  // namespace vey_client::play::ui_step
