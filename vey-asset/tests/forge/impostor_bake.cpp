/*
 * Bakes an ellipsoid into a square atlas of views by casting parallel rays, one per texel, for
 * each cell of a grid of directions. Every hit fills the same texel in four images: albedo,
 * normal, depth slab and material. The images are then halved into mip chains and stored as KTX2
 * textures in the returned spec.
 */
#include "vey-asset/tests/forge/impostor_bake.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "shader-common/src/impostor.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"

namespace vey_asset::forge {

namespace {

namespace sc = vey_shader_common;

constexpr float kAlbedo = 0.25f;  // linear grey
constexpr float kRoughness = 0.6f;

std::uint8_t unorm(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
// Encodes linear light as sRGB: 0.25 becomes about 0.537, stored as 137.
std::uint8_t srgb(float v) { return unorm(v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f); }

// Where the ray o + t d enters and leaves the ellipsoid, with the entry's outward normal.
struct Hit {
  float enter, leave;
  sc::vec3 normal;
};
// Dividing origin and direction by the axes turns the ellipsoid into a unit sphere while t keeps
// its meaning, so the roots hold for the unscaled ray. With axes of 1, o = (0, 0, 3) and d = (0,
// 0, -1), a = 1, b = -6, c = 8, giving enter 2 and leave 4.
std::optional<Hit> hit_ellipsoid(sc::vec3 o, sc::vec3 d, std::array<float, 3> axes) {
  const sc::vec3 os(o.x / axes[0], o.y / axes[1], o.z / axes[2]);
  const sc::vec3 ds(d.x / axes[0], d.y / axes[1], d.z / axes[2]);
  const float a = sc::dot3(ds, ds), b = 2.0f * sc::dot3(os, ds), c = sc::dot3(os, os) - 1.0f;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f || a <= 0.0f) return std::nullopt;
  const float root = std::sqrt(disc);
  const float enter = (-b - root) / (2.0f * a), leave = (-b + root) / (2.0f * a);
  const sc::vec3 p = o + d * enter;
  // The gradient of the ellipsoid's equation, which differs from the direction of p unless the
  // axes are equal.
  const sc::vec3 n(p.x / (axes[0] * axes[0]), p.y / (axes[1] * axes[1]), p.z / (axes[2] * axes[2]));
  return Hit{enter, leave, sc::unit_or_zero(n)};
}

// A level of `side` × `side` texels of `channels` each, halved.
Bytes halved(const Bytes& level, std::uint32_t side, std::uint32_t channels) {
  const std::uint32_t half = side / 2;
  Bytes out(std::size_t{half} * half * channels);
  for (std::uint32_t y = 0; y < half; ++y)
    for (std::uint32_t x = 0; x < half; ++x)
      for (std::uint32_t c = 0; c < channels; ++c) {
        unsigned sum = 0;
        // k walks the 2 × 2 source texels: k / 2 picks the row, k % 2 the column.
        for (std::uint32_t k = 0; k < 4; ++k) sum += level[(std::size_t{2 * y + k / 2} * side + 2 * x + k % 2) * channels + c];
        out[(std::size_t{y} * half + x) * channels + c] = static_cast<std::uint8_t>((sum + 2) / 4);
      }
  return out;
}

}  // namespace

ImpostorSpec ellipsoid_impostor(std::array<float, 3> axes, std::uint8_t grid, std::uint16_t tile) {
  const std::uint32_t side = std::uint32_t{grid} * tile;
  // Slightly more than the longest axis, so the outline stays inside the tile from every
  // direction.
  const float radius = *std::max_element(axes.begin(), axes.end()) * 1.001f;
  // Zero-filled, so a texel whose ray misses keeps albedo alpha 0.
  std::array<Bytes, 4> base{Bytes(std::size_t{side} * side * 4), Bytes(std::size_t{side} * side * 2),
                            Bytes(std::size_t{side} * side * 2), Bytes(std::size_t{side} * side * 4)};
  for (std::uint32_t cy = 0; cy < grid; ++cy) {
    for (std::uint32_t cx = 0; cx < grid; ++cx) {
      const sc::vec3 n = sc::view_direction(sc::pack_cell(cx, cy), grid);
      const sc::ImageAxes image = sc::image_axes(n);
      for (std::uint32_t j = 0; j < tile; ++j) {
        for (std::uint32_t i = 0; i < tile; ++i) {
          const float u = (float(i) + 0.5f) / float(tile), v = (float(j) + 0.5f) / float(tile);
          // Texel centres map to -radius … radius; b is subtracted because rows run downwards.
          const sc::vec3 x = image.a * ((u - 0.5f) * 2.0f * radius) - image.b * ((v - 0.5f) * 2.0f * radius);
          const std::size_t texel = std::size_t{cy * tile + j} * side + cx * tile + i;
          std::uint8_t* slab = &base[2][texel * 2];
          // The ray starts two radii out along n and looks back, so the whole ellipsoid lies ahead
          // of it.
          const auto hit = hit_ellipsoid(x + n * (2.0f * radius), n * -1.0f, axes);
          if (!hit) {
            slab[0] = slab[1] = 255;
            continue;
          }
          std::uint8_t* albedo = &base[0][texel * 4];
          albedo[0] = albedo[1] = albedo[2] = srgb(kAlbedo);
          albedo[3] = 255;
          const sc::vec2 oct = sc::octahedral_uv(hit->normal);
          base[1][texel * 2] = unorm(oct.x);
          base[1][texel * 2 + 1] = unorm(oct.y);
          // Heights above the plane through the centre, along n. They are stored reversed: +radius
          // gives 0, half a radius 64, the centre 128 and -radius 255, the value a miss also gets.
          const float front = 2.0f * radius - hit->enter, back = 2.0f * radius - hit->leave;
          slab[0] = unorm((1.0f - front / radius) / 2.0f);
          slab[1] = unorm((1.0f - back / radius) / 2.0f);
          std::uint8_t* material = &base[3][texel * 4];
          material[0] = 255;
          material[1] = unorm(kRoughness);
          material[2] = 0;
          // Maps x to x / (1 + x), so 0.25 becomes 0.2, stored as 51.
          material[3] = unorm(kAlbedo / (1.0f + kAlbedo));
        }
      }
    }
  }
  std::uint32_t levels = 1;
  // Halving stops before a tile would have an odd side or fall below 8 texels: a tile of 64 gives
  // four levels (64, 32, 16, 8). Even sides also keep each 2 × 2 average within one tile.
  for (std::uint32_t s = tile; s % 2 == 0 && s >= 16; s /= 2) ++levels;
  const std::uint32_t formats[4] = {vk::kRgba8Srgb, vk::kRg8Unorm, vk::kRg8Unorm, vk::kRgba8Unorm};
  ImpostorSpec spec;
  spec.grid = grid;
  spec.tile = tile;
  spec.radius = radius;
  spec.factors = {kAlbedo, kAlbedo, kAlbedo};  // the dot's colour
  spec.textures.clear();
  for (std::size_t t = 0; t < 4; ++t) {
    const std::uint32_t channels = t == 1 || t == 2 ? 2 : 4;
    Ktx2Spec texture{.vk_format = formats[t], .width = side, .height = side};
    Bytes level = base[t];
    for (std::uint32_t l = 0, s = side; l < levels; ++l, s /= 2) {
      // s is already this level's side, so the level being halved has side s * 2.
      if (l > 0) level = halved(level, s * 2, channels);
      texture.levels.push_back(level);
    }
    spec.textures.push_back(texture.write());
  }
  return spec;
}

}  // namespace vey_asset::forge
