// The mesh programs' shading on the device, as images: a lit sphere against a per-pixel CPU
// reference, the level-of-detail dither and the near fade's coverage, the point lights' walk, the
// default material and the rock projection. With VEY_TEST_IMAGES naming a folder the images are
// also written there as PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>

#include "shader-common/src/fade.hpp"
#include "shader-common/src/light_bins.hpp"
#include "shader-common/src/shade.hpp"
#include "vey-render/tests/support/mesh_pass.hpp"

namespace vey_render::mesh {
namespace {

using namespace testing_mesh;
namespace vsc = vey_shader_common;
using vsc::vec3;

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 90;
constexpr float kFov = 1.0f;

// A material of that base colour, metallic and roughness, without emission or textures.
MaterialSpec plain(float r, float g, float b, float metallic, float roughness) {
  return MaterialSpec{.look = {r, g, b, 1, 0, 0, 0, 0, metallic, roughness}};
}

// A unit sphere whose vertex normals are its true normals and whose texture coordinates are all
// zero (so the normal map's frame vanishes and the flat normal map leaves the normal as it is).
MeshSpec true_sphere(const MaterialSpec& material) {
  MeshSpec spec = MeshSpec::sphere(24, 48, 1.0f);
  spec.materials = {material};
  for (auto& primitive : spec.primitives) primitive.material = 0;
  vey_asset::forge::Bytes bytes;
  for (const auto& p : spec.positions) {
    for (const float v : {p[0], p[1], p[2], p[0], p[1], p[2], 0.0f, 0.0f}) {
      vey_asset::forge::put_le(bytes, std::bit_cast<std::uint32_t>(v), 4);
    }
  }
  spec.vertex_section = bytes;
  return spec;
}

VisibleRow row_at(vec3 p, std::uint32_t fade = 127, std::uint32_t near = 0) {
  return VisibleRow{{p.x, p.y, p.z}, 1.0f, {0, 0, 0, 1}, {0, 0, fade, near}};
}

class MeshShadingTest : public MeshPassTest {
 protected:
  // A camera at the grid origin looking along −z, a sun towards (1, 1, 1) giving an irradiance of
  // 2, a constant sky of 0.4 and no point lights.
  void light_scene(std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
    view_record_ = vsc::View::make(camera_, {0, 0, 0, 1}, 0, 0.0f, kFov, float(width), float(height), 0.5f);
    write_view_buffer(0, view_record_);
    const float s = std::sin(kSunRadius);
    light_ = vsc::sky::scene_light(vsc::unit_or_zero(vec3(1, 1, 1)), kSunRadius, vec3(2.0f / (kPi * s * s)),
                                   {vec3(0.4f / 0.282094806f)}, 1.0f);
    write_view_buffer(1, light_);
    write_view_buffer(2, 1.0f);
    vsc::LightParams params{};
    params.light_block[0] = vsc::vec4(1.0f, 10000.0f, 1.0f, 0.25f);
    write_view_buffer(3, params);
  }
  // Large lights, then other lights, with z-bins covering every code and tile masks marking
  // every light everywhere (as a lights pass that wrongly binned a large light would).
  void set_lights(std::span<const vsc::Light> lights, std::uint32_t large, std::uint32_t other, bool bin_everything) {
    const std::array<std::uint32_t, 8> counts{0, 0, 0, 0, 0, 0, large, other};
    write_view_buffer(4, counts);
    device_->queue().write_buffer(view_buffers_[5], 0, std::as_bytes(lights));
    std::vector<vsc::LightZBin> bins(256, vsc::LightZBin{0xFFFFFFFFu, 0});
    std::vector<std::uint32_t> masks(2304 * 64, 0);
    if (bin_everything) {
      for (auto& bin : bins) bin = {0, static_cast<std::uint32_t>(lights.size() - 1)};
      const std::uint32_t bits = lights.size() >= 32 ? 0xFFFFFFFFu : (1u << lights.size()) - 1u;
      for (std::uint32_t tile = 0; tile < 2304; ++tile) masks[tile * 64] = bits;
    }
    device_->queue().write_buffer(view_buffers_[6], 0, std::as_bytes(std::span(bins)));
    device_->queue().write_buffer(view_buffers_[7], 0, std::as_bytes(std::span(masks)));
  }

