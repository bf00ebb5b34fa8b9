#pragma once
// Mark separation: the marks of ships that fly close together, or far off, pile up on the screen.
// Once a frame `Push::update` moves crowded marks apart by small screen offsets, eases the shown
// offsets so that marks glide rather than jump, and gathers the marks still crowded after the
// push into groups, each shown as one group mark.
//
//   ui.labels.push.update(settings.push_marks, never_grouped, view, time, camera, settings.largest_offset);
//   if (const vec2* offset = ui.labels.push.offsets.find(ship)) …     // the mark drawn moved by it
//   frame.mark_offsets = ui.labels.push.mark_offsets();               // non-zero offsets, by ship id
//   frame.held_groups = ui.labels.push.held_groups();                 // (member, root), only while active
//
// The four tables are flat maps sorted by ship id, each with a second buffer that the next frame
// builds into and then swaps in, so a steady frame allocates nothing.
//
// The separation runs while the switch is on and the picture shows at most 300 ships, or 350 once
// it runs (so that a count hovering at the limit does not flicker); off, it forgets everything.
// Only marks inside the viewport whose projected hull radius is below 14 points take part. The
// excluded ships (the caller's: the selection, the pick look's ships, stations) are pushed like any
// other mark but never grouped. Main thread only; nothing fails.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "shader-common/src/view.hpp"
#include "vey-client/src/play/ui/push/grid.hpp"
#include "vey-render/src/face/ui.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {
class PictureView;
}

namespace vey_client::play::ui::push {

using vey_protocol::ShipId;
using vey_shader_common::vec2;

// The separation's constants, in screen points where they are lengths.
inline constexpr float kMarkSizeLimit = 14.0f;  // a mark takes part only while its hull radius is below
inline constexpr float kLinkDistance = 34.0f;   // marks closer than this link and push each other
// 34 × 0.6 as a 32-bit float: one step above the float nearest 20.4.
inline constexpr float kCrowding = 20.400002f;
inline constexpr float kPull = 0.1f;       // share of the way back to the true place per iteration
inline constexpr float kPushShare = 0.5f;  // share of the mean push a mark moves per iteration
inline constexpr int kIterations = 30;
inline constexpr float kSettled = 0.001f;  // the solve stops once no mark moved this much
// The solve also stops once its largest move has set no new low for this many iterations: a crowd
// of marks then circles a small cycle (a few tenths of a point) rather than settling, and more
// iterations only carry it round.
inline constexpr int kStalled = 3;
inline constexpr std::size_t kShipLimit = 300;
inline constexpr std::size_t kActiveShipLimit = 350;
inline constexpr float kEaseSteps = 3.0f;   // an easing offset moves a third of the remaining way a frame
inline constexpr float kHold = 0.5f;         // a resting offset ignores a target that moved less
inline constexpr float kAtRest = 0.05f;      // an easing offset this close to its target stops

// A map from ship id to T as a vector sorted by id.
template <class T>
class FlatMap {
 public:
  using Entry = std::pair<ShipId, T>;
  [[nodiscard]] const T* find(ShipId ship) const {
    const auto at = std::ranges::lower_bound(entries_, ship, {}, &Entry::first);
    return at != entries_.end() && at->first == ship ? &at->second : nullptr;
  }
  [[nodiscard]] bool contains(ShipId ship) const { return find(ship) != nullptr; }
  // Sets the ship's value, keeping the order.
  void set(ShipId ship, T value) {
    const auto at = std::ranges::lower_bound(entries_, ship, {}, &Entry::first);
    if (at != entries_.end() && at->first == ship) {
      at->second = value;
    } else {
      entries_.insert(at, Entry{ship, value});
    }
  }
  // Appends an entry whose id is above every id held (the order the update builds in).
  void append(ShipId ship, T value) { entries_.push_back(Entry{ship, value}); }
  void clear() { entries_.clear(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] std::span<const Entry> entries() const { return entries_; }
  void swap(FlatMap& other) noexcept { entries_.swap(other.entries_); }

 private:
  std::vector<Entry> entries_;
};

struct Empty {};

// One mark's true place: its projected drawn position, no offset.
struct TruePlace {
  ShipId ship;
  vec2 at;
};

// The parts that `linked` splits ids into: lists of ids in ascending order, the lists ordered by
// their smallest id. Singletons are parts too.
class Linked {
 public:
  [[nodiscard]] std::size_t count() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  [[nodiscard]] std::span<const ShipId> part(std::size_t i) const {
    return std::span<const ShipId>(members_).subspan(starts_[i], starts_[i + 1] - starts_[i]);
  }

