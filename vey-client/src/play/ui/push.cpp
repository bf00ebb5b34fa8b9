#include "vey-client/src/play/ui/push.hpp"

#include <cmath>
#include <cstring>
#include <functional>
#include <ranges>

#include "vey-client/src/play/ui/drawn_places.hpp"
#include "vey-client/src/play/ui/screen_mark.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui::push {

namespace {

float mark_gap(float x, float y) { return std::sqrt(x * x + y * y); }

// Squared gaps above this are at the link distance or beyond, whatever the square root rounds to:
// the pair tests skip their square root for them and decide the rest exactly as before.
constexpr float kBeyondLinkSquared = 1157.0f;  // > 34², with room for the root's rounding
bool beyond_link(float dx, float dy) { return dx * dx + dy * dy > kBeyondLinkSquared; }

const TruePlace* true_place_of(std::span<const TruePlace> places, ShipId ship) {
  const auto at = std::ranges::lower_bound(places, ship, {}, &TruePlace::ship);
  return at != places.end() && at->ship == ship ? &*at : nullptr;
}

// A forward walk of a list sorted by ship id that answers lookups asked in ascending id order, as
// a search of the whole list would, without searching.
template <class Entry, class Key>
class Ascending {
 public:
  Ascending(std::span<const Entry> list, Key key) : list_(list), key_(key) {}
  [[nodiscard]] const Entry* find(ShipId ship) {
    while (at_ < list_.size() && std::invoke(key_, list_[at_]) < ship) ++at_;
    return at_ < list_.size() && std::invoke(key_, list_[at_]) == ship ? &list_[at_] : nullptr;
  }

 private:
  std::span<const Entry> list_;
  Key key_;
  std::size_t at_ = 0;
};

constexpr auto kShipOf = [](const auto& entry) { return entry.first; };
constexpr auto kItself = [](ShipId ship) { return ship; };

// From this many ids, `linked` bins them in the near grid.
constexpr std::uint32_t kLinkedGridFrom = 48;

std::uint32_t link_root(std::vector<std::uint32_t>& parent, std::uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// The push on a mark at `q` (of ship `self`) from a mark or centre at `other` (whose ship, or
// first ship, is `by`): none at the link distance or beyond; straight apart along the x axis, the
// greater id to the right, when the two coincide.
//
// The push the other way, on `other` from `q`, is exactly its negation: q − o rounds to −(o − q),
// so the gap, its root and every product and quotient only change sign (a zero's sign aside, which
// adds nothing to a sum that starts at +0), and "greater" flips. The solve therefore works out each
// pair once. Most pairs lie beyond the link distance, so the test for it is inlined into the loop.
[[gnu::always_inline]] inline bool pair_push(vec2 q, ShipId self, vec2 other, ShipId by, vec2& push) {
  const float dx = q.x - other.x;
  const float dy = q.y - other.y;
  if (beyond_link(dx, dy)) [[likely]] return false;
  const float d = mark_gap(dx, dy);
  if (!(d < kLinkDistance)) return false;
  if (d == 0.0f) {
    push = vec2(by < self ? kLinkDistance : -kLinkDistance, 0.0f);
  } else {
    const float f = kLinkDistance - d;
    push = vec2(f * dx / d, f * dy / d);
  }
  return push.x != 0.0f || push.y != 0.0f;
}

[[gnu::always_inline]] inline bool add_push(vec2 q, ShipId self, vec2 other, ShipId by, vec2& sum) {
  vec2 push;
  if (!pair_push(q, self, other, by, push)) return false;
  sum = vec2(sum.x + push.x, sum.y + push.y);
  return true;
}

// Whether two lists hold the same values bit for bit (a place that is not a number included); the
// marks and centres have no padding to compare.
static_assert(sizeof(Mark) == sizeof(ShipId) + 2 * sizeof(vec2) && sizeof(Centre) == sizeof(ShipId) + sizeof(vec2) &&
              sizeof(TruePlace) == sizeof(ShipId) + sizeof(vec2) && sizeof(FlatMap<vec2>::Entry) == sizeof(Centre) &&
              sizeof(FlatMap<ShipId>::Entry) == 2 * sizeof(ShipId));
template <class T>
bool same_bits(std::span<const T> a, std::span<const T> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}
template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return same_bits(std::span<const T>(a), std::span<const T>(b));
}
template <class T>
bool same_bits(const FlatMap<T>& a, const FlatMap<T>& b) {
  return same_bits(a.entries(), b.entries());
}
template <class T>
bool same_bits(const FlatMap<T>& a, const std::vector<typename FlatMap<T>::Entry>& b) {
  return same_bits(a.entries(), std::span<const typename FlatMap<T>::Entry>(b));
}

}  // namespace

