/*
 * Tallies the picture's locks in one pass, skipping targets that are unseen, unowned or another
 * player's.
 */
#include "vey-client/src/play/ui/labels/threats.hpp"

#include <algorithm>

namespace vey_client::play::ui::labels {

std::vector<Threat> own_threats(const PictureView& view) {
  const picture::Contents& contents = view.contents();
  std::vector<Threat> out;
  for (const picture::SeenLock& lock : contents.ships.locks()) {
    const auto target = contents.ships.seen(lock.target, contents.viewer);
    if (!target || !target->owner || *target->owner != contents.viewer) continue;
    // Inserting at the search's result keeps `out` sorted, which the next search needs. Two locks
    // on a ship, one of them `Held`, give made 1, total 2.
    auto at = std::ranges::lower_bound(out, lock.target, {}, &Threat::ship);
    if (at == out.end() || at->ship != lock.target) at = out.insert(at, Threat{lock.target, 0, 0});
    ++at->total;
    if (std::holds_alternative<vey_protocol::lock_state::Held>(lock.state)) ++at->made;
  }
  return out;
}

}  // namespace vey_client::play::ui::labels
