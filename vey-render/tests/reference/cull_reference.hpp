/*
 * Works out, for one view, the detail tier at which each ship, placed object and missile is drawn,
 * and lays the drawn instances out in per-tier buckets. Culler::run first writes poses and
 * decisions for the objects, then turns ship parts towards their target missiles, then compacts.
 * That order matters: aiming reads the poses and decisions of this view, and the compaction reads
 * the turned parts. Objects share one index space, with ships from 0, placed objects from
 * ship_count and missiles after both. Kind, chain, ship and fade tier words hold an index plus
 * one, so 0 means that none is given.
 */
#pragma once
// The cull of one view computed on the CPU, one step after another, as a check on the eleven
// kernels: every object decided in order, then a naive compaction (each bucket a list that its
// entries are appended to, objects in order) in place of the kernels' per-block counts and
// prefixes. Only the per-step maths is shared with the kernels (shader-common/src/cull.hpp and
// the ship placement); the loops, the bounds and the compaction are written anew here.
//
//   CullInput in{…};                  // the scene's rows, the kind tables, the view's parameters
//   CullOutput out = cull_reference(in);
//
// Indices beyond a table are skipped, as the kernels skip them.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "shader-common/src/cull.hpp"
#include "shader-common/src/draws.hpp"
#include "shader-common/src/scene_rows.hpp"

namespace vey_render::reference {

namespace sc = vey_shader_common;

struct CullInput {
  sc::View view{};
  sc::CullParams params{};
  std::vector<sc::ShipRow> ships;
  std::vector<sc::PlacedRow> placed;
  std::vector<sc::MissileRow> missiles;
  std::vector<sc::ChainRow> chains;
  std::vector<sc::KindRow> kinds;
  std::vector<sc::TierRow> tiers;
  std::vector<sc::MountGroupRow> groups;
  std::vector<sc::ModelPose> poses;
  std::vector<sc::MountArc> arcs;
  std::vector<sc::MeshDraw> draws;
  // Per ship, the index of its first part plus one; 0 marks a ship without parts. Consecutive
  // parts follow the consecutive mount poses of the ship's kind.
  std::vector<std::uint32_t> part_bases;
  // Per part, the missile it aims at as a missile row plus one; 0 leaves the part's rotation as it
  // was.
  std::vector<std::uint32_t> part_targets;
  std::vector<sc::PartRow> parts;
  sc::AimParams aim{};  // part_count 0: no aim step in this view
  std::vector<sc::Pose> previous_poses;  // the poses table before the view (objects keep theirs)
};

struct CullOutput {
  // One entry per object in the shared index space; a kind word of 0 marks an object that is not
  // drawn.
  std::vector<sc::CullDecision> decisions;
  std::vector<sc::Pose> poses;
  // One per tier row: the number of entries, and where the bucket's rows begin in `visible`.
  std::vector<sc::CullBucket> buckets;
  std::vector<sc::MeshDraw> draws;
  std::vector<sc::VisibleInstance> visible;  // every row the buckets lay out
  std::vector<std::uint32_t> demand;         // per kind row; all ones for none
  std::vector<sc::PartRow> parts;
};

namespace detail {

// All ones is the neutral start for the minimum taken in lower(), so a kind that nothing asks for
// keeps it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
inline const sc::vec4 kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

inline sc::vec4 plane(const sc::CullParams& p, int i) {
  return {p.frustum[i * 4], p.frustum[i * 4 + 1], p.frustum[i * 4 + 2], p.frustum[i * 4 + 3]};
}

class Culler {
 public:
  // Keeps references to both arguments, so they must outlive the Culler.
  Culler(const CullInput& in, CullOutput& out) : in_(in), out_(out) {}

