#pragma once
// The weapon lines of the deck: the lasers line, the active-target line, the missiles row with its
// salvo buttons, the enemy locks on the ship, the words of one lock, and the small counts and
// reload wipes of the command grid's cells. A `Writer` writes one line's pieces left to right.
//
//   Writer w{.pen = &pen, .left = x, .centre_y = y, .cursor = x};
//   w.say("⇡ 12 left", "Missiles left in the magazine", out);
//   w.button(in.bindings, Command{CommandKind::SalvoLess}, "−", out);   // "C −", framed; a click acts
//   arms::paint_wipe(pen, cell, arms::reload_share(command, 0, ship, in));
//
// Nothing is kept between frames and nothing fails: an unseen ship or a missing class row gives
// "a ship" (a locker "an unseen ship"), no count and a share of 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/panels/pen.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"

namespace vey_client::play::ui::panels::arms {

inline constexpr Font kLineFont{Family::Rajdhani500, 12.0f};
inline constexpr Font kCountFont{Family::PlexMono400, 10.0f};
inline constexpr float kButtonHalfHeight = 7.5f;

inline constexpr std::string_view kMagazineTip = "Missiles left in the magazine";
inline constexpr std::string_view kSalvoTip = "The salvo size: missiles a salvo launches";
inline constexpr std::string_view kFormationTip = "Ships of the formation it commands";
inline constexpr std::string_view kLocksTip = "Locks it holds or is making, of the most it can hold";

// The writer of one line: what it wrote, in order (kept in the frame's text room), and where the
// next piece starts.
struct Writer {
  static constexpr std::size_t kMostPieces = 8;
  std::array<std::string_view, kMostPieces> pieces{};
  std::size_t count = 0;
  const Pen* pen = nullptr;
  float left = 0;
  float centre_y = 0;
  float cursor = 0;

  // Grey text at the cursor, with an optional hover tip over it; the text outlives the frame or
  // is kept in `out`'s text room.
  void say(std::string_view text, std::optional<std::string_view> tip, PanelsOut& out);
  // A framed "{key} {word}" button 4 points after the cursor; a click adds the command's act.
  void button(const keys::Bindings& bindings, keys::Command command, std::string_view word, PanelsOut& out);
  // The pieces joined, kept in `out`'s text room.
  [[nodiscard]] std::string_view line(PanelsOut& out) const;
};

// Room for the lines below kept by a caller across frames, so that they take no heap: the
// selection's group and the locks they read.
struct Room {
  Ui::GroupRoom group_room;
  std::vector<vey_protocol::ShipId> group;
  tactical::ShipSet own;
  std::vector<picture::SeenLock> locks;
  std::vector<picture::SeenLock> on_it;
};

// "✶ lasers idle" or "✶ lasers → {target} · {state}" with its colour; none without lasers.
[[nodiscard]] std::optional<std::pair<std::string, Premul>> laser_line(const picture::SeenShip& ship,
                                                                      const PanelsIn& in);
[[nodiscard]] std::optional<std::pair<std::string_view, Premul>> laser_line(const picture::SeenShip& ship,
                                                                           const PanelsIn& in, KeptText& text);
// The active-target line and whether an active target is shown.
[[nodiscard]] std::pair<std::string, bool> active_line(vey_protocol::ShipId ship, const PanelsIn& in);
[[nodiscard]] std::pair<std::string_view, bool> active_line(vey_protocol::ShipId ship, const PanelsIn& in, Room& room,
                                                            KeptText& text);
// "locked", or "locking {:.1} s" until the lock is made (zero once past).
[[nodiscard]] std::string lock_words(const vey_protocol::LockState& state, vey_render::view::RenderTime time);
// Writes the missiles row from (x, y); gives its text (kept in `out`) and its 15-point-high
// rectangle, or none without a launcher.
[[nodiscard]] std::optional<std::pair<std::string_view, Rect>> missiles_row(const Pen& pen, const PanelsIn& in,
                                                                      const picture::SeenShip& ship, float x,
                                                                      PanelsOut& out, float y);
// The enemy locks on one of the viewer's own ships, oldest first; none when there is none.
[[nodiscard]] std::optional<std::string> locks_on_line(vey_protocol::ShipId ship, const PanelsIn& in);
[[nodiscard]] std::optional<std::string_view> locks_on_line(vey_protocol::ShipId ship, const PanelsIn& in, Room& room,
                                                            KeptText& text);
// The same from the frame's enemy locks on the viewer's ships (`frame_locks`), sorted by target.
[[nodiscard]] std::optional<std::string_view> locks_on_line(vey_protocol::ShipId ship, const PanelsIn& in,
                                                            std::span<const picture::SeenLock> enemy_locks, Room& room,
                                                            KeptText& text);
// The small count of a command's grid cell and its tip, or none.
[[nodiscard]] std::optional<std::pair<std::string, std::string_view>> grid_count(keys::Command command,
                                                                                std::uint8_t index,
                                                                                const picture::SeenShip& ship,
                                                                                const PanelsIn& in);
// The same with the selection's group worked out once for the grid.
[[nodiscard]] std::optional<std::pair<std::string, std::string_view>> grid_count(
    keys::Command command, std::uint8_t index, const picture::SeenShip& ship, const PanelsIn& in,
    std::span<const vey_protocol::ShipId> group);
// The share, 0 to 1, of the command's weapon reload still to run.
[[nodiscard]] float reload_share(keys::Command command, std::uint8_t index, const picture::SeenShip& ship,
                                 const PanelsIn& in);
// Darkens a square as a clock wipe from 12 o'clock over `share` of a turn; nothing at 0.01 or less.
void paint_wipe(const Pen& pen, Rect square, float share);
// The points of the wipe's fan, held in place (a frame paints many wipes and takes no heap).
class WipeRim {
 public:
  void push_back(Vec2 point) { points_[count_++] = point; }
  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] const Vec2& operator[](std::size_t i) const { return points_[i]; }
  [[nodiscard]] const Vec2& back() const { return points_[count_ - 1]; }
  [[nodiscard]] std::span<const Vec2> points() const { return {points_.data(), count_}; }
  friend bool operator==(const WipeRim& a, const WipeRim& b) { return std::ranges::equal(a.points(), b.points()); }
  // The same points as a list (a painted fan's rim, say).
  friend bool operator==(const WipeRim& a, std::span<const Vec2> b) { return std::ranges::equal(a.points(), b); }

 private:
  std::array<Vec2, 6> points_{};  // the top, four corners, the point at the share
  std::size_t count_ = 0;
};
// The points of the wipe's fan: the top centre, the corners passed, the point at the share.
[[nodiscard]] WipeRim wipe_rim(Rect square, float share);
// Writes the count into the cell's bottom right corner, with its tip.
void paint_count(const Pen& pen, Rect cell, const std::pair<std::string, std::string_view>& count, Premul colour,
                 PanelsOut& out);

}  // namespace vey_client::play::ui::panels::arms
