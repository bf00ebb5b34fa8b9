// The point lights that the lights pass keeps, and the clustered lists that shading reads.
//
//   Light / LightCandidate           a kept light (12 words) and a selected one (16 words)
//   kCounter*                        the eight words of "light counts"
//   LightZBin                        per depth code: the lowest and highest light index in it
//   light_depth_code(z)              the depth code (0 to 255) of a view depth in metres
//   light_view_depth(vp, p)          the clip-space w of a camera-relative point
//   large_light_count(counter6)      how many lights shading walks first, unbinned
//   binned_lights_present(counter7)  whether the binned lists hold anything
//   light_tile(pixel, origin, size)  the tile (row × 64 + column) of a render-target pixel
//   zbin_mask_first / zbin_mask_last the mask words of a z-bin's index range
//   zbin_word_bits(range, m)         the bits of mask word m inside that range
//   light_mask_index(tile, m)        where a tile's mask word m lies in "light masks"
//
// Shading walks the large lights (the first large_light_count entries of "lights") and then, for
// its pixel's depth code and tile, the z-bin's range intersected with the tile's mask. Large
// lights are never binned, so a pixel never lights with one twice.
#ifndef VEY_SHADER_COMMON_LIGHT_BINS
#define VEY_SHADER_COMMON_LIGHT_BINS

#include "shader-common/src/prelude.hpp"

VEY_BEGIN

const uint kMaxLights = 2048u;           // the light cap's ceiling, and the bits of a tile's mask
const uint kMaxLargeLights = 8u;         // large lights placed first, for every pixel
const uint kMaxTies = 2048u;             // candidates at the exact threshold that can be ordered
const uint kTileColumns = 64u;           // whatever the screen's size
const uint kTileRows = 36u;
const uint kTiles = 2304u;               // kTileColumns × kTileRows
const uint kMaskWords = 64u;             // kMaxLights / 32 words per tile
const uint kDepthCodes = 256u;
const uint kDepthSlices = 16u;           // a depth slice is a depth code / 16
const uint kDistanceLevels = 16u;        // the occupancy levels of a tile
const uint kInfluenceLevels = 32u;       // the level masks of a tile
const uint kHistogramWords = 8320u;      // two histograms of 4096 fine and 64 coarse bins
const uint kTileWords = 4608u;           // occupancy per tile, then the used levels per tile

// The eight words of "light counts".
const uint kCounterCandidates = 0u;
const uint kCounterFirstThreshold = 1u;   // all ones before `cut`; all ones − 1 when all fit
const uint kCounterSecondThreshold = 2u;  // all ones before `refine`
const uint kCounterSlotsFirst = 3u;
const uint kCounterSlotsSecond = 4u;
const uint kCounterTies = 5u;
const uint kCounterLarge = 6u;  // large lights placed first, at most 8
const uint kCounterOther = 7u;  // the other kept lights, after the large ones
const uint kCounterWords = 8u;

const uint kThresholdUnset = 0xFFFFFFFFu;
const uint kThresholdAllFit = 0xFFFFFFFEu;
const uint kRankNone = 0xFFFFFFFFu;

// The source kinds, in bits 28 to 31 of a light's source word.
const uint kSourceEngine = 0u;
const uint kSourceMissile = 1u;
const uint kSourceRound = 2u;
const uint kSourceBeam = 3u;
const uint kSourceBlast = 4u;
const uint kSourceIndexMask = 0x0FFFFFFFu;

// A kept light, as "lights" stores it (48 bytes). A point light has both ends equal; a segment
// light (a round's tracer, a beam) runs from the first end to the second. Positions are metres
// relative to the camera; the colour carries the intensity.
struct Light {
  Float3 first;
  float radius;  // m
  Float3 second;
  uint source;  // index | kind << 28
  Float3 colour;
  uint zero;
};

// A light on its way through selection (64 bytes, "light candidates" and "light ties").
struct LightCandidate {
  Light light;
  uint key;         // the importance: larger is kept first
  uint depth_code;  // of the light's front, 0 to 255
  uint zero;
  uint large;  // 1 when the light's extent radius reaches the large-light radius (never a blast)
};

// Per depth code: the inclusive range of light indices whose depth extent covers it; empty when
// first > last (as `clear` leaves it: first all ones, last 0).
struct LightZBin {
  uint first;
  uint last;
};

VEY_FN uint light_source_word(uint kind, uint index) { return (index & kSourceIndexMask) | (kind << 28u); }
VEY_FN uint light_source_kind(uint source) { return source >> 28u; }

// Code 0 up to 0.5 m, 255 from 200 km, logarithmic between (also 0 for NaN).
VEY_FN uint light_depth_code(float z) {
  if (!(z > 0.5f)) return 0u;
  if (z >= 200000.0f) return 255u;
  VEY_PRECISE float c = floor(log(2.0f * z) * 19.8461628f);
  return min(255u, saturating_u32(c));
}

// The view depth of a camera-relative point: row 3 of the column-major view-projection applied.
VEY_FN float light_view_depth(mat4 view_projection, vec3 p) {
  VEY_PRECISE float w =
      ((view_projection[0][3] * p.x + view_projection[1][3] * p.y) + view_projection[2][3] * p.z) +
      view_projection[3][3];
  return w;
}

VEY_FN uint large_light_count(uint counter_large) { return min(counter_large, kMaxLargeLights); }
VEY_FN bool binned_lights_present(uint counter_other) { return counter_other != 0u; }

// A pixel's tile from its render-target coordinates and the drawn viewport's corner and size.
VEY_FN uint light_tile(float pixel_x, float pixel_y, float origin_x, float origin_y, float width, float height) {
  VEY_PRECISE float fx = floor((pixel_x - origin_x) * 64.0f / width);
  VEY_PRECISE float fy = floor((pixel_y - origin_y) * 36.0f / height);
  int column = min(max(saturating_i32(fx), 0), 63);
  int row = min(max(saturating_i32(fy), 0), 35);
  return uint(row) * kTileColumns + uint(column);
}

VEY_FN bool zbin_empty(LightZBin bin) { return bin.first > bin.last; }
VEY_FN uint zbin_mask_first(LightZBin bin) { return bin.first / 32u; }
VEY_FN uint zbin_mask_last(LightZBin bin) { return min(kMaskWords - 1u, bin.last / 32u); }

// The bits of mask word m that name lights first..last (inclusive).
VEY_FN uint zbin_word_bits(LightZBin bin, uint m) {
  if (zbin_empty(bin)) return 0u;
  uint lo = m * 32u;
  uint hi = lo + 31u;
  if (bin.last < lo || bin.first > hi) return 0u;
  uint bits = 0xFFFFFFFFu;
  if (bin.first > lo) bits &= 0xFFFFFFFFu << (bin.first - lo);
  if (bin.last < hi) bits &= 0xFFFFFFFFu >> (hi - bin.last);
  return bits;
}

VEY_FN uint light_mask_index(uint tile, uint m) { return tile * kMaskWords + m; }

#ifdef __cplusplus
static_assert(sizeof(Light) == 48);
static_assert(sizeof(LightCandidate) == 64);
static_assert(sizeof(LightZBin) == 8);
static_assert(kTiles == kTileColumns * kTileRows && kMaskWords * 32u == kMaxLights);
#endif

VEY_END

#endif
