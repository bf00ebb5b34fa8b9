/*
 * Packs scene counts, camera, time and tuning into fixed-size byte records for the GPU. Each
 * record is built as a shared shader struct or word by word, then passes through Writer, where the
 * order of the calls is the layout. Row counts go through `capped`, so a huge scene saturates
 * instead of wrapping to a small count.
 */
#include "vey-render/src/frame/writes.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "shader-common/src/view.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/wide_count.hpp"

namespace vey_render::frame {

namespace {

namespace sc = vey_shader_common;

std::uint32_t capped(std::uint64_t n) { return static_cast<std::uint32_t>(std::min(n, kU32MaxWide)); }

// Appends words to a fixed record in order.
template <std::size_t N>
class Writer {
 public:
  template <class T>
    requires(sizeof(T) % 4 == 0)
  Writer& put(const T& value) {
    // Neither this copy nor zeros() checks against N, so the sizes a record appends must add up to
    // N at most.
    std::memcpy(bytes_.data() + at_, &value, sizeof(T));
    at_ += sizeof(T);
    return *this;
  }
  // Only moves the position: bytes_ starts zeroed and is written front to back, so the skipped
  // bytes are already zero.
  Writer& zeros(std::size_t n) {
    at_ += n;
    return *this;
  }
  [[nodiscard]] Bytes<N> done() const { return bytes_; }
  [[nodiscard]] std::size_t at() const { return at_; }

 private:
  Bytes<N> bytes_{};
  std::size_t at_ = 0;
};

}  // namespace

std::uint32_t light_cap(quality::Level light_count) {
  constexpr std::array<std::uint32_t, 4> kCaps{0, 256, 1024, 2048};
  // Levels past the table use its last entry: level 7 reads index 3 and gives 2048.
  return kCaps[std::min<std::size_t>(light_count.value, kCaps.size() - 1)];
}

std::uint32_t ribbon_cap(quality::Level ribbons) {
  constexpr std::array<std::uint32_t, 4> kFactors{0, 1, 2, 4};
  // Level 2 gives 2 * 10 = 20; level 9 is clamped to index 3 and gives 4 * 10 = 40, which is also
  // the ceiling.
  return std::min(kFactors[std::min<std::size_t>(ribbons.value, kFactors.size() - 1)] * 10u, 40u);
}

sc::View view_record(const pass::ViewRequest& request, const pass::Viewport& viewport,
                     const view::ClipFrame& clip) {
  sc::View v = sc::View::make(request.pose.eye, request.pose.rotation, static_cast<std::uint32_t>(request.time.tick),
                              request.time.fraction, request.pose.fov, static_cast<float>(viewport.width),
                              static_cast<float>(viewport.height), renderer::kNearPlaneM);
  // The clip constants travel in words that View leaves reserved, so they must be set after make()
  // has built the record.
  v.reserved_0[0] = clip.near_m;
  v.reserved_0[1] = clip.inverse_span;
  v.reserved_0[2] = clip.clip_2;
  v.reserved_1[0] = clip.clip_5;
  return v;
}

Bytes<kViewUniformBytes> view_uniform(const pass::ViewRequest& request, const pass::Viewport& viewport,
                                       const view::ClipFrame& clip) {
  const sc::View v = view_record(request, viewport, clip);
  static_assert(sizeof(v) == kViewUniformBytes);
  // Pins the offsets at which the clip constants land; a change to View's layout then stops the
  // build instead of silently moving them.
  static_assert(offsetof(sc::View, reserved_0) == 148 && offsetof(sc::View, reserved_1) == 180);
  return Writer<kViewUniformBytes>{}.put(v).done();
}

sc::LightCounts light_counts(const scene::SceneHandle& scene, quality::Level light_count) {
  // Compares against the remaining headroom so that the 64-bit sum cannot wrap. With placed_rows
  // at 2^33 the headroom is 0, so one ship row already saturates; with no ship rows the sum stays
  // 2^33 and `capped` reduces it below.
  const std::uint64_t ships_and_placed =
      scene.ship_rows > kU32MaxWide - std::min(scene.placed_rows, kU32MaxWide) ? kU32MaxWide
                                                                               : scene.ship_rows + scene.placed_rows;
  return {.light_cap = light_cap(light_count),
          .ship_rows = capped(scene.ship_rows),
          .missile_rows = capped(scene.missile_rows),
          .ship_and_placed_rows = capped(ships_and_placed),
          .firing_rows = capped(scene.firing_rows)};
}

Bytes<kLightParamsBytes> light_params(const scene::SceneHandle& scene, quality::Level light_count,
                                       const pass::Viewport& viewport, const quality::Tuning& tuning) {
  const sc::LightParams p = sc::LightParams::make(light_counts(scene, light_count), static_cast<float>(viewport.x),
                                                  static_cast<float>(viewport.y), tuning.light);
  static_assert(sizeof(p) == kLightParamsBytes);
  return Writer<kLightParamsBytes>{}.put(p).done();
}

Bytes<kEffectParamsBytes> effect_params(const view::RenderTime& time, const scene::SceneHandle& scene,
                                         quality::Level ribbons, const quality::Tuning& tuning) {
  Writer<kEffectParamsBytes> w;
  // The tick keeps its low 32 bits, as in view_record, so it wraps where the row count saturates.
  // The 32 zero bytes that follow hold class_values at its place in the record.
  w.put(static_cast<std::uint32_t>(time.tick)).put(time.fraction).put(capped(scene.ship_rows)).put(ribbon_cap(ribbons));
  w.zeros(32).put(scene.class_values).put(tuning.effects);
  return w.done();
}

Bytes<kRoundParamsBytes> round_params(const scene::SceneHandle& scene) {
  constexpr std::array<float, 7> kFigures{0.03f, 1.0f, 1.0f, 10.0f, 3.0f, 1.0f, 0.3f};
  // One 4-byte count and seven floats fill the 32 bytes exactly.
  return Writer<kRoundParamsBytes>{}.put(capped(scene.firing_rows)).put(kFigures).done();
}

Bytes<kSkyParamsBytes> sky_params(const quality::Tuning& tuning) {
  static_assert(sizeof(tuning.sky) == kSkyParamsBytes);
  return Writer<kSkyParamsBytes>{}.put(tuning.sky).done();
}

}  // namespace vey_render::frame
