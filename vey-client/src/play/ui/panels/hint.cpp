#include "vey-client/src/play/ui/panels/hint.hpp"

#include <fmt/format.h>

#include "vey-client/src/play/ui/pick_modes.hpp"
#include "vey-common/src/overloaded.hpp"

namespace vey_client::play::ui::panels::hint {

namespace {

using vey_common::Overloaded;
using K = keys::CommandKind;
namespace proto = vey_protocol;

constexpr std::string_view kDot = " · ";

// The picture's ship, when it sees it.
std::optional<picture::SeenShip> seen(proto::ShipId ship, const PictureView& view) {
  const picture::Contents& contents = view.contents();
  return contents.ships.seen(ship, contents.viewer);
}

// Seen, of a known team that is not the viewer's. (A ship id is never zero.)
bool enemy(proto::ShipId ship, const PictureView& view) {
  const auto found = seen(ship, view);
  const auto team = view.team();
  return found && team && found->team != *team;
}

bool own(proto::ShipId ship, const PictureView& view) {
  const auto found = seen(ship, view);
  return found && found->owner == view.contents().viewer;
}

Hint pick_mode(const keys::Bindings& b, const Drafting& drafting) {
  return std::visit(
      Overloaded{
          [&](const drafting::Path& path) {
            if (path.draft.heading) {
              return Hint(b, {Written{"move"}, " aim the leg's heading, hold ", Written{"Alt"}, " to lift", kDot,
                              K::RollLeft, "/", K::RollRight, " roll", kDot, Written{"RMB"},
                              " set, on another ship aim at it", kDot, K::Facing, " back to the place", kDot,
                              K::ClearFacing, " free leg", kDot, K::Cancel, " cancel"});
            }
            return Hint(b, {Written{"RMB"}, " move here", kDot, Written{"Shift+RMB"}, " and keep adding", kDot,
                            Written{"Alt"}, " height (it stays)", kDot, K::Facing, " heading for this leg", kDot,
                            Written{"LMB drag"}, " pan, ", Written{"wheel"}, " zoom", kDot, K::Move, "/", K::Cancel,
                            " cancel"});
          },
          [&](const drafting::Facing&) {
            return Hint(b, {Written{"move"}, " aim, hold ", Written{"Alt"}, " to lift (it stays)", kDot, K::RollLeft,
                            "/", K::RollRight, " roll", kDot, Written{"RMB"}, " set, on another ship aim at it", kDot,
                            K::Facing, "/", K::Cancel, " cancel"});
          },
          [&](const drafting::OrbitCentre&) {
            return Hint(b, {Written{"RMB"}, " the orbit's centre: a ship, a rock or a point", kDot, K::Orbit, "/",
                            K::Cancel, " cancel"});
          },
          [&](const drafting::OrbitRadius&) {
            return Hint(b, {Written{"move"}, " radius, hold ", Written{"Alt"}, " to tilt", kDot, K::Reverse,
                            " reverse", kDot, Written{"RMB"}, " orbit", kDot, K::Orbit, "/", K::Cancel, " cancel"});
          },
          [&](const drafting::ApproachTarget&) {
            return Hint(b, {Written{"RMB"}, " the ship to approach or follow, or click its row", kDot, K::Approach,
                            "/", K::Cancel, " cancel"});
          },
          [&](const drafting::FormationLead&) {
            return Hint(b, {Written{"RMB"}, " the leader, one of your ships, or click its row", kDot, K::Formation,
                            "/", K::Cancel, " cancel"});
          },
          [&](const drafting::FormationSlot&) {
            return Hint(b, {Written{"move"}, " place your slot, hold ", Written{"Alt"}, " for its height (it stays)",
                            kDot, Written{"RMB"}, " join", kDot, K::Formation, "/", K::Cancel, " cancel"});
          },
          [&](const drafting::None&) { return Hint(b, {}); },
      },
      drafting);
}

Hint other_item(const keys::Bindings& b) {
  return Hint(b, {Written{"click"}, " select it", kDot, Written{"double-click"}, " select and focus it", kDot,
                  Written{"RMB"}, " what your ship can do to it"});
}

Hint under_pointer(const keys::Bindings& b, const PictureView& view, const Under& under) {
  return std::visit(
      Overloaded{
          [&](const under::Handle&) {
            return Hint(b, {Written{"drag"}, " move the waypoint", kDot, K::Delete, " delete it", kDot,
                            Written{"click"}, " select it, then ", K::Facing, " its heading", kDot, Written{"RMB"},
                            " edit it"});
          },
          [&](const under::Leg&) { return Hint(b, {Written{"RMB"}, " insert a waypoint here"}); },
          [&](const under::Ship& s) {
            if (own(s.ship, view)) {
              return Hint(b, {Written{"click"}, " select", kDot, Written{"double-click"}, " select and focus"});
            }
            if (enemy(s.ship, view)) {
              return Hint(b, {Written{"LMB"}, " select it", kDot, K::Lock, " lock it", kDot, K::FocusItem,
                              " focus it", kDot, Written{"Ctrl+LMB"}, " select and lock", kDot,
                              "weapons fire at the active target"});
            }
            return other_item(b);
          },
          [&](const under::Rock&) { return other_item(b); },
          [&](const under::Volley&) {
            return Hint(b, {Written{"LMB"}, " select the volley", kDot, Written{"double-click"}, " or ", K::FocusItem,
                            " focus it"});
          },
          [&](const under::Group&) { return Hint(b, {Written{"click"}, " move the camera to the group"}); },
          [&](const under::VolleyGroup&) {
            return Hint(b, {Written{"click"}, " zoom in on the volleys and follow them"});
          },
      },
      under.is);
}

}  // namespace

void Hint::add(Table table) {
  for (const TablePart& part : table) {
    std::visit(Overloaded{
                   [&](keys::CommandKind command) { key(command); },
                   [&](Written written) { bits_.emplace_back(bit::Key{std::string(written.text)}); },
                   [&](std::string_view words) { bits_.emplace_back(bit::Text{std::string(words)}); },
               },
               part);
  }
}

void Hint::key(keys::CommandKind command) {
  bits_.emplace_back(bit::Key{bindings_->label(keys::Command{command}).value_or(std::string())});
}

std::string Hint::line() const {
  std::string joined;
  for (const Bit& b : bits_) joined += std::visit([](const auto& piece) -> const std::string& { return piece.text; }, b);
  return joined;
}

Hint on_the_item(const keys::Bindings& bindings, const PictureView& view, const Item& item, proto::ShipId ship) {
  Hint hint(bindings, {});
  const auto* target = std::get_if<ui::item::Ship>(&item.is);
  if (target != nullptr && enemy(target->ship, view)) hint.add({K::Lock, " lock it", kDot});
  const std::string name = item.name(view);
  bool follow = false;
  if (target != nullptr) {
    const auto found = seen(target->ship, view);
    const auto team = view.team();
    follow = found && team && found->team == *team;
  }
  const struct {
    K command;
    std::string_view verb;
  } acts[] = {{K::Approach, follow ? "follow" : "approach"}, {K::Orbit, "orbit"}, {K::Facing, "point to"}};
  for (const auto& a : acts) {
    if (!pick_modes::on_item(keys::Command{a.command}, item, ship, view)) continue;
    hint.key(a.command);
    hint.text(fmt::format(" {} {}", a.verb, name));
    hint.text(std::string(kDot));
  }
  hint.add({K::FocusItem, " focus it", kDot, Written{"click"}, " in space clears it"});
  return hint;
}

Hint choose(const PanelsIn& in) {
  const keys::Bindings& b = in.bindings;
  const Ui& ui = in.ui;
  if (ui.radial) return Hint(b, {"release on an entry, or click one", kDot, K::Cancel, " closes"});
  if (!std::holds_alternative<drafting::None>(ui.drafting)) return pick_mode(b, ui.drafting);
  if (ui.move && ui.move->state == MoveGesture::State::Dragging) {
    return Hint(b, {Written{"drag"}, " move, hold ", Written{"Alt"}, " for height", kDot, Written{"wheel"}, " height",
                    kDot, "release to send"});
  }
  if (ui.under) return under_pointer(b, in.view, *ui.under);
  if (!ui.selected_ship) return Hint(b, {K::Controls, " controls"});
  const auto group = ui.group(in.view);
  if (group.size() >= 2) {
    Hint hint(b, {});
    hint.text(fmt::format("commanding the formation of {}: ", group.size()));
    hint.add({K::Lock, " lock", kDot, K::Lasers, " lasers", kDot, K::Missiles, " missiles", kDot, Written{"RMB"},
              " an enemy"});
    return hint;
  }
  if (ui.selected_item) return on_the_item(b, in.view, *ui.selected_item, *ui.selected_ship);
  Hint hint(b, {K::Move, " move", kDot, K::Extend, " extend the path", kDot, K::FocusShip, " focus", kDot, K::Controls,
                " controls"});
  if (!ui.followers(*ui.selected_ship, in.view).empty()) {
    hint.add({kDot, "hold ", Written{"Shift"}, " to command the formation"});
  }
  return hint;
}

Rect show(const Pen& pen, const PanelsIn& in, Rect deck, PanelsOut& out) {
  const Hint hint = choose(in);
  std::vector<TextRun> runs;
  runs.reserve(hint.bits().size());
  for (const Bit& b : hint.bits()) {
    std::visit(Overloaded{
                   [&](const bit::Key& k) { runs.push_back(TextRun{k.text, kKeyStyle}); },
                   [&](const bit::Text& t) { runs.push_back(TextRun{t.text, kTextStyle}); },
               },
               b);
  }
  const float width = pen.context->lay_out(runs, std::nullopt).size.x;
  const Vec2 centre{(deck.min.x + deck.max.x) / 2, deck.min.y - 18};
  const Rect box{{centre.x - (width + 20) / 2, centre.y - 10}, {centre.x + (width + 20) / 2, centre.y + 10}};
  pen.painter().rect_fill(pen.layer, box, 0.0f, kBoxFill);
  const Rect line = pen.write({Align::Centre, Align::Centre}, runs, centre);
  KeptText& room = out.text();
  room.open();
  for (const TextRun& run : runs) room.add(run.text);
  out.kept_row(room.close(), line);
  out.see_through("hint", box);
  return box;
}

}  // namespace vey_client::play::ui::panels::hint
