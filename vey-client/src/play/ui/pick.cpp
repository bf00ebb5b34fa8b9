#include "vey-client/src/play/ui/pick.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "vey-client/src/play/ui/drawn_places.hpp"
#include "vey-client/src/play/ui/hover/leg_bounds.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui::pick {

namespace {

using vey_shader_common::GridPos;
using vey_shader_common::vec2;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

constexpr float kHandleReachPx = 10.0f;
constexpr float kPreferredHandlePx = 3.0f;
constexpr float kLeastShipReachPx = 11.0f;
constexpr float kShipBonusPx = 4.0f;
constexpr float kGroupReachPx = 14.0f;
constexpr float kVolleyBonusPx = 8.0f;
constexpr float kLeastVolleyReachPx = 13.0f;
constexpr float kMostVolleyReachPx = 120.0f;
constexpr float kVolleySphereM = 50.0f;
// Above the square of the most reach by more than the rounding of its root: a root of it is past
// the most.
constexpr float kFarVolleySquaredPx = kMostVolleyReachPx * kMostVolleyReachPx + 1.0f;
constexpr float kLeastDepthM = 0.001f;
constexpr float kShortestLegPx = 12.0f;
constexpr float kParallelLeg = 1e-6f;
constexpr float kLegEndGap = 0.03f;
constexpr float kLegReachPx = 10.0f;

// Scores compare by the total order of floats, so a NaN score sorts after every number.
std::int32_t pick_order_key(float v) {
  const auto bits = std::bit_cast<std::int32_t>(v);
  return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

// Keeps the least score; a later candidate wins only when strictly less, so ties go to the one
// visited first. `rank` orders candidates that are visited out of their listed order: the own
// ships and the others are visited in one walk of the ship table, yet an own ship comes first.
struct Least {
  std::optional<Under> best;
  int best_rank = 0;
  void offer(Under candidate, int rank = 0) {
    if (best) {
      const std::int32_t key = pick_order_key(candidate.score);
      const std::int32_t best_key = pick_order_key(best->score);
      if (key > best_key || (key == best_key && rank >= best_rank)) return;
    }
    best = candidate;
    best_rank = rank;
  }
};

// The candidates' ranks in the order the marks are listed.
constexpr int kOwnShipRank = 0;
constexpr int kOtherShipRank = 1;
constexpr int kGroupRank = 2;

float pick_dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float pick_length(vec3 a) { return std::sqrt(pick_dot(a, a)); }
float screen_distance(vec2 a, float x, float y) {
  const float dx = a.x - x;
  const float dy = a.y - y;
  return std::sqrt(dx * dx + dy * dy);
}

std::optional<vec2> grid_on_screen(const camera::Projection& frame, GridPos point) {
  return on_screen(frame, camera::offset_m(frame.pose.eye, point));
}

// The screen radius of a sphere of `radius_m` at `depth_m`; `scale` is the view's projection scale.
float projected_px(const camera::Projection& frame, float scale, float depth_m, float radius_m) {
  return scale * frame.height * 0.5f / camera::at_least(depth_m, kLeastDepthM) * radius_m;
}

// The body length of every shown class, looked up once a hit test; 0 for a body not loaded.
struct ClassLengths {
  explicit ClassLengths(const PictureView& view) {
    for (std::size_t i = 0; i < metres.size(); ++i) {
      const vey_protocol::ShipClass* ship_class =
          view.contents().classes.find(vey_protocol::ClassId{static_cast<std::uint16_t>(i)});
      if (ship_class == nullptr) break;
      const auto body = view.tables().bodies.find(ship_class->asset);
      if (body != view.tables().bodies.end() && body->second != nullptr) metres[i] = body->second->length_m();
    }
  }
  [[nodiscard]] float of(vey_protocol::ClassId class_id) const {
    return class_id.value < metres.size() ? metres[class_id.value] : 0.0f;
  }
  std::array<float, 16> metres{};  // a match shows at most 16 classes
};

bool inside(const std::optional<MarkBox>& box, float x, float y) {
  return box && x >= box->min_x && x <= box->max_x && y >= box->min_y && y <= box->max_y;
}

void offer_marks(Least& least, const camera::Projection& frame, std::span<const ShownVolley> volleys,
                 const MarksContext& context, float x, float y, vey_render::view::RenderTime time,
                 const PictureView& view) {
  // Each group's members are ascending, so membership is a search per group (a frame has a few
  // groups; a set of every member would cost an allocation per member on every pointer move).
  const auto grouped_ship = [&context](vey_protocol::ShipId ship) {
    return std::ranges::any_of(context.groups, [ship](const Group& g) { return std::ranges::binary_search(g.members, ship); });
  };
  const auto grouped_missile = [&context](vey_protocol::MissileId missile) {
    return std::ranges::any_of(context.volley_groups,
                               [missile](const VolleyGroup& g) { return std::ranges::binary_search(g.members, missile); });
  };

  // The viewer's own ships come first, then the others, each in id order (as the picture lists
  // its seen ships); one walk of the ship table visits both, their ranks keeping the order.
  const picture::Contents& contents = view.contents();
  const float scale = frame.view.projection_scale();
  const ClassLengths lengths(view);
  // A ship's drawn place from the frame's eye and its pixel. The drawn places' marks were projected
  // from the view's origin on the screen of its viewport, which are the frame's own eye and screen
  // when it is at least 1 by 1. A drawn ship they hold no mark for is projected anew: its pixel may
  // be one that is not a number.
  const DrawnPlaces* places = view.drawn_places();
  const bool marked = places != nullptr && frame.view.origin == frame.pose.eye &&
                      frame.view.viewport[0] == std::fmax(frame.width, 1.0f) &&
                      frame.view.viewport[1] == std::fmax(frame.height, 1.0f) &&
                      places->built_through(frame.view, time);
  const auto ship_on_screen = [&](vey_protocol::ShipId ship) -> std::optional<std::pair<vec3, vec2>> {
    if (marked) {
      if (const DrawnPlaces::Entry* entry = places->entry(ship)) {
        if (!entry->drawn) return std::nullopt;
        if (entry->mark) return std::pair{entry->mark->place, entry->mark->at};
      }
    }
    const auto drawn = view.drawn(ship, frame.pose.eye, time);
    if (!drawn) return std::nullopt;
    const auto at = on_screen(frame, drawn->place);
    if (!at) return std::nullopt;
    return std::pair{drawn->place, *at};
  };
  const auto volley_marks = context.volley_marks == nullptr ? std::span<const ProjectedVolleys::Entry>{}
                                                            : context.volley_marks->through(frame, volleys);
  const auto volley_on_screen = [&](std::size_t i) -> std::pair<vec3, std::optional<vec2>> {
    if (const ProjectedVolleys::Entry* entry = ProjectedVolleys::of(volley_marks, volleys, i)) {
      return {entry->relative, entry->at};
    }
    const vec3 relative = camera::offset_m(frame.pose.eye, volleys[i].place);
    return {relative, on_screen(frame, relative)};
  };
  {
    // The walk asks for the offsets in id order: one forward pass over them answers it.
    const auto offsets = context.push.offsets.entries();
    std::size_t next_offset = 0;
    const auto offer_ship = [&](vey_protocol::ShipId id, bool own, vey_protocol::ClassId class_id, vec3 place, vec2 at) {
      while (next_offset < offsets.size() && offsets[next_offset].first < id) ++next_offset;
      const vec2* offset =
          next_offset < offsets.size() && offsets[next_offset].first == id ? &offsets[next_offset].second : nullptr;
      const vec2 mark = offset == nullptr ? at : vec2(at.x + offset->x, at.y + offset->y);
      const float d = screen_distance(mark, x, y);
      const float reach =
          camera::at_least(projected_px(frame, scale, pick_length(place), lengths.of(class_id) / 2.0f), kLeastShipReachPx);
      // Membership is asked last: most ships are out of reach.
      if (d <= reach && !grouped_ship(id)) {
        least.offer(Under{under::Ship{id}, d - kShipBonusPx}, own ? kOwnShipRank : kOtherShipRank);
      }
    };
    if (marked) {
      // The drawn places list the ship table's ships in its order, with what the walk reads.
      for (const DrawnPlaces::Entry& entry : places->entries()) {
        if (!entry.moving || !entry.drawn) continue;
        if (entry.mark) {
          offer_ship(entry.ship, entry.own, entry.class_id, entry.mark->place, entry.mark->at);
        } else if (const auto at = on_screen(frame, entry.drawn->place)) {
          offer_ship(entry.ship, entry.own, entry.class_id, entry.drawn->place, *at);
        }
      }
    } else {
      for (const auto& [id, held] : contents.ships.all()) {
        const picture::presence::In* in = held.in_picture();
        if (in == nullptr || !in->motion) continue;
        const bool own = picture::owner_id(in->appearance.owner) == contents.viewer;
        if (const auto placed = ship_on_screen(id)) {
          offer_ship(id, own, in->appearance.class_id, placed->first, placed->second);
        }
      }
    }
  }

  for (const Group& group : context.groups) {
    vec2 sum(0.0f, 0.0f);
    int count = 0;
    for (const vey_protocol::ShipId member : group.members) {
      if (const auto placed = ship_on_screen(member)) {
        sum = vec2(sum.x + placed->second.x, sum.y + placed->second.y);
        ++count;
      }
    }
    if (count == 0) continue;
    const float d = screen_distance(vec2(sum.x / float(count), sum.y / float(count)), x, y);
    // The box is made only for a pointer beyond the centre's reach.
    if (d <= kGroupReachPx || inside(groups::mark_box(group, view, frame.view, time), x, y)) {
      least.offer(Under{under::Group{group.root}, d - kShipBonusPx}, kGroupRank);
    }
  }

  for (const VolleyGroup& group : context.volley_groups) {
    vec2 sum(0.0f, 0.0f);
    int count = 0;
    std::vector<GridPos> places;
    std::uint64_t missiles = 0;
    for (const vey_protocol::MissileId missile : group.members) {
      const auto shown = std::ranges::find(volleys, missile, &ShownVolley::missile);
      if (shown == volleys.end()) continue;
      places.push_back(shown->place);
      missiles += shown->count;
      if (const auto at = volley_on_screen(static_cast<std::size_t>(shown - volleys.begin())).second) {
        sum = vec2(sum.x + at->x, sum.y + at->y);
        ++count;
      }
    }
    if (count == 0) continue;
    const float d = screen_distance(vec2(sum.x / float(count), sum.y / float(count)), x, y);
    if (inside(groups::volley_mark_at(places, missiles, frame.view), x, y) || d <= kGroupReachPx) {
      least.offer(Under{under::VolleyGroup{group.root}, d - kVolleyBonusPx}, kGroupRank);
    }
  }

  for (std::size_t i = 0; i < volleys.size(); ++i) {
    const ShownVolley& volley = volleys[i];
    const auto [relative, at] = volley_on_screen(i);
    if (!at) continue;
    // No volley reaches farther than the most: one whose squared distance is past it (with room for
    // the root's rounding) needs no reach worked out. Not a number passes on, as before.
    const float dx = at->x - x;
    const float dy = at->y - y;
    if (dx * dx + dy * dy > kFarVolleySquaredPx) continue;
    const float d = screen_distance(*at, x, y);
    const float reach = std::min(
        kMostVolleyReachPx,
        camera::at_least(projected_px(frame, scale, pick_length(relative), kVolleySphereM), kLeastVolleyReachPx));
    if (d <= reach && !grouped_missile(volley.missile)) {
      least.offer(Under{under::Volley{volley.missile}, d - kVolleyBonusPx}, kGroupRank);
    }
  }
}

void offer_legs(Least& least, const camera::Projection& frame, const Marks& marks, vec3 r, float x, float y) {
  // Through the frame the bounds were made for, a leg whose screen segment lies farther than the
  // reach and its slack from the pointer has no point within reach: it need not be projected.
  const bool bounded = marks.bounded_through && camera::same_pixels(frame, *marks.bounded_through);
  for (const LegMark& leg : marks.legs) {
    if (leg.screen_length < kShortestLegPx) continue;
    if (bounded && leg.bound && !within_reach(*leg.bound, kLegReachPx, x, y)) continue;
    const vec3 d = camera::offset_m(leg.from, leg.to);
    const float a = pick_dot(d, d);
    const float b = pick_dot(d, r);
    const float m = a - b * b;
    if (m <= kParallelLeg * a) continue;
    const vec3 w = camera::offset_m(frame.pose.eye, leg.from);
    const float s = std::clamp((b * pick_dot(r, w) - pick_dot(d, w)) / m, 0.0f, 1.0f);
    const auto nearest = leg.from.moved(s * d);
    if (!nearest) continue;
    const auto nearest_at = grid_on_screen(frame, *nearest);
    if (!nearest_at) continue;
    const float e = screen_distance(*nearest_at, x, y);
    // Out of reach (or not a number): the picked point need not be made.
    if (!(e <= kLegReachPx)) continue;
    // The picked point keeps off the leg's ends, which are its waypoints' handles.
    const auto picked = leg.from.moved(std::clamp(s, kLegEndGap, 1.0f - kLegEndGap) * d);
    if (!picked || !grid_on_screen(frame, *picked)) continue;
    least.offer(Under{under::Leg{*picked, leg.index, leg.ship}, e});
  }
}

}  // namespace

vec3 pointer_ray(const camera::Projection& frame, float x, float y) {
  const vec4 ndc(2.0f * x / std::fmax(frame.width, 1.0f) - 1.0f, 1.0f - 2.0f * y / std::fmax(frame.height, 1.0f), 1.0f,
                 1.0f);
  const vey_shader_common::mat4& inv = frame.view.inverse;
  float out[4];
  for (int row = 0; row < 4; ++row) {
    out[row] = inv[0][row] * ndc.x + inv[1][row] * ndc.y + inv[2][row] * ndc.z + inv[3][row] * ndc.w;
  }
  const vec3 p(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
  const float inverse = 1.0f / pick_length(p);
  if (!(std::isfinite(inverse) && inverse > 0.0f)) return vec3(0.0f, 0.0f, 0.0f);
  return p * inverse;
}

std::optional<std::pair<std::uint32_t, float>> first_rock(const RockField& field, GridPos start, vec3 direction) {
  struct Entry {
    float distance;
    std::uint32_t rock;
  };
  std::vector<Entry> entered;
  for (std::size_t i = 0; i < field.spheres.size(); ++i) {
    const picture::Sphere& sphere = field.spheres[i];
    const vec3 c = camera::offset_m(start, sphere.centre);
    const float t = pick_dot(c, direction);
    const float q = t * t - pick_dot(c, c) + sphere.radius_m * sphere.radius_m;
    if (!(q >= 0.0f)) continue;
    const float root = std::sqrt(q);
    if (t + root >= 0.0f) entered.push_back(Entry{std::fmax(t - root, 0.0f), static_cast<std::uint32_t>(i)});
  }
  std::ranges::stable_sort(entered, {}, &Entry::distance);

  std::optional<std::pair<std::uint32_t, float>> best;
  for (const Entry& entry : entered) {
    if (best && entry.distance > best->second) break;
    if (entry.rock >= field.placements.size()) continue;
    const vey_asset::field::RockPlacement& placement = field.placements[entry.rock];
    if (placement.kind >= field.kinds.size()) continue;
    const auto shape = field.shapes.find(field.kinds[placement.kind]);
    if (shape == field.shapes.end() || shape->second == nullptr) continue;
    const std::optional<float> hit = shape->second->placed_ray_m(placement, start, direction);
    if (hit && (!best || *hit < best->second)) best = std::pair{entry.rock, *hit};
  }
  return best;
}

std::optional<HandleId> handle(const Marks& marks, std::optional<vey_protocol::ShipId> preferred,
                               std::optional<HandleId> excluded, float x, float y) {
  std::optional<HandleId> best;
  float best_score = 0.0f;
  for (const HandleMark& mark : marks.handles) {
    if (excluded && excluded->first == mark.ship && excluded->second == mark.waypoint) continue;
    const float d = screen_distance(vec2(mark.x, mark.y), x, y);
    if (!(d <= kHandleReachPx)) continue;
    const float score = preferred == mark.ship ? d - kPreferredHandlePx : d;
    if (!best || pick_order_key(score) < pick_order_key(best_score)) {
      best = HandleId{mark.ship, mark.waypoint};
      best_score = score;
    }
  }
  return best;
}

std::optional<Under> hit(const camera::Projection& frame, const Marks& marks, std::span<const ShownVolley> volleys,
                         const MarksContext& context, float x, float y, vey_render::view::RenderTime time,
                         std::optional<vey_protocol::ShipId> selected, const PictureView& view) {
  Least handles;
  for (const HandleMark& mark : marks.handles) {
    const float d = screen_distance(vec2(mark.x, mark.y), x, y);
    if (!(d <= kHandleReachPx)) continue;
    handles.offer(Under{under::Handle{mark.ship, mark.waypoint}, selected == mark.ship ? d - kPreferredHandlePx : d});
  }
  if (handles.best) return handles.best;

  Least candidates;
  offer_marks(candidates, frame, volleys, context, x, y, time, view);
  if (candidates.best) return candidates.best;

  const vec3 ray = pointer_ray(frame, x, y);
  Least legs;
  offer_legs(legs, frame, marks, ray, x, y);
  if (legs.best) return legs.best;

  const picture::SceneField& field = view.picture().field();
  if (field.layout == nullptr) return std::nullopt;
  const RockField rocks{field.rocks, field.layout->rocks, field.layout->rock_kinds, view.tables().rocks};
  if (const auto rock = first_rock(rocks, frame.pose.eye, ray)) return Under{under::Rock{rock->first}, rock->second};
  return std::nullopt;
}

std::optional<Item> item_of(const Under& under) {
  if (const auto* ship = std::get_if<under::Ship>(&under.is)) return Item{item::Ship{ship->ship}};
  if (const auto* rock = std::get_if<under::Rock>(&under.is)) return Item{item::Rock{rock->rock}};
  if (const auto* volley = std::get_if<under::Volley>(&under.is)) return Item{item::Volley{volley->missile}};
  return std::nullopt;
}

}  // namespace vey_client::play::ui::pick
