/*
 * Gathers ships or volleys that share a root into groups, then works out what the UI needs of each
 * group: the box its mark covers on the screen, a line of text about its members, an outline
 * around points, and a camera distance that frames the members. Groups come from pairs of member
 * and root, which are sorted and cut into runs; the other functions take a finished group, or the
 * places read from it. Members that cannot be seen, placed or projected are left out of a result
 * rather than failing it, and where nothing remains the optional results are none.
 */
#include "vey-client/src/play/ui/groups.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <array>
#include <cstddef>
#include <map>
#include <memory_resource>

#include <fmt/format.h>

#include "shader-common/src/prelude.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/drawn_places.hpp"
#include "vey-client/src/play/ui/mark_size.hpp"
#include "vey-client/src/play/ui/screen_mark.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui::groups {

namespace {

using vey_shader_common::vec3;
using vey_shader_common::vec4;

// The mark's layout, in points.
constexpr float kIconHalf = 1.6f;       // × the icon size: half an icon's height and width
// Each class beyond the most numerous widens the mark by this much: an icon size of 10 adds 3.2 ×
// 10 - 2 = 30 points.
constexpr float kOtherIconWidth = 3.2f;  // × the icon size, less the overlap below
constexpr float kOtherIconOverlap = 2.0f;
constexpr float kDigitWidth = 7.5f;
constexpr float kCountGap = 4.0f;
constexpr float kMargin = 3.0f;
constexpr float kVolleyHalf = 12.0f;
constexpr float kVolleyCountStart = 21.0f;
// The framing: every place inside this share of the view.
constexpr float kFramedShare = 0.8f;

constexpr std::string_view kJoin = " · ";

// Starts at one so that 0 still takes a digit's room; 10 gives 2.
std::uint32_t count_digits(std::uint64_t n) {
  std::uint32_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// The mean of the screen points, or none for no point.
std::optional<vec2> mean_point(std::span<const vec2> points) {
  if (points.empty()) return std::nullopt;
  vec2 sum(0.0f, 0.0f);
  for (const vec2 p : points) sum = vec2(sum.x + p.x, sum.y + p.y);
  const float n = static_cast<float>(points.size());
  return vec2(sum.x / n, sum.y / n);
}

float dot_m(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 minus_m(vec3 a, vec3 b) { return vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
vec3 times_m(vec3 a, float s) { return vec3(a.x * s, a.y * s, a.z * s); }
float length_m3(vec3 a) { return std::sqrt(dot_m(a, a)); }

// `v` turned by the unit quaternion `q`.
vec3 turned_by(vec4 q, vec3 v) {
  // With u the quaternion's vector part, t is 2(u × v) and c is u × t, so the result is v + w·t +
  // u × t. This holds only for a unit quaternion; another length would also scale the vector.
  const vec3 u(q.x, q.y, q.z);
  const vec3 t = times_m(vec3(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x), 2.0f);
  const vec3 c(u.y * t.z - u.z * t.y, u.z * t.x - u.x * t.z, u.x * t.y - u.y * t.x);
  return vec3(v.x + q.w * t.x + c.x, v.y + q.w * t.y + c.y, v.z + q.w * t.z + c.z);
}

// Twice the signed area of the triangle o, a, b: zero when the three lie on one line, and its sign
// tells which way the path bends. For (0,0), (1,0), (1,1) it is 1.
float turn_of(vec2 o, vec2 a, vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The groups of `pairs` (sorted here by root, then member, repeats dropped): one per root with two
// members or more, in root order, members ascending. Sorting in place keeps a steady frame free of
// allocations.
template <class Pair, class G>
void fill_groups(std::vector<Pair>& pairs, std::vector<G>& out) {
  // Sorting by root first puts a group's members side by side, which the run search below needs,
  // and puts equal pairs next to each other, which `unique` needs.
  std::ranges::sort(pairs, [](const Pair& a, const Pair& b) {
    return a.root != b.root ? a.root < b.root : a.member < b.member;
  });
  const auto [first, last] = std::ranges::unique(pairs);
  pairs.erase(first, last);
  // Counts the groups written so far. Entries already in `out` are overwritten in place, so their
  // member vectors keep the capacity they grew in earlier calls.
  std::size_t made = 0;
  for (std::size_t i = 0; i < pairs.size();) {
    std::size_t end = i;
    while (end < pairs.size() && pairs[end].root == pairs[i].root) ++end;
    // A root with a single member makes no group: the pairs (1, root 1), (2, root 1), (3, root 3)
    // give one group, of 1 and 2.
    if (end - i > 1) {
      if (out.size() == made) out.push_back(G{{}, pairs[i].root});
      G& group = out[made++];
      group.root = pairs[i].root;
      group.members.clear();
      for (std::size_t k = i; k < end; ++k) group.members.push_back(pairs[k].member);
    }
    i = end;
  }
  // Drops the groups left over from an earlier call that had more of them.
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(made), out.end());
}

}  // namespace

// While the push is active its own roots decide the groups and the GPU's grouping is ignored;
// otherwise the GPU's read-back pairs are used. `pairs` is scratch room of the caller's,
// overwritten here, and `out` is refilled whole.
void groups(std::vector<Group>& out, const push::Push& push, const vey_render::labels::LabelGroups& gpu,
            std::vector<vey_render::labels::ShipPair>& pairs) {
  pairs.clear();
  if (push.active) {
    for (const auto& [ship, root] : push.roots.entries()) pairs.push_back({ship, root});
  } else {
    pairs.assign(gpu.ships.begin(), gpu.ships.end());
  }
  fill_groups(pairs, out);
}

// Volleys are grouped from the GPU's pairs alone, whatever the push does to ships.
void volley_groups(std::vector<VolleyGroup>& out, const vey_render::labels::LabelGroups& gpu,
                   std::vector<vey_render::labels::VolleyPair>& pairs) {
  pairs.assign(gpu.volleys.begin(), gpu.volleys.end());
  fill_groups(pairs, out);
}

std::optional<MarkBox> mark_box(const Group& group, const PictureView& view, const vey_shader_common::View& camera,
                                vey_render::view::RenderTime time) {
  // The mean of the members' true points, summed in member order as `mean_point` sums them. The
  // frame's drawn places, when built through this camera, give each member's mark: checked once.
  const DrawnPlaces* places = view.drawn_places();
  // Places built for another camera or time would put the mark elsewhere, so they are dropped and
  // each member is projected afresh.
  if (places != nullptr && !places->built_through(camera, time)) places = nullptr;
  vec2 sum(0.0f, 0.0f);
  std::size_t placed = 0;
  for (const vey_protocol::ShipId member : group.members) {
    const DrawnPlaces::Entry* entry = places != nullptr ? places->entry(member) : nullptr;
    // An entry that holds no mark leaves the member out; only a member without an entry falls back
    // to `screen_mark`.
    if (const auto mark = entry != nullptr ? entry->mark : screen_mark(view, member, time, camera)) {
      sum = vec2(sum.x + mark->at.x, sum.y + mark->at.y);
      ++placed;
    }
  }
  // Also keeps the mean below from dividing by zero.
  if (placed == 0) return std::nullopt;
  const float n = static_cast<float>(placed);
  const std::optional<vec2> centre = vec2(sum.x / n, sum.y / n);
  // Members by class, in class order. A match has at most 16 classes: their nodes fit in room on
  // the stack, and only a group of more classes than that takes any from the heap.
  std::array<std::byte, 1024> room;
  std::pmr::monotonic_buffer_resource pool(room.data(), room.size());
  std::pmr::map<vey_protocol::ClassId, std::uint32_t> counts(&pool);
  const picture::Contents& contents = view.contents();
  for (const vey_protocol::ShipId member : group.members) {
    // A seen member's class, read from the table without making its whole seen record.
    const picture::HeldShip* held = contents.ships.held(member);
    // A member that is not in the picture now adds to no class, though it still counts in the
    // number whose width is reserved below.
    if (const picture::presence::In* seen = held == nullptr ? nullptr : held->in_picture()) {
      ++counts[seen->appearance.class_id];
    }
  }
  // Without a class there is no icon to measure, and `max_element` would return the end, which
  // must not be read.
  if (counts.empty()) return std::nullopt;
  // The most numerous class; the first in class order wins a tie.
  const auto icon = std::ranges::max_element(counts, [](const auto& a, const auto& b) { return a.second < b.second; });
  const float icon_size = mark_size::icon_size_px(view, icon->first);
  float half_height = 0.0f;
  float width = kIconHalf * icon_size;
  for (const auto& [class_id, count] : counts) {
    const float size = mark_size::icon_size_px(view, class_id);
    half_height = std::fmax(half_height, kIconHalf * size);
    if (class_id != icon->first) width += kOtherIconWidth * size - kOtherIconOverlap;
  }
  // The number takes one character more than its digits. With icon sizes of 10, two classes and 12
  // members, the width right of the centre is 16 + 30 + 3 × 7.5 + 4 = 72.5, before the margin.
  width += static_cast<float>(count_digits(group.members.size()) + 1) * kDigitWidth + kCountGap;
  return MarkBox{centre->x - kIconHalf * icon_size - kMargin, centre->y - half_height - kMargin,
                 centre->x + width + kMargin, centre->y + half_height + kMargin};
}

// Looks each member up by id among the given volleys. One that is not listed is skipped, so the
// result can be shorter than the group and does not line up with its members by index.
std::vector<GridPos> volley_places(const VolleyGroup& group, std::span<const vey_render::missiles::Volley> volleys) {
  std::vector<GridPos> out;
  for (const vey_protocol::MissileId member : group.members) {
    const auto volley = std::ranges::find(volleys, member, &vey_render::missiles::Volley::id);
    if (volley != volleys.end()) out.push_back(volley->position);
  }
  return out;
}

// The mark is centred on the mean of the places that have a screen point, none if there are none.
// `missiles` only sets the width: 25 missiles reach 21 + 3 × 7.5 = 43.5 points to the right of the
// centre.
std::optional<MarkBox> volley_mark_at(std::span<const GridPos> places, std::uint64_t missiles,
                                      const vey_shader_common::View& camera) {
  std::vector<vec2> points;
  for (const GridPos place : places) {
    if (const auto at = screen_point(camera, camera::offset_m(camera.origin, place))) points.push_back(*at);
  }
  const auto c = mean_point(points);
  if (!c) return std::nullopt;
  return MarkBox{c->x - kVolleyHalf, c->y - kVolleyHalf,
                 c->x + kVolleyCountStart + static_cast<float>(count_digits(missiles) + 1) * kDigitWidth,
                 c->y + kVolleyHalf};
}

// Missiles are summed over the volleys found in the list, the same ones whose places centre the
// mark.
std::optional<MarkBox> volley_mark_box(const VolleyGroup& group, std::span<const vey_render::missiles::Volley> volleys,
                                       const vey_shader_common::View& camera) {
  std::uint64_t missiles = 0;
  for (const vey_protocol::MissileId member : group.members) {
    const auto volley = std::ranges::find(volleys, member, &vey_render::missiles::Volley::id);
    if (volley != volleys.end()) missiles += volley->count;
  }
  return volley_mark_at(volley_places(group, volleys), missiles, camera);
}

// Lists class names with their counts, the most numerous first, then the mean shield share. The
// share is averaged per ship, not by shield points: 50 of 100 and 300 of 300 give 75%, not 88%.
std::string breakdown(const Group& group, const PictureView& view, std::uint64_t render_tick) {
  const picture::Contents& contents = view.contents();
  const auto* running = std::get_if<vey_protocol::match_status::Running>(&contents.status);
  std::map<vey_protocol::ClassId, std::uint32_t> counts;
  float shield_sum = 0.0f;
  std::uint32_t shields = 0;
  for (const vey_protocol::ShipId member : group.members) {
    const auto seen = contents.ships.seen(member, contents.viewer);
    if (!seen) continue;
    ++counts[seen->class_id];
    const vey_protocol::ShipClass* ship_class = contents.classes.find(seen->class_id);
    if (ship_class == nullptr) continue;
    std::uint32_t max_shield = 0;
    if (const auto* kind = std::get_if<vey_protocol::class_kind::Ship>(&ship_class->kind)) {
      max_shield = kind->strength.shield;
    } else if (running != nullptr) {
      max_shield = running->stations[seen->team].shield;
    } else {
      continue;  // a station's maxima are not known before the match runs
    }
    // A ship without known health stays in its class's count but not in the mean, which divides by
    // `shields` and not by the number of members.
    if (seen->health == nullptr) continue;
    const std::uint32_t shield = seen->health->shield_at(render_tick, max_shield, ship_class->shield_regen_per_s.get());
    // A maximum of zero counts as an empty shield, which avoids dividing by zero and lowers the
    // mean.
    shield_sum += max_shield == 0 ? 0.0f : static_cast<float>(shield) / static_cast<float>(max_shield);
    ++shields;
  }
  std::vector<std::pair<vey_protocol::ClassId, std::uint32_t>> order(counts.begin(), counts.end());
  // The map hands the classes over in class order and the sort is stable, so classes of equal
  // count keep that order from frame to frame.
  std::ranges::stable_sort(order, [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (const auto& [class_id, count] : order) {
    const vey_protocol::ShipClass* ship_class = contents.classes.find(class_id);
    if (ship_class == nullptr) continue;
    if (!text.empty()) text += kJoin;
    text += fmt::format("{} ×{}", ship_class->name.text(), count);
  }
  if (shields > 0) {
    // A share is summed only for a ship whose class was found, so at least one class entry already
    // stands before this separator.
    const float percent = std::round(shield_sum / static_cast<float>(shields) * 100.0f);
    text += fmt::format("{}shields {}%", kJoin, vey_shader_common::saturating_i32(percent));
  }
  return text;
}

// The convex outline of the points, without its first corner repeated at the end. Fewer than three
// distinct points come back as they are, sorted; points all on one line come down to its two ends.
std::vector<vec2> hull(std::span<const vec2> points) {
  std::vector<vec2> sorted;
  // A NaN or infinite coordinate would spoil the turn test, so such points are dropped first.
  for (const vec2 p : points) {
    if (std::isfinite(p.x) && std::isfinite(p.y)) sorted.push_back(p);
  }
  const auto order = [](vec2 a, vec2 b) {
    const auto x = std::strong_order(a.x, b.x);
    return x != 0 ? x : std::strong_order(a.y, b.y);
  };
  std::ranges::sort(sorted, [&](vec2 a, vec2 b) { return order(a, b) < 0; });
  const auto repeats = std::ranges::unique(sorted, [&](vec2 a, vec2 b) { return order(a, b) == 0; });
  sorted.erase(repeats.begin(), repeats.end());
  if (sorted.size() < 3) return sorted;
  std::vector<vec2> chain;
  const auto walk = [&](auto begin, auto end) {
    // Where this walk begins in the chain. The second walk may not pop corners that the first one
    // settled, so only points from here on are tested.
    const std::size_t floor = chain.size();
    for (auto it = begin; it != end; ++it) {
      while (chain.size() >= floor + 2 && turn_of(chain[chain.size() - 2], chain.back(), *it) <= 0.0f) chain.pop_back();
      chain.push_back(*it);
    }
    chain.pop_back();  // the chain's last point starts the other chain
  };
  walk(sorted.begin(), sorted.end());
  // The same points backwards give the other side, and its last point, popped too, is the corner
  // the first walk began with.
  walk(sorted.rbegin(), sorted.rend());
  return chain;
}

// Draws the outline of the points with every corner pushed `grow` away from `centre`. A single
// corner gives no line.
std::vector<LineShape> spread_shapes(std::span<const vec2> points, pass::Stroke stroke, vec2 centre, float grow) {
  std::vector<vec2> corners = hull(points);
  for (vec2& p : corners) {
    const float dx = p.x - centre.x;
    const float dy = p.y - centre.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // A corner lying exactly on the centre has no direction to move in and stays where it is.
    if (d > 0.0f) p = vec2(p.x + grow * dx / d, p.y + grow * dy / d);
  }
  std::vector<LineShape> out;
  const auto at = [](vec2 p) { return pass::Vec2{p.x, p.y}; };
  // Two corners need one line; closing the ring as below would draw it twice.
  if (corners.size() == 2) out.push_back(LineShape{at(corners[0]), at(corners[1]), stroke});
  if (corners.size() >= 3) {
    for (std::size_t i = 0; i < corners.size(); ++i) {
      out.push_back(LineShape{at(corners[i]), at(corners[(i + 1) % corners.size()]), stroke});
    }
  }
  return out;
}

// Projects each member afresh, without the drawn places that `mark_box` prefers.
std::vector<vec2> true_points(const Group& group, const PictureView& view, const vey_shader_common::View& camera,
                              vey_render::view::RenderTime time) {
  std::vector<vec2> out;
  for (const vey_protocol::ShipId member : group.members) {
    if (const auto mark = screen_mark(view, member, time, camera)) out.push_back(mark->at);
  }
  return out;
}

std::vector<GridPos> ship_places(const Group& group, const PictureView& view, const vey_shader_common::View& camera,
                                 vey_render::view::RenderTime time) {
  std::vector<GridPos> out;
  for (const vey_protocol::ShipId member : group.members) {
    const auto drawn = view.drawn(member, camera.origin, time);
    if (!drawn) continue;
    // The drawn place is an offset from the camera's origin, so it is moved back onto the grid; a
    // member whose move gives no place is left out.
    if (const auto place = camera.origin.moved(drawn->place)) out.push_back(*place);
  }
  return out;
}

std::optional<GridPos> centre_of(std::span<const GridPos> places) {
  if (places.empty()) return std::nullopt;
  vec3 sum(0.0f, 0.0f, 0.0f);
  for (const GridPos place : places) {
    // Averages offsets from the first place instead of whole grid positions, which keeps the float
    // sums small when the group is compact: offsets of 0, 10 and 20 m put the centre 10 m from the
    // first.
    const vec3 e = camera::offset_m(places.front(), place);
    sum = vec3(sum.x + e.x, sum.y + e.y, sum.z + e.z);
  }
  const float n = static_cast<float>(places.size());
  return places.front().moved(vec3(sum.x / n, sum.y / n, sum.z / n));
}

// The distance from `centre` at which the closest pair stands `spacing` apart on the screen, or a
// greater one where framing every place needs it. None for fewer than two places, as there is no
// pair to measure.
std::optional<float> frame_distance(std::span<const GridPos> places, GridPos centre, vec4 rotation, float width,
                                    float height, float fov, float spacing) {
  const vec3 forward = turned_by(rotation, vec3(0.0f, 0.0f, -1.0f));
  // The length of the part of an offset at right angles to the view: depth between two ships does
  // not part them on the screen.
  const auto across = [&](vec3 e) { return length_m3(minus_m(e, times_m(forward, dot_m(e, forward)))); };
  std::optional<float> closest;
  for (std::size_t i = 0; i < places.size(); ++i) {
    for (std::size_t j = i + 1; j < places.size(); ++j) {
      const float r = across(camera::offset_m(places[i], places[j]));
      closest = closest ? std::fmin(*closest, r) : r;
    }
  }
  if (!closest || !std::isfinite(*closest)) return std::nullopt;
  const float t = std::tan(fov / 2.0f);
  // `fov` spans the height, so a view narrower than it is tall has less room sideways and the
  // slope shrinks by the same ratio; a wide view is held to its height.
  const float aspect = height > 0.0f && width / height < 1.0f ? width / height : 1.0f;
  const float a = aspect * t * kFramedShare;
  float fit = 0.0f;
  for (const GridPos place : places) {
    const vec3 e = camera::offset_m(centre, place);
    const float along = dot_m(e, forward);
    // A place `along` metres beyond the centre lies at depth d + along and is framed while across
    // ≤ (d + along) × a, which gives this least d. Starting from zero keeps the result from going
    // negative.
    fit = std::fmax(fit, across(e) / a - along);
  }
  // At distance d a metre covers height / (2td) pixels, solved here for d: a 100 m gap, height
  // 1000, spacing 50 and t = 0.5 give 2000 m.
  const float spread = *closest * height / (spacing * 2.0f * t);
  return std::fmax(spread, fit);
}

}  // namespace vey_client::play::ui::groups
