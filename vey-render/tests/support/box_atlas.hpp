#pragma once
// The forge's 2 m box (MeshSpec::box) in grey, and its view atlas, baked on the CPU by casting a ray per
// texel from every view of the grid, for the impostor pass's tests and benchmarks.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "shader-common/src/impostor.hpp"
#include "vey-asset/src/texture.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-render/tests/support/pixels.hpp"

namespace vey_render::impostor::test {

namespace sc = vey_shader_common;
using vey_asset::texture::Texture;
using vey_asset::texture::TextureEncoding;

// The box of one grey material (base colour 0.5).
inline vey_asset::forge::MeshSpec grey_box() {
  vey_asset::forge::MeshSpec spec = vey_asset::forge::MeshSpec::box();
  spec.materials = {vey_asset::forge::MaterialSpec{}};
  for (auto& primitive : spec.primitives) primitive.material = 0;
  return spec;
}

constexpr std::uint32_t kViews = 16;
constexpr std::uint32_t kTile = 32;
constexpr std::uint32_t kAtlasLevels = 3;  // 32, 16, 8 pixels a cell
inline const float kBoxRadius = std::sqrt(3.0f);

// Where the ray o + t d enters and leaves the box [−1, 1]³, with the entry face's normal.
struct BoxHit {
  float enter, leave;
  sc::vec3 normal;
};
inline std::optional<BoxHit> hit_box(sc::vec3 o, sc::vec3 d) {
  float enter = -1e30f, leave = 1e30f;
  sc::vec3 normal(0.0f);
  for (int axis = 0; axis < 3; ++axis) {
    const float oa = axis == 0 ? o.x : axis == 1 ? o.y : o.z;
    const float da = axis == 0 ? d.x : axis == 1 ? d.y : d.z;
    if (std::abs(da) < 1e-9f) {
      if (std::abs(oa) > 1.0f) return std::nullopt;
      continue;
    }
    float t0 = (-1.0f - oa) / da, t1 = (1.0f - oa) / da;
    float sign = -1.0f;
    if (t0 > t1) {
      std::swap(t0, t1);
      sign = 1.0f;
    }
    if (t0 > enter) {
      enter = t0;
      normal = sc::vec3(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
    }
    leave = std::min(leave, t1);
  }
  if (enter > leave) return std::nullopt;
  return BoxHit{enter, leave, normal};
}

using vey_render::test::unorm;
inline std::uint8_t srgb(float v) {
  return unorm(v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f);
}

// The four atlas textures of the box, ray cast per texel from every view of the grid: albedo
// (grey 0.5, alpha the coverage), the entry normal (octahedral), the slab (front, back) and the
// material (its alpha the albedo's luminance L stored as L / (1 + L)). Coarser levels average
// 2 × 2 texels, so no cell bleeds into its neighbour.
inline std::array<Texture, 4> box_atlas() {
  constexpr std::uint32_t kSide = kViews * kTile;
  std::array<std::vector<std::uint8_t>, 4> base{std::vector<std::uint8_t>(kSide * kSide * 4),
                                                std::vector<std::uint8_t>(kSide * kSide * 2),
                                                std::vector<std::uint8_t>(kSide * kSide * 2),
                                                std::vector<std::uint8_t>(kSide * kSide * 4)};
  const float R = kBoxRadius;
  for (std::uint32_t cy = 0; cy < kViews; ++cy) {
    for (std::uint32_t cx = 0; cx < kViews; ++cx) {
      const sc::vec3 n = sc::view_direction(sc::pack_cell(cx, cy), kViews);
      const sc::ImageAxes axes = sc::image_axes(n);
      for (std::uint32_t j = 0; j < kTile; ++j) {
        for (std::uint32_t i = 0; i < kTile; ++i) {
          const float u = (float(i) + 0.5f) / kTile, v = (float(j) + 0.5f) / kTile;
          const sc::vec3 x = axes.a * ((u - 0.5f) * 2.0f * R) - axes.b * ((v - 0.5f) * 2.0f * R);
          const sc::vec3 origin = x + n * (2.0f * R);
          const std::size_t texel = std::size_t{cy * kTile + j} * kSide + cx * kTile + i;
          const auto hit = hit_box(origin, n * -1.0f);
          std::uint8_t* albedo = &base[0][texel * 4];
          std::uint8_t* normal = &base[1][texel * 2];
          std::uint8_t* slab = &base[2][texel * 2];
          std::uint8_t* material = &base[3][texel * 4];
          if (!hit) {
            slab[0] = slab[1] = 255;
            continue;
          }
          const float front = 2.0f * R - hit->enter, back = 2.0f * R - hit->leave;
          albedo[0] = albedo[1] = albedo[2] = srgb(0.5f);
          albedo[3] = 255;
          const sc::vec2 oct = sc::octahedral_uv(hit->normal);
          normal[0] = unorm(oct.x);
          normal[1] = unorm(oct.y);
          slab[0] = unorm((1.0f - front / R) / 2.0f);
          slab[1] = unorm((1.0f - back / R) / 2.0f);
          material[3] = unorm(0.5f / 1.5f);
        }
      }
    }
  }
  std::vector<Texture> textures;
  const TextureEncoding encodings[4] = {TextureEncoding::Rgba8Srgb, TextureEncoding::Rg8, TextureEncoding::Rg8,
                                        TextureEncoding::Rgba8Linear};
  for (int t = 0; t < 4; ++t) {
    const std::uint32_t channels = t == 1 || t == 2 ? 2 : 4;
    std::vector<Texture::Level> levels;
    std::vector<std::uint8_t> level = base[t];
    for (std::uint32_t l = 0, side = kSide; l < kAtlasLevels; ++l, side /= 2) {
      if (l > 0) {
        std::vector<std::uint8_t> half(std::size_t{side} * side * channels);
        for (std::uint32_t y = 0; y < side; ++y)
          for (std::uint32_t x = 0; x < side; ++x)
            for (std::uint32_t c = 0; c < channels; ++c) {
              unsigned sum = 0;
              for (std::uint32_t k = 0; k < 4; ++k)
                sum += level[((std::size_t{2 * y + k / 2}) * side * 2 + 2 * x + k % 2) * channels + c];
              half[(std::size_t{y} * side + x) * channels + c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        level = std::move(half);
      }
      levels.emplace_back(std::span<const std::uint8_t>(level));
    }
    auto made = Texture::make(encodings[t], kSide, kSide, std::move(levels));
    if (!made) throw std::runtime_error("the test atlas did not make a texture");
    textures.push_back(std::move(*made));
  }
  return {std::move(textures[0]), std::move(textures[1]), std::move(textures[2]), std::move(textures[3])};
}

}  // namespace vey_render::impostor::test