void linked(std::span<const ShipId> ids, std::span<const TruePlace> places, Linked& out) {
  out.ids_.assign(ids.begin(), ids.end());
  std::ranges::sort(out.ids_);
  const auto repeats = std::ranges::unique(out.ids_);
  out.ids_.erase(repeats.begin(), repeats.end());
  // The true places of the ids, looked up once in one walk of both sorted lists; an id without
  // one is dropped.
  std::vector<TruePlace>& at = out.places_;
  at.clear();
  {
    Ascending placed(places, &TruePlace::ship);
    std::size_t kept = 0;
    for (const ShipId id : out.ids_) {
      const TruePlace* place = placed.find(id);
      if (place == nullptr) continue;
      out.ids_[kept++] = id;
      at.push_back(*place);
    }
    out.ids_.erase(out.ids_.begin() + static_cast<std::ptrdiff_t>(kept), out.ids_.end());
  }

  const std::uint32_t n = static_cast<std::uint32_t>(out.ids_.size());
  out.parent_.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) out.parent_[i] = i;
  const auto join = [&](std::uint32_t i, std::uint32_t j) {
    const float dx = at[i].at.x - at[j].at.x;
    const float dy = at[i].at.y - at[j].at.y;
    if (beyond_link(dx, dy) || !(mark_gap(dx, dy) < kLinkDistance)) return;
    const std::uint32_t a = link_root(out.parent_, i);
    const std::uint32_t b = link_root(out.parent_, j);
    // The root of a set is its smallest position, so parts come out ordered by smallest id.
    if (a < b) out.parent_[b] = a;
    if (b < a) out.parent_[a] = b;
  };
  // The sets come out the same whatever order the linked pairs are joined in, so many marks test
  // only the pairs the near grid lists; a few test every pair, cheaper than binning them.
  if (n >= kLinkedGridFrom) {
    out.points_.clear();
    for (const TruePlace& place : at) out.points_.push_back(place.at);
    out.grid_.build(out.points_);
    for (std::uint32_t i = 0; i < n; ++i) {
      for (const std::uint32_t j : out.grid_.later(i)) join(i, j);
    }
  } else {
    for (std::uint32_t i = 0; i < n; ++i) {
      for (std::uint32_t j = i + 1; j < n; ++j) join(i, j);
    }
  }
  // Lay the parts out one after the other, in the order of their roots: count, then place.
  out.first_of_root_.assign(n + 1, 0);
  for (std::uint32_t i = 0; i < n; ++i) ++out.first_of_root_[link_root(out.parent_, i) + 1];
  out.starts_.clear();
  out.starts_.push_back(0);
  std::uint32_t next = 0;
  for (std::uint32_t r = 0; r < n; ++r) {
    const std::uint32_t size = out.first_of_root_[r + 1];
    out.first_of_root_[r] = next;
    if (size != 0) {
      next += size;
      out.starts_.push_back(next);
    }
  }
  out.members_.assign(out.ids_.begin(), out.ids_.end());
  for (std::uint32_t i = 0; i < n; ++i) out.members_[out.first_of_root_[link_root(out.parent_, i)]++] = out.ids_[i];
}

