// The loaders of the scene rows the effects and lights modules both read. The includer declares,
// in groups and bindings of its own, the uniform `effect_params` and the buffers `ships`,
// `kind_rows` and `effect_kinds` before including this. Each copies member by member, for the
// reason pose_rows.glsl gives.

EffectParams load_effect_params() {
  EffectParams e;
  e.tick = effect_params.tick;
  e.fraction = effect_params.fraction;
  e.ship_rows = effect_params.ship_rows;
  e.ribbon_cap = effect_params.ribbon_cap;
  e.first_new_beam = effect_params.first_new_beam;
  e.new_beams = effect_params.new_beams;
  e.blast_cursor = effect_params.blast_cursor;
  e.new_blasts = effect_params.new_blasts;
  e.cleared_ships = effect_params.cleared_ships;
  e.reserved_0 = 0u;
  e.reserved_1 = 0u;
  e.reserved_2 = 0u;
  for (int i = 0; i < 4; ++i) e.classes[i] = effect_params.classes[i];
  for (int i = 0; i < 20; ++i) e.tuning[i] = effect_params.tuning[i];
  return e;
}

ShipRow load_ship(uint i) {
  ShipRow r;
  r.position = ships[i].position;
  r.start_tick = ships[i].start_tick;
  r.velocity = ships[i].velocity;
  r.kind_word = ships[i].kind_word;
  r.acceleration = ships[i].acceleration;
  r.smoothing_tick = ships[i].smoothing_tick;
  for (int k = 0; k < 3; ++k) r.orientation.components[k] = ships[i].orientation.components[k];
  r.orientation.largest = ships[i].orientation.largest;
  r.angular_velocity = ships[i].angular_velocity;
  r.smoothing_fraction = ships[i].smoothing_fraction;
  r.angular_acceleration = ships[i].angular_acceleration;
  r.live = ships[i].live;
  r.smoothing_offset = ships[i].smoothing_offset;
  r.identity_word = ships[i].identity_word;
  return r;
}

KindRow load_kind(uint k) {
  KindRow r;
  r.centre = kind_rows[k].centre;
  r.radius = kind_rows[k].radius;
  r.first_tier = kind_rows[k].first_tier;
  r.tier_count = kind_rows[k].tier_count;
  r.drawn_tier = kind_rows[k].drawn_tier;
  r.first_pose = kind_rows[k].first_pose;
  r.pose_count = kind_rows[k].pose_count;
  r.first_group = kind_rows[k].first_group;
  r.group_count = kind_rows[k].group_count;
  r.reach = kind_rows[k].reach;
  r.mesh_tiers = kind_rows[k].mesh_tiers;
  for (int i = 0; i < 3; ++i) r.reserved[i] = 0u;
  return r;
}

EffectKindRow load_effect_kind(uint k) {
  EffectKindRow r;
  r.semi_axes = effect_kinds[k].semi_axes;
  r.first_engine = effect_kinds[k].first_engine;
  r.plume_colour = effect_kinds[k].plume_colour;
  r.engine_count = effect_kinds[k].engine_count;
  r.plume_length = effect_kinds[k].plume_length;
  r.thruster_count = effect_kinds[k].thruster_count;
  for (int i = 0; i < 2; ++i) r.reserved_a[i] = 0u;
  r.trail_origin = effect_kinds[k].trail_origin;
  r.reserved_b = 0u;
  r.trail_direction = effect_kinds[k].trail_direction;
  r.reserved_c = 0u;
  for (int i = 0; i < 9; ++i) r.ribbon.values[i] = effect_kinds[k].ribbon.values[i];
  for (int i = 0; i < 3; ++i) r.ribbon.words[i] = effect_kinds[k].ribbon.words[i];
  return r;
}
