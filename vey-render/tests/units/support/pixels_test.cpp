// The GPU tests' half-float decoding, on worked values and against the compiler's own binary16
// type over every bit pattern.
#include "vey-render/tests/support/pixels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vey_render::test {
namespace {

// Equality can't settle two of the cases: negative zero compares equal to zero, so its sign bit is
// read separately, and NaN never equals itself, so isnan checks it. As a worked value, 0x3555 has
// exponent field 13 and mantissa 341, giving (1 + 341/1024) × 2^-2 = 0.333251953125.
TEST(HalfToFloat, WorkedValuesAcrossTheRanges) {
  struct Case {
    std::uint16_t bits;
    float value;
  };
  const std::array cases{
      Case{0x0000, 0.0f},         Case{0x3C00, 1.0f},         Case{0xC000, -2.0f},
      Case{0x3555, 0.333251953125f}, Case{0x7BFF, 65504.0f},  Case{0x0400, 6.103515625e-05f},   // smallest normal
      Case{0x0001, 5.9604644775390625e-08f},                  Case{0x03FF, 6.097555160522461e-05f},  // subnormals
      Case{0x7C00, INFINITY},     Case{0xFC00, -INFINITY},
  };
  for (const Case& c : cases) EXPECT_EQ(half_to_float(c.bits), c.value) << std::hex << c.bits;
  EXPECT_TRUE(std::signbit(half_to_float(0x8000)));
  EXPECT_TRUE(std::isnan(half_to_float(0x7E00)));
  EXPECT_TRUE(std::isnan(half_to_float(0xFC01)));
}

TEST(HalfToFloat, AgreesWithTheCompilersHalfOnEveryPattern) {
  // The counter is wider than 16 bits because a 16-bit one would wrap at 0xFFFF and never end the
  // loop.
  for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
    _Float16 h;
    const auto b = static_cast<std::uint16_t>(bits);
    std::memcpy(&h, &b, 2);
    const float want = float(h), got = half_to_float(b);
    // NaNs need only both be NaN, since their payload bits may differ. The rest compare as bits,
    // which also tells -0 from +0.
    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << std::hex << bits;
    else EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << std::hex << bits;
  }
}

TEST(HalfTexels, RgbaTexelsGiveTheirFirstThreeChannelsInOrder) {
  // Two texels of four halves each. The fourth of each, 1.0 and infinity, must be missing from
  // half_rgb, while half_floats keeps it as its element 7.
  const std::array<std::uint16_t, 8> halves{0x3C00, 0x4000, 0x4200, 0x3C00, 0xBC00, 0x0000, 0x3800, 0x7C00};
  std::vector<std::byte> bytes(sizeof halves);
  std::memcpy(bytes.data(), halves.data(), bytes.size());
  const auto rgb = half_rgb(bytes);
  ASSERT_EQ(rgb.size(), 2u);
  EXPECT_EQ(rgb[0], (std::array{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(rgb[1], (std::array{-1.0f, 0.0f, 0.5f}));
  const auto all = half_floats(bytes);
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all[7], INFINITY);
}

}  // namespace
}  // namespace vey_render::test
