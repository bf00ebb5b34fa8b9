#version 460
// missiles: patch_missiles. One invocation per patch: kind 0 marks the missile spent; kinds 1 to 4
// (any other counts as 1) free its row and write its blasts at the missile's place at the patch
// tick. A row whose chain word is 0 is left alone.
#include "bindings.glsl"
layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) readonly buffer Patches { MissilePatch patches[]; };
layout(std430, set = 0, binding = 1) buffer MissileRows { MissileRow rows[]; };
layout(std430, set = 0, binding = 2) buffer Blasts { BlastRow blasts[]; };

void write_blast(uint slot, uint kind, GridPos at, uint tick, uint chain_word) {
  if (kind == kNoBlast || slot >= uint(blasts.length())) return;
  BlastRow b;
  b.position = at;
  b.tick = tick;
  b.chain_word = chain_word;
  b.kind = kind;
  b.reserved[0] = 0u;
  b.reserved[1] = 0u;
  blasts[slot] = b;
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(patches.length())) return;
  MissilePatch p = patches[i];
  if (p.slot >= uint(rows.length())) return;
  MissileRow r = rows[p.slot];
  if (r.chain_word == 0u) return;
  uint kind = p.kind > 4u ? 1u : p.kind;
  if (kind == kPatchMark) {
    rows[p.slot].phase = kPhaseSpent;
    return;
  }
  GridPos at = walk_back(r, p.tick);
  uint first;
  uint second;
  patch_blasts(kind, r.phase, first, second);
  uint chain_word = kind == 4u ? 0u : r.chain_word;
  rows[p.slot] = cleared_row();
  write_blast(p.blast_slot, first, at, p.tick, chain_word);
  write_blast(p.blast_slot + 1u, second, at, p.tick, chain_word);
}
