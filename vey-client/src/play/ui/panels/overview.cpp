/*
 * Draws the panel at the screen's right that lists the contacts and, below them, the volleys in
 * flight. `show` gathers both lists, sizes the panel with `rect`, refreshes the shared `Reads` and
 * then walks a `line` position down the panel, handing each row its rectangle. The rows depend on
 * `Reads` for the locks and the distance tip, so it has to be filled before the first of them.
 * Each row draws itself, adds its tips and clicks to `out` and reports one line of text. The lists
 * and `Reads` live in the room that `out` carries, and are refilled on each call.
 */
#include "vey-client/src/play/ui/panels/overview.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/frame_locks.hpp"
#include "vey-client/src/play/ui/panels/room.hpp"
#include "vey-client/src/play/ui/panels/rows.hpp"
#include "vey-client/src/play/ui/select.hpp"
#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/volleys.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"
#include "vey-client/src/play/ui/weapons/orders.hpp"
#include "vey-client/src/play/ui/weapons/state.hpp"

namespace vey_client::play::ui::panels::overview {

namespace {

namespace proto = vey_protocol;
using vey_shader_common::GridPos;

constexpr Font kSmall{Family::Rajdhani500, 12.0f};
constexpr Font kName{Family::Rajdhani500, 13.0f};
constexpr Font kCount{Family::Rajdhani600, 12.0f};
constexpr Font kMono{Family::PlexMono400, 12.0f};
// Tips are held as views and read in a later step, which constants like these outlive.
constexpr std::string_view kActiveTip = "The selected ship's active target: a weapon key engages it";
constexpr std::string_view kLockedTip = "Locked by the selected ship";
constexpr std::string_view kLockingTip = "The selected ship is locking it: seconds left";


void contact_row(const Pen& pen, const PanelsIn& in, const std::optional<PickLook>& banner, const Reads& reads,
                 float distance, const picture::SeenShip& contact, Rect row, PanelsOut& out) {
  // Undoes the 10-point inset that `show` gives the row, so the column offsets below count from
  // the panel's own edges.
  const float x0 = row.min.x - 10;
  const float x1 = row.max.x + 10;
  const float middle = row.min.y + kRow / 2;
  const Item item{ui::item::Ship{contact.ship}};
  std::optional<Premul> outline;
  // A pick candidate's outline wins over the selection's, so a selected ship that can be picked
  // shows the pick colour.
  if (banner && std::ranges::find(banner->candidates, item) != banner->candidates.end()) {
    outline = banner->colour;
  } else if (in.ui.selection.item == item) {
    outline = palette::kWhite;
  }
  pen.row(row, outline);
  (void)pen.say(Anchor::kLeft, "◆", kSmall, palette::kAlarm, {x0 + 15, middle});

  // The formatted words go into the room of `out` and not into local strings, because the tips
  // step looks at tip text after this function has returned.
  KeptText& room = out.text();
  // The row's seen ship names it, as the picture would: no look-up of it again.
  const std::string_view name =
      room.format(FMT_COMPILE("{}"), NumberedName{in.view.contents().classes, contact.class_id, contact.number});
  const std::string_view owner = owner_name(contact.owner, in.view);
  const std::string_view spaced = room.format(FMT_COMPILE("  {}"), owner);
  // Two runs in one write keep the owner right after the name, whatever the name's width, while
  // each has its own size and colour.
  const std::array<TextRun, 2> runs{TextRun{name, {kName.family, kName.size, palette::kText, 0.0f}},
                                    TextRun{spaced, {kSmall.family, kSmall.size, palette::kMuted, 0.0f}}};
  const Rect name_line = pen.write(Anchor::kLeft, runs, {x0 + 33, middle});

  // Counts the enemy locks whose locker is this contact: three of them show as ⚠3, none leaves
  // `count` empty and draws nothing.
  const auto locking = std::ranges::count(reads.enemy_locks, contact.ship, &picture::SeenLock::locker);
  std::string_view count;
  if (locking != 0) {
    count = room.format(FMT_COMPILE("⚠{}"), locking);
    const Rect r = pen.say(Anchor::kLeft, count, kCount, palette::kAlarm, {name_line.max.x + 6, middle});
    pen.tip(out, r, room.format(FMT_COMPILE("Locking {} of your ships"), locking));
  }

  // The `DistanceWords` object ends with this statement, so its view has to pass through the room
  // before it is used further down.
  const std::string_view words = room.keep(figures::DistanceWords(distance).view());
  // Right-aligned 68 points short of the lock word's right edge, which keeps the distances in one
  // column whether or not a row has a lock word.
  const Rect at = pen.say(Anchor::kRight, words, kMono, palette::kText, {x1 - 83, middle});
  pen.tip(out, at, reads.distance_tip);

  const auto word = lock_word(reads, contact.ship, in.time);
  if (word) {
    const Rect r = pen.say(Anchor::kRight, word->text, kMono, word->colour, {x1 - 15, middle});
    pen.tip(out, r, word->tip);
  }
  row_clicks(pen, in, banner, item, row, Act{act::SelectItem{item}}, out.acts);
  // Builds the row's reported text from the same pieces that were drawn. The count and the lock
  // word bring their own separator, so a missing one leaves no stray dot.
  room.open();
  room.add_format(FMT_COMPILE("◆ {} · {}"), name, owner);
  if (!count.empty()) room.add_format(FMT_COMPILE(" · {}"), count);
  room.add_format(FMT_COMPILE(" · {}"), words);
  if (word) room.add_format(FMT_COMPILE(" · {}"), word->text);
  out.kept_row(room.close(), row);
}

// Like a contact's row, but `banner` matters only for the clicks here: the outline shows the
// selection and no pick candidate.
void volley_row(const Pen& pen, const PanelsIn& in, const std::optional<PickLook>& banner, const Reads& reads,
                const VolleyRow& volley, Rect row, PanelsOut& out) {
  const float x0 = row.min.x - 10;
  const float x1 = row.max.x + 10;
  const float middle = row.min.y + kRow / 2;
  const Item item{ui::item::Volley{volley.missile}};
  pen.row(row, in.ui.selection.item == item ? std::optional(palette::kWhite) : std::nullopt);
  const Rect glyph = pen.say(Anchor::kLeft, "➤", kSmall, volley.colour, {x0 + 15, middle});
  pen.tip(out, glyph, volley.ours ? "Our volley" : "An enemy volley");
  KeptText& room = out.text();
  const std::string_view count = room.format(FMT_COMPILE("×{}"), volley.count);
  const Rect counted = pen.say(Anchor::kLeft, count, kMono, palette::kText, {x0 + 33, middle});
  pen.tip(out, counted, "Its missiles still flying");
  // `volley.shown` is an index into the watched volleys, so the row must have been made from that
  // list as it stands now; a change in between would name another volley's route or run past the
  // end.
  const std::string_view route = volleys::route(in.ui.watch.volleys[volley.shown].facts, volley.target, in.view, room);
  (void)pen.say(Anchor::kLeft, route, kName, palette::kText, {counted.max.x + 6, middle});
  // `right` is where the distance ends. The word "focused" takes that place when present and
  // pushes the distance to 6 points left of itself.
  float right = x1 - 15;
  if (volley.focused) {
    right = pen.say(Anchor::kRight, "focused", kSmall, palette::kMuted, {right, middle}).min.x - 6;
  }
  const std::string_view words = room.keep(figures::DistanceWords(volley.distance).view());
  pen.tip(out, pen.say(Anchor::kRight, words, kMono, palette::kText, {right, middle}), reads.distance_tip);
  row_clicks(pen, in, banner, item, row, Act{act::SelectItem{item}}, out.acts);
  room.open();
  room.add_format(FMT_COMPILE("➤ {} {} · {}"), count, route, words);
  if (volley.focused) room.add(" · focused");
  out.kept_row(room.close(), row);
}

}  // namespace

// Starts from empty storage, for a caller with no kept `Reads` to refill.
Reads Reads::of(const PanelsIn& in) {
  Reads reads;
  reads.read(in);
  return reads;
}

// Searches for the enemy locks itself, then lets the other overload fill in the rest.
void Reads::read(const PanelsIn& in) {
  tactical::enemy_locks(in.view, own, enemy_locks);
  read(in, enemy_locks);
}

void Reads::read(const PanelsIn& in, std::span<const picture::SeenLock> frame_enemy_locks) {
  // The overload above passes this object's own vector back in. Assigning a vector from its own
  // elements is undefined, so the same storage is recognised by its address and left alone.
  if (frame_enemy_locks.data() != enemy_locks.data()) {
    enemy_locks.assign(frame_enemy_locks.begin(), frame_enemy_locks.end());
  }
  // This object is reused, so whatever depends on the selection is emptied first. With no ship
  // selected the locks and the active target stay empty, and `lock_word` then finds nothing for
  // any contact.
  distance_tip.clear();
  selected_locks.clear();
  active.reset();
  if (const auto selected = in.ui.selection.ship) {
    fmt::format_to(std::back_inserter(distance_tip), "Distance from {}", ship_name(in.view, *selected));
    weapons::locks_of(*selected, in.view, selected_locks);
    active = weapons::active_target(in.ui, *selected, in.view);
  } else {
    distance_tip.assign("Distance from the camera's pivot");
  }
}

// Hangs the panel 10 below the item panel, or 10 below the screen's top without one. Its sums must
// agree with the steps `show` takes down the panel.
Rect rect(Rect screen, std::optional<Rect> item, std::size_t contacts, std::size_t volleys) {
  const float left = screen.max.x - 10 - kWidth;
  const float top = item ? item->max.y + 10 : screen.min.y + 10;
  // At least one row is counted, which leaves space for the "No contacts" line. The 20 is 10 of
  // padding above and 10 below.
  float rows = static_cast<float>(std::max<std::size_t>(contacts, 1)) * kRow + kHeadingStep + 20;
  // The second heading is counted only when there are volleys, as `show` draws it only then.
  if (volleys > 0) rows += static_cast<float>(volleys) * kRow + kHeadingStep;
  // On a short window the cap falls below zero; the panel then has no height rather than an
  // inverted one.
  const float height = std::max(0.0f, std::min(rows, screen.max.y - kFreeBelow - top));
  return Rect{{left, top}, {left + kWidth, top + height}};
}

// Gives none when the selected ship holds no lock on the contact.
std::optional<LockWord> lock_word(const Reads& reads, proto::ShipId contact, vey_render::view::RenderTime time) {
  const auto lock = std::ranges::find(reads.selected_locks, contact, &picture::SeenLock::target);
  if (lock == reads.selected_locks.end()) return std::nullopt;
  // An unfinished lock is tested first, so even the active target shows its countdown until the
  // lock is made.
  if (const auto* making = std::get_if<proto::lock_state::Making>(&lock->state)) {
    return LockWord{fmt::format("◐ {}", weapons::state::seconds_words(figures::until(making->tick, time))), palette::kText,
                    kLockingTip};
  }
  // Reached only for a finished lock; `active` is empty when there is no active target and then
  // matches no contact.
  if (reads.active == contact) return LockWord{"◆ ACTIVE", palette::kWhite, kActiveTip};
  return LockWord{"LOCKED", palette::kAlarm, kLockedTip};
}

void show(const Pen& pen, const PanelsIn& in, const std::optional<PickLook>& banner, std::optional<Rect> item,
          PanelsOut& out) {
  OverviewRoom& kept = out.room().overview;
  in.ui.contacts(in.view, in.drawn_origin, in.time, kept.contacts);
  const auto& contacts = kept.contacts;
  // Volley distances are taken from the selected ship as drawn, else from the camera's pivot.
  GridPos reference = in.ui.camera.rig.focus();
  // If the selected ship cannot be placed this frame, the camera's pivot set above stays as the
  // reference.
  if (in.ui.selection.ship) {
    if (const auto drawn = camera::drawn_at(*in.ui.selection.ship, in.view, in.drawn_origin, in.time)) {
      reference = drawn->place;
    }
  }
  // Rows are made for no more volleys than the screen's height holds; the panel counts them all.
  const std::span<const ShownVolley> shown = in.ui.watch.volleys;
  // The cast drops the fraction, and the 1 added makes up for a partly visible row. The clamp at
  // zero matters because casting a negative float to an unsigned type is undefined.
  const auto most_rows = static_cast<std::size_t>(std::max(0.0f, pen.screen.max.y - pen.screen.min.y) / kRow) + 1;
  volleys::nearest_rows(shown, in.view, reference, {0.0f, 0.0f, 0.0f}, select::focus_item(in.ui.camera.rig), most_rows,
                        kept.volley_keys, kept.volleys);
  const std::vector<VolleyRow>& volley_rows = kept.volleys;

  const Rect panel = rect(pen.screen, item, contacts.size(), shown.size());
  // With no height nothing is drawn or reported, and the kept `Reads` is not refreshed.
  if (!(panel.max.y > panel.min.y)) return;
  look::paint_panel_on(pen.painter(), pen.layer, panel, palette::kPanelFill);
  // The rows use the clipped pen, so one that crosses the panel's bottom is cut there.
  const Pen inside = pen.clipped(panel);
  const float x0 = panel.min.x;
  const float x1 = panel.max.x;
  Reads& reads = kept.reads;
  // Passes in the frame's enemy locks, so this panel does not search for them again.
  reads.read(in, frame_locks(in, out).enemy);
  float line = panel.min.y + 10;

  if (panel.max.y > line) {
    const std::string_view heading =
        out.text().format(FMT_COMPILE("Overview · {} {}"), contacts.size(), contacts.size() == 1 ? "contact" : "contacts");
    const Rect first = inside.heading(heading, palette::kMuted, {x0 + 10, line});
    // Counts over all the watched volleys, not the capped rows, so the number holds even when some
    // rows are not made.
    if (const std::size_t count = volleys::inbound(shown, in.view); count != 0) {
      const Rect more = inside.heading(out.text().format(FMT_COMPILE(" · {} inbound"), count), palette::kAlarm, {first.max.x, first.min.y});
      inside.tip(out, more, "Enemy volleys in flight at your ships");
    }
    line += kHeadingStep;
  }

  if (contacts.empty() && panel.max.y > line) {
    out.row("No contacts", inside.say(Anchor::kLeft, "No contacts", kSmall, palette::kMuted,
                                                {x0 + 10, line + kRow / 2}));
    line += kRow;
  }
  for (const auto& [distance, contact] : contacts) {
    // Tests the row's top, not its bottom: a row that fits in part is still drawn and clipped, and
    // the first one wholly below ends the loop.
    if (!(panel.max.y > line)) break;
    contact_row(inside, in, banner, reads, distance, contact, Rect{{x0 + 10, line}, {x1 - 10, line + kRow}}, out);
    line += kRow;
  }

  // After a long contact list `line` may already be past the bottom, and then the volleys get
  // neither heading nor rows.
  if (!volley_rows.empty() && panel.max.y > line) {
    out.row("Volleys", inside.heading("Volleys", palette::kMuted, {x0 + 10, line}));
    line += kHeadingStep;
    for (const VolleyRow& volley : volley_rows) {
      if (!(panel.max.y > line)) break;
      volley_row(inside, in, banner, reads, volley, Rect{{x0 + 10, line}, {x1 - 10, line + kRow}}, out);
      line += kRow;
    }
  }
  // `see_through` only reports the box, as it does for the toasts, so the panel is listed as solid
  // separately.
  out.solid.push_back(panel);
  out.see_through("overview", panel);
}

}  // namespace vey_client::play::ui::panels::overview
