// A beam's target as the shared beam rule sees it, from the ship's rows and the pose it is drawn
// (or placed) at.
LightTarget effect_target(uint t, Pose pose) {
  uint kind_word = ships[t].kind_word;
  bool has_effect = has_effect_kind(kind_word);
  EffectKindRow effect;
  if (has_effect) effect = load_effect_kind(kind_word - 1u);
  bool has_kind = has_kind_row(kind_word);
  KindRow kind;
  if (has_kind) kind = load_kind(kind_word - 1u);
  return beam_target(true, pose, has_effect, effect, has_kind, kind);
}

// The shield semi-axes of a ship's kind; zero without an effect row.
vec3 shield_axes(uint row) {
  uint kind_word = ships[row].kind_word;
  if (!has_effect_kind(kind_word)) return vec3(0.0);
  return vec3_of(effect_kinds[kind_word - 1u].semi_axes);
}

bool shielded(vec3 semi) { return semi.x > 0.0 && semi.y > 0.0 && semi.z > 0.0; }
