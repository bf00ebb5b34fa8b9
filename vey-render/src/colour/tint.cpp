/*
 * Integrates a black body's spectrum against colour matching curves, converts the result to linear
 * RGB and divides it by the same result for 5800 K. Brightness is normalised away, so only the hue
 * of the temperature remains.
 */
#include "vey-render/src/colour/tint.hpp"

#include <algorithm>
#include <cmath>

namespace vey_render::colour {

namespace {

// Weight, centre in nanometres, and the inverse widths below and above the centre.
struct Lobe {
  double w, c, a, b;
};

// Colour matching as sums of asymmetric Gaussian lobes; the slope differs below and above the centre.
double matching(const Lobe* lobes, int count, double nm) {
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    const auto& l = lobes[i];
    // For the first x lobe at 426 nm, t = −16 · 0.0624 ≈ −1, which adds 0.362 · 0.61 ≈ 0.22.
    const double t = (nm - l.c) * (nm < l.c ? l.a : l.b);
    sum += l.w * std::exp(-t * t / 2);
  }
  return sum;
}

constexpr Lobe kXLobes[] = {{0.362, 442.0, 0.0624, 0.0374}, {1.056, 599.8, 0.0264, 0.0323}, {-0.065, 501.1, 0.0490, 0.0382}};
constexpr Lobe kYLobes[] = {{0.821, 568.8, 0.0213, 0.0247}, {0.286, 530.9, 0.0613, 0.0322}};
constexpr Lobe kZLobes[] = {{1.217, 437.0, 0.0845, 0.0278}, {0.681, 459.0, 0.0385, 0.0725}};

std::array<double, 3> black_body_rgb(double kelvin) {
  const double t = std::clamp(kelvin, 1000.0, 40000.0);
  double x = 0, y = 0, z = 0;
  for (int nm = 380; nm <= 780; ++nm) {
    const double l = nm;
    // Planck's law without its constant factor, which the division by the largest channel would
    // cancel anyway.
    const double radiance = 1.0 / (std::pow(l, 5) * (std::exp(14387769.0 / (l * t)) - 1.0));
    x += radiance * matching(kXLobes, 3, l);
    y += radiance * matching(kYLobes, 2, l);
    z += radiance * matching(kZLobes, 2, l);
  }
  // Colours outside the RGB gamut give negative channels, which are cut to zero.
  std::array<double, 3> rgb{std::max(0.0, 3.2406 * x - 1.5372 * y - 0.4986 * z),
                            std::max(0.0, -0.9689 * x + 1.8758 * y + 0.0415 * z),
                            std::max(0.0, 0.0557 * x - 0.2040 * y + 1.0570 * z)};
  const double largest = std::max({rgb[0], rgb[1], rgb[2]});
  for (auto& c : rgb) c /= largest;
  return rgb;
}

}  // namespace

std::array<float, 3> sun_tint(float kelvin) {
  const auto rgb = black_body_rgb(kelvin);
  const auto white = black_body_rgb(5800.0);
  // 5800 K gives exactly 1 in each channel; other temperatures can exceed 1 where the reference
  // channel is below 1.
  return {static_cast<float>(rgb[0] / white[0]), static_cast<float>(rgb[1] / white[1]),
          static_cast<float>(rgb[2] / white[2])};
}

}  // namespace vey_render::colour
