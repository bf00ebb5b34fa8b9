/*
 * Does the parts of the screens' acts that can come to nothing: building a fleet, opening a link,
 * keeping feedback. A failed link or save is logged as a warning, then reaches the player through
 * the return value or the paint state.
 */
#include "vey-client/src/play/screens/acts.hpp"

#include <utility>

VEY_LOG_TARGET("vey_client::play::screens::acts");

namespace vey_client::play::screens {

std::optional<vey_protocol::FleetCounts> fleet_of(const FleetPicks& picks) {
  std::vector<vey_protocol::FleetCounts::Entry> entries;
  for (const auto& [id, count] : picks) {
    // Zero counts drop out: picks of 2 and 0 give one entry, with 2.
    if (auto ships = vey_protocol::NonZeroU16::make(count)) entries.emplace_back(id, *ships);
  }
  return vey_protocol::FleetCounts::make(std::move(entries));
}

bool open_with(os::linux::Openers& openers, std::string_view opener, std::string_view link) {
  auto started = openers.start(opener, link);
  if (started) return true;
  VEY_WARN(kLinkDidNotOpen, "opener"_f = opener, "link"_f = link,
           "error"_f = vey_common::error::json(started.error()));
  return false;
}

void feedback_saved(PaintState& paint, std::string text,
                    const std::expected<std::filesystem::path, store::FeedbackNotWritten>& saved) {
  if (saved) {
    VEY_DEBUG(kFeedbackSaved, "path"_f = saved->string());
    return;
  }
  VEY_WARN(kFeedbackNotSaved, "why"_f = saved.error().text());
  // The text returns only to an empty field, so words typed since are not overwritten.
  if (paint.feedback.empty()) paint.feedback = std::move(text);
  paint.sent_at.reset();
}

}  // namespace vey_client::play::screens