  void run() {
    const auto& p = in_.params;
    // The sum is taken in 64 bits so that three large 32-bit counts cannot wrap.
    const std::uint64_t total = std::uint64_t{p.ship_count} + p.placed_count + p.missile_count;
    out_.decisions.assign(total, sc::CullDecision{});
    // Starting from the previous table lets a ship that is not live, or a placed row without a
    // kind, keep its last pose, because those paths return without writing one.
    out_.poses = in_.previous_poses;
    out_.poses.resize(total, sc::Pose{});
    out_.demand.assign(in_.kinds.size(), kNone);
    out_.parts = in_.parts;
    for (std::uint32_t i = 0; i < p.ship_count && i < in_.ships.size(); ++i) ship(i);
    for (std::uint32_t i = 0; i < p.placed_count && i < in_.placed.size(); ++i) placed(i);
    for (std::uint32_t i = 0; i < p.missile_count && i < in_.missiles.size(); ++i) missile(i);
    for (std::uint32_t i = 0; i < in_.aim.part_count && i < in_.parts.size(); ++i) aim(i);
    compact();
  }

 private:
  float threshold(const sc::KindRow& kind, std::uint32_t k) const {
    return sc::cull_threshold(in_.tiers[kind.first_tier + k].threshold, kind, k, in_.params.distance_factor,
                              in_.params.height_factor);
  }

  // Keeps the finest tier asked for, since a lower number is a finer tier: requests for 3, 1 and 2
  // leave 1.
  void lower(std::uint32_t kind, std::uint32_t tier) {
    if (kind < out_.demand.size()) out_.demand[kind] = std::min(out_.demand[kind], tier);
  }