  static constexpr float kSunRadius = 0.0046f;
  static constexpr float kPi = std::numbers::pi_v<float>;
  vsc::GridPos camera_{};
  vsc::View view_record_{};
  vsc::SceneLight light_{};
};

// The ray from the camera through a point of the image (pixels from the top-left corner).
vec3 ray_through(const vsc::View& view, double px, double py) {
  const float x = float(px / view.viewport[0] * 2.0 - 1.0), y = float(1.0 - py / view.viewport[1] * 2.0);
  return vsc::sky_direction(view.inverse, x, y);
}

// A ray from the origin against the mesh's triangles (the instance at `centre`, unrotated,
// unscaled), in double precision.
struct Triangles {
  const MeshSpec& mesh;
  vec3 centre;

  using D3 = std::array<double, 3>;
  static D3 cross(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  }
  static double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
  D3 vertex(std::size_t triangle, int k) const {
    const auto& p = mesh.positions[mesh.indices[3 * triangle + k]];
    return {p[0] + double(centre.x), p[1] + double(centre.y), p[2] + double(centre.z)};
  }
  // The ray's parameter t and the barycentric weights (u, w) of vertices 1 and 2 on the
  // triangle's plane, inside the triangle or not.
  std::optional<std::array<double, 3>> plane(std::size_t triangle, vec3 d) const {
    const D3 v0 = vertex(triangle, 0), v1 = vertex(triangle, 1), v2 = vertex(triangle, 2);
    const D3 e1{v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]}, e2{v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
    const D3 dd{d.x, d.y, d.z};
    const D3 p = cross(dd, e2);
    const double det = dot(e1, p);
    if (std::abs(det) < 1e-14) return std::nullopt;
    const D3 s{-v0[0], -v0[1], -v0[2]};
    const D3 q = cross(s, e1);
    return std::array{dot(e2, q) / det, dot(s, p) / det, dot(dd, q) / det};
  }
  // The nearest triangle the ray meets, and how far inside it the ray passes (its least
  // barycentric weight).
  std::optional<std::pair<std::size_t, double>> first(vec3 d) const {
    std::optional<std::pair<std::size_t, double>> best;
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; 3 * i + 2 < mesh.indices.size(); ++i) {
      const auto hit = plane(i, d);
      if (!hit) continue;
      const auto [t, u, w] = *hit;
      if (u < 0 || w < 0 || u + w > 1 || t <= 0 || t >= nearest) continue;
      nearest = t;
      best = {i, std::min({u, w, 1 - u - w})};
    }
    return best;
  }
  // The position and interpolated vertex normal where the ray meets the triangle's plane: what
  // perspective-correct interpolation gives a fragment of that triangle at the ray's pixel point.
  std::pair<vec3, vec3> attributes(std::size_t triangle, vec3 d) const {
    const auto [t, u, w] = *plane(triangle, d);
    const auto& n0 = mesh.positions[mesh.indices[3 * triangle]];
    const auto& n1 = mesh.positions[mesh.indices[3 * triangle + 1]];
    const auto& n2 = mesh.positions[mesh.indices[3 * triangle + 2]];
    const auto mix = [&](int k) { return float((1 - u - w) * n0[k] + u * n1[k] + w * n2[k]); };
    return {vec3(float(d.x * t), float(d.y * t), float(d.z * t)), vec3(mix(0), mix(1), mix(2))};
  }
};

// The four samples of a pixel in the standard pattern.
constexpr std::array<std::array<double, 2>, 4> kSamples{{{0.375, 0.125}, {0.875, 0.375}, {0.125, 0.625}, {0.625, 0.875}}};

// The sphere's every pixel whose samples all lie on it, against the shading formulas evaluated on
// the CPU: each triangle that covers samples of the pixel is shaded at the pixel's centre (its
// attributes extrapolated there, as the rasteriser does), with the normal's fine screen
// derivatives within the 2 × 2 quad, and weighted by its samples, as the resolve does.
TEST_F(MeshShadingTest, ALitSphereMatchesAPerPixelReference) {
  const MaterialSpec material = plain(0.8f, 0.5f, 0.3f, 0.25f, 0.6f);
  const MeshSpec sphere = true_sphere(material);
  install("sphere", sphere);
  build_all();
  const vec3 centre(0.3f, -0.2f, -4.0f);
  place(std::array{row_at(centre)}, std::vector{std::array{1u, 0u}});
  light_scene();
  const Image image = render(kWidth, kHeight, "lit-sphere.png");

  const Triangles triangles{sphere, centre};
  const vec3 base(0.8f, 0.5f, 0.3f);
  const auto shade = [&](std::size_t triangle, std::uint32_t x, std::uint32_t y) {
    const auto at = [&](std::uint32_t px, std::uint32_t py) {
      return triangles.attributes(triangle, ray_through(view_record_, px + 0.5, py + 0.5));
    };
    const auto [position, normal] = at(x, y);
    const vec3 n = vsc::surface_normal(normal);
    const vec3 dndx = (x & 1u) ? n - vsc::surface_normal(at(x - 1, y).second) : vsc::surface_normal(at(x + 1, y).second) - n;
    const vec3 dndy = (y & 1u) ? n - vsc::surface_normal(at(x, y - 1).second) : vsc::surface_normal(at(x, y + 1).second) - n;
    // The flat normal map's texel (128, 128) in a vanished frame leaves n (to rounding).
    const vec3 mapped = vsc::mapped_normal(n, vec3(0.0f), vec3(0.0f), 128.0f / 255.0f, 128.0f / 255.0f);
    const float r = vsc::antialiased_roughness(std::max(0.6f, vsc::sun_roughness_floor(kSunRadius)), dndx, dndy);
    const vec3 sun = vsc::sun_term(mapped, vsc::unit_or_zero(-position), light_.direction,
                                   vsc::sun_irradiance(light_.sun_radiance, kSunRadius), base, 0.25f, vsc::roughness_a2(r));
    return sun + vsc::ambient_term(base, vsc::sh_irradiance(vsc::harmonics_of(light_), mapped, 1.0f), 1.0f);
  };

  std::uint32_t compared = 0;
  float worst = 0.0f;
  for (std::uint32_t y = 1; y + 1 < kHeight; ++y) {
    for (std::uint32_t x = 1; x + 1 < kWidth; ++x) {
      // The rasteriser snaps vertices to a fraction of a pixel: a sample that close to an edge is
      // its to assign, so such pixels are left out.
      std::map<std::size_t, int> covering;
      bool clear = true;
      for (const auto& [sx, sy] : kSamples) {
        if (const auto t = triangles.first(ray_through(view_record_, x + sx, y + sy))) {
          ++covering[t->first];
          clear = clear && t->second > 0.01;
        }
      }
      int covered = 0;
      for (const auto& [t, n] : covering) covered += n;
      if (covered < 4 || !clear) continue;
      vec3 want(0.0f);
      for (const auto& [t, n] : covering) want += shade(t, x, y) * (float(n) / 4.0f);
      const Rgb& got = image.at(x, y);
      for (int k = 0; k < 3; ++k) {
        const float diff = std::abs(got[k] - want[k]);
        worst = std::max(worst, diff);
        EXPECT_LE(diff, 1e-3f * std::max(1.0f, want[k])) << "at " << x << ", " << y << " channel " << k;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000u);
  RecordProperty("worst_difference", std::to_string(worst));
  // The sun side is brighter than the shadow side, which the sky alone lights.
  EXPECT_GT(image.at(kWidth / 2 + 14, kHeight / 2 - 8)[0], 2.0f * image.at(kWidth / 2 - 4, kHeight / 2 + 14)[0]);
}

// A box that fills a 32 × 32 image, under a given fade word: the pixels it covers.
class FadeTest : public MeshShadingTest {
 protected:
  void SetUp() override {
    MeshShadingTest::SetUp();
    install("wall", box(plain(1, 1, 1, 0, 1)));
    build_all();
  }
  std::vector<bool> covered(std::uint32_t fade, std::uint32_t near = 0, float rate = 0.0f) {
    place(std::array{row_at(vec3(0, 0, -1.5f), fade, near)}, std::vector{std::array{1u, 0u}});
    light_scene(32, 32);
    view_record_.reserved_0[0] = 100.0f;  // near-fade distance
    view_record_.reserved_0[1] = rate;    // near-fade rate
    write_view_buffer(0, view_record_);
    const Image image = render(32, 32, "fade-" + std::to_string(fade) + "-" + std::to_string(near) + ".png");
    std::vector<bool> mask;
    for (const Rgb& p : image.pixels) mask.push_back(p[0] > 0.0f);
    return mask;
  }
};

TEST_F(FadeTest, Level127KeepsEveryPixelAndLevel0None) {
  for (const bool partner : {false, true}) {
    const auto all = covered(127 | (partner ? 128u : 0u));
    EXPECT_EQ(std::count(all.begin(), all.end(), true), 32 * 32);
    const auto none = covered(0 | (partner ? 128u : 0u));
    EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
  }
}

TEST_F(FadeTest, ComplementaryLevelsCoverEachPixelOfABlockExactlyOnce) {
  for (const std::uint32_t level : {1u, 20u, 63u, 64u, 100u, 126u}) {
    const auto outgoing = covered(level);
    const auto incoming = covered((127 - level) | 128u);
    for (std::size_t i = 0; i < outgoing.size(); ++i) {
      EXPECT_NE(outgoing[i], incoming[i]) << "level " << level << " pixel " << i;
    }
    // A level shows its share of each 4 × 4 block: the pixels i with 32 level > 127 (2 i + 1).
    std::uint32_t expected = 0;
    for (std::uint32_t i = 0; i < 16; ++i) expected += 32 * level > 127 * (2 * i + 1) ? 1 : 0;
    EXPECT_EQ(std::count(outgoing.begin(), outgoing.end(), true), 64 * expected) << "level " << level;
  }
}

// The near fade of a near object through alpha to coverage: each step of the object's level
// shows as one more of the 64 samples of a 4 × 4 block, resolved as the block's mean.
TEST_F(FadeTest, TheNearFadeHas64LevelsOverABlock) {
  std::vector<float> means;
  for (std::uint32_t level = 0; level <= 127; ++level) {
    place(std::array{row_at(vec3(0, 0, -1.5f), 127, vsc::kNearObjectBit | level)}, std::vector{std::array{1u, 0u}});
    light_scene(32, 32);
    view_record_.reserved_0[0] = 100.0f;
    view_record_.reserved_0[1] = 1.0f;
    write_view_buffer(0, view_record_);
    const Image image = render(32, 32, "near-" + std::to_string(level) + ".png");
    double sum = 0.0;  // the mean of one 4 × 4 block
    for (std::uint32_t y = 0; y < 4; ++y)
      for (std::uint32_t x = 0; x < 4; ++x) sum += image.at(x + 8, y + 8)[0];
    means.push_back(float(sum / 16.0));
  }
  // Level 0 shows nothing, level 127 everything, and the steps between are the 64 levels: the
  // mean over a block at a level is its sample count / 64 of the full colour.
  const float full_colour = means.back();
  ASSERT_GT(full_colour, 0.0f);
  EXPECT_EQ(means.front(), 0.0f);
  std::set<int> levels;
  for (std::uint32_t level = 0; level <= 127; ++level) {
    std::uint32_t samples = 0;
    for (std::uint32_t i = 0; i < 16; ++i) samples += std::uint32_t(vsc::coverage_alpha(float(level) / 127.0f, i) * 4.0f);
    EXPECT_NEAR(means[level] / full_colour, float(samples) / 64.0f, 2e-3f) << "level " << level;
    levels.insert(int(std::lround(means[level] / full_colour * 64.0f)));
  }
  EXPECT_EQ(levels.size(), 65u) << "64 visible levels and nothing";
}

}  // namespace
}  // namespace vey_render::mesh

namespace vey_render::mesh {
namespace {

vsc::Light point_light(vec3 a, vec3 b, float radius, vec3 colour) {
  vsc::Light light{};
  light.first = vsc::float3_of(a);
  light.radius = radius;
  light.second = vsc::float3_of(b);
  light.colour = vsc::float3_of(colour);
  return light;
}

// A sphere (a mesh material) or a rock box in front of the camera, lit only by point lights.
class LightWalkTest : public MeshShadingTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MeshShadingTest::SetUp();
    const bool rock = GetParam();
    if (rock) {
      ASSERT_TRUE(pass_->set_rock_material(context(), rocks()));
      install("rock-a", box(std::nullopt));
    } else {
      install("sphere", true_sphere(plain(0.9f, 0.9f, 0.9f, 0.0f, 1.0f)));
    }
    build_all();
    place(std::array{row_at(vec3(0, 0, -3.5f))}, std::vector{std::array{1u, 0u}});
    light_scene(kSide, kSide);
    write_view_buffer(1, vsc::sky::scene_light({0, 0, 1}, 0.01f, vec3(0.0f), {}, 1.0f));  // no sun, no sky
  }
  Image lit(std::span<const vsc::Light> lights, std::uint32_t large, std::uint32_t other, bool bin_everything,
            const std::string& name) {
    set_lights(lights, large, other, bin_everything);
    return render(kSide, kSide, std::string(GetParam() ? "rock-" : "mesh-") + name + ".png");
  }
  static constexpr std::uint32_t kSide = 48;
  const vsc::Light near_light_ = point_light(vec3(0.4f, 0.3f, -1.5f), vec3(0.4f, 0.3f, -1.5f), 6.0f, vec3(4.0f));
  const vsc::Light other_light_ = point_light(vec3(-1.0f, -0.5f, -1.8f), vec3(-0.6f, -0.5f, -1.8f), 4.0f, vec3(2.0f, 1.0f, 0.5f));
};

std::size_t lit_pixels(const Image& image) {
  return std::size_t(std::count_if(image.pixels.begin(), image.pixels.end(), [](const Rgb& p) { return p[0] > 0.0f; }));
}

// A large light lights a surface once, even where the bins (wrongly) hold it too, and a light
// walked through its pixel's z-bin and tile lights as it does walked as a large one.
TEST_P(LightWalkTest, ALargeLightLightsOnceAndTheBinnedWalkLightsAlike) {
  const std::array one{near_light_};
  const Image large = lit(one, 1, 0, false, "large-light");
  EXPECT_GT(lit_pixels(large), 200u);
  const Image large_also_binned = lit(one, 1, 1, true, "large-light-also-binned");
  EXPECT_EQ(large.pixels, large_also_binned.pixels) << "the large light lit twice";
  const Image binned = lit(one, 0, 1, true, "binned-light");
  EXPECT_EQ(large.pixels, binned.pixels);
  // Two lights, the first large: each lights once, as both walked as large ones do.
  const std::array two{near_light_, other_light_};
  const Image mixed = lit(two, 1, 1, true, "large-and-binned");
  const Image both_large = lit(two, 2, 0, false, "two-large");
  EXPECT_EQ(mixed.pixels, both_large.pixels);
  EXPECT_NE(mixed.pixels, large.pixels);
  // Bins that are empty light nothing but the large lights.
  EXPECT_EQ(lit(one, 0, 1, false, "binned-nowhere").pixels, std::vector<Rgb>(large.pixels.size(), Rgb{0, 0, 0}));
}

// A segment whose ends coincide lights as a point at its start: as a segment a ten-thousandth of
// a metre long does, within the float target's rounding.
TEST_P(LightWalkTest, AZeroLengthSegmentLightsLikeAPoint) {
  const vec3 a(0.4f, 0.3f, -1.5f);
  const Image zero = lit(std::array{point_light(a, a, 6.0f, vec3(4.0f))}, 1, 0, false, "zero-length-segment");
  const Image tiny = lit(std::array{point_light(a, a + vec3(1e-4f, 0, 0), 6.0f, vec3(4.0f))}, 1, 0, false, "tiny-segment");
  EXPECT_GT(lit_pixels(zero), 200u);
  for (std::size_t i = 0; i < zero.pixels.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(std::isfinite(zero.pixels[i][k]));
      EXPECT_NEAR(zero.pixels[i][k], tiny.pixels[i][k], 1e-3f * std::max(1.0f, tiny.pixels[i][k])) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MeshAndRock, LightWalkTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rock" : "mesh"; });

// A material index past the table draws the default material: white, non-metallic, fully rough
// and flat, exactly as a material of those values does.
TEST_F(MeshShadingTest, AMaterialIndexPastTheTableDrawsTheDefaultMaterial) {
  install("grey", box(plain(0.3f, 0.3f, 0.3f, 0.8f, 0.2f)));
  install("white", box(plain(1, 1, 1, 0, 1)));
  build_all();
  light_scene(64, 64);
  const float s = std::sin(0.5f) / std::sqrt(2.0f), c = std::cos(0.5f);
  const VisibleRow turned{{0, 0, -5}, 1.0f, {s, s, 0.0f, c}, {0, 0, 127, 0}};
  // Slot 0 with the index past the table, then slot 1 alone at the same place.
  device_->queue().write_buffer(pass_->uniforms(), 4, vk::test::bytes_of(std::array{1000u}));
  place(std::array{turned}, std::vector{std::array{1u, 0u}, std::array{0u, 0u}});
  const Image past = render(64, 64, "material-past-the-table.png");
  place(std::array{turned}, std::vector{std::array{0u, 0u}, std::array{1u, 0u}});
  const Image white = render(64, 64, "material-default-values.png");
  EXPECT_GT(lit_pixels(white), 300u);
  EXPECT_EQ(past.pixels, white.pixels);
}

}  // namespace
}  // namespace vey_render::mesh

namespace vey_render::mesh {
namespace {

vey_asset::rock::RockMaterialFile rocks_of(std::array<float, 3> params) {
  auto decoded = vey_asset::rock::RockMaterialFile::decode(vey_asset::forge::RockMaterialSpec{.params = params}.write());
  if (!decoded) throw std::runtime_error("the test rock material did not decode");
  return std::move(*decoded);
}

// A rock box seen face on, lit only by a sky whose light depends on the normal, so each pixel
// shows the rock's textures at its world point and nothing of the view direction.
class RockTilingTest : public MeshShadingTest {
 protected:
  static constexpr std::uint32_t kSide = 64;
  // The face's depth at which one metre across spans 16 pixels.
  static float face_depth() { return 32.0f / std::tan(kFov / 2.0f) / 16.0f; }

