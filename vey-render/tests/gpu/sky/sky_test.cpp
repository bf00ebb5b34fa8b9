// The sky pass on the device: the scene light it publishes, the sky file it takes or refuses, the
// ambient light of the sky's small levels, the sky and sun drawn at a few pixels, the flare's
// coverage probes on synthetic depth, and the flare turned off when its pipelines fail. With
// VEY_TEST_IMAGES naming a folder, the drawn images are also written there as PNG files.
#include "vey-render/src/sky/pass.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <optional>
#include <utility>

#include "shader-common/src/post.hpp"
#include "shader-common/src/view.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/render_pipeline.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include <thread>
#include "vey-render/src/colour/tint.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/pixels.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::sky {
namespace {

namespace vk = vey_render::vk;
namespace vsc = vey_shader_common;
using vsc::vec3;
using vsc::vec4;

constexpr pass::Size kSmallSky{64, 32};
constexpr double kSkyPi = std::numbers::pi;

// An unsigned small float (`bits` of mantissa over a 5-bit exponent, bias 15) of a positive
// normal value, its mantissa cut.
std::uint32_t sky_small_float(float v, int bits) {
  int e = 0;
  const float m = std::frexp(v, &e);  // v = m × 2^e, m in [0.5, 1)
  const auto mantissa = static_cast<std::uint32_t>((m * 2.0f - 1.0f) * float(1 << bits));
  return static_cast<std::uint32_t>(e - 1 + 15) << bits | mantissa;
}
std::uint32_t sky_texel(float r, float g, float b) {
  return sky_small_float(r, 6) | sky_small_float(g, 6) << 11 | sky_small_float(b, 5) << 22;
}

// A sky file with its full chain, as the asset reader decodes it: level 0 of one colour, the
// smaller levels of `smaller` (the same colour when not given).
vey_asset::sky::SkyFile sky_file(std::uint32_t width, std::uint32_t height, std::uint32_t value,
                                 std::optional<std::uint32_t> smaller = std::nullopt) {
  vey_asset::forge::Ktx2Spec spec{.vk_format = vey_asset::forge::vk::kB10g11r11Ufloat, .width = width,
                                  .height = height, .zstd = true};
  for (std::uint32_t w = width, h = height;; w = std::max(w / 2, 1u), h = std::max(h / 2, 1u)) {
    const std::uint32_t texel = spec.levels.empty() ? value : smaller.value_or(value);
    vey_asset::forge::Bytes level(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < level.size(); i += 4) std::memcpy(&level[i], &texel, 4);
    spec.levels.push_back(std::move(level));
    if (w == 1 && h == 1) break;
  }
  auto decoded = vey_asset::sky::SkyFile::decode(vey_asset::forge::SkySpec{.textures = {spec.write()}}.write());
  EXPECT_TRUE(decoded);
  return std::move(*decoded);
}

// The rotation that turns the camera's view direction (−z) towards `to`.
vec4 sky_looking_along(vec3 to) {
  const vec3 from(0, 0, -1);
  const vec3 axis = vsc::cross3(from, to);
  const float w = 1.0f + vsc::dot3(from, to);
  if (w < 1e-6f) return vec4(0, 1, 0, 0);  // straight behind: half a turn about y
  const float n = std::sqrt(vsc::length_squared(axis) + w * w);
  return vec4(axis.x / n, axis.y / n, axis.z / n, w / n);
}

// The frame's scene, depth and resolved targets at one size, the resolved one also readable.
struct Shot {
  pass::Target scene, depth, resolved;
  [[nodiscard]] pass::Size size() const { return resolved.size; }

  static Shot make(const vk::Device& device, const memory::Memory& memory, pass::Size size) {
    namespace usage = vk::TextureUsage;
    const auto target = [&](const char* label, std::uint32_t samples, vk::TextureFormat format, std::uint32_t use) {
      auto t = memory.texture(device, {label, {size.width, size.height, 1}, 1, samples, vk::TextureDimension::D2, format, use},
                              memory::Subsystem::Targets);
      EXPECT_TRUE(t);
      return pass::Target{std::move(*t), size};
    };
    return {target("scene", 4, vk::TextureFormat::Rgba16Float, usage::kRenderAttachment),
            target("depth", 4, vk::TextureFormat::Depth32Float, usage::kRenderAttachment | usage::kTextureBinding),
            target("resolved", 1, vk::TextureFormat::Rgba16Float,
                   usage::kRenderAttachment | usage::kTextureBinding | usage::kCopySrc)};
  }
};

class SkyTest : public vk::test::GpuMemoryTest {
 protected:

