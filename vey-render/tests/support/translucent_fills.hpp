#pragma once
// Test support: translucent UI fills over opaque grounds, and the pixel the UI toolkit means for
// each, its blend of the two sRGB-coded colours. The first two are the hover and panel fills that
// read 69 and 30 where 34 and 21 were meant while the surface blended in linear light.
//
//   for (const TranslucentFill& f : kTranslucentFills) draw f.ground, then f.fill over it;
//   EXPECT_NEAR(read[c], f.meant(c), 2.0);
#include <array>
#include <cstddef>

namespace vey_render::testing {

struct TranslucentFill {
  std::array<int, 3> ground;
  std::array<int, 4> fill;  // straight alpha, as the toolkit's colours
  // Channel `c` of the fill over the ground, as coded values mix.
  [[nodiscard]] double meant(std::size_t c) const {
    const double a = fill[3] / 255.0;
    return fill[c] * a + ground[c] * (1 - a);
  }
};

inline constexpr std::array<TranslucentFill, 3> kTranslucentFills{{{{22, 22, 22}, {255, 255, 255, 13}},
                                                                   {{47, 47, 47}, {0, 0, 0, 141}},
                                                                   {{20, 40, 60}, {200, 100, 50, 128}}}};

}  // namespace vey_render::testing