int solve(std::span<Mark> marks, std::span<const Centre> centres, SolveRoom& room) {
  std::vector<vec2>& pulled = room.pulled;
  float least_move = INFINITY;
  int stalled = 0;
  for (int iteration = 1; iteration <= kIterations; ++iteration) {
    pulled.clear();
    for (const Mark& mark : marks) {
      pulled.emplace_back(mark.at.x + (mark.truth.x - mark.at.x) * kPull, mark.at.y + (mark.truth.y - mark.at.y) * kPull);
    }
    // Only marks in the cells round a mark can push it; they come in index order, so the sum adds
    // its pushes in the order of a walk over every mark. The marks move little from one iteration
    // to the next, so the cells are wider by twice a drift and binned again only once a mark has
    // drifted further (or first, or once a place is not a number).
    const auto drifted = [](vec2 now, vec2 then) {
      return !(std::fabs(now.x - then.x) <= kDrift && std::fabs(now.y - then.y) <= kDrift);
    };
    if (iteration == 1 || std::ranges::any_of(std::views::iota(std::size_t{0}, pulled.size()), [&](std::size_t i) {
          return drifted(pulled[i], room.binned_at[i]);
        })) {
      room.grid.build(pulled, grid::kCell + 2.0f * kDrift);
      room.binned_at.assign(pulled.begin(), pulled.end());
    }
    // Each mark's pushes are summed in the order of the other marks' indices: those from marks
    // below it arrive first, added while those marks took their turn, then its own walk over the
    // marks above it adds theirs (and hands each the opposite push), then the centres.
    room.sums.assign(marks.size(), vec2(0.0f, 0.0f));
    room.pushes.assign(marks.size(), 0);
    // The largest squared move: the root grows with its square, so one root at the end decides.
    float moved_squared = 0.0f;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const vec2 q = pulled[i];
      vec2 sum = room.sums[i];
      int pushes = room.pushes[i];
      for (const std::uint32_t j : room.grid.later(static_cast<std::uint32_t>(i))) {
        vec2 push;
        if (!pair_push(q, marks[i].ship, pulled[j], marks[j].ship, push)) continue;
        sum = vec2(sum.x + push.x, sum.y + push.y);
        ++pushes;
        room.sums[j] = vec2(room.sums[j].x - push.x, room.sums[j].y - push.y);
        ++room.pushes[j];
      }
      for (const Centre& centre : centres) {
        if (add_push(q, marks[i].ship, centre.at, centre.first, sum)) ++pushes;
      }
      // The mean push; a share divided by one is the share itself, bit for bit.
      const float k = static_cast<float>(pushes);
      const vec2 step = pushes > 1 ? vec2(kPushShare * sum.x / k, kPushShare * sum.y / k)
                                   : vec2(kPushShare * sum.x, kPushShare * sum.y);
      const vec2 next(q.x + step.x, q.y + step.y);
      const float mx = next.x - marks[i].at.x;
      const float my = next.y - marks[i].at.y;
      // As fmax: a move that is not a number leaves the largest as it is (and it never is one).
      if (const float m = mx * mx + my * my; m > moved_squared) moved_squared = m;
      marks[i].at = next;
    }
    const float moved = std::sqrt(moved_squared);
    if (moved < kSettled) return iteration;
    if (moved < least_move) {
      least_move = moved;
      stalled = 0;
    } else if (++stalled >= kStalled) {
      return iteration;
    }
  }
  return kIterations;
}

void Push::clear() {
  targets.clear();
  offsets.clear();
  moving.clear();
  roots.clear();
  active = false;
  solved_still_ = false;
  rest_.forget();
}

void Push::update(bool on, std::span<const ShipId> excluded, const PictureView& view,
                  vey_render::view::RenderTime time, const vey_shader_common::View& camera, float largest_offset) {
  // The drawn places are checked against the camera once. Built through it, they list every ship
  // of the picture's table in id order, with its mark and whether it is in the picture with a
  // motion: both walks below read them in place of the table.
  const auto& ships = view.contents().ships.all();
  const DrawnPlaces* drawn = view.drawn_places();
  const bool marked = drawn != nullptr && drawn->built_through(camera, time);

  // 1. The hysteresis on the number of shown ships.
  std::size_t shown = 0;
  if (marked) {
    for (const DrawnPlaces::Entry& entry : drawn->entries()) shown += entry.moving ? 1 : 0;
  } else {
    for (const auto& [id, held] : ships) {
      const picture::presence::In* in = held.in_picture();
      if (in != nullptr && in->motion) ++shown;
    }
  }
  if (!on || shown > (active ? kActiveShipLimit : kShipLimit)) {
    clear();
    return;
  }
  active = true;

  // 2. The true places: inside the viewport, small enough on screen.
  places_.clear();
  const float width = camera.viewport[0];
  const float height = camera.viewport[1];
  const auto take = [&](ShipId id, const std::optional<ScreenMark>& mark) {
    if (!mark) return;
    if (!(mark->at.x >= 0.0f && mark->at.x <= width && mark->at.y >= 0.0f && mark->at.y <= height)) return;
    if (!(mark->radius_px < kMarkSizeLimit)) return;
    places_.push_back(TruePlace{id, mark->at});
  };
  if (marked) {
    for (const DrawnPlaces::Entry& entry : drawn->entries()) take(entry.ship, entry.mark);
  } else {
    for (const auto& [id, held] : ships) take(id, screen_mark(view, id, time, camera));
  }
  separate(places_, excluded, largest_offset);
}

