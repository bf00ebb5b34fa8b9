// The impostor pass inside the mesh pass on the device: what `draw` records, and small images of
// its quads and dots drawn from rows placed as the cull pass places them.
#include "vey-render/src/impostor/pass.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shader-common/src/impostor.hpp"
#include "shader-common/src/sky.hpp"
#include "shader-common/src/view.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/tests/support/gpu_test.hpp"
#include "vey-render/tests/support/mesh_pass.hpp"
#include "vey-render/tests/support/box_atlas.hpp"
#include "vey-render/tests/support/pixels.hpp"

namespace vey_render::impostor {
namespace {

using test::box_atlas;
using test::grey_box;
using test::kBoxRadius;
using test::kTile;
using test::kViews;
using test::unorm;

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;
using assets::KindFiles;
using assets::KindId;
using mesh::MeshPass;
using mesh::PipelineId;
using mesh::testing_mesh::VisibleRow;
using vey_asset::forge::MaterialSpec;
using vey_asset::forge::MeshSpec;
using vey_asset::texture::Texture;
using vey_asset::texture::TextureEncoding;
using ::testing::ElementsAre;

KindFiles files(const MeshSpec& spec, bool with_impostor) {
  const auto bytes = spec.write();
  auto decoded = vey_asset::mesh::MeshFile::decode(bytes);
  if (!decoded) throw std::runtime_error("the test mesh did not decode");
  KindFiles f{nullptr, std::nullopt, vey_asset::hash::ContentHash::of(bytes),
              std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*decoded)), std::nullopt};
  if (with_impostor) {
    auto impostor = vey_asset::impostor::ImpostorFile::make(
        box_atlas(), {{0, 0, 0}, kBoxRadius}, kTile, *vey_asset::impostor::ImpostorGrid::make(kViews),
        {0.5f, 0.5f, 0.5f}, {});
    if (!impostor) throw std::runtime_error("the test impostor did not make");
    f.impostor.emplace(vey_asset::hash::ContentHash::of(std::span<const std::uint8_t>(bytes).first(8)),
                       std::make_shared<const vey_asset::impostor::ImpostorFile>(std::move(*impostor)));
  }
  return f;
}

struct Image {
  std::uint32_t side;
  std::vector<std::array<float, 3>> pixels;
  const std::array<float, 3>& at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * side + x]; }
  bool lit(std::uint32_t x, std::uint32_t y) const {
    const auto& p = at(x, y);
    return p[0] + p[1] + p[2] > 1e-3f;
  }
};

// The mesh pass's fixture: the impostors are drawn inside the mesh pass.
class ImpostorPassTest : public mesh::testing_mesh::MeshPassTest {
 protected:
  // Builds the jobs at these indices: the mesh pass's six, then "quads" (6) and "dot" (7).
  void build(std::initializer_list<std::size_t> indices) {
    const pipeline::PipelineContext builder{*device_, std::make_shared<pipeline::ModuleSlots>(),
                                            device_->create_pipeline_cache("pipelines", {})};
    for (const std::size_t i : indices) {
      auto& job = jobs_[i];
      std::get<pipeline::RenderSlot>(job.slot)->set(std::get<vk::RenderPipeline>(job.build(builder)));
    }
  }
  static constexpr std::size_t kQuadsJob = mesh::kPipelineCount, kDotJob = mesh::kPipelineCount + 1;

  KindId install(std::string_view name, const MeshSpec& spec, bool with_impostor) {
    auto kind = pass_->install(context(), *vey_protocol::AssetName::make(name), files(spec, with_impostor));
    if (!kind) throw std::runtime_error("the install failed");
    return *kind;
  }