 private:
  friend void linked(std::span<const ShipId>, std::span<const TruePlace>, Linked&);
  std::vector<ShipId> ids_;
  std::vector<TruePlace> places_;
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> first_of_root_;
  std::vector<ShipId> members_;
  std::vector<std::uint32_t> starts_;
  std::vector<vec2> points_;  // the ids' places, for the grid
  grid::NearGrid grid_;
};

// Splits `ids` (sorted here, repeats dropped) into the groups of marks whose true places chain
// together at less than the link distance. Every id must have a place in `places` (sorted by
// ship id); an id without one is left out.
void linked(std::span<const ShipId> ids, std::span<const TruePlace> places, Linked& out);

// A free mark during the solve.
struct Mark {
  ShipId ship;
  vec2 truth;  // its true place
  vec2 at;     // where the solve has it
};

// A kept group's centre: its first ship and the mean true place of its members.
struct Centre {
  ShipId first;
  vec2 at;
};

// How far a mark may move along an axis before the solve bins the marks again.
inline constexpr float kDrift = 4.0f;

// The solve's scratch, kept from frame to frame for its room.
struct SolveRoom {
  std::vector<vec2> pulled;
  grid::NearGrid grid;
  std::vector<vec2> binned_at;  // where the grid binned the marks
  std::vector<vec2> sums;       // by mark: the pushes summed so far in an iteration
  std::vector<int> pushes;      // by mark: how many pushes those are
};

// Pushes the free marks apart from each other and from the kept groups' centres, pulling each
// back towards its true place, for at most `kIterations` iterations (fewer once no mark moves
// `kSettled`, or once the largest move stalls for `kStalled`). Returns the number of iterations run.
// `Push` skips it in a frame whose marks start where the last solve, stopped early, left them.
int solve(std::span<Mark> marks, std::span<const Centre> centres, SolveRoom& room);

class Push {
 public:
  // One frame of the separation: `on` is the settings' switch, `excluded` the ships never grouped
  // (any order), `largest_offset` the settings' longest offset in points (not a number or below
  // zero: no offset at all).
  void update(bool on, std::span<const ShipId> excluded, const PictureView& view, vey_render::view::RenderTime time,
              const vey_shader_common::View& camera, float largest_offset);

  // Steps on from the frame's true places (sorted by ship id, each ship once): the kept groups,
  // the solve, the cut, the new groups and the easing. `update` calls it once the separation runs.
  void separate(std::span<const TruePlace> places, std::span<const ShipId> excluded, float largest_offset);

  // The (ship, offset) pairs whose offset is not (0, 0), in ship id order.
  [[nodiscard]] std::vector<vey_render::labels::MarkOffset> mark_offsets() const;
  // While active, the (ship, root) pairs of every grouped ship in ship id order; otherwise none.
  [[nodiscard]] std::optional<std::vector<vey_render::labels::HeldGroup>> held_groups() const;

  FlatMap<vec2> targets;   // the offset the last solve asked for
  FlatMap<vec2> offsets;   // the offset shown now, easing towards its target
  FlatMap<Empty> moving;   // the ships whose shown offset is still on its way
  FlatMap<ShipId> roots;   // grouped ship → its group's root (the smallest member, mapping to itself)
  bool active = false;     // whether the separation ran in the last frame

 private:
  void clear();

  // Scratch kept from frame to frame for its capacity.
  std::vector<ShipId> excluded_;
  std::vector<TruePlace> places_;
  std::vector<ShipId> kept_roots_;
  std::vector<bool> keeps_;  // by entry of `roots`: whether the ship has a place and is not excluded
  std::vector<std::pair<ShipId, ShipId>> grouped_;
  std::vector<ShipId> candidates_;
  std::vector<Centre> centres_;
  std::vector<ShipId> kept_ships_;  // members of kept groups, sorted
  std::vector<Mark> marks_;
  SolveRoom solve_room_;
  // The last solve's marks after the cut, its centres and cut, and whether it stopped early: a
  // frame whose marks start there over the same places skips the solve.
  std::vector<Mark> solved_;
  std::vector<Centre> solved_centres_;
  float solved_limit_ = 0.0f;
  bool solved_still_ = false;
  // The inputs of a frame that skipped the solve and left every table as it found them, with the
  // tables it left: the next frame over the same inputs and tables has nothing to do.
  struct Rest {
    bool kept = false;
    float limit = 0.0f;
    std::vector<TruePlace> places;
    std::vector<ShipId> excluded;  // sorted
    std::vector<FlatMap<vec2>::Entry> offsets;
    std::vector<FlatMap<vec2>::Entry> targets;
    std::vector<FlatMap<ShipId>::Entry> roots;
    [[nodiscard]] bool holds(std::span<const TruePlace> now, std::span<const ShipId> barred, float cut,
                             const Push& push) const;
    void keep(std::span<const TruePlace> now, std::span<const ShipId> barred, float cut, const Push& push);
    void forget() { kept = false; }
  };
  Rest rest_;
  std::vector<vec2> cut_places_;  // the free marks' places after the cut, for the crowding test
  std::vector<vec2> limited_;  // the free marks' offsets after the cut
  Linked linked_;
  Linked kept_linked_;
  FlatMap<vec2> next_targets_;
  FlatMap<vec2> next_offsets_;
  FlatMap<Empty> next_moving_;
  FlatMap<ShipId> next_roots_;
};

}  // namespace vey_client::play::ui::push
