/*
 * Chooses one line of help from the state of the UI and draws it above the deck. `show` calls
 * `choose`, which resets the hint and tries its rules in order, handing over to `pick_mode`,
 * `under_pointer` or `on_the_item` where one of them fits. They append tables to the same `Hint`,
 * which looks up key labels in the bindings it was given at construction or `reset`, so those must
 * be set before a command is added. `show` then makes text runs that point into the hint, which
 * lives in the panels' room.
 */
#include "vey-client/src/play/ui/panels/hint.hpp"

#include <fmt/format.h>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/room.hpp"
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

// Goes by the owning player, not the team: a teammate's ship gives false, and so does a ship the
// picture does not see.
bool own(proto::ShipId ship, const PictureView& view) {
  const auto found = seen(ship, view);
  return found && found->owner == view.contents().viewer;
}

// Has one arm for each pick mode and no catch-all, so a new alternative in `Drafting` does not
// compile until it gets its words here. `choose` calls this only when the slot is not `None`; that
// arm is there to complete the visit.
void pick_mode(Hint& hint, const Drafting& drafting) {
  return std::visit(
      Overloaded{
          [&](const drafting::Path& path) {
            // A path draft has two stages with different keys: while a leg's heading is being
            // aimed the mouse turns it, otherwise a click places the next waypoint.
            if (path.draft.heading) {
              return hint.add({Written{"move"}, " aim the leg's heading, hold ", Written{"Alt"}, " to lift", kDot,
                              K::RollLeft, "/", K::RollRight, " roll", kDot, Written{"RMB"},
                              " set, on another ship aim at it", kDot, K::Facing, " back to the place", kDot,
                              K::ClearFacing, " free leg", kDot, K::Cancel, " cancel"});
            }
            return hint.add({Written{"RMB"}, " move here", kDot, Written{"Shift+RMB"}, " and keep adding", kDot,
                            Written{"Alt"}, " height (it stays)", kDot, K::Facing, " heading for this leg", kDot,
                            Written{"LMB drag"}, " pan, ", Written{"wheel"}, " zoom", kDot, K::Move, "/", K::Cancel,
                            " cancel"});
          },
          [&](const drafting::Facing&) {
            return hint.add({Written{"move"}, " aim, hold ", Written{"Alt"}, " to lift (it stays)", kDot, K::RollLeft,
                            "/", K::RollRight, " roll", kDot, Written{"RMB"}, " set, on another ship aim at it", kDot,
                            K::Facing, "/", K::Cancel, " cancel"});
          },
          [&](const drafting::OrbitCentre&) {
            return hint.add({Written{"RMB"}, " the orbit's centre: a ship, a rock or a point", kDot, K::Orbit, "/",
                            K::Cancel, " cancel"});
          },
          [&](const drafting::OrbitRadius&) {
            return hint.add({Written{"move"}, " radius, hold ", Written{"Alt"}, " to tilt", kDot, K::Reverse,
                            " reverse", kDot, Written{"RMB"}, " orbit", kDot, K::Orbit, "/", K::Cancel, " cancel"});
          },
          [&](const drafting::ApproachTarget&) {
            return hint.add({Written{"RMB"}, " the ship to approach or follow, or click its row", kDot, K::Approach,
                            "/", K::Cancel, " cancel"});
          },
          [&](const drafting::FormationLead&) {
            return hint.add({Written{"RMB"}, " the leader, one of your ships, or click its row", kDot, K::Formation,
                            "/", K::Cancel, " cancel"});
          },
          [&](const drafting::FormationSlot&) {
            return hint.add({Written{"move"}, " place your slot, hold ", Written{"Alt"}, " for its height (it stays)",
                            kDot, Written{"RMB"}, " join", kDot, K::Formation, "/", K::Cancel, " cancel"});
          },
          [&](const drafting::None&) {},
      },
      drafting);
}

// Shared by rocks and by ships that are neither the viewer's own nor known enemies.
void other_item(Hint& hint) {
  return hint.add({Written{"click"}, " select it", kDot, Written{"double-click"}, " select and focus it", kDot,
                  Written{"RMB"}, " what your ship can do to it"});
}

