#version 460
// smoke: expand::own. Each live ring whose owner still emits gets its missile's engine light: a
// point light at the nozzle of the missile's drawn pose, as bright as its motor burns. Every other
// ring gets the empty row (id 0xFFFFFFFF).
#include "bindings.glsl"
layout(local_size_x = 64) in;
layout(std430, set = 1, binding = 0) readonly buffer Rings { uint ring_words[]; };  // 20 words a ring
layout(std430, set = 1, binding = 1) readonly buffer Poses { vec4 poses[]; };  // position, scale; rotation
layout(std430, set = 1, binding = 2) readonly buffer Missiles { uint missile_words[]; };  // 40 words a row
layout(std430, set = 1, binding = 3) readonly buffer Chains { uint chain_words[]; };      // 48 words a row
layout(std430, set = 1, binding = 4) buffer OwnLights { uint own_words[]; };              // 12 words a row
layout(std430, set = 1, binding = 5) readonly buffer Kinds { float kind_words[]; };       // 16 words a row

float chain_f(uint chain, uint word) { return uintBitsToFloat(chain_words[chain * 48u + word]); }

// The motor factor by flight phase: the boost and sustain shares of the class's flight numbers.
float motor_factor(uint phase, uint chain) {
  float burn = chain_f(chain, 25u);
  if (phase == 1u || phase == 3u) return 1.0;
  if ((phase == 0u || phase == 2u) && burn > 0.0) return chain_f(chain, phase == 0u ? 36u : 26u) / burn;
  return 0.0;
}

vec3 rotate(vec4 q, vec3 v) {
  vec3 t = 2.0 * cross(q.xyz, v);
  return v + q.w * t + cross(q.xyz, t);
}

void write_row(uint i, vec3 at, float range, uint id, vec3 colour) {
  if ((i + 1u) * 12u > uint(own_words.length())) return;
  uint o = i * 12u;
  own_words[o + 0u] = floatBitsToUint(at.x);
  own_words[o + 1u] = floatBitsToUint(at.y);
  own_words[o + 2u] = floatBitsToUint(at.z);
  own_words[o + 3u] = floatBitsToUint(range);
  own_words[o + 4u] = floatBitsToUint(at.x);
  own_words[o + 5u] = floatBitsToUint(at.y);
  own_words[o + 6u] = floatBitsToUint(at.z);
  own_words[o + 7u] = id;
  own_words[o + 8u] = floatBitsToUint(colour.x);
  own_words[o + 9u] = floatBitsToUint(colour.y);
  own_words[o + 10u] = floatBitsToUint(colour.z);
  own_words[o + 11u] = 0u;
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= live_rings() || (i + 1u) * 20u > uint(ring_words.length())) return;
  write_row(i, vec3(0.0), 0.0, 0xFFFFFFFFu, vec3(0.0));
  uint flags = ring_words[i * 20u + 7u];
  uint owner = ring_words[i * 20u + 8u];
  if ((flags & 2u) == 0u || (flags & 4u) != 0u || owner == 0u) return;
  uint row = owner - 1u;
  if ((row + 1u) * 40u > uint(missile_words.length())) return;
  uint chain_field = missile_words[row * 40u + 14u];
  if (chain_field == 0u || chain_field * 48u > uint(chain_words.length())) return;
  uint chain = chain_field - 1u;
  float factor = motor_factor(missile_words[row * 40u + 7u], chain);
  if (!(factor > 0.0)) return;
  uint pose = light_u(3u) + row;
  if ((pose + 1u) * 2u > uint(poses.length())) return;
  vec4 place = poses[pose * 2u];
  vec4 rotation = poses[pose * 2u + 1u];
  if (!(place.w > 0.0)) return;
  vec3 nozzle = vec3(0.0);
  uint model = chain_words[chain * 48u + 44u];
  if (model != 0u && model * 16u <= uint(kind_words.length())) {
    uint k = (model - 1u) * 16u;
    nozzle = vec3(kind_words[k] - kind_words[k + 3u], kind_words[k + 1u], kind_words[k + 2u]);
  }
  vec3 at = place.xyz + rotate(rotation, place.w * nozzle);
  vec3 colour = vec3(light_f(24u), light_f(25u), light_f(26u)) * (light_f(27u) * factor);
  write_row(i, at, light_f(16u), 0x10000000u | (row & 0x0FFFFFFFu), colour);
}
