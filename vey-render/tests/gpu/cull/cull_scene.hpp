#pragma once
// Random scenes for the cull pass: kinds of one to three mesh tiers with and without an impostor,
// turret kinds mounted in groups on hulls, ships, scaled rocks and missiles around a camera, ship
// parts with targets, and the draw records the mesh pass would hold for those kinds. Filled into
// the reference's input; the GPU test and the benchmark put the same rows into buffers.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "vey-render/tests/reference/cull_reference.hpp"

namespace vey_render::cull::test {

namespace sc = vey_shader_common;

struct SceneSize {
  std::uint32_t ships = 300;
  std::uint32_t placed = 80;
  std::uint32_t missiles = 120;
  std::uint32_t hulls = 5;
  // Ships turn and glide onto corrected motion (sines and an exponential enter their poses).
  bool turning = false;
};

class SceneMaker {
 public:
  explicit SceneMaker(std::uint32_t seed) : rng_(seed) {}

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(float p) { return uniform(0.0f, 1.0f) < p; }
  sc::vec4 unit_quaternion() {
    const sc::vec4 q(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
    return sc::normalized_quaternion(q);
  }

  // A kind with `mesh` mesh tiers (thresholds falling from about 0.3), an impostor when asked, a
  // dot, `nodes` node poses, and the given mount groups after it.
  std::uint32_t add_kind(reference::CullInput& in, std::uint32_t mesh, bool impostor, std::uint32_t nodes, float radius) {
    const auto index = static_cast<std::uint32_t>(in.kinds.size());
    sc::KindRow k{};
    k.centre = {uniform(-2, 2), uniform(-2, 2), uniform(-2, 2)};
    k.radius = radius;
    k.reach = radius * 1.3f;
    k.first_tier = static_cast<std::uint32_t>(in.tiers.size());
    k.tier_count = mesh + (impostor ? 1 : 0) + 1;
    k.mesh_tiers = mesh;
    k.drawn_tier = static_cast<std::uint32_t>(integer(0, int(mesh) - 1));
    k.first_pose = static_cast<std::uint32_t>(in.poses.size());
    k.pose_count = nodes;
    k.first_group = static_cast<std::uint32_t>(in.groups.size());
    float t = uniform(0.15f, 0.5f);
    for (std::uint32_t i = 0; i < mesh; ++i) {
      in.tiers.push_back({t, index});
      t *= uniform(0.2f, 0.6f);
    }
    if (impostor) in.tiers.push_back({0.0f, index});
    in.tiers.push_back({0.0f, index});
    for (std::uint32_t n = 0; n < nodes; ++n) add_pose(in, 0.3f * radius);
    in.kinds.push_back(k);
    return index;
  }

  void add_pose(reference::CullInput& in, float spread) {
    const sc::vec4 q = unit_quaternion();
    in.poses.push_back({{uniform(-spread, spread), uniform(-spread, spread), uniform(-spread, spread)},
                        uniform(0.5f, 1.5f),
                        {q.x, q.y, q.z, q.w}});
    in.arcs.push_back({});
  }

  void add_group(reference::CullInput& in, std::uint32_t hull, std::uint32_t turret, std::uint32_t count) {
    sc::KindRow& k = in.kinds[hull];
    in.groups.push_back({turret, uniform(0.01f, 0.2f), static_cast<std::uint32_t>(in.poses.size()), count});
    ++k.group_count;
    for (std::uint32_t i = 0; i < count; ++i) {
      add_pose(in, k.radius);
      in.arcs.back() = {chance(0.3f) ? 3.5f : uniform(0.5f, 3.0f), uniform(-1.0f, 0.0f), uniform(0.2f, 1.5f), 0};
    }
  }

  // Two turret kinds, then hulls with zero to two groups each, then the fallback, and one draw
  // record per mesh node of every mesh tier, a record of no bucket, then one per impostor or dot
  // tier (the mesh pass's slots and quad slots).
  void kinds(reference::CullInput& in, std::uint32_t hulls) {
    add_kind(in, 1, false, 1, 3.0f);
    add_kind(in, 2, true, 2, 5.0f);
    for (std::uint32_t h = 0; h < hulls; ++h) {
      const std::uint32_t kind = add_kind(in, std::uint32_t(integer(1, 3)), chance(0.6f), std::uint32_t(integer(1, 3)),
                                          uniform(20.0f, 300.0f));
      const int groups = integer(0, 2);
      // A kind's groups are contiguous: added right after the kind, before the next kind.
      for (int g = 0; g < groups; ++g) add_group(in, kind, std::uint32_t(integer(0, 1)), std::uint32_t(integer(1, 3)));
    }
    sc::KindRow fallback{};
    fallback.radius = 50.0f;
    fallback.reach = 50.0f;
    fallback.first_tier = static_cast<std::uint32_t>(in.tiers.size());
    fallback.tier_count = 1;
    fallback.first_pose = static_cast<std::uint32_t>(in.poses.size());
    fallback.first_group = static_cast<std::uint32_t>(in.groups.size());
    in.tiers.push_back({0.0f, static_cast<std::uint32_t>(in.kinds.size())});
    in.kinds.push_back(fallback);
    // As the mesh pass lays them out: every mesh slot, then the quad slots, so the last records
    // are impostors and dots.
    for (const sc::KindRow& k : in.kinds) {
      for (std::uint32_t t = 0; t < k.mesh_tiers; ++t) {
        for (std::uint32_t n = 0; n < k.pose_count; ++n) in.draws.push_back({36, 0, 0, 0, 0, 0, k.first_tier + t, n});
      }
    }
    in.draws.push_back({36, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0});
    for (const sc::KindRow& k : in.kinds) {
      for (std::uint32_t t = k.mesh_tiers; t < k.tier_count; ++t) in.draws.push_back({6, 0, 0, 0, 0, 0, k.first_tier + t, 0});
    }
  }

  sc::GridPos near(sc::GridPos origin, float metres) {
    const auto step = [&](int o) { return o + static_cast<int>(uniform(-metres, metres) * 128.0f); };
    return {step(origin.x), step(origin.y), step(origin.z)};
  }

  // The hull kinds: those after the two turret kinds, before the fallback.
  std::uint32_t hull(const reference::CullInput& in) { return std::uint32_t(integer(2, int(in.kinds.size()) - 2)); }

  reference::CullInput scene(const SceneSize& size, std::uint32_t tick = 5000, float fraction = 0.25f) {
    reference::CullInput in;
    kinds(in, size.hulls);
    const sc::GridPos origin{integer(-100000, 100000), integer(-100000, 100000), integer(-100000, 100000)};
    in.view = sc::View::make(origin, unit_quaternion(), tick, fraction, 1.0f, 320.0f, 180.0f, 0.5f);
    for (std::uint32_t i = 0; i < size.ships; ++i) {
      sc::ShipRow r{};
      r.position = near(origin, 4000.0f);
      r.start_tick = tick - std::uint32_t(integer(0, 40));
      r.velocity = {integer(-9000, 9000), integer(-9000, 9000), integer(-9000, 9000)};
      r.acceleration = {integer(-900, 900), integer(-900, 900), integer(-900, 900)};
      r.kind_word = chance(0.1f) ? 0 : hull(in) + 1;
      r.orientation = sc::Orientation{{integer(-1400, 1400), integer(-1400, 1400), integer(-1400, 1400)},
                                      std::uint32_t(integer(0, 3))};
      r.live = chance(0.1f) ? 0 : 1;
      r.smoothing_offset = {uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)};
      // Without turning, the smoothing starts after the render time: its decay is exactly 1.
      r.smoothing_tick = size.turning ? tick - std::uint32_t(integer(0, 6)) : tick + 3;
      if (size.turning) {
        r.angular_velocity = {integer(-4000, 4000), integer(-4000, 4000), integer(-4000, 4000)};
        r.angular_acceleration = {integer(-4000, 4000), integer(-4000, 4000), integer(-4000, 4000)};
      }
      r.identity_word = 1;
      in.ships.push_back(r);
    }
    for (std::uint32_t i = 0; i < size.placed; ++i) {
      const sc::vec4 q = unit_quaternion();
      in.placed.push_back({near(origin, 6000.0f), chance(0.1f) ? 0 : hull(in) + 1, {q.x, q.y, q.z, q.w},
                           uniform(0.3f, 4.0f), {}});
    }
    for (int c = 0; c < 8; ++c) {
      sc::ChainRow chain{};
      std::array<float, 14> figures{};
      for (float& f : figures) f = uniform(-1.0f, 50.0f);
      chain.flight = std::bit_cast<sc::MissileFlight>(figures);
      chain.kind_word = chance(0.2f) ? 0 : std::uint32_t(integer(0, 1)) + 1;
      in.chains.push_back(chain);
    }
    for (std::uint32_t i = 0; i < size.missiles; ++i) {
      sc::MissileRow m{};
      m.position = near(origin, 1500.0f);
      m.row_tick = tick + std::uint32_t(integer(-3, 3));
      m.velocity = {uniform(-400, 400), uniform(-400, 400), uniform(-400, 400)};
      if (chance(0.05f)) m.velocity = {0, 0, 0};
      m.phase = std::uint32_t(integer(0, 5));
      m.step_offset = {uniform(-20, 20), uniform(-20, 20), uniform(-20, 20)};
      m.start_tick = tick + std::uint32_t(integer(-50, 2));
      m.chain_word = chance(0.1f) ? 0 : std::uint32_t(integer(1, 9));  // 9: beyond the chains
      in.missiles.push_back(m);
    }
    parts(in);
    in.params = sc::CullParams::make(in.view, size.ships, size.placed, size.missiles,
                                     static_cast<std::uint32_t>(in.tiers.size()), 1.0f,
                                     static_cast<std::uint32_t>(in.kinds.size() - 1));
    in.previous_poses.assign(in.ships.size() + in.placed.size() + in.missiles.size(), sc::Pose{});
    return in;
  }

