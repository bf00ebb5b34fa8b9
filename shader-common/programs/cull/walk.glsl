// The entries of one block of 64 objects, in object order, shared by `count` (WRITE_ROWS
// undefined: one more entry per bucket) and `scatter` (WRITE_ROWS: each entry takes the next index
// of its block's prefix and writes its visible rows). Entries of an object: its drawn tier, its
// fade partner, then each mount of its shown mount groups at the mount's tier.

// Where an object's parts start less its first mount's pose index (a mount's part is at its pose
// index + origin, wrapping), false for an object without parts: read once per object, not once
// per mount.
bool part_origin(uint object, KindRow kind, out uint origin) {
  origin = 0u;
  if (object >= ship_rows() || object >= uint(part_bases.length()) || kind.first_group >= uint(groups.length())) {
    return false;
  }
  uint base = part_bases[object];
  if (base == 0u) return false;
  origin = base - 1u - groups[kind.first_group].first_pose;
  return true;
}

vec4 mount_aim(uint object, bool has_parts, uint origin, uint pose_index) {
  vec4 ahead = vec4(0.0, 0.0, 0.0, 1.0);
  if (!has_parts) return ahead;
  uint p = origin + pose_index;
  if (p >= uint(parts.length()) || parts[p].ship_word != object + 1u) return ahead;
  PartRow part = parts[p];
  return aim_or_ahead(vec4(part.rotation[0], part.rotation[1], part.rotation[2], part.rotation[3]));
}

void entry(uint b, KindRow kind, uint tier, Pose pose, VisibleInstance look) {
  uint bucket = kind.first_tier + tier;
  if (bucket < kind.first_tier || bucket >= bucket_limit()) return;
  uint slot = b * bucket_rows() + bucket;
  if (slot >= uint(block_counts.length())) return;
#ifndef WRITE_ROWS
  block_counts[slot] += 1u;
#else
  uint index = block_counts[slot];
  block_counts[slot] = index + 1u;
  CullBucket at = buckets[bucket];
  // One row per node of a mesh tier, else one: a single loop and store for both, as every
  // store written out separately costs all the lanes on a software device.
  bool mesh = tier < kind.mesh_tiers;
  uint rows = mesh ? kind.pose_count : 1u;
  for (uint j = 0u; j < rows; ++j) {
    uint row = at.first_visible + j * at.count + index;
    uint node = kind.first_pose + j;
    if (row >= uint(visible.length()) || (mesh && node >= uint(model_poses.length()))) continue;
    look.pose = pose;
    if (mesh) look.pose = compose(pose, model_poses[node], vec4(0.0, 0.0, 0.0, 1.0));
    visible[row] = look;
  }
#endif
}

void walk(uint b) {
  uint first = b * 64u;
  uint end = min(min(object_count(), uint(decisions.length())), first + 64u);
  if (first / 64u != b) return;
  for (uint o = first; o < end; ++o) {
    CullDecision d = decisions[o];
    if (d.kind_word == 0u || d.kind_word - 1u >= uint(kinds.length()) || o >= uint(poses.length())) continue;
    KindRow kind = kinds[d.kind_word - 1u];
    Pose pose = poses[o];
    uint near = near_word(o, params.words[2].z, params.words[2].w, params.words[3].x, params.words[3].y);
    // The drawn tier's entry, then the fade partner's, through one call.
    uint tiers_entered = d.fade_tier_word != 0u ? 2u : 1u;
    for (uint e = 0u; e < tiers_entered; ++e) {
      uint fade = e == 0u ? d.fade : partner_fade(d.fade);
      uint tier = e == 0u ? d.drawn_tier : d.fade_tier_word - 1u;
      entry(b, kind, tier, pose, VisibleInstance(pose, d.fade_tier_word, d.drawn_tier, fade, near));
    }
#ifdef WRITE_ROWS
    uint origin = 0u;
    bool has_parts = d.shown_groups > 0u && part_origin(o, kind, origin);
#endif
    for (uint g = 0u; g < d.shown_groups; ++g) {
      uint gi = kind.first_group + g;
      if (gi >= uint(groups.length())) break;
      MountGroupRow group = groups[gi];
      if (group.kind >= uint(kinds.length())) continue;
      KindRow mounted = kinds[group.kind];
      if (mounted.mesh_tiers == 0u) continue;
      uint tier = mount_tier(mounted, d.drawn_tier);
      for (uint m = 0u; m < group.count; ++m) {
        uint at = group.first_pose + m;
        if (at >= uint(model_poses.length())) break;
#ifdef WRITE_ROWS
        Pose placed = compose(pose, model_poses[at], mount_aim(o, has_parts, origin, at));
#else
        Pose placed = pose;  // counting needs no mount's pose
#endif
        entry(b, mounted, tier, placed, VisibleInstance(placed, 0u, tier, 127u, near));
      }
    }
  }
}
