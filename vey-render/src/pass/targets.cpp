#include "vey-render/src/pass/targets.hpp"

#include <algorithm>
#include <cmath>

#include "shader-common/src/overlay.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/pass/render_scale.hpp"

namespace vey_render::pass {

namespace {

constexpr const char* kSceneLabel = "scene";
constexpr const char* kDepthLabel = "depth";
constexpr const char* kResolvedLabel = "resolved";
constexpr const char* kPlanarDepthLabel = "planar depth";
constexpr const char* kHalfSmokeLabel = "half smoke";
constexpr const char* kHalfDepthLabel = "half depth";

std::uint32_t scaled(std::uint32_t n, float scale) {
  const float product = static_cast<float>(n) * scale;
  const float rounded = std::round(product);  // half away from zero
  std::uint32_t out = 0;
  if (std::isnan(rounded) || rounded <= 0.0f) {
    out = 0;
  } else if (rounded >= 4294967296.0f) {
    out = 0xFFFFFFFFu;
  } else {
    out = static_cast<std::uint32_t>(rounded);
  }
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

std::expected<Targets, memory::OutOfBudget> Targets::make(const pass::ContextView& context, Size window,
                                                          std::uint32_t level) {
  namespace usage = vk::TextureUsage;
  using vk::TextureFormat;
  const Size full = target_size(window, level);
  const Size half = half_of(full);
  const auto sampled = usage::kRenderAttachment | usage::kTextureBinding;
  auto scene = VEY_TRY(make_target(context, kSceneLabel, full, 4, TextureFormat::Rgba16Float, usage::kRenderAttachment));
  auto depth = VEY_TRY(make_target(context, kDepthLabel, full, 4, TextureFormat::Depth32Float, sampled));
  auto resolved = VEY_TRY(make_target(context, kResolvedLabel, full, 1, TextureFormat::Rgba16Float, sampled));
  auto planar = VEY_TRY(make_target(context, kPlanarDepthLabel, full, 1, TextureFormat::R32Float, sampled));
  auto half_smoke = VEY_TRY(make_target(context, kHalfSmokeLabel, half, 1, TextureFormat::Rgba16Float, sampled));
  auto half_depth = VEY_TRY(make_target(context, kHalfDepthLabel, half, 1, TextureFormat::Rg32Float, sampled));
  return Targets{std::move(scene), std::move(depth), std::move(resolved), std::move(planar),
                 std::move(half_smoke), std::move(half_depth), level};
}

}  // namespace vey_render::pass