  // Parts for every ship of a hull with turrets: a rotation, a stamp, a target (or none).
  void parts(reference::CullInput& in) {
    in.part_bases.assign(in.ships.size(), 0);
    for (std::uint32_t s = 0; s < in.ships.size(); ++s) {
      const sc::ShipRow& r = in.ships[s];
      if (r.kind_word == 0) continue;
      const sc::KindRow& k = in.kinds[r.kind_word - 1];
      std::uint32_t turrets = 0;
      for (std::uint32_t g = 0; g < k.group_count; ++g) turrets += in.groups[k.first_group + g].count;
      if (turrets == 0) continue;
      in.part_bases[s] = static_cast<std::uint32_t>(in.parts.size()) + 1;
      for (std::uint32_t t = 0; t < turrets; ++t) {
        sc::PartRow p{};
        const sc::vec4 q = chance(0.2f) ? sc::vec4(0, 0, 0, 0) : unit_quaternion();
        p.rotation[0] = q.x;
        p.rotation[1] = q.y;
        p.rotation[2] = q.z;
        p.rotation[3] = q.w;
        p.stamp = std::uint32_t(integer(0, 8));
        p.ship_word = chance(0.05f) ? s + 2 : s + 1;
        p.kept[0] = 0xA5A5A5A5u;
        p.kept[1] = s;
        in.parts.push_back(p);
        in.part_targets.push_back(chance(0.2f) ? 0 : std::uint32_t(integer(1, int(in.missiles.size()) + 3)));
      }
    }
  }

 private:
  std::mt19937 rng_;
};

}  // namespace vey_render::cull::test
