#include "vey-client/src/play/ui/volleys.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "vey-client/src/play/picture/volley_walk.hpp"
#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/same_bits.hpp"
#include "vey-client/src/play/ui/shown.hpp"

namespace vey_client::play::ui::volleys {

namespace {

using vey_shader_common::vec3;

bool volleys_ours(const picture::Volley& facts, std::optional<vey_protocol::Team> team) {
  return team && facts.team == picture::team_byte(*team);
}

float volleys_length(vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

void shown(std::span<const vey_render::missiles::Volley> read_back, vey_render::view::RenderTime read_back_time,
           vey_render::view::RenderTime now, const PictureView& view, std::vector<ShownVolley>& made,
           KeptFacts* kept) {
  const float ticks = static_cast<float>(static_cast<std::uint32_t>(now.tick - read_back_time.tick));
  const float dt = (ticks + (now.fraction - read_back_time.fraction)) * 0.05f;
  made.clear();
  made.reserve(read_back.size());
  const picture::Missiles& missiles = view.contents().missiles;
  picture::VolleyWalk walk(missiles);
  // Last frame's volleys, while the chains their facts were read from are as they were. The
  // read-back mostly lists the volleys in the order it did then: the one after the last found is
  // tried first, and a volley not there is looked up in the chains.
  const std::span<const ShownVolley> last =
      kept != nullptr && kept->stamp == missiles.chains_stamp() ? std::span<const ShownVolley>(kept->volleys)
                                                                : std::span<const ShownVolley>{};
  std::size_t next = 0;
  for (const vey_render::missiles::Volley& volley : read_back) {
    if (volley.count == 0) continue;
    const vec3 velocity(volley.velocity.x, volley.velocity.y, volley.velocity.z);
    const auto moved = volley.position.moved(vec3(velocity.x * dt, velocity.y * dt, velocity.z * dt));
    if (next < last.size() && last[next].missile == volley.id) {
      made.emplace_back(last[next++].facts, volley.id, moved.value_or(volley.position), velocity, volley.count);
      continue;
    }
    const auto facts = walk.volley(volley.id);
    if (!facts) continue;
    made.emplace_back(*facts, volley.id, moved.value_or(volley.position), velocity, volley.count);
  }
  if (kept != nullptr) kept->stamp = missiles.chains_stamp();
}

namespace {

// The volley's distance from the eye, which orders its row.
float volleys_distance(const ShownVolley& volley, vey_shader_common::GridPos eye, vec3 eye_offset) {
  const auto axis = [](std::int32_t place, std::int32_t from) {
    return static_cast<float>(static_cast<std::int64_t>(place) - from) * (1.0f / 128.0f);
  };
  const vec3 d(axis(volley.place.x, eye.x) - eye_offset.x, axis(volley.place.y, eye.y) - eye_offset.y,
               axis(volley.place.z, eye.z) - eye_offset.z);
  return volleys_length(d);
}

// What every row of a frame reads alike.
struct RowReads {
  std::optional<vey_protocol::Team> team;
  std::optional<std::span<const picture::SeenShip>> own;
  const std::optional<Item>& focus;
};

// Made in its place, field by field: a row put together on the side and copied in stalls on
// reading back the narrow fields just written.
void volleys_add_row(const ShownVolley& volley, std::size_t i, float distance, const RowReads& reads,
                     const PictureView& view, std::vector<VolleyRow>& made) {
  const bool ours = volleys_ours(volley.facts, reads.team);
  pass::Premul colour;
  if (volley.facts.launcher && view.viewer_owns(*volley.facts.launcher, reads.own)) {
    colour = palette::kOwn;
  } else if (ours) {
    colour = palette::kTeam;
  } else if (!reads.team) {
    colour = palette::kText;
  } else {
    colour = palette::kAlarm;
  }
  const bool focused = reads.focus && *reads.focus == Item{item::Volley{volley.missile}};
  made.emplace_back(volley.facts.launcher, volley.facts.class_id, volley.missile, volley.facts.target,
                    static_cast<std::uint32_t>(i), colour, distance, volley.count, ours, focused);
}

// Nearer first, floats in their total order, then by missile id. Ids are unique, so the full key is
// a total order and an unstable sort is deterministic.
bool volleys_nearer(const VolleyRow& a, const VolleyRow& b) {
  const std::strong_ordering by_distance = std::strong_order(a.distance, b.distance);
  if (by_distance != 0) return by_distance < 0;
  return a.missile < b.missile;
}

// The same order on keys: a float's bits, the magnitude's turned over below zero, compare as
// integers in the floats' total order.
std::int32_t volleys_order(float distance) {
  const auto bits = std::bit_cast<std::int32_t>(distance);
  return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}
bool volleys_key_nearer(const RowKey& a, const RowKey& b) {
  if (a.order != b.order) return a.order < b.order;
  return a.missile < b.missile;
}

}  // namespace

void rows(std::span<const ShownVolley> shown, const PictureView& view, vey_shader_common::GridPos eye, vec3 eye_offset,
          const std::optional<Item>& focus, std::vector<VolleyRow>& made, std::size_t ordered) {
  const RowReads reads{view.team(), view.lent_own(), focus};
  made.clear();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    volleys_add_row(shown[i], i, volleys_distance(shown[i], eye, eye_offset), reads, view, made);
  }
  const auto nearer = [](const VolleyRow& a, const VolleyRow& b) { return volleys_nearer(a, b); };
  if (ordered >= made.size()) {
    std::ranges::sort(made, nearer);
  } else {
    std::ranges::partial_sort(made, made.begin() + static_cast<std::ptrdiff_t>(ordered), nearer);
  }
}

namespace {

// Whether the room's leading keys were ordered from these volleys (missiles and places, in this
// order), this eye and offset, as many of them.
bool volleys_keyed_alike(std::span<const ShownVolley> shown, vey_shader_common::GridPos eye, vec3 eye_offset,
                         std::size_t kept, const NearestRoom& room) {
  return room.ordered == kept && room.eye == eye && same_bits(room.eye_offset, eye_offset) &&
         std::ranges::equal(shown, room.keyed, [](const ShownVolley& volley, const KeyedVolley& keyed) {
           return volley.missile == keyed.missile && volley.place == keyed.place;
         });
}

// Keys every volley and puts the `kept` nearest first, in order; the room keeps what they came from.
void volleys_order_keys(std::span<const ShownVolley> shown, vey_shader_common::GridPos eye, vec3 eye_offset,
                        std::size_t kept, NearestRoom& room) {
  std::vector<RowKey>& keys = room.keys;
  keys.clear();
  room.keyed.clear();
  // Only the keys are ordered: a row is four times a key's size, and most are never shown.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const float distance = volleys_distance(shown[i], eye, eye_offset);
    keys.push_back(RowKey{volleys_order(distance), static_cast<std::uint32_t>(i), shown[i].missile, distance});
    room.keyed.push_back(KeyedVolley{shown[i].missile, shown[i].place});
  }
  const auto nearer = [](const RowKey& a, const RowKey& b) { return volleys_key_nearer(a, b); };
  // The nearest are split off in linear time, then only they are sorted: a heap of them costs a
  // sift for most keys that enter it. The keys are a total order, so the nearest are the same set
  // however they are found. The keys out to the last call's cut are set apart first, in one pass:
  // when they are enough, the nearest are among them alone.
  const auto end = keys.begin() + static_cast<std::ptrdiff_t>(kept);
  auto pool = keys.end();
  if (kept < keys.size() && room.cut) {
    const RowKey cut = *room.cut;
    const auto inside = std::ranges::partition(keys, [&](const RowKey& key) { return !nearer(cut, key); });
    if (inside.begin() >= end) pool = inside.begin();
  }
  if (end < pool) std::nth_element(keys.begin(), end, pool, nearer);
  std::sort(keys.begin(), end, nearer);
  room.cut = kept > 0 ? std::optional(keys[kept - 1]) : std::nullopt;
  room.eye = eye;
  room.eye_offset = eye_offset;
  room.ordered = kept;
}

}  // namespace

void nearest_rows(std::span<const ShownVolley> shown, const PictureView& view, vey_shader_common::GridPos eye,
                  vec3 eye_offset, const std::optional<Item>& focus, std::size_t count, NearestRoom& room,
                  std::vector<VolleyRow>& made) {
  made.clear();
  const std::size_t kept = std::min(count, shown.size());
  if (!volleys_keyed_alike(shown, eye, eye_offset, kept, room)) volleys_order_keys(shown, eye, eye_offset, kept, room);
  const RowReads reads{view.team(), view.lent_own(), focus};
  for (std::size_t k = 0; k < kept; ++k) {
    const RowKey& key = room.keys[k];
    volleys_add_row(shown[key.shown], key.shown, key.distance, reads, view, made);
  }
}

std::size_t inbound(std::span<const ShownVolley> shown, const PictureView& view) {
  const auto team = view.team();
  if (!team) return 0;
  const auto own = view.lent_own();
  // The viewer's side as the volleys' facts carry it, worked out once for all of them.
  const std::uint8_t ours = picture::team_byte(*team);
  return static_cast<std::size_t>(std::ranges::count_if(shown, [&](const ShownVolley& volley) {
    return volley.facts.team != ours && view.viewer_owns(volley.facts.target, own);
  }));
}

std::string route(const picture::Volley& facts, vey_protocol::ShipId target, const PictureView& view) {
  std::string launcher;
  if (facts.launcher) {
    launcher = ship_name(view, *facts.launcher);
  } else if (const vey_protocol::ShipClass* ship_class =
                 facts.class_id ? view.contents().classes.find(*facts.class_id) : nullptr) {
    launcher = std::string(ship_class->name.text());
  } else {
    launcher = std::string(kAShip);
  }
  return fmt::format(fmt::runtime(kRoute), launcher, ship_name(view, target));
}

std::string_view route(const picture::Volley& facts, vey_protocol::ShipId target, const PictureView& view,
                       KeptText& room) {
  // As `route` words it, each name written in place from the ship's seen record: no string of its
  // own for either name, and the pattern not parsed again.
  const picture::Contents& contents = view.contents();
  const auto name = [&](vey_protocol::ShipId ship) {
    if (const auto seen = contents.ships.seen(ship, contents.viewer)) {
      room.add_format(FMT_COMPILE("{}"), NumberedName{contents.classes, seen->class_id, seen->number});
    } else {
      room.add(kAShip);
    }
  };
  room.open();
  if (facts.launcher) {
    name(*facts.launcher);
  } else if (const vey_protocol::ShipClass* ship_class =
                 facts.class_id ? contents.classes.find(*facts.class_id) : nullptr) {
    room.add(ship_class->name.text());
  } else {
    room.add(kAShip);
  }
  room.add(kArrow);
  name(target);
  return room.close();
}

std::string sub(const ShownVolley& volley, float distance, const PictureView& view) {
  return fmt::format(fmt::runtime(kSub), volleys_ours(volley.facts, view.team()) ? kOurs : kEnemy,
                     route(volley.facts, volley.facts.target, view), figures::distance_words(distance),
                     volleys_length(volley.velocity));
}

std::string title(const ShownVolley& volley) {
  return fmt::format(fmt::runtime(kTitle), kVolley, fmt::format(fmt::runtime(kTimes), volley.count));
}

}  // namespace vey_client::play::ui::volleys
