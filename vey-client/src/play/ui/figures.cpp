#include "vey-client/src/play/ui/figures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace vey_client::play::ui::figures {

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
// Just under a half: a value of x.49999997 or less rounds down.
constexpr float kJustUnderHalf = 0.49999997f;
constexpr std::chrono::nanoseconds kFigureTick = std::chrono::milliseconds(50);
constexpr float kFigureSecondsPerTick = 0.05f;

// Plus zero for minus zero, so that no "-0" is shown.
float unsigned_zero(float value) { return value == 0.0f ? 0.0f : value; }

std::string degrees_words(float degrees) { return fmt::format("{:.0f}°", unsigned_zero(degrees)); }

}  // namespace

float round_half_away(float value) { return std::trunc(value + std::copysign(kJustUnderHalf, value)); }

std::string roll(std::uint16_t roll) {
  const float turn = 2.0f * std::numbers::pi_v<float>;
  float angle = static_cast<float>(roll) * turn / 65536.0f;
  if (angle > std::numbers::pi_v<float>) angle -= turn;
  return degrees_words(round_half_away(angle * kDegreesPerRadian));
}

std::string bearing(vey_shader_common::vec3 direction) {
  // −z, not 0 − z: a direction straight up or down has z = +0, and atan2(0, −0) is half a turn
  // where atan2(0, +0) would be none.
  const float degrees = round_half_away(std::atan2(direction.x, -direction.z) * kDegreesPerRadian);
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped < 0.0f) wrapped += 360.0f;
  return fmt::format("{:03.0f}°", std::fabs(wrapped));
}

std::string elevation(vey_shader_common::vec3 direction) {
  const float y = std::clamp(direction.y, -1.0f, 1.0f);
  return degrees_words(round_half_away(std::asin(y) * kDegreesPerRadian));
}

std::optional<std::string> climb(float metres) {
  const float size = std::fabs(metres);
  if (!(size > 1.0f)) return std::nullopt;
  return fmt::format("{}{}", metres >= 0.0f ? "+" : "-", distance_words(size));
}

std::string distance_words(float metres) { return std::string(DistanceWords(metres).view()); }

DistanceWords::DistanceWords(float metres) {
  // The figure is rounded to its form's decimals as the formatter rounds the float's exact value,
  // an exact half to the even neighbour: a float times ten is exact in a double (24 bits and 4), and
  // `nearbyint` rounds so under the default rounding mode.
  char* const end = chars_.data() + chars_.size();
  char* first = end;
  const auto unit = [&](std::string_view words) {
    first -= words.size();
    std::memcpy(first, words.data(), words.size());
  };
  const auto whole = [&](std::uint64_t value) {
    do {
      *--first = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
  };
  if (metres >= 0.0f && !std::signbit(metres) && metres < 1000.0f) {
    unit(" m");
    whole(static_cast<std::uint64_t>(std::nearbyint(double{metres})));
  } else if (metres >= 1000.0f && metres < 9950.0f) {
    const auto tenths = static_cast<std::uint64_t>(std::nearbyint(double{metres / 1000.0f} * 10.0));
    unit(" km");
    *--first = static_cast<char>('0' + tenths % 10);
    *--first = '.';
    whole(tenths / 10);
  } else if (metres >= 9950.0f && metres < 1e20f) {
    unit(" km");
    whole(static_cast<std::uint64_t>(std::nearbyint(double{metres / 1000.0f})));
  } else {
    // Patterns parsed once, as the forms above would print them.
    const auto written =
        metres < 1000.0f ? fmt::format_to_n(chars_.data(), chars_.size(), FMT_COMPILE("{:.0f} m"), metres)
                         : fmt::format_to_n(chars_.data(), chars_.size(), FMT_COMPILE("{:.0f} km"), metres / 1000.0f);
    size_ = std::min(written.size, chars_.size());
    return;
  }
  size_ = static_cast<std::size_t>(end - first);
  std::memmove(chars_.data(), first, size_);
}

std::chrono::nanoseconds until(std::uint64_t later, vey_render::view::RenderTime now) {
  if (later <= now.tick) return std::chrono::nanoseconds::zero();
  const std::uint64_t ticks = std::min<std::uint64_t>(later - now.tick, 0xFFFF'FFFFu);
  const auto passed = std::chrono::nanoseconds(std::llround(double(now.fraction * kFigureSecondsPerTick) * 1e9));
  const std::chrono::nanoseconds left = static_cast<std::int64_t>(ticks) * kFigureTick - passed;
  return std::max(left, std::chrono::nanoseconds::zero());
}

}  // namespace vey_client::play::ui::figures