  // Steps 4 to 11 of a culled object: frustum, size, tier, fade, groups, demand.
  void decide(std::uint32_t object, std::uint32_t kind_index, const sc::Pose& pose, float scale, bool missile,
              std::uint32_t burn) {
    // The pose is stored before any test can return, so an object outside the frustum still has a
    // current one. aim() relies on this when the target missile is out of sight.
    out_.poses[object] = pose;
    out_.decisions[object] = {};
    if (kind_index >= in_.kinds.size()) return;
    const sc::KindRow& kind = in_.kinds[kind_index];
    // The end of the tier range is computed in 64 bits, so a large first_tier cannot wrap past the
    // check. Everything below may then index tiers 0 to tier_count - 1 freely.
    if (kind.tier_count == 0 || std::uint64_t{kind.first_tier} + kind.tier_count > in_.tiers.size()) return;
    const sc::vec3 centre = sc::sphere_centre(pose, kind.centre, scale);
    const float reach = kind.reach * scale;
    for (int i = 0; i < 5; ++i)
      if (!sc::plane_keeps(plane(in_.params, i), centre, reach)) return;
    // Visibility is tested with `reach` but size comes from `radius`. The unbiased size also
    // decides the mount groups further down, while the tier and the fade use the biased one.
    const float size = sc::cull_size(kind.radius * scale, sc::length3(centre), in_.params.projection_scale);
    const float biased = size * in_.params.distance_factor;

    std::vector<float> th;
    for (std::uint32_t k = 0; k < kind.tier_count; ++k) th.push_back(threshold(kind, k));
    std::uint32_t chosen = 0;
    // Walks from the finest tier and stops at the first threshold that refuses a coarser one. With
    // four tiers, if th[0] and th[1] pass and th[2] does not, the choice is tier 2. The last tier
    // is not tested, as nothing coarser follows it.
    for (std::uint32_t k = 0; k + 1 < kind.tier_count; ++k) {
      if (!sc::keeps_coarser(biased, th[k])) break;
      chosen = k + 1;
    }
    std::uint32_t wanted = chosen;
    if (kind.mesh_tiers > 0 && chosen >= kind.mesh_tiers) {
      // Past the mesh tiers, demand falls back to the coarsest mesh tier, then moves to finer ones
      // whose threshold is no higher. With mesh_tiers 3, chosen 4 and thresholds 40, 20, 20 for
      // the first three, it goes from 2 to 1 and stops there because 40 is above 20.
      const std::uint32_t coarsest = std::min(kind.mesh_tiers, kind.tier_count) - 1;
      wanted = coarsest;
      for (std::uint32_t t = coarsest; t > 0 && !(th[t - 1] > th[coarsest]); --t) wanted = t - 1;
    }
    // A kind may forbid its finest tiers from being drawn; the demand above still follows the
    // unclamped choice.
    const std::uint32_t drawn = std::max(kind.drawn_tier, chosen);
    std::uint32_t fade_tier = 0;
    std::uint32_t fade = 127;
    const std::uint32_t level = sc::fade_level(biased, th[chosen]);
    if (level != sc::kNoFadeLevel) {
      // The fade partner is the next tier with a strictly lower threshold, so tiers that share the
      // chosen threshold are passed over. With thresholds 40, 20, 20, 10 and chosen 1, the
      // candidate is tier 3, stored as 4. If drawn_tier is 3 the object is already drawn there, so
      // no partner is set. The search ends at that first candidate either way.
      for (std::uint32_t t = chosen + 1; t < kind.tier_count; ++t) {
        if (th[t] < th[chosen]) {
          if (t >= kind.drawn_tier && t != drawn) {
            fade_tier = t + 1;
            fade = level;
          }
          break;
        }
      }
    }
    if (missile) fade = sc::missile_fade(fade, burn);
    std::uint32_t shown = 0;
    // Stops at the first group that fails, so `shown` describes a leading run of groups and one
    // count is enough for aim() and compact() to recover which they are.
    for (std::uint32_t g = 0; g < kind.group_count; ++g) {
      const std::uint64_t at = std::uint64_t{kind.first_group} + g;
      if (at >= in_.groups.size() || !sc::group_shown(size, in_.groups[at].scale, in_.params.viewport_height)) break;
      ++shown;
    }
    out_.decisions[object] = {kind_index + 1, drawn, fade_tier, fade, shown};
    // Demand concerns meshes, so a kind without mesh tiers asks for nothing, neither for itself
    // nor for its mounts.
    if (kind.mesh_tiers == 0) return;
    lower(kind_index, wanted);
    // A shown mount has its own kind, whose demand is derived from the tier wanted for the
    // carrier. The group index needs no new check, because the loop that counted `shown` already
    // bounded it.
    for (std::uint32_t g = 0; g < shown; ++g) {
      const std::uint32_t m = in_.groups[kind.first_group + g].kind;
      if (m < in_.kinds.size() && in_.kinds[m].mesh_tiers > 0) lower(m, sc::mount_demand(wanted, in_.kinds[m]));
    }
  }

  void ship(std::uint32_t i) {
    const sc::ShipRow& row = in_.ships[i];
    if (row.live != 1) {
      out_.decisions[i] = {};
      return;
    }
    // A ship without a kind is drawn as the fallback kind, whereas a placed row without one is
    // skipped.
    const std::uint32_t kind = row.kind_word == 0 ? in_.params.fallback_kind : row.kind_word - 1;
    const sc::ShipPlace place = sc::ship_place(row, in_.view.tick, in_.view.fraction);
    decide(i, kind, sc::place_pose(place, in_.view.origin), 1.0f, false, 0);
  }

  void placed(std::uint32_t i) {
    const std::uint32_t object = in_.params.ship_count + i;
    const sc::PlacedRow& row = in_.placed[i];
    if (row.kind_word == 0) {
      out_.decisions[object] = {};
      return;
    }
    const sc::vec3 at = sc::relative_metres(row.position, in_.view.origin, sc::vec3(0.0f, 0.0f, 0.0f));
    const sc::vec4 q{row.rotation[0], row.rotation[1], row.rotation[2], row.rotation[3]};
    decide(object, row.kind_word - 1, sc::pose_of(at, row.scale, q), row.scale, false, 0);
  }

