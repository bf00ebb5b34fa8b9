#include "vey-render/src/view/time.hpp"

#include <cmath>
#include <limits>

namespace vey_render::view {
namespace {

constexpr double kTwoTo64 = 18446744073709551616.0;
// Every double at or above this rounds to 1.0f (the tie at it goes to the even 1.0f).
constexpr double kLastFraction = 1.0 - 0x1p-25;

std::uint64_t saturating_u64(double whole) {
  if (whole >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(whole);
}

}  // namespace

std::optional<RenderTime> RenderTime::make(std::uint64_t tick, float fraction) {
  if (!(fraction >= 0.0f && fraction < 1.0f)) return std::nullopt;
  return RenderTime{tick, fraction};
}

std::optional<RenderTime> RenderTime::from_ticks(double ticks) {
  if (std::isnan(ticks) || ticks < 0.0 || ticks >= kTwoTo64) return std::nullopt;
  double whole = std::floor(ticks);
  const double part = ticks - whole;
  float fraction = 0.0f;
  if (part < kLastFraction) {
    fraction = static_cast<float>(part);
  } else {
    whole += 1.0;
  }
  return make(saturating_u64(whole), fraction);
}

}  // namespace vey_render::view
