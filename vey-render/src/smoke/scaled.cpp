/*
 * Turns the held missile count into two logarithmic blend factors and uses them to fade one
 * frame's smoke settings from generous to cheap. detail_pair picks the pair that spacing and limit
 * head for, and scaled blends towards it from fixed starting values. Of the copied block, only
 * words 28 and 29 change, and nothing is kept between calls.
 */
#include "vey-render/src/smoke/scaled.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vey_render::smoke {

namespace {

constexpr std::array<DetailPair, 3> kDetail{{{28.0f, 8.0f}, {20.0f, 4.0f}, {14.0f, 2.0f}}};

float clamp01(float x) { return std::fmin(std::fmax(x, 0.0f), 1.0f); }

// Half away from zero, saturating to u32 (NaN and negatives to 0).
std::uint32_t round_u32(float x) {
  const float r = std::round(x);
  if (!(r > 0.0f)) return 0;
  // 2^32 is the first float past the u32 range, and casting it would be undefined, so it saturates
  // here.
  if (r >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(r);
}

// The smaller of two values, or `e` when they do not compare.
float min_or(float e, float d) { return d < e ? d : e; }

}  // namespace

DetailPair detail_pair(quality::Level level) { return kDetail[std::min<std::size_t>(level.value, 2)]; }

Scaled scaled(const std::array<std::uint32_t, 32>& block, std::uint32_t held_missiles, DetailPair detail) {
  // Zero counts as one, which keeps the logarithms finite.
  const float n = static_cast<float>(std::max<std::uint32_t>(held_missiles, 1));
  // c runs 0 → 1 from 50 to 2,000 missiles (ln 40), a from 2,000 to 20,000 (ln 10).
  const float c = clamp01(std::log(n / 50.0f) / 3.6888795f);
  const float a = clamp01(std::log(n / 2000.0f) / 2.3025851f);
  const float l = n <= 2000.0f ? c / 3.0f + 2.0f / 3.0f
                               : 1.0f + clamp01(std::log(n / 2000.0f) / 3.912023f) * 0.33333337f;
  Scaled out;
  out.block = block;
  const std::uint32_t w27 = block[27];
  const std::uint32_t w28 = block[28];
  // A zero in word 28 stays zero at every missile count.
  if (w28 != 0) {
    const float h0 = w27 > 16 ? 0.0f : static_cast<float>(16 - w27);
    const float others = static_cast<float>(w28);
    // With word 27 at 4 and word 28 at 2, h0 is 12: g is 12 at c = 0 and 2 at c = 1. The max stops
    // g from dropping below word 28 when h0 is the smaller.
    const float g = static_cast<float>(std::max(round_u32(h0 + (others - h0) * c), w28));
    out.block[28] = round_u32(g + (2.0f - g) * a);
  }
  // Word 29 carries a float's bits, so it is scaled as a float and stored back as bits. At 20,000
  // missiles l is about 1.196 and a is 1, a factor of about 2.39.
  out.block[29] = std::bit_cast<std::uint32_t>(l * std::bit_cast<float>(block[29]) * (a + 1.0f));
  const float e0 = 10.0f + (detail.spacing - 10.0f) * c;
  const float e1 = 2.0f + (detail.limit - 2.0f) * c;
  out.spacing = (a + 1.0f) * min_or(e0, detail.spacing);
  out.limit = (1.0f - a) * min_or(e1, detail.limit);
  return out;
}

}  // namespace vey_render::smoke
