/*
 * Labels ships with the state of the locks on them. The first part goes through the selected
 * ship's held locks and adds a countdown and weapon tags to each target; the second shows the
 * enemy lock counts and needs no selection. Both place their labels around the ship's mark by its
 * centre and radius, and skip a ship that has no place.
 */
#include <fmt/format.h>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/labels/kinds.hpp"
#include "vey-client/src/play/ui/labels/mark_place.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"
#include "vey-client/src/play/ui/weapons/orders.hpp"

namespace vey_client::play::ui::labels {

namespace {

// Seconds as a float from whole seconds and the nanoseconds left over, as the countdowns read.
float seconds_of(std::chrono::nanoseconds left) {
  // The split keeps the fraction exact enough in a float: 2.5 s becomes 2 plus 500,000,000 / 1e9.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
  return static_cast<float>(whole.count()) + static_cast<float>((left - whole).count()) / 1e9f;
}

}  // namespace

void locks(Out& out, const LabelIn& in, std::span<const Rect> avoid) {
  const picture::Contents& contents = in.view.contents();
  const auto place_of = [&](vey_protocol::ShipId ship) {
    return mark_place(in.view, in.ui.labels.push, in.camera, in.time, ship);
  };
  if (in.ui.selection.ship && contents.ships.seen(*in.ui.selection.ship, contents.viewer)) {
    const vey_protocol::ShipId selected = *in.ui.selection.ship;
    const auto lasers = weapons::engaged(in.ui, Weapon::Lasers, selected, in.view);
    const auto missiles = weapons::engaged(in.ui, Weapon::Missiles, selected, in.view);
    weapons::locks_of(selected, in.view, out.locks.held);
    for (const picture::SeenLock& lock : out.locks.held) {
      const auto at = place_of(lock.target);
      if (!at) continue;
      // Each label has its own corner: a mark at (200, 100) of radius 20 puts the countdown at
      // (236, 72), LAS at (164, 134) and MSL at (236, 134).
      const float x = at->at.x;
      const float y = at->at.y;
      const float r = at->radius;
      // A lock in another state has no time left to count, but can still get the tags below.
      if (const auto* making = std::get_if<vey_protocol::lock_state::Making>(&lock.state)) {
        out.beside(out.text.format(FMT_COMPILE("{:.1f} s"), seconds_of(figures::until(making->tick, in.time))), palette::kAlarm,
                   Anchor::kBottomLeft, kLockTip, avoid, {x + r + 16, y - r - 8});
      }
      // Tags are tested per held lock, so an engaged target without one gets no tag here.
      if (lock.target == lasers) {
        out.beside("LAS", palette::kWhite, Anchor::kBottomRight, kLasersTip, avoid, {x - r - 16, y + r + 14});
      }
      if (lock.target == missiles) {
        out.beside("MSL", palette::kWhite, Anchor::kBottomLeft, kMissilesTip, avoid, {x + r + 16, y + r + 14});
      }
    }
  }
  for (const tactical::Threat& threat : tactical::lent_or_made(in.view, out.locks.frame).threats) {
    const auto at = place_of(threat.ship);
    if (!at) continue;
    // With 2 made of 5 this reads "2/5". The view must stay good while the tip's text is written
    // into the same store.
    const std::string_view count = out.text.format(FMT_COMPILE("{}/{}"), threat.made, threat.total);
    out.beside(count, palette::kAlarm, Anchor::kBottomLeft,
               out.text.format(FMT_COMPILE("Enemy locks on it: {} made, of {}"), threat.made, threat.total), avoid,
               {at->at.x + 9, at->at.y - at->radius - 11});
  }
}

}  // namespace vey_client::play::ui::labels
