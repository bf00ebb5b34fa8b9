#pragma once
// The colour of a black body as a linear RGB tint, normalised so that a 5800 K sun is white.
#include <array>

namespace vey_render::colour {

// Temperatures are clamped to 1000 … 40000 K.
[[nodiscard]] std::array<float, 3> sun_tint(float kelvin);

}  // namespace vey_render::colour