  // What one `draw` records between the scene pass's beginning and end.
  std::vector<std::string> draw_log() {
    auto log = std::make_shared<vk::testing::CommandLog>();
    vk::testing::log_commands(*device_, log);
    auto colour = texture("scene", 4, vk::TextureFormat::Rgba16Float, vk::TextureUsage::kRenderAttachment, 16);
    auto depth = texture("depth", 4, vk::TextureFormat::Depth32Float, vk::TextureUsage::kRenderAttachment, 16);
    auto encoder = device_->create_command_encoder("frame");
    auto scene = encoder.begin_render_pass({"scene",
                                            {{colour, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0, 0, 0, 1}}},
                                            vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear,
                                                                                 vk::StoreOp::Store, 0.0f},
                                            std::nullopt});
    pass_->draw(scene, *view_, quality::Level{0}, {});
    scene.end();
    device_->queue().submit(encoder.finish());
    device_->poll(vk::Wait::yes);
    vk::testing::log_commands(*device_, nullptr);
    auto lines = log->lines();
    return {lines.begin() + 1, lines.end() - 1};
  }

  vk::Texture texture(const char* label, std::uint32_t samples, vk::TextureFormat format, std::uint32_t use,
                      std::uint32_t side) {
    return device_->create_texture({label, {side, side, 1}, 1, samples, vk::TextureDimension::D2, format, use});
  }

  // Places `rows` (one instance per record named, its row the index in `rows`) and draws them into
  // a `side`² four-sample target, resolved; the camera at the origin looking down −z.
  Image render(std::uint32_t side, const std::vector<VisibleRow>& rows, const std::vector<std::uint32_t>& records,
               float fov = 0.5f) {
    if (pass_->visible().size() < rows.size() * 48) {
      auto grown = pass_->grow_visible(context(), rows.size());
      EXPECT_TRUE(grown.has_value());
      EXPECT_TRUE(pass_->bind(context()).has_value());
    }
    const auto& queue = device_->queue();
    queue.write_buffer(pass_->visible(), 0, std::as_bytes(std::span(rows)));
    const std::uint64_t record_count = pass_->draws().size() / 32;
    for (std::uint32_t r = 0; r < record_count; ++r) {  // no instances but the ones named
      queue.write_buffer(pass_->draws(), 32 * r + 4, vk::test::bytes_of(std::array{0u}));
    }
    for (std::uint32_t i = 0; i < records.size(); ++i) {
      queue.write_buffer(pass_->draws(), 32 * records[i] + 4, vk::test::bytes_of(std::array{1u}));
      queue.write_buffer(pass_->draws(), 32 * records[i] + 20, vk::test::bytes_of(std::array{i}));
    }
    const auto view = sc::View::make({0, 0, 0}, {0, 0, 0, 1}, 0, 0.0f, fov, float(side), float(side), 0.5f);
    queue.write_buffer(view_buffers_[0], 0, std::as_bytes(std::span(&view, 1)));
    sc::SceneLight light{};
    light.direction = sc::unit_or_zero(sc::vec3(0.3f, 0.5f, 0.8f));
    light.radius = 0.01f;
    light.sun_radiance = sc::vec3(10000.0f);
    light.sh[0] = sc::vec4(1.0f, 1.0f, 1.0f, 0.0f);
    queue.write_buffer(view_buffers_[1], 0, std::as_bytes(std::span(&light, 1)));
    sc::SkyParams sky{};
    sky.sky_brightness = 1.0f;
    queue.write_buffer(view_buffers_[2], 0, std::as_bytes(std::span(&sky, 1)));

    namespace usage = vk::TextureUsage;
    auto colour = texture("scene", 4, vk::TextureFormat::Rgba16Float, usage::kRenderAttachment, side);
    auto resolved = texture("resolved", 1, vk::TextureFormat::Rgba16Float, usage::kRenderAttachment | usage::kCopySrc, side);
    auto depth = texture("depth", 4, vk::TextureFormat::Depth32Float, usage::kRenderAttachment, side);
    auto encoder = device_->create_command_encoder("frame");
    auto scene = encoder.begin_render_pass(
        {"scene", {{colour, resolved, vk::LoadOp::Clear, vk::StoreOp::Discard, {0, 0, 0, 1}}},
         vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f}, std::nullopt});
    pass_->draw(scene, *view_, quality::Level{0}, {});
    scene.end();
    queue.submit(encoder.finish());
    return Image{side, vey_render::test::half_rgb(read_texture(resolved, 8))};
  }

};

