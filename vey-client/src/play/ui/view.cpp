/*
 * Answers the in-match UI's questions about the picture by combining its live contents with the
 * loaded asset tables, and gathers the candidates for the camera's nearest-object search. Line
 * questions are worked out in metres relative to a nearby point: quadratics give the stretches
 * inside round shapes, and these become fractions of the line that `merged` joins. Ship questions
 * use the lists lent for the frame while they hold an answer and otherwise go to the ship table or
 * the scene. Only `waypoint_id` changes the picture.
 */
#include "vey-client/src/play/ui/view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "vey-client/src/play/picture/lobby.hpp"
#include "vey-client/src/play/ui/drawn_places.hpp"

namespace vey_client::play::ui {
namespace {

using vey_shader_common::GridPos;
using Vec = std::array<double, 3>;

// 128 grid steps make one metre; being a power of two, the factor scales a double without
// rounding.
constexpr double kMetresPerStep = 1.0 / 128.0;

Vec metres(GridPos from, GridPos to) {
  // Widening to double before subtracting keeps far-apart places from overflowing the integer
  // type. For example, x going from 0 to 256 gives 2.0 metres.
  return {(static_cast<double>(to.x) - from.x) * kMetresPerStep, (static_cast<double>(to.y) - from.y) * kMetresPerStep,
          (static_cast<double>(to.z) - from.z) * kMetresPerStep};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec scaled(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The unit x axis turned by the quaternion (x, y, z, w).
Vec x_axis(vey_shader_common::vec4 q) {
  const Vec v{q[0], q[1], q[2]};
  const double w = q[3];
  const Vec x{1.0, 0.0, 0.0};
  // Rotates without building a matrix: t = 2(v × x), then x + w·t + v × t. A half turn about z, q
  // = (0, 0, 1, 0), gives t = (0, 2, 0) and v × t = (-2, 0, 0), so the axis comes out as (-1, 0,
  // 0).
  const Vec t = scaled(cross(v, x), 2.0);
  const Vec turned = {x[0] + w * t[0], x[1] + w * t[1], x[2] + w * t[2]};
  const Vec more = cross(v, t);
  const Vec axis = {turned[0] + more[0], turned[1] + more[1], turned[2] + more[2]};
  const double length = std::sqrt(dot(axis, axis));
  // Rescaling makes up for a quaternion that is not quite unit length, since `capsule_part` relies
  // on a unit axis. A length of zero or NaN fails the test and gives the unturned x axis.
  return length > 0.0 ? scaled(axis, 1.0 / length) : x;
}

// The t (metres along the unit direction u from p) for which |w0 + t·wu|² ≤ r², as [lo, hi].
std::optional<std::pair<double, double>> quadratic_inside(double qa, double qb, double qc) {
  // With qa zero the distance does not change along the line, so qc, the squared starting distance
  // less r², puts either the whole line inside or none of it. This also keeps the division below
  // away from zero.
  if (qa <= 0.0) {
    if (qc <= 0.0) return std::pair(-INFINITY, INFINITY);
    return std::nullopt;
  }
  const double disc = qb * qb - 4.0 * qa * qc;
  if (disc < 0.0) return std::nullopt;
  const double root = std::sqrt(disc);
  return std::pair((-qb - root) / (2.0 * qa), (-qb + root) / (2.0 * qa));
}

std::optional<std::pair<double, double>> sphere_inside(const Vec& p, const Vec& u, const Vec& centre, double r) {
  const Vec w = sub(p, centre);
  // qa is 1 because u is a unit vector. Starting 5 m before the centre and heading for it with r =
  // 2, qb = -10 and qc = 21, the discriminant is 16 and the line is inside from 3 m to 7 m.
  return quadratic_inside(1.0, 2.0 * dot(w, u), dot(w, w) - r * r);
}

// The parts of the line a–b inside a rock whose bounding sphere it may cross.
bool near_sphere(const Vec& c, const Vec& u, double length, double r) {
  const double b = dot(c, u);
  // c runs from the line's start to the sphere's centre, so b is the distance along u to the
  // closest approach and h half the chord. With c = (10, 3, 0), u along x and r = 5, b = 10 and h
  // = 4: the chord spans 6 m to 14 m, so a 5 m line misses and a 7 m line hits.
  const double disc = b * b - dot(c, c) + r * r;
  if (disc < 0.0) return false;
  const double h = std::sqrt(disc);
  return b + h >= 0.0 && length >= b - h;
}

// The render scene's moving rows and the loaded rock shapes, as the nearest-object test reads them.
class NearSources final : public vey_render::view::NearSources {
 public:
  // Keeps a pointer and a reference, not copies, so the scene and the tables must outlive this
  // object.
  NearSources(const picture::SceneHandle* scene, const picture::AssetTables& tables) : scene_(scene), tables_(tables) {}

  std::optional<vey_shader_common::ShipRow> ship_row(picture::ShipId ship) const override {
    if (scene_ == nullptr) return std::nullopt;
    return scene_->ship_row(ship);
  }
  std::optional<float> rock_signed_m(const vey_protocol::AssetName& name,
                                     const vey_asset::field::RockPlacement& placement, GridPos eye) const override {
    const auto shape = tables_.rocks.find(name);
    if (shape == tables_.rocks.end() || shape->second == nullptr) return std::nullopt;
    return shape->second->placed_signed_m(placement, eye);
  }

 private:
  const picture::SceneHandle* scene_;
  const picture::AssetTables& tables_;
};

}  // namespace

picture::LineParts merged(picture::LineParts parts) {
  // A part that is not a number lies nowhere on the line, and would break the sort's ordering.
  std::erase_if(parts, [](const auto& part) { return std::isnan(part.first) || std::isnan(part.second); });
  std::ranges::sort(parts, [](const auto& x, const auto& y) { return x.first < y.first; });
  picture::LineParts out;
  for (const auto& part : parts) {
    // Touching parts join too: (0.1, 0.3) and (0.3, 0.5) become (0.1, 0.5). The max below matters
    // when a part lies within the one before it, as (0.2, 0.4) does in (0.0, 0.9), where taking
    // the later end would shorten the result.
    if (!out.empty() && !(part.first > out.back().second)) {
      out.back().second = std::max(out.back().second, part.second);
    } else {
      out.push_back(part);
    }
  }
  return out;
}

std::optional<std::pair<float, float>> capsule_part(GridPos a, GridPos b, GridPos centre,
                                                    vey_shader_common::vec4 rotation,
                                                    vey_asset::body::Capsule capsule) {
  const Vec d = metres(a, b);
  const double length = std::sqrt(dot(d, d));
  // Written as a negated comparison so that NaN is turned away along with zero; either would spoil
  // the unit direction below.
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  const Vec u = scaled(d, 1.0 / length);
  const Vec p = metres(centre, a);  // the line's start relative to the capsule's centre
  const Vec axis = x_axis(rotation);
  const double r = capsule.radius;
  const double h = capsule.half_length;

  std::optional<std::pair<double, double>> all;
  // A capsule is convex, so a line crosses it in one unbroken stretch, and the smallest start and
  // largest end of the pieces describe it exactly. Reversed pairs are dropped: they arise when the
  // line leaves the endless cylinder before reaching the end planes.
  const auto join = [&](std::optional<std::pair<double, double>> part) {
    if (!part || part->first > part->second) return;
    all = all ? std::pair(std::min(all->first, part->first), std::max(all->second, part->second)) : *part;
  };

  // The cylinder between the two end planes.
  const double pa = dot(p, axis);
  const double ua = dot(u, axis);
  // Taking out the components along the axis leaves only sideways distance, so the quadratic tests
  // against an endless cylinder, which the end planes then cut to length.
  const Vec w0 = sub(p, scaled(axis, pa));
  const Vec wu = sub(u, scaled(axis, ua));
  if (auto cylinder = quadratic_inside(dot(wu, wu), 2.0 * dot(w0, wu), dot(w0, w0) - r * r)) {
    // A line square to the axis never crosses an end plane, so dividing by ua is impossible; its
    // fixed axial position pa alone decides.
    if (ua == 0.0) {
      if (std::abs(pa) <= h) join(cylinder);
    } else {
      const double t0 = (-h - pa) / ua;
      const double t1 = (h - pa) / ua;
      // With pa = -10, ua = 1 and h = 4 the planes are met at 6 m and 14 m. A negative ua swaps
      // which plane comes first, hence the min and max.
      join(std::pair(std::max(cylinder->first, std::min(t0, t1)), std::min(cylinder->second, std::max(t0, t1))));
    }
  }
  // The two end spheres.
  join(sphere_inside(p, u, scaled(axis, h), r));
  join(sphere_inside(p, u, scaled(axis, -h), r));
  if (!all) return std::nullopt;

  const float start = static_cast<float>(std::clamp(all->first / length, 0.0, 1.0));
  const float end = static_cast<float>(std::clamp(all->second / length, 0.0, 1.0));
  // A stretch wholly before or beyond the line clamps to equal ends and is dropped: 12 m to 14 m
  // on a 10 m line gives 1.0 and 1.0.
  if (!(start < end)) return std::nullopt;
  return std::pair(start, end);
}

std::optional<std::uint8_t> PictureView::waypoint_id(picture::ShipId ship, std::span<const vey_protocol::Waypoint> edited) {
  picture::HeldShip* held = picture_.contents.ships.held(ship);
  if (held == nullptr) return std::nullopt;
  std::array<bool, 256> taken{};
  for (const vey_protocol::Waypoint& waypoint : edited) taken[waypoint.id.value] = true;
  if (held->waypoint_ids) {
    for (const std::uint8_t id : *held->waypoint_ids) taken[id] = true;
  }
  const std::uint8_t next = held->next_waypoint;
  std::optional<std::uint8_t> found;
  // The cast wraps past 255, so from 254 the search runs 254, 255, 0, 1 and so on. These 255 tries
  // cover every id but the one just before `next`, which is looked at last.
  for (unsigned k = 0; k < 255 && !found; ++k) {
    const auto candidate = static_cast<std::uint8_t>(next + k);
    if (!taken[candidate]) found = candidate;
  }
  if (!found) {
    const auto before = static_cast<std::uint8_t>(next - 1);
    // With all 256 ids taken, `next` is handed out although it is in use, so a held ship always
    // gets an id.
    found = taken[before] ? next : before;
  }
  // Moving on at once makes the next call start past this id, even if the caller has not yet added
  // it to the edited waypoints.
  held->next_waypoint = static_cast<std::uint8_t>(*found + 1);
  return found;
}

std::span<const picture::SeenShip> PictureView::seen_ships() const {
  if (seen_ != nullptr) return *seen_;
  const picture::Contents& contents = picture_.contents;
  return walked_.emplace_back(contents.ships.seen_all(contents.viewer));
}

bool PictureView::viewer_owns(picture::ShipId ship) const { return viewer_owns(ship, lent_own()); }

std::optional<std::span<const picture::SeenShip>> PictureView::lent_own() const {
  if (seen_ == nullptr) return std::nullopt;
  const picture::PlayerId viewer = picture_.contents.viewer;
  // The binary search depends on the viewer's own ships standing first in the lent list.
  const auto own_end =
      std::ranges::partition_point(*seen_, [&](const picture::SeenShip& seen) { return seen.owner == viewer; });
  return std::span<const picture::SeenShip>(seen_->begin(), own_end);
}

bool PictureView::viewer_owns(picture::ShipId ship, const std::optional<std::span<const picture::SeenShip>>& own) const {
  // No span and an empty span differ: an empty one means a list is lent and the viewer owns
  // nothing in it, so the answer is false without asking the ship table.
  if (!own) {
    const picture::Contents& contents = picture_.contents;
    const auto seen = contents.ships.seen(ship, contents.viewer);
    return seen && seen->owner == contents.viewer;
  }
  const auto at = std::ranges::lower_bound(*own, ship, {}, &picture::SeenShip::ship);
  return at != own->end() && at->ship == ship;
}

std::optional<vey_protocol::Team> PictureView::team() const {
  const picture::Contents& c = picture_.contents;
  return picture::player_team(c.viewer, c.lobby, c.ships);
}

std::optional<picture::DrawnShip> PictureView::drawn(picture::ShipId ship, GridPos origin, picture::RenderTime time) const {
  if (drawn_places_ != nullptr) {
    if (const DrawnPlaces::Entry* entry = drawn_places_->drawn_at(ship, origin, time)) return entry->drawn;
  }
  const picture::SceneHandle* scene = picture_.scene();
  if (scene == nullptr) return std::nullopt;
  const auto row = scene->ship_row(ship);
  if (!row) return std::nullopt;
  return picture::drawn_pose(*row, origin, static_cast<std::uint32_t>(time.tick), time.fraction);
}

std::optional<float> PictureView::radius_m(vey_protocol::ClassId class_id) const {
  const vey_protocol::ShipClass* ship_class = picture_.contents.classes.find(class_id);
  if (ship_class == nullptr || !tables_.hulls) return std::nullopt;
  const auto hull = tables_.hulls->find(ship_class->asset);
  if (hull == tables_.hulls->end()) return std::nullopt;
  return hull->second.radius_m;
}

picture::LineParts PictureView::buried(GridPos a, GridPos b) const {
  const Vec d = metres(a, b);
  const double length = std::sqrt(dot(d, d));
  // The reciprocal is what gets used, so it is what gets tested: a zero length makes it infinite,
  // an infinite length makes it zero, and NaN fails both checks.
  if (!(1.0 / length > 0.0) || !std::isfinite(1.0 / length)) return {};
  const Vec u = scaled(d, 1.0 / length);

  picture::LineParts parts;
  const picture::SceneField& field = picture_.field();
  if (field.layout != nullptr) {
    const auto& placements = field.layout->rocks;
    // Placements and spheres are paired by index, so only indices present in both lists may be
    // read.
    const std::size_t rocks = std::min(placements.size(), field.rocks.size());
    for (std::size_t i = 0; i < rocks; ++i) {
      const picture::Sphere& sphere = field.rocks[i];
      // This cheap sphere test comes before the shape lookup and the exact test, sparing both for
      // rocks the line cannot reach.
      if (!near_sphere(metres(a, sphere.centre), u, length, sphere.radius_m)) continue;
      const vey_asset::field::RockPlacement& placement = placements[i];
      if (placement.kind >= field.layout->rock_kinds.size()) continue;
      const auto shape = tables_.rocks.find(field.layout->rock_kinds[placement.kind]);
      if (shape == tables_.rocks.end() || shape->second == nullptr) continue;
      if (auto inside = shape->second->buried(placement, a, b)) parts.insert(parts.end(), inside->begin(), inside->end());
    }
  }

  const vey_protocol::ShownClasses& classes = picture_.contents.classes;
  const vey_protocol::ShipClass* station = classes.find(vey_protocol::ClassId{classes.station()});
  if (station != nullptr && field.layout != nullptr) {
    const auto body = tables_.bodies.find(station->asset);
    if (body != tables_.bodies.end() && body->second != nullptr) {
      const vey_asset::body::Capsule capsule = body->second->capsule();
      for (const vey_protocol::Team team : {vey_protocol::Team::Alpha, vey_protocol::Team::Bravo}) {
        const vey_asset::field::Pose& pose = field.layout->sides[team].station;
        if (auto part = capsule_part(a, b, pose.position, pose.rotation, capsule)) parts.push_back(*part);
      }
    }
  }
  // Parts were added rock by rock and then by station, so they may overlap and are in no order
  // along the line until merged.
  return merged(std::move(parts));
}

std::optional<NearQuery> near_query(const picture::Picture& picture, const picture::AssetTables& tables,
                                    const vey_render::view::CameraPose& pose, std::span<const float, 6> clip) {
  if (pose.orbiting == 0) return std::nullopt;
  // fmax takes the other figure when one is not a number.
  NearQuery query{pose.distance_m * std::fmax(clip[1], clip[3]), {}};

  // Capsules are looked up once per class, so the ship loop needs only the class id; a class
  // without a loaded body has no entry, and its ships are skipped.
  std::map<vey_protocol::ClassId, vey_asset::body::Capsule> capsules;
  for (const auto& [id, ship_class] : picture.contents.classes.iter()) {
    const auto body = tables.bodies.find(ship_class.asset);
    if (body != tables.bodies.end() && body->second != nullptr) capsules.emplace(id, body->second->capsule());
  }

  const picture::SceneField& field = picture.field();
  const std::size_t rocks = field.layout == nullptr ? 0 : std::min(field.layout->rocks.size(), field.rocks.size());
  for (std::size_t i = 0; i < rocks; ++i) {
    // The index i is the rock's place in the layout, so the layout given to the search must be the
    // one read here.
    query.candidates.emplace_back(vey_render::view::NearRock{i, field.rocks[i].centre, field.rocks[i].radius_m});
  }
  for (const auto& [id, held] : picture.contents.ships.all()) {
    const picture::presence::In* in = held.in_picture();
    if (in == nullptr || !in->motion) continue;
    const auto capsule = capsules.find(in->appearance.class_id);
    if (capsule != capsules.end()) query.candidates.emplace_back(vey_render::view::NearShip{id, capsule->second});
  }
  return query;
}

}  // namespace vey_client::play::ui

// A member of the picture, kept beside the view queries it is made of.
namespace vey_client::play::picture {

vey_render::view::NearObjects Picture::near_objects(const AssetTables& tables, const vey_render::view::CameraPose& pose,
                                                    RenderTime time, std::span<const float, 6> clip) const {
  const auto query = ui::near_query(*this, tables, pose, clip);
  if (!query) return {};
  const ui::NearSources sources(scene(), tables);
  return vey_render::view::NearObjects::nearest(query->candidates, sources,
                                                {pose.eye, time, query->reach_m, field().layout.get()});
}

}  // namespace vey_client::play::picture
