/*
 * Turns a frame's clicks on a panel row into acts, and puts a ship's current order into words.
 * `row_clicks` asks `rows_pick_act` what the pick mode makes of the item and falls back on the
 * row's own act. `doing` takes its order from `shown_movement`, which prefers an unanswered order
 * of the UI's over the standing one, and writes the words into a `KeptText`; its other form
 * returns a string of its own.
 */
#include "vey-client/src/play/ui/panels/rows.hpp"

#include <algorithm>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/shown.hpp"

namespace vey_client::play::ui::panels {

namespace {

namespace proto = vey_protocol;

// The act of the pick mode in force for an item it takes; none when the mode does not use the item.
std::optional<Act> rows_pick_act(const Ui& ui, const Item& item) {
  const auto* ship = std::get_if<ui::item::Ship>(&item.is);
  const auto* rock = std::get_if<ui::item::Rock>(&item.is);
  // An orbit can centre on a ship or a rock, while approach and formation take ships only. A rock
  // under either of those falls through to the empty result, as does any item when the slot holds
  // none of the three.
  if (std::holds_alternative<drafting::OrbitCentre>(ui.drafts.slot)) {
    if (ship != nullptr) return act::OrbitItem{*ship};
    if (rock != nullptr) return act::OrbitItem{*rock};
  } else if (std::holds_alternative<drafting::ApproachTarget>(ui.drafts.slot)) {
    if (ship != nullptr) return act::ApproachShip{ship->ship};
  } else if (std::holds_alternative<drafting::FormationLead>(ui.drafts.slot)) {
    if (ship != nullptr) return act::Lead{ship->ship};
  }
  return std::nullopt;
}

// A lost link counts as unanswered too, so the order sent stays on show until its status becomes
// something else.
bool rows_unanswered(const OrderStatus& status) {
  return std::holds_alternative<picture::orders::order_status::Pending>(status) ||
         std::holds_alternative<picture::orders::order_status::LinkLost>(status);
}

std::string rows_centre_name(const proto::OrbitCentre& centre, const PictureView& view) {
  if (const auto* ship = std::get_if<proto::orbit_centre::Ship>(&centre)) return Item{ui::item::Ship{ship->ship}}.name(view);
  if (const auto* rock = std::get_if<proto::orbit_centre::Rock>(&centre)) return Item{ui::item::Rock{rock->rock}}.name(view);
  return std::string(kAPoint);
}

}  // namespace

void row_clicks(const Pen& pen, const PanelsIn& in, const std::optional<PickLook>& banner, const Item& item, Rect row,
                const Act& own, std::vector<PanelAct>& acts) {
  // The guard also covers `*pen.pointer` below, which needs a pointer to be present.
  if (!pen.pointed(row)) return;
  if (pen.clicked) {
    std::optional<Act> picked;
    // Both tests must pass for a pick: the item is among the banner's candidates and the slot has
    // a use for it. Otherwise `picked` stays empty and the row's own act goes out, even with a
    // banner showing.
    if (banner && std::ranges::find(banner->candidates, item) != banner->candidates.end()) {
      picked = rows_pick_act(in.ui, item);
    }
    acts.emplace_back(picked ? *picked : own);
  }
  if (pen.double_clicked) acts.emplace_back(Act{act::FollowItem{item}});
  if (pen.secondary_clicked) acts.emplace_back(panel_act::OpenRadial{item, *pen.pointer});
}

std::string_view owner_name(std::optional<proto::PlayerId> owner, const PictureView& view) {
  if (!owner) return kTheStation;
  const picture::Lobby& lobby = view.contents().lobby;
  const auto found = lobby.find(*owner);
  if (found == lobby.end()) return kUnknownPlayer;
  return found->second.name.text();
}

// The pointer leads into the watch's shown orders or the ship's standing record, not to a copy, so
// it is good only while those stay unchanged.
std::optional<std::pair<const proto::Movement*, bool>> shown_movement(const picture::SeenShip& ship,
                                                                      const PanelsIn& in) {
  const auto& shown = in.ui.watch.shown.ships();
  // An entry for the ship is not enough: it must hold a movement whose status is still unanswered.
  // An answered one is passed over and the standing order shows instead.
  if (const auto found = shown.find(ship.ship);
      found != shown.end() && found->second.movement && rows_unanswered(found->second.movement->status)) {
    return std::pair{&found->second.movement->value, true};
  }
  if (ship.standing != nullptr) return std::pair{&ship.standing->movement, false};
  return std::nullopt;
}

std::optional<std::string> doing(const picture::SeenShip& ship, const PanelsIn& in) {
  // The words may lie in this local room, so they are copied into a string before it goes.
  KeptText room;
  const auto words = doing(ship, in, room);
  if (!words) return std::nullopt;
  return std::string(*words);
}

std::optional<std::string_view> doing(const picture::SeenShip& ship, const PanelsIn& in, KeptText& room) {
  const PictureView& view = in.view;
  const auto shown = shown_movement(ship, in);
  const proto::Movement* movement = shown ? shown->first : nullptr;
  const bool unanswered = shown && shown->second;
  if (movement == nullptr) {
    // Testing the owner first keeps a ship that nobody owns from passing as the viewer's. The
    // constant is returned directly, with `room` left unopened.
    if (ship.owner && ship.owner == view.contents().viewer) return kHolding;
    return std::nullopt;
  }
  room.open();
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, proto::movement::Holding>) {
          room.add(kHolding);
        } else if constexpr (std::is_same_v<M, proto::movement::Path>) {
          // The rows of every ship on a path write this each frame: the count goes between the
          // pattern's words either side of its braces, and the pattern is not parsed again.
          constexpr std::size_t kCount = kOnPath.find("{}");
          // Without the braces `kCount + 2` would wrap round to 1 and cut the pattern in the wrong
          // place, so a changed pattern fails to compile. With 3 points the pieces give "path · 3
          // wp", the 2 being the length of "{}".
          static_assert(kCount != std::string_view::npos);
          room.add(kOnPath.substr(0, kCount));
          room.add_format(FMT_COMPILE("{}"), shown_point_count(in.ui.watch.shown, ship));
          room.add(kOnPath.substr(kCount + 2));
        } else if constexpr (std::is_same_v<M, proto::movement::Orbit>) {
          room.add_format(fmt::runtime(kOrbiting), rows_centre_name(m.centre, view),
                          figures::distance_words(static_cast<float>(m.radius_m)));
        } else if constexpr (std::is_same_v<M, proto::movement::Formation>) {
          room.add_format(fmt::runtime(kInFormation), ship_name(view, m.leader));
        } else {
          // The remaining kind names a target ship. The verb is "follow" only when the target is
          // seen and shares the viewer's team; an unseen target, or a viewer without a team, gives
          // "approach".
          const picture::Contents& contents = view.contents();
          const auto target = contents.ships.seen(m.ship, contents.viewer);
          const auto team = view.team();
          const bool mate = target && team && target->team == *team;
          // FIXME: the "{} {} at {}" form with the class's approach distance waits for the class
          // row to carry that distance; until then the words name the verb and the target only.
          room.add_format(fmt::runtime(kVerbTarget), mate ? kFollow : kApproach, ship_name(view, m.ship));
        }
      },
      *movement);
  // The mark joins the same piece of text, so it has to be added before `close`.
  if (unanswered) room.add(kUnanswered);
  return room.close();
}

}  // namespace vey_client::play::ui::panels
