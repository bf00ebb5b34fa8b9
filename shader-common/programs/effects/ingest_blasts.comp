#version 460
// effects: ingest_blasts. The missile pass's new blasts enter the blast ring from the frame's
// cursor, each starting at the later of its tick and the render time; a ball on a shielded ship
// keeps where it struck the shield, as a unit direction in the ship's frame.
#include "bindings.glsl"
layout(local_size_x = 64) in;
void main() {
  // More new blasts than the ring holds: only the newest ring's worth enter, a lane a row, so the
  // ring ends as if they had entered one after another.
  uint n = effect_params.new_blasts;
  uint i = gl_GlobalInvocationID.x + (n > kBlastRingRows ? n - kBlastRingRows : 0u);
  if (i >= n || i >= uint(blast_list.length())) return;
  uint r = (effect_params.blast_cursor + i) % kBlastRingRows;
  if (r >= uint(blasts.length())) return;
  BlastRow b;
  b.position = blast_list[i].position;
  b.tick = blast_list[i].tick;
  b.chain_word = blast_list[i].chain_word;
  b.kind = blast_list[i].kind;
  b.reserved[0] = 0u;
  b.reserved[1] = 0u;
  BlastEntry out_row;
  out_row.position = GridPos(0, 0, 0);
  out_row.tick_word = 0u;
  out_row.hit = Float3(0.0, 0.0, 0.0);
  out_row.shield_word = 0u;
  out_row.kind = 0u;
  out_row.tick_fraction = 0.0;
  out_row.reserved_b[0] = 0u;
  out_row.reserved_b[1] = 0u;
  EffectParams e = load_effect_params();
  if (b.kind <= 1u) {
    int ahead = int(e.tick - b.tick);
    bool past = ahead > 0 || (ahead == 0 && e.fraction > 0.0);
    out_row.position = b.position;
    out_row.tick_word = (past ? e.tick : b.tick) + 1u;
    out_row.tick_fraction = past ? e.fraction : 0.0;
    out_row.kind = b.kind;
    uint c = b.chain_word - 1u;
    if (b.kind == 0u && b.chain_word != 0u && c < uint(chains.length()) && chains[c].target_kind == 1u) {
      uint t = chains[c].target_word - 1u;
      if (chains[c].target_word != 0u && has_ship(t) && ships[t].live == 1u && has_effect_kind(ships[t].kind_word)) {
        vec3 semi = vec3_of(effect_kinds[ships[t].kind_word - 1u].semi_axes);
        if (semi.x > 0.0 && semi.y > 0.0 && semi.z > 0.0) {
          ShipRow ship = load_ship(t);
          ShipPlace place = ship_place(ship, e.tick, e.fraction);
          vec3 at = vec3(0.0);
          if (grid_relative(b.position, place.grid, at)) {
            vec3 local = rotate(conjugate(place.rotation), at - place.metres);
            vec3 hit = unit_or_zero(vec3(local.x / semi.x, local.y / semi.y, local.z / semi.z));
            out_row.hit = float3_of(hit);
            out_row.shield_word = t + 1u;
          }
        }
      }
    }
  }
  blasts[r].position = out_row.position;
  blasts[r].tick_word = out_row.tick_word;
  blasts[r].hit = out_row.hit;
  blasts[r].shield_word = out_row.shield_word;
  blasts[r].kind = out_row.kind;
  blasts[r].tick_fraction = out_row.tick_fraction;
  blasts[r].reserved_b[0] = 0u;
  blasts[r].reserved_b[1] = 0u;
}