  Image draw_rock(vsc::GridPos camera, vec3 position, const std::string& name) {
    camera_ = camera;
    place(std::array{row_at(position)}, std::vector{std::array{1u, 0u}});
    light_scene(kSide, kSide);
    write_view_buffer(1, vsc::sky::scene_light({0, 0, 1}, 0.01f, vec3(0.0f),
                                               {vec3(0.5f), vec3(0.0f), vec3(0.0f), vec3(0.4f, 0.3f, 0.2f)}, 1.0f));
    return render(kSide, kSide, name);
  }
};

// The camera moves 40 steps (5/16 m, no multiple of either tile) along x and the rock stays where
// it is: the face moves 5 pixels on the screen and its pattern moves with it.
TEST_F(RockTilingTest, ThePatternStaysOnTheRockWhenTheCameraMoves) {
  ASSERT_TRUE(pass_->set_rock_material(context(), rocks()));
  install("rock-a", box(std::nullopt));
  build_all();
  const vsc::GridPos first{1073741000, -1073741000, 5};
  const vec3 at(0.2f, 0.0f, -(face_depth() + 1.0f));
  const Image before = draw_rock(first, at, "rock-before.png");
  const Image after = draw_rock({first.x + 40, first.y, first.z}, at - vec3(40.0f / 128.0f, 0, 0), "rock-after.png");
  std::uint32_t compared = 0;
  bool pattern = false;
  for (std::uint32_t y = 20; y < 44; ++y) {
    for (std::uint32_t x = 24; x < 46; ++x) {
      const Rgb& a = before.at(x, y);
      const Rgb& b = after.at(x - 5, y);
      ASSERT_GT(a[0], 0.0f) << x << ", " << y;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 2e-3f * std::max(1.0f, a[k])) << x << ", " << y;
      pattern = pattern || std::abs(a[0] - before.at(24, 20)[0]) > 0.01f;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 24u * 22u);
  EXPECT_TRUE(pattern) << "the face shows a texture, not one colour";
}

// A rock material whose tile lengths round to 0 steps (the file's own lengths are above zero)
// tiles every 1/128 m: finite colours, never a division by zero.
TEST_F(RockTilingTest, TileLengthsOfZeroTileEveryStep) {
  ASSERT_TRUE(pass_->set_rock_material(context(), rocks_of({0.001f, 0.001f, 2.0f})));
  install("rock-a", box(std::nullopt));
  build_all();
  const Image image = draw_rock({0, 0, 0}, vec3(0.2f, 0.0f, -(face_depth() + 1.0f)), "rock-zero-tiles.png");
  std::size_t lit = 0;
  for (const Rgb& p : image.pixels) {
    for (const float v : p) ASSERT_TRUE(std::isfinite(v));
    lit += p[0] > 0.0f ? 1 : 0;
  }
  EXPECT_GT(lit, 500u);
}

}  // namespace
}  // namespace vey_render::mesh

namespace vey_render::mesh {
namespace {

// The camera inside a near object whose own near fade is at 0: the object is dropped and its cap,
// the inside seen through the near plane, fills the view flat in its base colour under the sun's
// irradiance times the cap brightness; a cap level of 0 draws nothing.
TEST_F(MeshShadingTest, ACapShowsTheInsideFlatAtTheCapBrightness) {
  const KindId kind = install("sphere", true_sphere(plain(0.8f, 0.5f, 0.3f, 0.25f, 0.6f)));
  build_all();
  for (const std::uint32_t cap_level : {127u, 0u}) {
    place(std::array{row_at(vec3(0, 0, -0.7f), 127, vsc::kNearObjectBit | (cap_level << 7))},
          std::vector{std::array{1u, 0u}});
    light_scene(32, 32);
    view_record_.reserved_0[0] = 100.0f;  // near-fade distance
    view_record_.reserved_0[1] = 1.0f;    // near-fade rate
    view_record_.reserved_0[2] = 1.0f;    // cap opacity
    view_record_.reserved_1[0] = 0.5f;    // cap brightness
    write_view_buffer(0, view_record_);
    const Image image = render(32, 32, "cap-" + std::to_string(cap_level) + ".png", 3, {kind});
    const vec3 want = cap_level ? vsc::cap_colour(vec3(0.8f, 0.5f, 0.3f), vsc::sun_irradiance(light_.sun_radiance, kSunRadius), 0.5f)
                                : vec3(0.0f);
    for (const Rgb& p : image.pixels) {
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(p[k], want[k], 1e-3f) << "cap level " << cap_level;
    }
  }
}

}  // namespace
}  // namespace vey_render::mesh