  // The pass over the targets of a window of `window`, with its pipelines built here at once;
  // `build(label)` false leaves that job's pipeline failed.
  void make(pass::Size window, pass::Size image = kSmallSky,
            const std::function<bool(std::string_view)>& build = {}) {
    targets_.emplace(Shot::make(*device_, *memory_, window));
    auto pass = SkyPass::make(context(), targets_->depth, image, jobs_);
    ASSERT_TRUE(pass);
    pass_.emplace(std::move(*pass));
    const pipeline::PipelineContext built{*device_, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
    for (auto& job : jobs_) {
      if (!build || build(job.label)) pipeline::settle(job.slot, job.build(built));
    }
    view_buffer_ = device_->create_buffer({"view", 192, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
    auto view = pass_->open_view(context(), view_buffer_);
    ASSERT_TRUE(view);
    view_.emplace(std::move(*view));
  }

  // The view of a camera at the origin looking along `towards`, and the sky parameters.
  void aim(vec3 towards, float fov, vsc::SkyParams params = defaults()) {
    const auto size = targets_->size();
    view_data_ = vsc::View::make({0, 0, 0}, sky_looking_along(vsc::unit_or_zero(towards)), 0, 0.0f, fov, float(size.width),
                                 float(size.height), 0.5f);
    device_->queue().write_buffer(view_buffer_, 0, std::as_bytes(std::span(&view_data_, 1)));
    device_->queue().write_buffer(view_->params.get(), 0, std::as_bytes(std::span(&params, 1)));
  }
  static vsc::SkyParams defaults() { return {3, 1.5f, 1, 3.05f, 0.21f, 0.9f, 2.3f, 0.41f, 0.53f, 0.1f, 0.33f, 0.05f}; }

  void set_viewport(vk::RenderPass& pass) {
    const auto size = targets_->size();
    pass.set_viewport(0, 0, float(size.width), float(size.height));
  }
  // The scene pass as the frame records it, with only the sky in it; depth cleared to `depth`
  // (reversed: 0 is nothing in front of the sky).
  void draw_sky(vk::CommandEncoder& encoder) {
    auto pass = encoder.begin_render_pass({"scene",
                                           {{targets_->scene.texture.get(), targets_->resolved.texture.get(),
                                             vk::LoadOp::Clear, vk::StoreOp::Discard, {0, 0, 0, 1}}},
                                           vk::RenderPassDepthStencilAttachment{targets_->depth.texture.get(),
                                                                                vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f},
                                           std::nullopt});
    set_viewport(pass);
    EXPECT_TRUE(pass_->draw(pass, *view_));
    pass.end();
  }
  // Depth cleared to `clear`; with `left_half`, the left half of the viewport at depth 0.5.
  void synthetic_depth(vk::CommandEncoder& encoder, float clear, bool left_half) {
    auto pass = encoder.begin_render_pass(
        {"depth", {}, vk::RenderPassDepthStencilAttachment{targets_->depth.texture.get(), vk::LoadOp::Clear, vk::StoreOp::Store, clear},
         std::nullopt});
    if (left_half) {
      if (!depth_pipeline_) make_depth_pipeline();
      set_viewport(pass);
      pass.set_pipeline(*depth_pipeline_);
      pass.set_bind_group(0, depth_group_);
      pass.set_vertex_buffer(0, depth_vertices_);
      pass.draw(3);
    }
    pass.end();
  }
  void make_depth_pipeline() {
    const auto& d = *device_;
    const auto layout = d.create_bind_group_layout({"camera", {{0, vk::BindingType::Uniform}}});
    vk::RenderPipelineDescriptor p;
    p.label = "left half";
    p.layout = d.create_pipeline_layout("left half", std::array{layout});
    p.vertex_module = d.create_shader_module("placed", vey_render_test_shaders::placed_vert());
    p.buffers = {{12, vk::VertexStepMode::Vertex, {{vk::VertexFormat::Float32x3, 0, 0}}}};
    p.depth_stencil = vk::DepthStencilState{vk::TextureFormat::Depth32Float, true, vk::CompareFunction::Always};
    p.sample_count = 4;
    depth_pipeline_ = d.create_render_pipeline(p);
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto camera = d.create_buffer({"camera", 64, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
    d.queue().write_buffer(camera, 0, vk::test::bytes_of(identity));
    depth_group_ = d.create_bind_group({"camera", layout, {{0, camera}}});
    // Covers clip x from −1 to 0 at every height of the viewport.
    const std::array<float, 9> triangle{-3, -1, 0.5f, 0, -1, 0.5f, 0, 3, 0.5f};
    depth_vertices_ = d.create_buffer({"left half", 36, vk::BufferUsage::kVertex | vk::BufferUsage::kCopyDst});
    d.queue().write_buffer(depth_vertices_, 0, vk::test::bytes_of(triangle));
  }
  // The flare passes as the frame records them.
  void draw_flares(vk::CommandEncoder& encoder) {
    const auto flares = pass_->flares();
    ASSERT_TRUE(flares);
    encoder.clear_buffer(view_->coverage.get());
    for (const bool coverage : {true, false}) {
      auto pass = encoder.begin_render_pass({coverage ? "flare coverage" : "flare",
                                             {{targets_->resolved.texture.get(), {}, vk::LoadOp::Load, vk::StoreOp::Store, {}}},
                                             std::nullopt, std::nullopt});
      set_viewport(pass);
      if (coverage) pass_->draw_coverage(pass, *view_, *flares);
      else pass_->draw_flare(pass, *view_, *flares);
      pass.end();
    }
  }
  void submit(vk::CommandEncoder& encoder) { device_->queue().submit(encoder.finish()); }

  // The resolved scene as linear RGB floats, row by row; written as a PNG when asked.
  std::vector<vec3> resolved(const char* name) {
    const auto texels = vey_render::test::half_rgb(read_texture(targets_->resolved.texture.get(), 8));
    std::vector<vec3> pixels;
    pixels.reserve(texels.size());
    for (const auto& [r, g, b] : texels) pixels.emplace_back(r, g, b);
    save(name, pixels);
    return pixels;
  }
  void save(const char* name, const std::vector<vec3>& pixels) {
    if (!std::getenv("VEY_TEST_IMAGES")) return;
    const auto size = targets_->size();
    // A simple exposure: the brightest pixel at white, then the sRGB curve.
    float top = 0;
    for (const vec3& p : pixels) top = std::max({top, p.x, p.y, p.z});
    std::vector<std::uint8_t> rgb;
    for (const vec3& p : pixels) {
      for (const float c : {p.x, p.y, p.z}) {
        const float v = top > 0 ? std::clamp(c / top, 0.0f, 1.0f) : 0.0f;
        rgb.push_back(static_cast<std::uint8_t>(std::lround(255.0f * std::pow(v, 1.0f / 2.2f))));
      }
    }
    vey_render::test::save_png(name, size.width, size.height, 3, rgb);
  }
  // The words of a buffer the GPU can't copy from, copied by a compute program that reads it as
  // storage (`uniform` false) or as the scene light's uniform block.
  std::vector<std::uint32_t> words_of(const vk::Buffer& buffer, bool uniform) {
    auto& d = *device_;
    const std::uint64_t size = uniform ? 176 : buffer.size();
    auto copy = d.create_buffer({"words", size, vk::test::kStorage});
    const auto first = uniform ? vk::BindingType::Storage : vk::BindingType::ReadOnlyStorage;
    const auto second = uniform ? vk::BindingType::Uniform : vk::BindingType::Storage;
    auto layout = d.create_bind_group_layout({"words", {{0, first}, {1, second}}});
    const auto program = uniform ? vey_render_test_shaders::light_words_comp() : vey_render_test_shaders::copy_words_comp();
    auto pipeline = d.create_compute_pipeline({"words", d.create_pipeline_layout("words", std::array{layout}),
                                               d.create_shader_module("words", program), "main"});
    auto group = uniform ? d.create_bind_group({"words", layout, {{0, copy}, {1, buffer}}})
                         : d.create_bind_group({"words", layout, {{0, buffer}, {1, copy}}});
    auto encoder = d.create_command_encoder("words");
    auto pass = encoder.begin_compute_pass("words");
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, group);
    pass.dispatch(1);
    pass.end();
    submit(encoder);
    return read_words(copy, size / 4);
  }
  float covered() { return std::bit_cast<float>(words_of(view_->coverage.get(), false).at(0)); }
  std::vector<std::uint32_t> light_words() { return words_of(pass_->scene_light_buffer(), true); }

  pass::Jobs jobs_;
  std::optional<Shot> targets_;
  std::optional<SkyPass> pass_;
  vk::Buffer view_buffer_;
  std::optional<SkyView> view_;
  vsc::View view_data_{};
  std::optional<vk::RenderPipeline> depth_pipeline_;
  vk::BindGroup depth_group_;
  vk::Buffer depth_vertices_;
};

TEST_F(SkyTest, TheSceneLightHoldsTheDefaultSunAndABlackSkyByteForByte) {
  make({64, 36});
  // Independently, in double: the normalised direction, π/2 times the 4150 K tint over π sin²(r).
  const double n = std::sqrt(0.4 * 0.4 + 0.6 * 0.6 + 0.7 * 0.7);
  const double radius = 0.0046524228;
  const auto tint = colour::sun_tint(4150.0f);
  const auto words = light_words();
  ASSERT_EQ(words.size(), 44u);
  float f[44];
  std::memcpy(f, words.data(), 176);
  EXPECT_NEAR(f[0], 0.4 / n, 1e-7);
  EXPECT_NEAR(f[1], 0.6 / n, 1e-7);
  EXPECT_NEAR(f[2], 0.7 / n, 1e-7);
  EXPECT_EQ(f[3], 0.0046524228f);
  for (int c = 0; c < 3; ++c) {
    const double want = kSkyPi / 2 * tint[c] / (kSkyPi * std::sin(radius) * std::sin(radius));
    EXPECT_NEAR(f[4 + c], want, want * 2e-6) << c;
  }
  EXPECT_EQ(std::bit_cast<std::uint32_t>(f[7]), 0u);
  for (int i = 8; i < 44; ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(f[i]), 0u) << "black sky, word " << i;
  EXPECT_EQ(memory_->counted(memory::Subsystem::Sky),
            176 + 48 + 16 + std::uint64_t{4} * (64 * 32 + 32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 + 2 + 1));
}

TEST_F(SkyTest, ASkyOfAnotherSizeIsRefusedAndNothingIsWritten) {
  make({64, 36}, {8192, 4096});
  const auto before = light_words();
  const auto refused = pass_->set_sky(device_->queue(), sky_file(4, 2, sky_texel(1, 1, 1)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (assets::InstallError{assets::InstallError::SkySize{{8192, 4096}, {4, 2}}}));
  EXPECT_EQ(light_words(), before);
  // The sky still draws black away from the sun.
  aim(vec3(0, 0.3f, -1), 1.2f);
  auto encoder = device_->create_command_encoder("sky");
  draw_sky(encoder);
  submit(encoder);
  for (const vec3& p : resolved("refused-sky.png")) ASSERT_EQ(p, vec3(0, 0, 0));
}

TEST_F(SkyTest, AConstantSkyGivesOnlyTheConstantAmbientTermAndIsDrawnAtItsBrightness) {
  make({64, 36});
  ASSERT_TRUE(pass_->set_sky(device_->queue(), sky_file(64, 32, sky_texel(0.5f, 0.25f, 1.0f))));
  const auto words = light_words();
  float f[44];
  std::memcpy(f, words.data(), 176);
  // Level 0 is 64 wide: ∫ c · Y₀₀ over the sphere = c · 0.2820948 · 4π, times the ambient scale 5.
  const float rgb[3] = {0.5f, 0.25f, 1.0f};
  for (int c = 0; c < 3; ++c) {
    const double want = rgb[c] * 0.2820948 * 4 * kSkyPi * 5;
    EXPECT_NEAR(f[8 + c], want, want * 2e-3) << c;
  }
  // The others vanish but for the grid's sampling of the sphere: within 0.2 % of the first.
  for (int k = 1; k < 9; ++k) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(f[8 + 4 * k + c], 0.0f, 2e-3f * f[8 + c]) << "coefficient " << k;
  }
  // Looking away from the sun, every pixel is the sky times its brightness, 3.
  aim(vec3(0, -0.2f, 1), 1.2f);
  auto encoder = device_->create_command_encoder("sky");
  draw_sky(encoder);
  submit(encoder);
  for (const vec3& p : resolved("constant-sky.png")) {
    ASSERT_NEAR(p.x, 1.5f, 2e-3f);
    ASSERT_NEAR(p.y, 0.75f, 1e-3f);
    ASSERT_NEAR(p.z, 3.0f, 3e-3f);
  }
}

// A sky set in steps is written a band of at most the budget a step (at least one row): level 0's
// 32 rows of 256 bytes one a step, level 1's two, level 2's four, then levels 3 to 6 (172 bytes)
// in one: 43 steps. Stepped to its end, or finished after a few steps (as a frame that draws the
// sky finishes it), it draws as a sky set whole; a sky set anew replaces one still being written.
TEST_F(SkyTest, ASkySetInStepsIsWrittenABandAStepAndDrawsAsOneSetWhole) {
  make({64, 36});
  const auto& queue = device_->queue();
  const auto expect_sky = [&](vec3 want, const char* name) {
    aim(vec3(0, -0.2f, 1), 1.2f);
    auto encoder = device_->create_command_encoder("sky");
    draw_sky(encoder);
    submit(encoder);
    for (const vec3& p : resolved(name)) {
      ASSERT_NEAR(p.x, want.x, 3e-3f);
      ASSERT_NEAR(p.y, want.y, 3e-3f);
      ASSERT_NEAR(p.z, want.z, 3e-3f);
    }
  };
  ASSERT_TRUE(pass_->set_sky_in_steps(queue, sky_file(64, 32, sky_texel(0.25f, 0.25f, 0.25f))));
  ASSERT_TRUE(pass_->set_sky_in_steps(queue, sky_file(64, 32, sky_texel(1, 1, 1))));
  int steps = 1;
  while (pass_->upload_step(queue, 256)) ++steps;
  EXPECT_EQ(steps, 43);
  EXPECT_FALSE(pass_->upload_step(queue, 256)) << "nothing left to write";
  expect_sky(vec3(3, 3, 3), "stepped-sky.png");

  ASSERT_TRUE(pass_->set_sky_in_steps(queue, sky_file(64, 32, sky_texel(0.5f, 0.25f, 1.0f))));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pass_->upload_step(queue, 256));
  pass_->finish_upload(queue);
  EXPECT_FALSE(pass_->upload_step(queue, 256)) << "nothing left to write";
  expect_sky(vec3(1.5f, 0.75f, 3.0f), "finished-sky.png");
}

TEST_F(SkyTest, EveryPixelReadsTheLevelItsSizeAsksForAcrossTheSeamAndTheMeridians) {
  // Texels larger than pixels, so every pixel reads level 0 (white); a quad whose u jumps by 1
  // between its pixels would fall to the red smaller levels. The views look near u = 0 / 1 (the
  // seam), 0.5, 0.75 and 0.25, away from the sun; each turned a little aside, so that it is
  // rolled and the line of that u crosses quads in many ways.
  make({64, 36});
  ASSERT_TRUE(pass_->set_sky(device_->queue(), sky_file(64, 32, sky_texel(1, 1, 1), sky_texel(4, 0.0625f, 0.0625f))));
  const std::array views{std::pair{vec3(-0.05f, -0.3f, 1), "seam-sky.png"}, std::pair{vec3(0.05f, -0.3f, -1), "half-sky.png"},
                         std::pair{vec3(1, -0.2f, 0.05f), "three-quarter-sky.png"},
                         std::pair{vec3(-1, -0.2f, -0.05f), "quarter-sky.png"}};
  for (const auto& [towards, name] : views) {
    aim(towards, 1.2f);
    auto encoder = device_->create_command_encoder("sky");
    draw_sky(encoder);
    submit(encoder);
    const auto pixels = resolved(name);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // The sky's brightness, 3, times white.
      ASSERT_NEAR(pixels[i].x, 3.0f, 3e-3f) << name << ", column " << i % 64 << ", row " << i / 64;
      ASSERT_NEAR(pixels[i].y, 3.0f, 3e-3f) << name << ", column " << i % 64 << ", row " << i / 64;
    }
  }
}

TEST_F(SkyTest, SkyLevelsAllWiderThan64LeaveTheAmbientAtZero) {
  const auto make_texture = [](std::uint32_t levels) {
    std::vector<vey_asset::texture::LevelBytes> bytes;
    for (std::uint32_t i = 0; i < levels; ++i) {
      std::vector<std::uint8_t> level(std::size_t{128u >> i} * (64u >> i) * 4);
      for (std::size_t t = 0; t < level.size(); t += 4) {
        const std::uint32_t v = sky_texel(1, 1, 1);
        std::memcpy(&level[t], &v, 4);
      }
      bytes.emplace_back(level);
    }
    return vey_asset::texture::Texture::make(vey_asset::texture::TextureEncoding::Rg11b10Float, 128, 64,
                                             std::move(bytes));
  };
  const auto wide = make_texture(1);
  ASSERT_TRUE(wide);
  EXPECT_EQ(ambient(*wide), (std::array<vec3, 9>{}));
  const auto with_small = make_texture(2);
  ASSERT_TRUE(with_small);
  EXPECT_NEAR(ambient(*with_small)[0].x, 0.2820948 * 4 * kSkyPi, 1e-2) << "the 64-wide level is used";
}

TEST_F(SkyTest, ASunDrawnLargerThanItselfKeepsItsPower) {
  make({320, 180});
  auto params = defaults();
  params.sun_min_pixels = 12;  // far above the true radius at this field of view
  const vec3 l = vec3_of(vsc::float3_of(pass_->scene_light().direction));
  const float fov = 0.8f;
  aim(l, fov, params);
  auto encoder = device_->create_command_encoder("sun");
  draw_sky(encoder);
  submit(encoder);
  const auto pixels = resolved("sun-disc.png");
  // Each pixel's solid angle from its direction's spread (camera-space pinhole: the image plane at
  // distance 1 spans 2 tan(fov / 2) over the height).
  const double pitch = 2 * std::tan(fov / 2.0) / 180.0;
  double power[3] = {0, 0, 0};
  for (std::uint32_t y = 0; y < 180; ++y) {
    for (std::uint32_t x = 0; x < 320; ++x) {
      const double px = (x + 0.5 - 160) * pitch, py = (y + 0.5 - 90) * pitch;
      const double omega = pitch * pitch / std::pow(1 + px * px + py * py, 1.5);
      const vec3& p = pixels[std::size_t{y} * 320 + x];
      power[0] += p.x * omega;
      power[1] += p.y * omega;
      power[2] += p.z * omega;
    }
  }
  const auto& light = pass_->scene_light();
  const double r = light.radius;
  const float radiance[3] = {light.sun_radiance.x, light.sun_radiance.y, light.sun_radiance.z};
  for (int c = 0; c < 3; ++c) {
    const double irradiance = radiance[c] * kSkyPi * std::sin(r) * std::sin(r);
    EXPECT_NEAR(power[c], irradiance, irradiance * 0.01) << c;
  }
}

TEST_F(SkyTest, CoverageCountsTheProbesInFrontOfTheSun) {
  make({64, 36});
  const vec3 l = vec3_of(vsc::float3_of(pass_->scene_light().direction));
  struct Case {
    float clear;
    bool left_half;
    float want;
  };
  for (const Case c : {Case{0.0f, false, 0.0f}, Case{0.0f, true, 0.5f}, Case{1.0f, false, 1.0f}}) {
    aim(l, 1.0f);
    auto encoder = device_->create_command_encoder("coverage");
    synthetic_depth(encoder, c.clear, c.left_half);
    draw_flares(encoder);
    submit(encoder);
    EXPECT_EQ(covered(), c.want) << c.clear << " " << c.left_half;
  }
}

TEST_F(SkyTest, TheSunBehindTheCameraIsNeitherCountedNorFlared) {
  make({64, 36});
  const vec3 l = vec3_of(vsc::float3_of(pass_->scene_light().direction));
  for (const bool behind : {false, true}) {
    aim(behind ? -l : l, 1.0f);
    auto encoder = device_->create_command_encoder("flare");
    synthetic_depth(encoder, 1.0f, false);  // the whole view covered: the flare at its floor
    // A black resolved target, so the flare is all that is in it.
    auto clear = encoder.begin_render_pass(
        {"clear", {{targets_->resolved.texture.get(), {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0, 0, 0, 0}}},
         std::nullopt, std::nullopt});
    clear.end();
    draw_flares(encoder);
    submit(encoder);
    EXPECT_EQ(covered(), behind ? 0.0f : 1.0f) << behind;
    float brightest = 0, alpha = 0;
    const auto pixels = resolved(behind ? "flare-behind.png" : "flare.png");
    for (const vec3& p : pixels) brightest = std::max({brightest, p.x, p.y, p.z});
    if (behind) EXPECT_EQ(brightest, 0.0f);
    else EXPECT_GT(brightest, 0.001f);
    static_cast<void>(alpha);
  }
}

TEST_F(SkyTest, FailedFlareJobsAreTwoFeatureOffsAndOnlyTheSkyIsDrawn) {
  pass::Jobs jobs;
  auto targets = Shot::make(*device_, *memory_, {64, 36});
  auto pass = SkyPass::make(context(), targets.depth, kSmallSky, jobs);
  ASSERT_TRUE(pass);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].label, "sky");
  EXPECT_FALSE(jobs[0].optional);
  // The flare jobs, as declared, with a build that fails the way a driver's refusal does: a
  // pipeline of an entry point the module lacks.
  for (auto& job : jobs) {
    if (!job.optional) continue;
    job.build = [label = job.label](const pipeline::PipelineContext& c) -> pipeline::Built {
      return render_pipeline::render_pipeline(c, label, {}, shader::Module::sky, {"no_such_vertex", {}}, {},
                                               std::nullopt, {}, std::nullopt);
    };
  }
  auto record = vey_common::isolation::record::StuckRecord::make([] {}, std::chrono::seconds(1)).value();
  struct Unit {};
  auto tree = vey_common::isolation::tree::SpawnTree<Unit>::make(
                  record.recorded(), "pipeline",
                  [](vey_common::isolation::tree::SpawnTreeNode) -> std::expected<Unit, int> { return Unit{}; })
                  .value();
  auto pool = pipeline::spawn(tree.root(), std::move(jobs), *device_, std::nullopt);
  ASSERT_TRUE(pool);
  std::optional<pipeline::Outcome> outcome;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !outcome && std::chrono::steady_clock::now() < until;) {
    outcome = pool->try_join();
    if (!outcome) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  tree.finish_dropping(std::chrono::seconds(5));
  ASSERT_TRUE(outcome && *outcome);
  std::vector<std::string> labels;
  for (const auto& off : **outcome) {
    labels.push_back(off.label);
    EXPECT_FALSE(off.error.empty()) << off.label;
  }
  EXPECT_THAT(labels, ::testing::UnorderedElementsAre("flare coverage", "flare"));
  EXPECT_FALSE(pass->flares()) << "no flare passes without both pipelines";
  // The sky is still drawn.
  auto view = device_->create_buffer({"view", 192, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
  auto sky_view = pass->open_view(context(), view);
  ASSERT_TRUE(sky_view);
  auto encoder = device_->create_command_encoder("sky");
  auto scene = encoder.begin_render_pass({"scene",
                                          {{targets.scene.texture.get(), targets.resolved.texture.get(),
                                            vk::LoadOp::Clear, vk::StoreOp::Discard, {0, 0, 0, 1}}},
                                          vk::RenderPassDepthStencilAttachment{targets.depth.texture.get(),
                                                                               vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f},
                                          std::nullopt});
  EXPECT_TRUE(pass->draw(scene, *sky_view));
  scene.end();
  submit(encoder);
}

}  // namespace
}  // namespace vey_render::sky
