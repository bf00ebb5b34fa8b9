#pragma once
// The GPU time of a view's frame per stage, which the quality governor reads.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vey_render::quality {

// The timed stages of a view's frame, in order; stage i runs from timestamp slot 2i to 2i + 1.
enum class Stage : std::uint8_t {
  MissileMirror,
  EffectsScene,
  Trails,
  Cull,
  Lights,
  Smoke,
  Scene,
  Effects,
  Flare,
  Bloom,
  Exposure,
  Tonemap,
  OverlayCompute,
  OverlayDraw,
};
inline constexpr std::size_t kStageCount = 14;

using Duration = std::chrono::nanoseconds;

// The finer split of the effects and smoke work.
struct SoftTimes {
  Duration half{};          // "smoke half depth" start to "smoke wide" end
  Duration soft_smoke{};    // the soft pass "soft smoke"
  Duration soft_effects{};  // the soft pass "soft" to the end of the Effects stage
  friend bool operator==(const SoftTimes&, const SoftTimes&) = default;
};

// The GPU durations of one view's frame, or of several views' frames added up.
struct StageTimes {
  std::array<Duration, kStageCount> stages{};
  std::optional<std::array<Duration, 4>> scene_parts;  // never filled by the timing
  std::optional<SoftTimes> soft;                       // when any of the soft slots was written

  [[nodiscard]] Duration operator[](Stage s) const { return stages[static_cast<std::size_t>(s)]; }
  friend bool operator==(const StageTimes&, const StageTimes&) = default;
};

// Adds `b` into `a`: every duration; a group stays only when both have it.
void add(StageTimes& a, const StageTimes& b);

}  // namespace vey_render::quality