// Writes images side by side as an 8-bit PNG (clamped), for a look.
void save(const std::vector<const Image*>& images) {
  if (!std::getenv("VEY_TEST_IMAGES")) return;
  const std::uint32_t side = images[0]->side, width = side * std::uint32_t(images.size());
  std::vector<std::uint8_t> rgb(std::size_t{width} * side * 3);
  for (std::size_t i = 0; i < images.size(); ++i)
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x)
        for (int c = 0; c < 3; ++c)
          rgb[(std::size_t{y} * width + i * side + x) * 3 + c] = unorm(images[i]->at(x, y)[c]);
  vey_render::test::save_png("impostors.png", width, side, 3, rgb);
}

TEST_F(ImpostorPassTest, EachKindGetsItsQuadSlotsAfterTheDrawSlotsAndTheirAtlasGroups) {
  install("hull", grey_box(), false);    // draw slot 0; its dot
  install("ghost", grey_box(), true);    // draw slot 1; its impostor, its dot
  const auto& impostors = pass_->impostors();
  EXPECT_EQ(impostors.draws().first_record(), 2u);
  ASSERT_EQ(impostors.draws().slots().size(), 3u);
  EXPECT_TRUE(impostors.draws().slots()[0].dot);
  EXPECT_FALSE(impostors.draws().slots()[1].dot);
  EXPECT_EQ(impostors.draws().slots()[1].kind, 1u);
  ASSERT_EQ(impostors.drawn().size(), 3u);
  EXPECT_FALSE(impostors.drawn()[0].atlas.has_value());
  EXPECT_TRUE(impostors.drawn()[1].atlas.has_value());
  EXPECT_EQ(impostors.draws().uniforms().size(), 3 * impostors.draws().stride());
  EXPECT_EQ(pass_->draws().size(), 5u * 32) << "two draw slots, three quad slots";
}

// The quad kinds the installs hand over: a kind without an impostor is a plain quad over its
// mesh's sphere in its materials' mean colour; one with an impostor copies the atlas's layout,
// sphere and colour factors; each carries its kind row, and a kept re-install keeps them.
TEST_F(ImpostorPassTest, InstallsGiveEachKindItsQuadKindWithItsRow) {
  auto assets = assets::Assets::make(context());
  ASSERT_TRUE(assets.has_value());
  MeshSpec tinted = grey_box();
  tinted.materials = {MaterialSpec{}, MaterialSpec{.name = "trim", .look = {0.1f, 0.3f, 0.9f, 1, 0, 0, 0, 1, 0, 1}}};
  const auto stage = [&](std::string_view name, const MeshSpec& spec, bool with_impostor) {
    auto staged = assets->stage(context(), *vey_protocol::AssetName::make(name), files(spec, with_impostor));
    if (!staged) throw std::runtime_error("the stage failed");
    return std::move(*staged);
  };
  auto first = stage("hull", tinted, false);
  auto& hull = std::get<assets::Staged>(first);
  const auto plain = hull.quad_kinds();
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].views_per_side, 0u);
  EXPECT_EQ(plain[0].radius, kBoxRadius);
  EXPECT_FLOAT_EQ(plain[0].mean_colour.x, 0.3f);
  EXPECT_FLOAT_EQ(plain[0].mean_colour.y, 0.4f);
  EXPECT_FLOAT_EQ(plain[0].mean_colour.z, 0.7f);
  EXPECT_EQ(plain[0].row.tier_count, 2u) << "one mesh tier and the dot";
  hull.commit();

  auto second = stage("ghost", grey_box(), true);
  auto& ghost = std::get<assets::Staged>(second);
  const auto both = ghost.quad_kinds();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].mean_colour.z, plain[0].mean_colour.z) << "the installed kind as it was";
  EXPECT_EQ(both[1].views_per_side, kViews);
  EXPECT_EQ(both[1].cell_size, kTile);
  EXPECT_EQ(both[1].radius, kBoxRadius);
  EXPECT_EQ(both[1].mean_colour.y, 0.5f);
  EXPECT_EQ(both[1].row.tier_count, 3u) << "one mesh tier, the impostor and the dot";
  EXPECT_EQ(both[1].row.first_tier, ghost.tables().kinds[1].first_tier);
  ghost.commit();

  auto again = stage("hull", tinted, false);
  auto& kept = std::get<assets::Kept>(again);
  const auto kept_quads = kept.quad_kinds();
  ASSERT_EQ(kept_quads.size(), 2u);
  EXPECT_FLOAT_EQ(kept_quads[0].mean_colour.y, 0.4f);
  EXPECT_EQ(kept_quads[0].row.first_tier, assets->tables().kinds[0].first_tier);
  EXPECT_EQ(kept_quads[1].views_per_side, kViews);
}

