/*
 * Turns a window size and a RenderScale level into the renderer's textures. The window is scaled
 * first, the half size is derived from that result, and one texture is made for each row of a
 * constant table. The same table yields the view states for sampling, so those stay in step with
 * the textures.
 */
#include "vey-render/src/pass/targets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "shader-common/src/overlay.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/pass/render_scale.hpp"

namespace vey_render::pass {

namespace {

struct TargetRow {
  const char* label;
  bool half;  // half the target size
  std::uint32_t samples;
  vk::TextureFormat format;
  bool sampled;  // bound as a texture, not only drawn into
};

// The table of targets.hpp, in its order.
constexpr std::array<TargetRow, 6> kTargetRows{{
    {"scene", false, 4, vk::TextureFormat::Rgba16Float, false},
    {"depth", false, 4, vk::TextureFormat::Depth32Float, true},
    {"resolved", false, 1, vk::TextureFormat::Rgba16Float, true},
    {"planar depth", false, 1, vk::TextureFormat::R32Float, true},
    {"half smoke", true, 1, vk::TextureFormat::Rgba16Float, true},
    {"half depth", true, 1, vk::TextureFormat::Rg32Float, true},
}};

std::uint32_t scaled(std::uint32_t n, float scale) {
  const float product = static_cast<float>(n) * scale;
  const float rounded = std::round(product);  // half away from zero
  std::uint32_t out = 0;
  // NaN and out-of-range values are sorted out before the cast, because converting them to an
  // unsigned integer is undefined behaviour.
  if (std::isnan(rounded) || rounded <= 0.0f) {
    out = 0;
  } else if (rounded >= 4294967296.0f) {
    // The bound is 2^32 because 4294967295 has no exact 32-bit float.
    out = 0xFFFFFFFFu;
  } else {
    out = static_cast<std::uint32_t>(rounded);
  }
  // A zero axis becomes 1, so no texture is asked for with an empty side.
  return std::max<std::uint32_t>(out, 1);
}

std::expected<Target, memory::OutOfBudget> make_target(const pass::ContextView& context, const char* label, Size size,
                                                      std::uint32_t samples, vk::TextureFormat format,
                                                      std::uint32_t usage) {
  auto texture = VEY_TRY(context.memory.texture(
      context.device, {label, {size.width, size.height, 1}, 1, samples, vk::TextureDimension::D2, format, usage},
      memory::Subsystem::Targets));
  return Target{std::move(texture), size};
}

}  // namespace

Size target_size(Size window, std::uint32_t level) {
  const float scale = pass::render_scale(level);
  return {scaled(window.width, scale), scaled(window.height, scale)};
}

Size half_of(Size size) {
  const auto [w, h] = vey_shader_common::smoke::half::half_size(size.width, size.height);
  return {w, h};
}

std::vector<vk::SampledView> sampled_target_views() {
  std::vector<vk::SampledView> views;
  for (const TargetRow& row : kTargetRows) {
    // Every row but "scene" qualifies; "depth" is listed with its 4 samples.
    if (row.sampled) views.push_back({row.format, row.samples, false});
  }
  return views;
}

std::expected<Targets, memory::OutOfBudget> Targets::make(const pass::ContextView& context, Size window,
                                                          std::uint32_t level) {
  namespace usage = vk::TextureUsage;
  const Size full = target_size(window, level);
  // Halved from the scaled size, not the window: 1280 × 720 at level 3 (scale 0.6875) gives 880 ×
  // 495, then 440 × 248.
  const Size half = half_of(full);
  // Optionals let the array exist before its textures; an early return below destroys those
  // already made.
  std::array<std::optional<Target>, kTargetRows.size()> made;
  for (std::size_t i = 0; i < kTargetRows.size(); ++i) {
    const TargetRow& row = kTargetRows[i];
    const auto use = row.sampled ? usage::kRenderAttachment | usage::kTextureBinding : usage::kRenderAttachment;
    made[i].emplace(VEY_TRY(make_target(context, row.label, row.half ? half : full, row.samples, row.format, use)));
  }
  // Positional: row i must describe the i-th member of Targets, so reorder both together.
  return Targets{std::move(*made[0]), std::move(*made[1]), std::move(*made[2]), std::move(*made[3]),
                 std::move(*made[4]), std::move(*made[5]), level};
}

}  // namespace vey_render::pass
