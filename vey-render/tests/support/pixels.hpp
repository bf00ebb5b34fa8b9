#pragma once
// What a GPU test reads out of a pass's pictures: half floats decoded, and pictures written as PNGs
// for a person to look at.
//
//   const auto rgb = test::half_rgb(read_texture(resolved, 8));   // Rgba16Float, alpha dropped
//   test::save_png("lit-sphere.png", width, height, 3, bytes);   // only when VEY_TEST_IMAGES is set
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vey_render::test {

// A binary16 value as a float: subnormals, infinities and NaN included.
inline float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = (h >> 15) & 1u, exponent = (h >> 10) & 31u, mantissa = h & 1023u;
  const float v = exponent == 0    ? std::ldexp(float(mantissa), -24)
                  : exponent == 31 ? (mantissa ? std::numeric_limits<float>::quiet_NaN()
                                               : std::numeric_limits<float>::infinity())
                                   : std::ldexp(float(mantissa | 1024u), int(exponent) - 25);
  return sign ? -v : v;
}

// Every half float in `bytes`, in order.
inline std::vector<float> half_floats(std::span<const std::byte> bytes) {
  std::vector<float> values(bytes.size() / 2);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint16_t h;
    std::memcpy(&h, bytes.data() + i * 2, 2);
    values[i] = half_to_float(h);
  }
  return values;
}

// The red, green and blue of packed Rgba16Float texels (eight bytes each), in order.
inline std::vector<std::array<float, 3>> half_rgb(std::span<const std::byte> bytes) {
  std::vector<std::array<float, 3>> texels(bytes.size() / 8);
  for (std::size_t i = 0; i < texels.size(); ++i) {
    std::array<std::uint16_t, 4> h;
    std::memcpy(h.data(), bytes.data() + i * 8, 8);
    texels[i] = {half_to_float(h[0]), half_to_float(h[1]), half_to_float(h[2])};
  }
  return texels;
}

// [0, 1] as an 8-bit unorm, clamped.
inline std::uint8_t unorm(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Writes an 8-bit picture of `channels` a pixel as `name` in the folder VEY_TEST_IMAGES names;
// nothing when it is unset. A failed write fails the test.
inline void save_png(std::string_view name, std::uint32_t width, std::uint32_t height, int channels,
                     std::span<const std::byte> pixels) {
  const char* folder = std::getenv("VEY_TEST_IMAGES");
  if (!folder) return;
  const std::string path = (std::filesystem::path(folder) / name).string();
  ASSERT_EQ(pixels.size(), std::size_t{width} * height * std::size_t(channels)) << path;
  EXPECT_NE(stbi_write_png(path.c_str(), int(width), int(height), channels, pixels.data(), int(width) * channels), 0)
      << path;
}
inline void save_png(std::string_view name, std::uint32_t width, std::uint32_t height, int channels,
                     std::span<const std::uint8_t> pixels) {
  save_png(name, width, height, channels, std::as_bytes(pixels));
}

}  // namespace vey_render::test