  void missile(std::uint32_t i) {
    const std::uint32_t object = in_.params.ship_count + in_.params.placed_count + i;
    const sc::MissileRow& row = in_.missiles[i];
    // A missile that cannot be shown gets this zero-scale pose in place of last view's. aim()
    // accepts a target when position[3] of its pose is above zero, so a stale pose here would
    // leave parts tracking a missile that is gone.
    const sc::Pose empty = sc::pose_of(sc::vec3(0.0f, 0.0f, 0.0f), 0.0f, sc::vec4(0.0f, 0.0f, 0.0f, 0.0f));
    out_.decisions[object] = {};
    // Reading the difference as signed keeps the comparison right across tick wrap-around: a start
    // tick of 5 seen at tick 0xFFFFFFFE gives 7, so the missile has not started yet.
    const bool started = static_cast<std::int32_t>(row.start_tick - in_.view.tick) <= 0;
    if (row.chain_word == 0 || row.chain_word - 1 >= in_.chains.size() || !started) {
      out_.poses[object] = empty;
      return;
    }
    const sc::vec3 offset = sc::missile_offset(row.row_tick, row.velocity, row.step_offset, in_.view.tick, in_.view.fraction);
    sc::GridPos moved{};
    // A move the grid cannot represent is handled like a missile that is not there.
    if (!sc::grid_moved(row.position, offset, moved)) {
      out_.poses[object] = empty;
      return;
    }
    const sc::ChainRow& chain = in_.chains[row.chain_word - 1];
    const std::uint32_t kind = chain.kind_word == 0 ? in_.params.fallback_kind : chain.kind_word - 1;
    const float burn = sc::missile_burn(row.phase, chain.flight.boost_acceleration, chain.flight.cruise_acceleration,
                                        chain.flight.rise_acceleration);
    const sc::vec3 at = sc::relative_metres(row.position, in_.view.origin, offset);
    decide(object, kind, sc::pose_of(at, 1.0f, sc::missile_rotation(row.velocity)), 1.0f, true, sc::burn_byte(burn));
  }

  void aim(std::uint32_t p) {
    sc::PartRow& part = out_.parts[p];
    // The stamp is written ahead of the early returns, so a part that is not turned in this step
    // still counts as visited. When these parts are the next step's input, that step then finds
    // the previous stamp and does not snap.
    part.stamp = in_.aim.step;
    if (part.ship_word == 0) return;
    const std::uint32_t ship = part.ship_word - 1;
    if (ship >= in_.params.ship_count || ship >= in_.part_bases.size() || in_.part_bases[ship] == 0) return;
    const std::uint32_t first = in_.part_bases[ship] - 1;
    // Without this test the subtraction below would wrap for a part that lies before the ship's
    // first one.
    if (p < first) return;
    const sc::CullDecision& d = out_.decisions[ship];
    const sc::Pose& pose = out_.poses[ship];
    if (d.kind_word == 0 || d.kind_word - 1 >= in_.kinds.size() || !(pose.position[3] > 0.0f)) return;
    const sc::KindRow& kind = in_.kinds[d.kind_word - 1];
    if (kind.group_count == 0 || kind.first_group >= in_.groups.size()) return;
    // Parts and mount poses run in parallel. If the ship's first part is 40 and its first group
    // starts at pose 100, part 43 uses pose 103. mount_aim() makes the same step in reverse.
    const std::uint32_t index = in_.groups[kind.first_group].first_pose + (p - first);
    bool shown = false;
    // A part is turned only while its mount lies in one of the groups shown in this view.
    for (std::uint32_t g = 0; g < d.shown_groups; ++g) {
      const auto& group = in_.groups[kind.first_group + g];
      shown = shown || (index >= group.first_pose && index < group.first_pose + group.count);
    }
    if (!shown || index >= in_.poses.size() || index >= in_.arcs.size()) return;
    if (p >= in_.part_targets.size() || in_.part_targets[p] == 0) return;
    const std::uint32_t m = in_.part_targets[p] - 1;
    const std::uint64_t object = std::uint64_t{in_.params.ship_count} + in_.params.placed_count + m;
    if (m >= in_.params.missile_count || object >= out_.poses.size() || !(out_.poses[object].position[3] > 0.0f)) return;
    // The mount is composed with the identity, so the direction is measured from its rest pose and
    // not from where the part already points.
    const sc::Pose mount = sc::compose(pose, in_.poses[index], kIdentity);
    const sc::vec3 direction = sc::mount_direction(mount, sc::pose_position(out_.poses[object]));
    // With no usable direction the part keeps its old rotation.
    if (sc::is_zero3(direction)) return;
    // Stamp as it was before this step.
    const bool snap = in_.parts[p].stamp == 0 || in_.parts[p].stamp != sc::previous_step(in_.aim.step);
    const sc::vec4 now{part.rotation[0], part.rotation[1], part.rotation[2], part.rotation[3]};
    const sc::vec4 q = sc::aim_turn(now, snap, direction, in_.arcs[index], 4.0f * in_.aim.elapsed);
    part.rotation[0] = q.x;
    part.rotation[1] = q.y;
    part.rotation[2] = q.z;
    part.rotation[3] = q.w;
  }