void under_pointer(Hint& hint, const PictureView& view, const Under& under) {
  return std::visit(
      Overloaded{
          [&](const under::Handle&) {
            return hint.add({Written{"drag"}, " move the waypoint", kDot, K::Delete, " delete it", kDot,
                            Written{"click"}, " select it, then ", K::Facing, " its heading", kDot, Written{"RMB"},
                            " edit it"});
          },
          [&](const under::Leg&) { return hint.add({Written{"RMB"}, " insert a waypoint here"}); },
          [&](const under::Ship& s) {
            // Ownership is tested before enmity, so the viewer's own ship gets the short line
            // whatever the teams say.
            if (own(s.ship, view)) {
              return hint.add({Written{"click"}, " select", kDot, Written{"double-click"}, " select and focus"});
            }
            if (enemy(s.ship, view)) {
              return hint.add({Written{"LMB"}, " select it", kDot, K::Lock, " lock it", kDot, K::FocusItem,
                              " focus it", kDot, Written{"Ctrl+LMB"}, " select and lock", kDot,
                              "weapons fire at the active target"});
            }
            // Reached for a teammate's ship, for one the picture does not see, and for every ship
            // not the viewer's own while the viewer has no team, since `enemy` needs both teams to
            // be known.
            return other_item(hint);
          },
          [&](const under::Rock&) { return other_item(hint); },
          [&](const under::Volley&) {
            return hint.add({Written{"LMB"}, " select the volley", kDot, Written{"double-click"}, " or ", K::FocusItem,
                            " focus it"});
          },
          [&](const under::Group&) { return hint.add({Written{"click"}, " move the camera to the group"}); },
          [&](const under::VolleyGroup&) {
            return hint.add({Written{"click"}, " zoom in on the volleys and follow them"});
          },
      },
      under.is);
}

}  // namespace

// Keeps only a pointer to the bindings, so they must outlive every later `add` or `key`. The bits
// go together with the kept texts because they may point into them.
void Hint::reset(const keys::Bindings& bindings) {
  bindings_ = &bindings;
  bits_.clear();
  texts_.clear();
}

// Written keys and plain words are stored as views, not copied, so a table may hold only text that
// outlives the hint, such as literals. Anything built at run time has to go through `text`.
void Hint::add(Table table) {
  for (const TablePart& part : table) {
    std::visit(Overloaded{
                   [&](keys::CommandKind command) { key(command); },
                   [&](Written written) { bits_.emplace_back(bit::Key{written.text}); },
                   [&](std::string_view words) { bits_.emplace_back(bit::Text{words}); },
               },
               part);
  }
}

void Hint::key(keys::CommandKind command) {
  std::string_view label;
  // The label is kept in the hint's own texts, so the bit does not depend on storage inside the
  // bindings. An unbound command leaves the label empty but still adds its bit.
  if (const auto found = bindings_->label_view(keys::Command{command})) label = texts_.keep(*found);
  bits_.emplace_back(bit::Key{label});
}

// Spacing comes from the tables alone, which is why their words begin with a blank: a key labelled
// X followed by " cancel" gives "X cancel".
std::string Hint::line() const {
  std::string joined;
  for (const Bit& b : bits_) joined += std::visit([](const auto& piece) { return piece.text; }, b);
  return joined;
}

Hint on_the_item(const keys::Bindings& bindings, const PictureView& view, const Item& item, proto::ShipId ship) {
  Hint hint(bindings, {});
  on_the_item(hint, view, item, ship);
  return hint;
}

// Each part before the last ends with a dot, so parts can drop out without leaving a stray
// separator. For an enemy that can only be approached and orbited the line reads: lock it ·
// approach NAME · orbit NAME · focus it · click in space clears it, each command led by its key.
void on_the_item(Hint& hint, const PictureView& view, const Item& item, proto::ShipId ship) {
  const auto* target = std::get_if<ui::item::Ship>(&item.is);
  if (target != nullptr && enemy(target->ship, view)) hint.add({K::Lock, " lock it", kDot});
  const std::string name = item.name(view);
  bool follow = false;
  if (target != nullptr) {
    const auto found = seen(target->ship, view);
    const auto team = view.team();
    // "Follow" needs the ship to be seen and on the viewer's known team, which includes the
    // viewer's own ships; everything else, rocks and volleys too, reads "approach".
    follow = found && team && found->team == *team;
  }
  const struct {
    K command;
    std::string_view verb;
  } acts[] = {{K::Approach, follow ? "follow" : "approach"}, {K::Orbit, "orbit"}, {K::Facing, "point to"}};
  for (const auto& a : acts) {
    // The item panel asks the same question before it makes a button, so the line and the buttons
    // offer the same acts.
    if (!pick_modes::on_item(keys::Command{a.command}, item, ship, view)) continue;
    hint.key(a.command);
    // Written into a small buffer first: a verb and an item's name.
    std::array<char, 96> words{};
    const auto written = fmt::format_to_n(words.data(), words.size(), " {} {}", a.verb, name);
    // `format_to_n` reports the full length even when it had to cut the text, so a size within the
    // buffer proves that nothing was lost. " approach " takes 10 of the 96 bytes, leaving 86 for
    // the name; a longer one is formatted again on the heap. Either way `text` copies the words,
    // as the buffer ends with this pass of the loop.
    if (written.size <= words.size()) {
      hint.text({words.data(), written.size});
    } else {
      hint.text(fmt::format(" {} {}", a.verb, name));
    }
    hint.add({kDot});
  }
  hint.add({K::FocusItem, " focus it", kDot, Written{"click"}, " in space clears it"});
}

