#include "shader-common/src/glsl.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace vey_shader_common {
namespace {

// The library's own function, called rather than expanded by the compiler.
float (*volatile library_sqrt)(float) = ::sqrtf;

// sqrt is the processor's instruction in place of std::sqrt: every sign and exponent (zeros,
// subnormals, negatives, infinities, quiet and signalling NaNs with their payloads) over a spread
// of mantissas, and every mantissa of the exponents around 1, bit for bit.
TEST(Sqrt, AgreesWithTheLibraryBitForBit) {
  for (std::uint32_t high = 0; high < 512; ++high) {
    const std::uint32_t exponent = high & 0xFFu;
    const std::uint32_t stride = exponent == 126u || exponent == 127u ? 1u : 997u;
    for (std::uint32_t mantissa = 0; mantissa < (1u << 23); mantissa += stride) {
      const std::uint32_t bits = (high << 23) | mantissa;
      const float x = std::bit_cast<float>(bits);
      const std::uint32_t got = std::bit_cast<std::uint32_t>(sqrt(x));
      const std::uint32_t want = std::bit_cast<std::uint32_t>(library_sqrt(x));
      if (got != want) FAIL() << std::hex << bits << ": " << got << " instead of " << want;
      // Independently of the library: the double root of a float, rounded once to float, is the
      // correctly rounded float root (53 bits are enough that the second rounding never changes
      // it); below zero the root is NaN.
      if (x >= 0.0f && !std::isinf(x)) {
        const float exact = static_cast<float>(std::sqrt(static_cast<double>(x)));
        if (std::bit_cast<std::uint32_t>(exact) != got) FAIL() << std::hex << bits << ": not correctly rounded";
      } else if (x < 0.0f && !std::isnan(sqrt(x))) {
        FAIL() << std::hex << bits << ": a number for a negative square";
      }
    }
  }
}

}  // namespace
}  // namespace vey_shader_common
