#pragma once
// The words of angles, heights, distances and countdowns, the same on every panel and screen.
//
//   figures::bearing({1, 0, 0})      // "090°"
//   figures::climb(-250.4f)          // "-250 m"; none within a metre of level
//   figures::distance_words(1234)    // "1.2 km"
//   figures::DistanceWords(1234)     // the same, without the heap or the formatter
//   figures::until(120, {100, 0.5f}) // 975 ms
//
// Angles are rounded half away from zero by adding just under a half (0.49999997, with the value's
// sign) and truncating, so that a value just under one half doesn't round up. Distances are
// printed with the decimals of their form, an exact half going to the even neighbour.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shader-common/src/glsl.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui::figures {

// The angle of a roll given in 65536ths of a turn, from -179° to 180°: "-90°".
[[nodiscard]] std::string roll(std::uint16_t roll);
// The bearing of a direction, 000° along −z and 090° along +x: "270°".
[[nodiscard]] std::string bearing(vey_shader_common::vec3 direction);
// The elevation of a unit direction above the plane: "-12°".
[[nodiscard]] std::string elevation(vey_shader_common::vec3 direction);
// A signed height or vertical speed in metres with its sign: "+1.2 km"; none within 1 m of zero.
[[nodiscard]] std::optional<std::string> climb(float metres);
// A distance: "{} m" under 1000 m, "{:.1} km" under 9950 m, "{} km" from there. The form is chosen
// before rounding, so 999.6 m reads "1000 m" and 9949 m "9.9 km".
[[nodiscard]] std::string distance_words(float metres);

// The same words in a buffer of their own, written digit by digit: the overview's rows and the
// rings write one each every frame, where the formatter's float path costs more than the rest of
// the row. Negative distances, not-a-number and those from 10^20 m go through the formatter.
//
//   room.keep(figures::DistanceWords(distance).view())
class DistanceWords {
 public:
  explicit DistanceWords(float metres);
  [[nodiscard]] std::string_view view() const { return {chars_.data(), size_}; }

 private:
  // The longest: a float's 39 whole digits with a sign and " km".
  std::array<char, 48> chars_;
  std::size_t size_ = 0;
};
// The time left until the later tick at the render time; zero once it has come.
[[nodiscard]] std::chrono::nanoseconds until(std::uint64_t later, vey_render::view::RenderTime now);

// Rounds half away from zero as the figures do.
[[nodiscard]] float round_half_away(float value);

}  // namespace vey_client::play::ui::figures