void Push::separate(std::span<const TruePlace> places, std::span<const ShipId> excluded, float largest_offset) {
  excluded_.assign(excluded.begin(), excluded.end());
  std::ranges::sort(excluded_);
  const float limit = largest_offset > 0.0f ? largest_offset : 0.0f;
  // A frame over the same places, exclusions and cut as the last, which left every table as it
  // found them, would do so again.
  if (rest_.holds(places, excluded_, limit, *this)) return;

  // 3. The old groups, kept while their members stay linked and none is excluded.
  centres_.clear();
  kept_ships_.clear();
  {
    // The roots that keep a member, in root order.
    std::vector<ShipId>& by_root = kept_roots_;
    by_root.clear();
    // Whether each grouped ship, in id order, has a place and is not excluded.
    keeps_.clear();
    {
      Ascending placed(places, &TruePlace::ship);
      Ascending barred(std::span<const ShipId>(excluded_), kItself);
      for (const auto& [ship, root] : roots.entries()) {
        keeps_.push_back(placed.find(ship) != nullptr && barred.find(ship) == nullptr);
        if (keeps_.back()) by_root.push_back(root);
      }
    }
    std::ranges::sort(by_root);
    const auto repeats = std::ranges::unique(by_root);
    by_root.erase(repeats.begin(), repeats.end());
    for (const ShipId root : by_root) {
      candidates_.clear();
      for (std::size_t e = 0; e < roots.size(); ++e) {
        const auto& [ship, its_root] = roots.entries()[e];
        if (its_root == root && keeps_[e]) candidates_.push_back(ship);
      }
      linked(candidates_, places, kept_linked_);
      for (std::size_t p = 0; p < kept_linked_.count(); ++p) {
        const std::span<const ShipId> part = kept_linked_.part(p);
        if (part.size() < 2) continue;
        vec2 sum(0.0f, 0.0f);
        for (const ShipId ship : part) {
          const vec2 at = true_place_of(places, ship)->at;
          sum = vec2(sum.x + at.x, sum.y + at.y);
        }
        const float n = static_cast<float>(part.size());
        centres_.push_back(Centre{part.front(), vec2(sum.x / n, sum.y / n)});
        kept_ships_.insert(kept_ships_.end(), part.begin(), part.end());
      }
    }
    std::ranges::sort(kept_ships_);
  }

  // 4. The free marks start where the last solve asked them to be.
  marks_.clear();
  Ascending kept(std::span<const ShipId>(kept_ships_), kItself);
  Ascending last_target(targets.entries(), kShipOf);
  for (const TruePlace& place : places) {
    if (kept.find(place.ship) != nullptr) continue;
    const auto* found = last_target.find(place.ship);
    const vec2* target = found != nullptr ? &found->second : nullptr;
    const vec2 offset = target != nullptr ? *target : vec2(0.0f, 0.0f);
    marks_.push_back(Mark{place.ship, place.at, vec2(place.at.x + offset.x, place.at.y + offset.y)});
  }

  // 5. The solve, unless the marks start where the last one left them (after its cut), over the
  // same true places and centres, and it stopped early: it settled, or its crowd circles a cycle
  // that more iterations only carry round, so the marks stay and keep the last offsets.
  const bool still = solved_still_ && limit == solved_limit_ && same_bits(marks_, solved_) &&
                     same_bits(centres_, solved_centres_);
  if (!still) {
    solved_still_ = solve(marks_, centres_, solve_room_) < kIterations;

    // 6. The offsets, cut to the largest offset.
    limited_.clear();
    for (Mark& mark : marks_) {
      vec2 offset(mark.at.x - mark.truth.x, mark.at.y - mark.truth.y);
      const float size = mark_gap(offset.x, offset.y);
      if (size > limit) {
        const float cut = limit / size;
        offset = vec2(offset.x * cut, offset.y * cut);
      }
      limited_.push_back(offset);
      mark.at = vec2(mark.truth.x + offset.x, mark.truth.y + offset.y);
    }
    solved_.assign(marks_.begin(), marks_.end());
    solved_centres_.assign(centres_.begin(), centres_.end());
    solved_limit_ = limit;
  }

  // 7. The new groups: the kept groups' members and the free marks still crowded.
  candidates_.assign(kept_ships_.begin(), kept_ships_.end());
  cut_places_.clear();
  for (const Mark& mark : marks_) cut_places_.push_back(mark.at);
  solve_room_.grid.build(cut_places_);  // the crowding distance is well inside a cell
  Ascending barred(std::span<const ShipId>(excluded_), kItself);
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    if (barred.find(marks_[i].ship) != nullptr) continue;
    const vec2 at = marks_[i].at;
    bool crowded = false;
    for (const std::uint32_t j : solve_room_.grid.near(static_cast<std::uint32_t>(i))) {
      crowded = j != i && mark_gap(at.x - marks_[j].at.x, at.y - marks_[j].at.y) < kCrowding;
      if (crowded) break;
    }
    for (std::size_t c = 0; c < centres_.size() && !crowded; ++c) {
      crowded = mark_gap(at.x - centres_[c].at.x, at.y - centres_[c].at.y) < kCrowding;
    }
    if (crowded) candidates_.push_back(marks_[i].ship);
  }
  linked(candidates_, places, linked_);
  next_roots_.clear();
  {
    // The members come part by part; the map wants them by ship id.
    std::vector<std::pair<ShipId, ShipId>>& pairs = grouped_;
    pairs.clear();
    for (std::size_t p = 0; p < linked_.count(); ++p) {
      const std::span<const ShipId> part = linked_.part(p);
      if (part.size() < 2) continue;
      for (const ShipId ship : part) pairs.emplace_back(ship, part.front());
    }
    std::ranges::sort(pairs, {}, &std::pair<ShipId, ShipId>::first);
    for (const auto& [ship, root] : pairs) next_roots_.append(ship, root);
  }

  // 8. Easing, for the free marks left ungrouped.
  next_offsets_.clear();
  next_targets_.clear();
  next_moving_.clear();
  Ascending grouped(next_roots_.entries(), kShipOf);
  Ascending last_offset(offsets.entries(), kShipOf);
  Ascending was_moving(moving.entries(), kShipOf);
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    const ShipId ship = marks_[i].ship;
    if (grouped.find(ship) != nullptr) continue;
    const vec2 target = limited_[i];
    const auto* held = last_offset.find(ship);
    const vec2 shown = held != nullptr ? held->second : vec2(0.0f, 0.0f);
    vec2 next = shown;
    if (was_moving.find(ship) != nullptr || mark_gap(target.x - shown.x, target.y - shown.y) > kHold) {
      next = vec2(shown.x + (target.x - shown.x) / kEaseSteps, shown.y + (target.y - shown.y) / kEaseSteps);
      if (mark_gap(next.x - target.x, next.y - target.y) > kAtRest) next_moving_.append(ship, Empty{});
    }
    next_offsets_.append(ship, next);
    next_targets_.append(ship, target);
  }

  // 9. Ships that were not free marks this frame lose their entries.
  const bool resting = still && next_moving_.empty() && moving.empty() && same_bits(next_offsets_, offsets) &&
                       same_bits(next_targets_, targets) && same_bits(next_roots_, roots);
  offsets.swap(next_offsets_);
  targets.swap(next_targets_);
  moving.swap(next_moving_);
  roots.swap(next_roots_);
  if (resting) {
    rest_.keep(places, excluded_, limit, *this);
  } else {
    rest_.forget();
  }
}

