#include "vey-render/src/quality/tuning.hpp"

#include <numbers>

#include "vey-render/src/colour/tint.hpp"

namespace vey_render::quality {

namespace {

constexpr std::uint32_t f(float value) { return std::bit_cast<std::uint32_t>(value); }
constexpr float kPi = std::numbers::pi_v<float>;

// The sun's luminance in the post-processing block: π/2 times the Rec. 709 luminance of the tint
// of a 4150 K sun.
float sun_luminance() {
  const auto tint = colour::sun_tint(4150.0f);
  return kPi / 2.0f * (0.2126f * tint[0] + 0.7152f * tint[1] + 0.0722f * tint[2]);
}

}  // namespace

Tuning Tuning::defaults() {
  Tuning t{};
  t.post = {3u,      f(250),  f(0.72f), f(0.5f),  f(96), f(0.16f), f(-3.5f), f(0), f(5), f(0.9f),
            f(0.85f), f(1),   f(0.18f), f(0),     f(1),  f(1),     f(1),     f(8), f(sun_luminance())};
  t.sky = {f(3), f(1.5f), f(1), f(3.05f), f(0.21f), f(0.9f), f(2.3f), f(0.41f), f(0.53f), f(0.1f), f(0.33f), f(0.05f)};
  // The effect looks word by word; their names and offsets are in effect_looks.hpp. Six looks are
  // colours of three words (16, 22, 32, 38, 52, 58 by look number).
  const float effects[80] = {
      200, 12, 0.75f, 2.5f, 2, 0.35f, 1.5f, 0.45f,                              // ribbons
      0.12f, 0.5f, 7, 0.05f, 0.2f,                                              // plumes
      12, 0.12f, 1.25f, 0.55f, 0.85f, 1, 1.5f, 1.2f, 10, 0.75f,                 // beams
      1.37f, 1, 0.55f, 0.22f, 30, 40, 2, 230, 0.5f, 0.3f, 2,                    // blast balls
      0.08f, 20, 1, 0.75f, 0.35f, 140, 8, 0.2f,                                 // blast flashes
      0.05f, 0.5f, 0.35f, 0.62f, 1, 0.008f, 2, 3, 1.2f, 2, 1.5f, 0.08f, 0.2f, 3, 0.12f, 0.2f,  // shield hits
      0.5f,                                                                     // blasts' least radius
      2.5f, 0.55f, 0.8f, 1, 1.5f, 8, 1, 0.2f, 0.1f, 0.25f, 0.45f, 1, 2, 1.5f, 3, 0.2f, 0.5f, 0.3f, 0.06f,
      0.03f, 0,                                                                 // thrusters
  };
  for (std::size_t w = 0; w < 80; ++w) t.effects[w] = f(effects[w]);
  t.light = {f(1),      f(10000), f(1),    f(0.25f), f(1200 * kPi), f(12),   f(30),      f(600), f(500),
             f(150 * kPi), f(150), f(100 * kPi), f(40), f(2000),    f(1),    16u,        f(0.9917f), f(0.7124f),
             f(0.3462f), f(10000 * kPi), f(1), f(0.72f), f(0.42f), f(500000 * kPi), f(1), f(0.75f), f(0.35f),
             f(100000 * kPi), f(30), f(1), f(0.02f), f(1), f(0.0012f), f(0), f(0), f(0)};
  t.clip = {f(0.04f), f(0.1f), f(0.2f), f(0.1f), f(0.04f), f(0.3f)};
  t.trail = {f(4),    f(8),     f(1),  f(100),   f(0.5f),  f(4),     f(0.3f), f(0.36f), f(3),  f(0.17f), f(0.5f),
             f(0.04f), f(0.3f), f(0.2f), f(0.4f), f(8),     f(32),    f(0.46f), f(1),    f(0.5f), f(6.8f), f(0),
             f(30),   f(0.25f), f(0.25f), f(0.3f), f(10000), 2u,       6u,       f(48),   2u,    0u};
  return t;
}

}  // namespace vey_render::quality
