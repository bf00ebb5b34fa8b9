#include "vey-asset/tests/forge/hull.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "vey-asset/tests/forge/bc_encoder.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"

namespace vey_asset::forge {

namespace {

constexpr std::uint32_t kSide = 64;
constexpr std::uint32_t kPanel = 16;  // texels a panel, seams included
constexpr std::uint32_t kLevels = 7;  // 64 down to 1

// A texture's whole chain from a texel function of (x, y) in level-0 texels.
template <class Level>
Bytes chain(std::uint32_t vk_format, const Level& level) {
  Ktx2Spec spec{.vk_format = vk_format, .width = kSide, .height = kSide};
  for (std::uint32_t l = 0; l < kLevels; ++l) {
    const std::uint32_t side = std::max(kSide >> l, 1u);
    spec.levels.push_back(level(side, 1u << l));
  }
  return spec.write();
}

// Base colour (4), emissive colour (3), emissive strength, metallic, roughness.
constexpr std::array<float, 10> kHullLook{1, 1, 1, 1, 0, 0, 0, 0, 1, 1};

bool seam(std::uint32_t x, std::uint32_t y) { return x % kPanel == 0 || y % kPanel == 0; }
std::uint32_t panel(std::uint32_t x, std::uint32_t y) { return (x / kPanel) + 3 * (y / kPanel); }

// Every colour lies on one line, from the seams' dark blue-grey to a warm light grey: the encoder
// fits one line per block, and the blocks of the small levels mix several panels.
Rgba base_texel(std::uint32_t x, std::uint32_t y) {
  constexpr std::array<double, 3> kDark{45, 47, 52};
  constexpr std::array<double, 3> kLight{225, 212, 196};
  constexpr std::array<double, 4> kTones{0.35, 0.55, 0.75, 1.0};
  const double t = seam(x, y) ? 0.0 : kTones[(panel(x, y) * 7 / 3) % 4];
  Rgba out{0, 0, 0, 255};
  for (std::size_t c = 0; c < 3; ++c) out[c] = std::uint8_t(std::lround(kDark[c] + t * (kLight[c] - kDark[c])));
  return out;
}

Rg normal_texel(std::uint32_t x, std::uint32_t y) {
  if (x % kPanel == 0) return Rg{96, 128};
  if (y % kPanel == 0) return Rg{128, 96};
  return Rg{128, 128};
}

// One line again, from the seams (occluded, rough, not metal) to bare polished metal; the panels
// lie along it, so each is a different mix.
Rgba material_texel(std::uint32_t x, std::uint32_t y) {
  constexpr std::array<double, 3> kSeam{140, 230, 0};
  constexpr std::array<double, 3> kMetal{255, 70, 255};
  constexpr std::array<double, 3> kMix{1.0, 0.6, 0.3};
  const double t = seam(x, y) ? 0.0 : kMix[panel(x, y) % 3];
  Rgba out{0, 0, 0, 255};
  for (std::size_t c = 0; c < 3; ++c) out[c] = std::uint8_t(std::lround(kSeam[c] + t * (kMetal[c] - kSeam[c])));
  return out;
}

double srgb_decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double srgb_encode(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// A texel of the level `scale` times smaller: the mean of the level-0 texels it covers, the colour
// of an sRGB texture averaged as light. A point sample would not do: the seams lie on every
// 16th texel, so each texel of the coarse levels would be a seam, and a far hull dark and tilted.
template <class Texel>
auto level_of(Texel texel, std::uint32_t scale, bool srgb) {
  return [texel, scale, srgb](std::uint32_t x, std::uint32_t y) {
    using Out = decltype(texel(0u, 0u));
    std::array<double, std::tuple_size_v<Out>> sum{};
    for (std::uint32_t j = 0; j < scale; ++j) {
      for (std::uint32_t i = 0; i < scale; ++i) {
        const Out t = texel(x * scale + i, y * scale + j);
        for (std::size_t c = 0; c < sum.size(); ++c) sum[c] += srgb && c < 3 ? srgb_decode(t[c] / 255.0) : t[c] / 255.0;
      }
    }
    Out out{};
    for (std::size_t c = 0; c < sum.size(); ++c) {
      const double mean = sum[c] / double(scale * scale);
      out[c] = std::uint8_t(std::lround(std::clamp(srgb && c < 3 ? srgb_encode(mean) : mean, 0.0, 1.0) * 255.0));
    }
    return out;
  };
}

}  // namespace

std::array<Bytes, 3> hull_textures() {
  const Bytes base = chain(vk::kBc7Srgb, [](std::uint32_t side, std::uint32_t scale) {
    return bc7_level(side, side, level_of(base_texel, scale, true));
  });
  const Bytes normal = chain(vk::kBc5Unorm, [](std::uint32_t side, std::uint32_t scale) {
    return bc5_level(side, side, level_of(normal_texel, scale, false));
  });
  const Bytes material = chain(vk::kBc7Unorm, [](std::uint32_t side, std::uint32_t scale) {
    return bc7_level(side, side, level_of(material_texel, scale, false));
  });
  return {base, normal, material};
}

MeshSpec hull(std::array<float, 3> axes, const std::vector<HullTier>& tiers) {
  MeshSpec mesh;
  // Coarsest first in the vertex and index data; the tier list stays finest first.
  std::vector<std::array<std::uint32_t, 2>> ranges(tiers.size());
  std::vector<std::uint32_t> vertex_ends(tiers.size());
  std::vector<std::uint32_t> index_ends(tiers.size());
  for (std::size_t k = tiers.size(); k-- > 0;) {
    const HullTier& t = tiers[k];
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    const auto start = static_cast<std::uint32_t>(mesh.indices.size());
    for (std::uint32_t r = 0; r <= t.rings; ++r) {
      const double polar = M_PI * r / t.rings;
      // Each ring closes on a repeated vertex, so that the texture coordinates wrap without a jump.
      for (std::uint32_t s = 0; s <= t.segments; ++s) {
        const double around = 2 * M_PI * s / t.segments;
        const double ux = std::sin(polar) * std::cos(around);
        const double uy = std::sin(polar) * std::sin(around);
        const double uz = std::cos(polar);
        // Along x the hull is long: its poles lie on ±x.
        const std::array<double, 3> unit{uz, ux, uy};
        std::array<float, 3> p{};
        std::array<double, 3> n{};
        double length = 0;
        for (std::size_t c = 0; c < 3; ++c) {
          p[c] = float(unit[c] * axes[c]);
          n[c] = unit[c] / axes[c];
          length += n[c] * n[c];
        }
        length = std::sqrt(length);
        mesh.positions.push_back(p);
        mesh.normals.push_back({float(n[0] / length), float(n[1] / length), float(n[2] / length)});
        mesh.uvs.push_back({float(4.0 * s / t.segments), float(2.0 * r / t.rings)});
      }
    }
    const auto at = [&](std::uint32_t r, std::uint32_t s) { return first + r * (t.segments + 1) + s; };
    for (std::uint32_t r = 0; r < t.rings; ++r) {
      for (std::uint32_t s = 0; s < t.segments; ++s) {
        // Wound outwards.
        if (r != 0) mesh.indices.insert(mesh.indices.end(), {at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        if (r + 1 != t.rings) mesh.indices.insert(mesh.indices.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      }
    }
    ranges[k] = {start, static_cast<std::uint32_t>(mesh.indices.size())};
    vertex_ends[k] = static_cast<std::uint32_t>(mesh.positions.size());
    index_ends[k] = static_cast<std::uint32_t>(mesh.indices.size());
  }
  for (std::size_t k = 0; k < tiers.size(); ++k) {
    mesh.tiers.push_back({.coverage = tiers[k].coverage, .vertices = vertex_ends[k], .indices = index_ends[k]});
  }
  mesh.primitives = {{.material = 0, .ranges = ranges}};
  mesh.nodes = {NodeSpec{}};
  mesh.radius = *std::max_element(axes.begin(), axes.end()) * 1.001f;
  MaterialSpec material;
  // The textures carry the surface: white factors, metallic and roughness as the texture says, and
  // no glow of its own, so that the sun and the sky light the hull.
  material.look = kHullLook;
  material.base_colour = 0;
  material.normal = 1;
  material.metallic_roughness = 2;
  mesh.materials = {material};
  const auto textures = hull_textures();
  mesh.textures.assign(textures.begin(), textures.end());
  return mesh;
}

}  // namespace vey_asset::forge