// Only impostors before the four main pipelines; the view group and indices set once, the
// pipeline only when it changes, each slot's uniform by its offset and its record after the draw slots.
TEST_F(ImpostorPassTest, DrawRecordsEveryQuadSlotInOrderOnceBothPipelinesAreBuilt) {
  install("hull", grey_box(), false);
  install("ghost", grey_box(), true);
  EXPECT_THAT(draw_log(), ElementsAre("push_debug_group Scene/impostors", "pop_debug_group"))
      << "no pipeline built";
  build({kQuadsJob});
  EXPECT_THAT(draw_log(), ElementsAre("push_debug_group Scene/impostors", "pop_debug_group")) << "no dot pipeline";
  build({kDotJob});
  EXPECT_THAT(draw_log(),
              ElementsAre("push_debug_group Scene/impostors",
                          // the hull's dot, after which the view group and the indices stay bound
                          "set_pipeline", "set_bind_group 0", "set_index_buffer", "set_bind_group 1 0",
                          "draw_indexed_indirect 64",
                          // the ghost's impostor, then its dot
                          "set_pipeline", "set_bind_group 2", "set_bind_group 1 256", "draw_indexed_indirect 96",
                          "set_pipeline", "set_bind_group 1 512", "draw_indexed_indirect 128", "pop_debug_group"));
  // With the main pipelines the meshes come first and the impostors stay last.
  build({0, 1, 2, 3, 4, 5});
  const auto lines = draw_log();
  const auto impostors = std::ranges::find(lines, "push_debug_group Scene/impostors");
  ASSERT_NE(impostors, lines.end());
  EXPECT_EQ(std::ranges::count(lines.begin(), impostors, "draw_indexed_indirect 0"), 1);
  EXPECT_EQ(std::ranges::count(impostors, lines.end(), "draw_indexed_indirect 96"), 1);
}

// A one-pixel object: a disc of radius 1 (the 2 × 2 pixels around its centre on a pixel corner),
// at 3/4 of the brightness of a two-pixel object, which has the same disc.
TEST_F(ImpostorPassTest, AOnePixelObjectDrawsADotOfRadiusOnePixelDimmedToThreeQuarters) {
  constexpr std::uint32_t kSide = 64;
  install("hull", grey_box(), false);  // draw slot 0, dot record 1
  build({kQuadsJob, kDotJob});
  const float projection_scale = 1.0f / std::tan(0.25f);
  const auto at_size = [&](float pixels) {
    const float d = kBoxRadius * projection_scale * float(kSide) / pixels;
    return render(kSide, {VisibleRow{{0.0f, 0.0f, -d}, 1.0f, {0, 0, 0, 1}, {0, 0, 127, 0}}}, {1});
  };
  // Just over two pixels: at exactly two, rounding decides on which side of the dimming's step the
  // reference falls.
  const Image one = at_size(1.0f), two = at_size(2.002f), four = at_size(4.0f);
  save({&one, &two, &four});
  const auto lit_count = [](const Image& image) {
    std::uint32_t n = 0;
    for (std::uint32_t y = 0; y < image.side; ++y)
      for (std::uint32_t x = 0; x < image.side; ++x) n += image.lit(x, y);
    return n;
  };
  for (const std::uint32_t y : {31u, 32u})
    for (const std::uint32_t x : {31u, 32u}) {
      ASSERT_TRUE(one.lit(x, y)) << x << ", " << y;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(one.at(x, y)[c] / two.at(x, y)[c], 0.75f, 0.004f) << x << ", " << y;
    }
  EXPECT_EQ(lit_count(one), 4u) << "radius 1: the pixels within 1.5 of the centre";
  EXPECT_EQ(lit_count(two), 4u);
  EXPECT_EQ(lit_count(four), 16u) << "radius 2: the 4 × 4 pixels within 2.5";
}

