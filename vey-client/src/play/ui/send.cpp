// Ui::send: the one way an order leaves the in-match UI.
#include <utility>

#include "vey-client/src/play/ui/ui.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::ui");

namespace vey_client::play::ui {

namespace {

// A full queue drains on its own; every other refusal means the order can't reach the spoke now.
std::string_view not_sent_toast(NotSent why) { return why == NotSent::Full ? kNotSentBackedUp : kNotSentNoLink; }

}  // namespace

bool Ui::send(vey_protocol::Order order, const FrameIn& in) {
  if (in.orders == nullptr) {
    notices.notes.toast(std::string(kNotSentNoLink), ToastKind::Flagged, in.now);
    return false;
  }
  const vey_protocol::ShipId ship = order.ship;
  vey_protocol::Command command = order.command;
  const auto slot = in.orders->send(std::move(order));
  if (!slot) {
    VEY_WARN(kOrderNotSent, "not_sent"_f = vey_common::error::json(slot.error()));
    notices.notes.toast(std::string(not_sent_toast(slot.error())), ToastKind::Flagged, in.now);
    return false;
  }
  watch.shown.sent(ship, command, *slot);
  return true;
}

}  // namespace vey_client::play::ui
