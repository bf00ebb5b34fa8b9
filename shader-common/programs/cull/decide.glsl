// The decision of one placed object (steps shared by the three culling kernels): the frustum test
// of its bounding sphere, the tier choice with its cross-fade, the shown mount groups and the
// residency demand. `scale` multiplies the kind's centre offset and radii.
//
// The kernels store an object's pose and decision at one place each, after every path has chosen
// them: a software device runs both sides of a branch with the lanes masked, so each store written
// on a path of its own is paid for by every lane.

const CullDecision kNotDrawn = CullDecision(0u, 0u, 0u, 0u, 0u);

// Most objects of a kind want a tier its word already holds; the word only falls during the pass,
// so a plain read that is not above `tier` spares the atomic that every invocation of the kind
// would otherwise contend for.
void lower_demand(uint kind, uint tier) {
  if (kind < uint(demand.length()) && demand[kind] > tier) atomicMin(demand[kind], tier);
}

float threshold_at(KindRow kind, uint k) {
  return cull_threshold(tiers[kind.first_tier + k].threshold, kind, k, distance_bias(), minimum_size());
}

// The decision of an object of this kind at this pose, with the residency demand it makes; the
// caller stores it. `missile` puts the burn byte in the fade word.
CullDecision decision_of(uint kind_index, Pose pose, float scale, bool missile, uint burn) {
  if (kind_index >= uint(kinds.length())) return kNotDrawn;
  // Only the words the frustum test needs are read before it. A software device reads a word lane
  // by lane, and cheaply for the lanes masked off: most objects lie outside the view, so the
  // kind's other words are read after the test.
  uint first_tier = kinds[kind_index].first_tier;
  uint tier_count = kinds[kind_index].tier_count;
  if (tier_count == 0u || first_tier >= uint(tiers.length()) || tier_count > uint(tiers.length()) - first_tier) {
    return kNotDrawn;
  }
  vec3 centre = sphere_centre(pose, kinds[kind_index].centre, scale);
  precise float reach = kinds[kind_index].reach * scale;
  // All five planes tested without a branch between them: a loop that leaves at the first plane
  // that rejects diverges across the lanes and reads the planes lane by lane.
  bool left = plane_keeps(params.planes[0], centre, reach);
  bool right = plane_keeps(params.planes[1], centre, reach);
  bool bottom = plane_keeps(params.planes[2], centre, reach);
  bool top = plane_keeps(params.planes[3], centre, reach);
  bool near_plane = plane_keeps(params.planes[4], centre, reach);
  if (!(left && right && bottom && top && near_plane)) return kNotDrawn;
  KindRow kind = kinds[kind_index];
  precise float radius = kind.radius * scale;
  float size = cull_size(radius, length3(centre), projection_scale());
  precise float biased = size * distance_bias();

  uint k = 0u;
  while (k + 1u < kind.tier_count && keeps_coarser(biased, threshold_at(kind, k))) ++k;
  float threshold = threshold_at(kind, k);

  uint wanted = k;
  if (kind.mesh_tiers > 0u && k >= kind.mesh_tiers) {
    uint coarsest = min(kind.mesh_tiers, kind.tier_count) - 1u;
    float edge = threshold_at(kind, coarsest);
    wanted = coarsest;
    while (wanted > 0u && !(threshold_at(kind, wanted - 1u) > edge)) --wanted;
  }

  uint drawn = drawn_tier_of(kind, k);
  uint fade_tier_word = 0u;
  uint fade = 127u;
  uint level = fade_level(biased, threshold);
  if (level != kNoFadeLevel) {
    uint partner = k + 1u;
    while (partner < kind.tier_count && !(threshold_at(kind, partner) < threshold)) ++partner;
    if (partner < kind.tier_count && fade_usable(kind, partner, drawn)) {
      fade_tier_word = partner + 1u;
      fade = level;
    }
  }
  if (missile) fade = missile_fade(fade, burn);

  uint shown = 0u;
  while (shown < kind.group_count && kind.first_group + shown < uint(groups.length()) &&
         group_shown(size, groups[kind.first_group + shown].scale, viewport_height())) {
    ++shown;
  }
  CullDecision decision = CullDecision(kind_index + 1u, drawn, fade_tier_word, fade, shown);

  if (kind.mesh_tiers == 0u) return decision;
  lower_demand(kind_index, wanted);
  for (uint g = 0u; g < shown; ++g) {
    uint mounted = groups[kind.first_group + g].kind;
    if (mounted < uint(kinds.length()) && kinds[mounted].mesh_tiers > 0u) {
      lower_demand(mounted, mount_demand(wanted, kinds[mounted]));
    }
  }
  return decision;
}