  // A row waiting in its bucket, before the poses of its kind are applied to it.
  struct Entry {
    std::uint32_t kind;
    std::uint32_t tier;
    sc::VisibleInstance look;
  };

  sc::vec4 mount_aim(std::uint32_t object, const sc::KindRow& kind, std::uint32_t pose_index) const {
    // Objects other than ships, and ships without parts, have nothing that turns, so their mounts
    // stay in the rest pose.
    if (object >= in_.params.ship_count || object >= in_.part_bases.size() || in_.part_bases[object] == 0) return kIdentity;
    const std::uint32_t p = in_.part_bases[object] - 1 + (pose_index - in_.groups[kind.first_group].first_pose);
    // The part must name this ship as its owner; otherwise a base that runs into another ship's
    // parts would pick up that ship's aim.
    if (p >= out_.parts.size() || out_.parts[p].ship_word != object + 1) return kIdentity;
    const auto& r = out_.parts[p].rotation;
    return sc::aim_or_ahead(sc::vec4(r[0], r[1], r[2], r[3]));
  }

  // Naive compaction: every entry appended to its bucket's list, objects in order.
  void compact() {
    const std::uint32_t bucket_count = std::min<std::uint64_t>(in_.params.tier_rows, in_.tiers.size());
    std::vector<std::vector<Entry>> lists(bucket_count);
    const auto add = [&](std::uint32_t kind_index, std::uint32_t tier, const sc::VisibleInstance& look) {
      // Buckets are numbered by tier row, so a kind with first_tier 12 puts its tier 2 in bucket
      // 14. Entries past bucket_count are dropped.
      const std::uint64_t bucket = std::uint64_t{in_.kinds[kind_index].first_tier} + tier;
      if (bucket < bucket_count) lists[bucket].push_back({kind_index, tier, look});
    };
    for (std::uint32_t o = 0; o < out_.decisions.size(); ++o) {
      const sc::CullDecision& d = out_.decisions[o];
      if (d.kind_word == 0 || d.kind_word - 1 >= in_.kinds.size()) continue;
      const sc::KindRow& kind = in_.kinds[d.kind_word - 1];
      const sc::Pose& pose = out_.poses[o];
      const std::uint32_t near = sc::near_word(o, in_.params.guard[0], in_.params.guard[1], in_.params.reserved[0],
                                               in_.params.reserved[1]);
      add(d.kind_word - 1, d.drawn_tier, {pose, d.fade_tier_word, d.drawn_tier, d.fade, near});
      // A fading object is entered twice, once in each tier, with the second entry taking the
      // complementary fade. Both carry the same pair of tiers.
      if (d.fade_tier_word != 0) {
        add(d.kind_word - 1, d.fade_tier_word - 1, {pose, d.fade_tier_word, d.drawn_tier, sc::partner_fade(d.fade), near});
      }
      for (std::uint32_t g = 0; g < d.shown_groups && kind.first_group + g < in_.groups.size(); ++g) {
        const sc::MountGroupRow& group = in_.groups[kind.first_group + g];
        if (group.kind >= in_.kinds.size() || in_.kinds[group.kind].mesh_tiers == 0) continue;
        const std::uint32_t tier = sc::mount_tier(in_.kinds[group.kind], d.drawn_tier);
        for (std::uint32_t m = 0; m < group.count && group.first_pose + m < in_.poses.size(); ++m) {
          const std::uint32_t at = group.first_pose + m;
          // Mounts follow the carrier's pose and near word but not its fade: they are entered
          // once, with no partner tier and a fade of 127.
          const sc::Pose placed = sc::compose(pose, in_.poses[at], mount_aim(o, kind, at));
          add(group.kind, tier, {placed, 0, tier, 127, near});
        }
      }
    }
    out_.buckets.assign(bucket_count, {});
    std::uint32_t total = 0;
    for (std::uint32_t k = 0; k < bucket_count; ++k) {
      const sc::TierRow& row = in_.tiers[k];
      std::uint32_t rows = 1;
      if (row.kind < in_.kinds.size()) {
        const sc::KindRow& kind = in_.kinds[row.kind];
        // A mesh tier needs one row for each pose of its kind, so 3 entries of a kind with 4 poses
        // take 12 rows. When k is below first_tier the unsigned difference wraps to a large
        // number, the test fails and one row per entry remains.
        if (k - kind.first_tier < kind.mesh_tiers) rows = kind.pose_count;
      }
      out_.buckets[k] = {static_cast<std::uint32_t>(lists[k].size()), total};
      total += static_cast<std::uint32_t>(lists[k].size()) * rows;
    }
    out_.visible.assign(total, sc::VisibleInstance{});
    for (std::uint32_t k = 0; k < bucket_count; ++k) {
      const auto& b = out_.buckets[k];
      for (std::uint32_t i = 0; i < lists[k].size(); ++i) {
        const Entry& e = lists[k][i];
        const sc::KindRow& kind = in_.kinds[e.kind];
        if (e.tier < kind.mesh_tiers) {
          for (std::uint32_t j = 0; j < kind.pose_count; ++j) {
            // The skipped row stays at its default value, so the rows after it keep their places.
            if (kind.first_pose + j >= in_.poses.size()) continue;
            sc::VisibleInstance row = e.look;
            row.pose = sc::compose(e.look.pose, in_.poses[kind.first_pose + j], kIdentity);
            // Rows are grouped by pose first and entry second. With first_visible 10 and 3
            // entries, entry 1 at pose 2 lands at 10 + 2 * 3 + 1 = 17. The draws below depend on
            // this layout.
            out_.visible[b.first_visible + j * b.count + i] = row;
          }
        } else {
          out_.visible[b.first_visible + i] = e.look;
        }
      }
    }
    out_.draws = in_.draws;
    for (sc::MeshDraw& d : out_.draws) {
      if (d.tier_row < bucket_count) {
        d.instance_count = out_.buckets[d.tier_row].count;
        // Selects the block of one node: for node 2 in the bucket that starts at 10 with 3
        // entries, rows 16 to 18.
        d.first_visible = out_.buckets[d.tier_row].first_visible + d.node * d.instance_count;
      } else {
        // A draw without a bucket stays in the list with zero instances, so the output has as many
        // draws as the input.
        d.instance_count = 0;
        d.first_visible = 0;
      }
    }
  }

  const CullInput& in_;
  CullOutput& out_;
};

}  // namespace detail

[[nodiscard]] inline CullOutput cull_reference(const CullInput& in) {
  CullOutput out;
  detail::Culler(in, out).run();
  return out;
}

}  // namespace vey_render::reference