bool Push::Rest::holds(std::span<const TruePlace> now, std::span<const ShipId> barred, float cut,
                       const Push& push) const {
  return kept && cut == limit && same_bits(now, std::span<const TruePlace>(places)) &&
         same_bits(barred, std::span<const ShipId>(excluded)) && push.moving.empty() &&
         same_bits(push.offsets, offsets) && same_bits(push.targets, targets) && same_bits(push.roots, roots);
}

void Push::Rest::keep(std::span<const TruePlace> now, std::span<const ShipId> barred, float cut, const Push& push) {
  kept = true;
  limit = cut;
  places.assign(now.begin(), now.end());
  excluded.assign(barred.begin(), barred.end());
  offsets.assign(push.offsets.entries().begin(), push.offsets.entries().end());
  targets.assign(push.targets.entries().begin(), push.targets.entries().end());
  roots.assign(push.roots.entries().begin(), push.roots.entries().end());
}

std::vector<vey_render::labels::MarkOffset> Push::mark_offsets() const {
  std::vector<vey_render::labels::MarkOffset> out;
  for (const auto& [ship, offset] : offsets.entries()) {
    if (offset.x != 0.0f || offset.y != 0.0f) out.push_back({ship, offset.x, offset.y});
  }
  return out;
}

std::optional<std::vector<vey_render::labels::HeldGroup>> Push::held_groups() const {
  if (!active) return std::nullopt;
  std::vector<vey_render::labels::HeldGroup> out;
  out.reserve(roots.size());
  for (const auto& [ship, root] : roots.entries()) out.push_back({ship, root});
  return out;
}

}  // namespace vey_client::play::ui::push