// The room and the ship list are scratch and end with this call; the hint can outlive them because
// it points only at literals and its own kept texts.
Hint choose(const PanelsIn& in) {
  Hint hint;
  Ui::GroupRoom room;
  std::vector<proto::ShipId> ships;
  choose(in, hint, room, ships);
  return hint;
}

// The order of the tests is the priority: an open radial menu hides all else, then a pick mode, a
// waypoint drag and whatever lies under the pointer, and only then does the selection count.
// Moving a test changes which help wins when several states hold at once.
void choose(const PanelsIn& in, Hint& hint, Ui::GroupRoom& room, std::vector<proto::ShipId>& ships) {
  const Ui& ui = in.ui;
  hint.reset(in.bindings);
  if (ui.hover.radial) return hint.add({"release on an entry, or click one", kDot, K::Cancel, " closes"});
  if (!std::holds_alternative<drafting::None>(ui.drafts.slot)) return pick_mode(hint, ui.drafts.slot);
  if (ui.drafts.move && ui.drafts.move->state == MoveGesture::State::Dragging) {
    return hint.add({Written{"drag"}, " move, hold ", Written{"Alt"}, " for height", kDot, Written{"wheel"}, " height",
                     kDot, "release to send"});
  }
  if (ui.hover.under) return under_pointer(hint, in.view, *ui.hover.under);
  if (!ui.selection.ship) return hint.add({K::Controls, " controls"});
  ui.group(in.view, room, ships);
  // One ship alone is no formation. From two up this line replaces the one for a picked item, even
  // when an item is selected.
  if (ships.size() >= 2) {
    std::array<char, 64> words{};
    const auto written = fmt::format_to_n(words.data(), words.size(), "commanding the formation of {}: ", ships.size());
    hint.text({words.data(), std::min(written.size, words.size())});
    hint.add({K::Lock, " lock", kDot, K::Lasers, " lasers", kDot, K::Missiles, " missiles", kDot, Written{"RMB"},
              " an enemy"});
    return;
  }
  if (ui.selection.item) return on_the_item(hint, in.view, *ui.selection.item, *ui.selection.ship);
  hint.add({K::Move, " move", kDot, K::Extend, " extend the path", kDot, K::FocusShip, " focus", kDot, K::Controls,
            " controls"});
  // The group's answer is no longer needed here, so the same storage takes the followers of the
  // selected ship.
  ui.followers(*ui.selection.ship, in.view, room, ships);
  if (!ships.empty()) hint.add({kDot, "hold ", Written{"Shift"}, " to command the formation"});
}

Rect show(const Pen& pen, const PanelsIn& in, Rect deck, PanelsOut& out) {
  HintRoom& room = out.room().hint;
  choose(in, room.hint, room.group_room, room.group);
  const Hint& hint = room.hint;
  std::vector<TextRun>& runs = room.runs;
  runs.clear();
  for (const Bit& b : hint.bits()) {
    std::visit(Overloaded{
                   [&](const bit::Key& k) { runs.push_back(TextRun{k.text, kKeyStyle}); },
                   [&](const bit::Text& t) { runs.push_back(TextRun{t.text, kTextStyle}); },
               },
               b);
  }
  // The size is needed before anything is drawn, because the box is painted first and the text
  // goes on top of it. `write_measured` takes the same size, so the line is not measured twice.
  const Vec2 size = pen.context->lay_out(runs, std::nullopt).size;
  const float width = size.x;
  const Vec2 centre{(deck.min.x + deck.max.x) / 2, deck.min.y - 18};
  // The box is 20 high with 10 of padding at either end of the text. For a deck from x 100 to 500
  // with its top at y 600 and a text 180 wide, the centre is (300, 582) and the box runs from
  // (200, 572) to (400, 592), 8 above the deck.
  const Rect box{{centre.x - (width + 20) / 2, centre.y - 10}, {centre.x + (width + 20) / 2, centre.y + 10}};
  pen.painter().rect_fill(pen.layer, box, 0.0f, palette::kWipe);
  const Rect line = pen.write_measured(Anchor::kCentre, runs, centre, size);
  KeptText& text = out.text();
  text.open();
  // Joins the runs as `line` would, but in the output's own text room, which spares building a
  // string.
  for (const TextRun& run : runs) text.add(run.text);
  out.kept_row(text.close(), line);
  out.see_through("hint", box);
  return box;
}

}  // namespace vey_client::play::ui::panels::hint
