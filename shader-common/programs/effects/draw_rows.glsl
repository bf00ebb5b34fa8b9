// What the draws read of a listed ship: its row, its kind's rows and its pose in this view.
bool drawn_ship(uint row, out ShipRow ship, out EffectKindRow effect, out Pose pose) {
  if (!has_ship(row) || ships[row].live != 1u || !has_effect_kind(ships[row].kind_word) || !has_pose(row)) return false;
  ship = load_ship(row);
  effect = load_effect_kind(ship.kind_word - 1u);
  pose = load_pose(row);
  return pose_scale(pose) > 0.0;
}

TierShares view_shares(uint row, uint kind_word) {
  TierShares s;
  s.distant = 0.0;
  s.drawn = 0.0;
  if (5u * row + 3u >= uint(decisions.length()) || !has_kind_row(kind_word)) return s;
  return tier_shares(decisions[5u * row], decisions[5u * row + 1u], decisions[5u * row + 2u], decisions[5u * row + 3u],
                     load_kind(kind_word - 1u));
}

vec3 pose_turn(Pose pose, vec3 v) { return rotate(pose_rotation(pose), v); }