TEST_F(ImpostorPassTest, ACameraInsideTheBoundingSphereDrawsNoQuad) {
  constexpr std::uint32_t kSide = 32;
  install("ghost", grey_box(), true);  // draw slot 0, impostor record 1, dot record 2
  build({kQuadsJob, kDotJob});
  const auto row = [](float z) { return VisibleRow{{0.0f, 0.0f, z}, 1.0f, {0, 0, 0, 1}, {0, 0, 127, 0}}; };
  const auto lit_pixels = [](const Image& image) {
    return std::ranges::count_if(image.pixels, [](const auto& p) { return p[0] + p[1] + p[2] > 1e-3f; });
  };
  for (const std::uint32_t record : {1u, 2u}) {
    EXPECT_GT(lit_pixels(render(kSide, {row(-3.0f)}, {record}, 1.2f)), 0) << "outside the sphere: " << record;
    EXPECT_EQ(lit_pixels(render(kSide, {row(-1.7f)}, {record}, 1.2f)), 0) << "inside: " << record;
    EXPECT_EQ(lit_pixels(render(kSide, {row(-1.0f)}, {record}, 1.2f)), 0) << "inside: " << record;
  }
}

// The box's impostor near the camera: fade 127 keeps every pixel it covers, 0 none, and a level
// with its complement (bit 7 flipped) splits them exactly.
TEST_F(ImpostorPassTest, FadeLevelsDitherTheImpostorAndComplementsCoverEachPixelOnce) {
  constexpr std::uint32_t kSide = 32;  // rows of 256 bytes, as a copy to a buffer needs
  install("ghost", grey_box(), true);  // impostor record 1
  build({kQuadsJob, kDotJob});
  const auto faded = [&](std::uint32_t fade) {
    return render(kSide, {VisibleRow{{0.0f, 0.0f, -4.0f}, 1.0f, {0, 0, 0, 1}, {0, 0, fade, 0}}}, {1}, 1.0f);
  };
  const Image full = faded(127);
  std::uint32_t covered = 0;
  for (const auto& p : full.pixels) covered += p[0] + p[1] + p[2] > 1e-3f;
  ASSERT_GT(covered, kSide * kSide / 8) << "the box covers a good part of the view";
  const Image none = faded(0);
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x) EXPECT_FALSE(none.lit(x, y)) << x << ", " << y;
  for (const std::uint32_t level : {32u, 64u, 100u}) {
    const Image a = faded(level), b = faded((127 - level) | 128u);
    std::uint32_t kept = 0;
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) {
        if (!full.lit(x, y)) continue;
        EXPECT_NE(a.lit(x, y), b.lit(x, y)) << level << " at " << x << ", " << y;
        kept += a.lit(x, y);
      }
    }
    EXPECT_GT(kept, 0u) << level;
    EXPECT_LT(kept, covered) << level;
  }
}

// A turned box seen between atlas views, drawn as its mesh and as its impostor: the silhouettes
// agree (intersection over union at least 0.9).
TEST_F(ImpostorPassTest, ADistantBoxsImpostorSilhouetteMatchesItsMesh) {
  constexpr std::uint32_t kSide = 128;
  install("ghost", grey_box(), true);  // draw slot 0, impostor record 1
  build({0, 1, 2, 3, 4, 5, kQuadsJob, kDotJob});
  const float s = std::sin(0.4f), c = std::cos(0.4f);
  const sc::vec3 axis = sc::unit_or_zero(sc::vec3(1.0f, 0.7f, 0.2f));
  const std::vector rows{VisibleRow{{0.6f, -0.4f, -12.0f}, 1.0f, {axis.x * s, axis.y * s, axis.z * s, c}, {0, 0, 127, 0}}};
  const Image mesh = render(kSide, rows, {0});
  const Image quad = render(kSide, rows, {1});
  save({&mesh, &quad});
  std::uint32_t both = 0, either = 0, mesh_count = 0;
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x) {
      both += mesh.lit(x, y) && quad.lit(x, y);
      either += mesh.lit(x, y) || quad.lit(x, y);
      mesh_count += mesh.lit(x, y);
    }
  EXPECT_GT(mesh_count, 600u) << "the box covers a good part of the image";
  ASSERT_GT(either, 0u);
  EXPECT_GE(double(both) / double(either), 0.9) << both << " of " << either;
}

}  // namespace
}  // namespace vey_render::impostor
