// The half-resolution passes of the smoke: the half depth ranges of each 2 × 2 block of planar
// depth, and the composite that brings the half smoke back, blending where the four half texels
// lie at one depth (a spread of 2 % of the nearest included) and taking one texel at an edge;
// where no half texel holds anything the target stays as it was.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cmath>
#include <cstring>
#include <vector>

#include "shader-common/src/smoke.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/src/smoke/sprites/pass.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"
#include "vey-render/tests/support/smoke_file.hpp"

namespace vey_render::smoke::sprites {
namespace {

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;
using Colour = std::array<float, 4>;

// The GPU tests all work on this 8 × 8 target and its 4 × 4 half. kHalf must stay kSide / 2,
// because the expected values pair half texel i with full-resolution pixels 2i and 2i + 1.
constexpr std::uint32_t kSide = 8;
constexpr std::uint32_t kHalf = 4;

// Fixture that lets a test fill the passes' input textures from the CPU, run one pass at a time
// and read the result back. A test of the composite writes planar depth, half ranges and half
// smoke, calls composite() and compares output() with values it works out itself.
class CompositeTest : public vey_render::test::GpuPassTest<SpritesPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    // An ASSERT that fails inside the base SetUp only returns from that function, so the failure
    // has to be checked here before the device and pass are used.
    if (HasFatalFailure()) return;
    build_pipelines();
    ASSERT_TRUE(pass_->set_flipbook(context(), test::smoke_file({{{0, 16}}, 4, 1})));
    queue_.emplace(device_->queue());
    const auto uniform = [&](const char* label, std::uint64_t bytes) {
      return device_->create_buffer({label, bytes, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
    };
    view_buffer_ = uniform("view", 192);
    light_params_ = uniform("light params", 176);
    scene_light_ = uniform("scene light", 176);
    sky_ = uniform("sky params", 48);
    cull_ = uniform("cull params", 144);
    auto opened = pass_->open_view(context(), {view_buffer_, light_params_, scene_light_, sky_, cull_});
    ASSERT_TRUE(opened.has_value());
    view_.emplace(std::move(*opened));
    const auto record = sc::View::make(sc::GridPos{0, 0, 0}, sc::vec4(0, 0, 0, 1), 0, 0.0f, 1.0f, kSide, kSide, 0.5f);
    // Copies the whole record to the start of the buffer, so it must fit in the 192 bytes reserved
    // above.
    queue_->write_buffer(view_buffer_, 0, std::as_bytes(std::span(&record, 1)));
    auto targets = pass::Targets::make(context(), {kSide, kSide}, 8);
    ASSERT_TRUE(targets.has_value());
    targets_.emplace(std::move(*targets));
    // The three targets the smoke reads and writes, again with copy usage so the test can fill and
    // read them.
    const auto copyable = [&](pass::Target& target, const char* label, std::uint32_t side, vk::TextureFormat format) {
      // Replaces the texture that Targets::make put there. Since draw() hands over targets_
      // itself, the passes work on these replacements. Side and format must suit the byte counts
      // used by the write helpers and texels().
      target.texture = memory::Tracked<vk::Texture>(
          device_->create_texture({label, {side, side, 1}, 1, 1, vk::TextureDimension::D2, format, kUsage}), counts_,
          0, memory::Subsystem::Targets);
    };
    copyable(targets_->planar_depth, "planar depth", kSide, vk::TextureFormat::R32Float);
    copyable(targets_->half_depth, "half depth", kHalf, vk::TextureFormat::Rg32Float);
    copyable(targets_->half_smoke, "half smoke", kHalf, vk::TextureFormat::Rgba16Float);
    output_ = device_->create_texture(
        {"smoke output", {kSide, kSide, 1}, 1, 1, vk::TextureDimension::D2, vk::TextureFormat::Rgba16Float, kUsage});
  }
  // Releases the view and the targets before the pass, and all three before the base fixture tears
  // down.
  void TearDown() override {
    view_.reset();
    targets_.reset();
    pass_.reset();
    GpuTest::TearDown();
  }

  // Both passes get the same description, so the half ranges and the composite refer to the same
  // targets and the same full-resolution size.
  SpritesDraw draw() const { return SpritesDraw{*device_, *view_, 1, *targets_, {kSide, kSide}, nullptr}; }

  void write_planar(const std::vector<float>& depth) {
    // Expects kSide * kSide depths, row by row; one row is 8 floats, 32 bytes.
    queue_->write_texture(targets_->planar_depth.texture.get(), 0, std::as_bytes(std::span(depth)), kSide * 4);
  }
  // Both vectors hold kHalf * kHalf entries, row by row. A range is two 32-bit floats and a colour
  // four 16-bit halves, so each takes 8 bytes a texel and both uploads use the same row size.
  void write_half(const std::vector<std::array<float, 2>>& ranges, const std::vector<Colour>& smoke) {
    queue_->write_texture(targets_->half_depth.texture.get(), 0, std::as_bytes(std::span(ranges)), kHalf * 8);
    std::vector<std::uint16_t> halves;
    for (const Colour& c : smoke) {
      for (float v : c) halves.push_back(static_cast<std::uint16_t>(sc::half_bits(v)));
    }
    queue_->write_texture(targets_->half_smoke.texture.get(), 0, std::as_bytes(std::span(halves)), kHalf * 8);
  }

  // Overwrites half_depth with ranges computed from the planar depth, so a test that supplies its
  // own ranges must call this before write_half. A failed ASSERT leaves only this helper, not the
  // calling test.
  void record_half() {
    auto encoder = device_->create_command_encoder("half");
    ASSERT_TRUE(pass_->record_half(encoder, draw()));
    queue_->submit(encoder.finish());
  }
  // The composite over a target cleared to `under`.
  void composite(Colour under = {0, 0, 0, 0}) {
    // The clear at the start of the render pass keeps one composite's result from carrying over
    // into the next, which matters where a test composites in a loop.
    auto encoder = device_->create_command_encoder("soft");
    auto pass = encoder.begin_render_pass({"soft smoke",
                                           {{output_, {}, vk::LoadOp::Clear, vk::StoreOp::Store,
                                             {under[0], under[1], under[2], under[3]}}},
                                           std::nullopt,
                                           std::nullopt});
    // EXPECT rather than ASSERT, so that after a failure the render pass is still ended and the
    // encoder still submitted.
    EXPECT_TRUE(pass_->draw_soft(pass, draw()));
    pass.end();
    queue_->submit(encoder.finish());
  }

  // Returns the texture's texels tightly packed, row after row. In the buffer each row takes 256
  // bytes, so side * texel_bytes must not exceed that; a row of 8 texels of 8 bytes fills the
  // first 64.
  std::vector<std::byte> texels(const vk::Texture& texture, std::uint32_t side, std::uint32_t texel_bytes) {
    const std::uint32_t row = 256;
    auto buffer = device_->create_buffer(
        {"texels", std::uint64_t{row} * side, vk::BufferUsage::kCopyDst | vk::BufferUsage::kCopySrc});
    auto encoder = device_->create_command_encoder("texels");
    encoder.copy_texture_to_buffer(texture, 0, buffer, 0, row);
    queue_->submit(encoder.finish());
    const auto padded = read(buffer, 0, buffer.size());
    std::vector<std::byte> packed;
    for (std::uint32_t y = 0; y < side; ++y) {
      // Keeps the used front of each row and drops the padding.
      packed.insert(packed.end(), padded.begin() + y * row, padded.begin() + y * row + side * texel_bytes);
    }
    return packed;
  }
  std::vector<Colour> output() {
    const auto bytes = texels(output_, kSide, 8);
    std::vector<Colour> out(kSide * kSide);
    for (std::size_t i = 0; i < out.size(); ++i) {
      for (int c = 0; c < 4; ++c) {
        std::uint16_t h;
        // The bytes are copied out because the vector holds plain bytes, not 16-bit objects.
        std::memcpy(&h, bytes.data() + i * 8 + c * 2, 2);
        out[i][c] = sc::half_value(h);
      }
    }
    return out;
  }

  // Half texel (i, j)'s colour, each different.
  static Colour smoke_at(std::uint32_t i, std::uint32_t j) {
    // Red rises by 0.2 per column and green by 0.25 per row, so a texel taken from the wrong place
    // misses by far more than the tests' tolerances.
    return {0.1f + 0.2f * float(i), 0.05f + 0.25f * float(j), 0.5f, 0.25f + 0.125f * float(i + j) / 2.0f};
  }
  static std::vector<Colour> smoke_texels() {
    std::vector<Colour> out;
    // Row by row with i running fastest, the order write_half uploads.
    for (std::uint32_t j = 0; j < kHalf; ++j) {
      for (std::uint32_t i = 0; i < kHalf; ++i) out.push_back(smoke_at(i, j));
    }
    return out;
  }

  static constexpr std::uint32_t kUsage = vk::TextureUsage::kRenderAttachment | vk::TextureUsage::kTextureBinding |
                                          vk::TextureUsage::kCopySrc | vk::TextureUsage::kCopyDst;
  std::shared_ptr<memory::Counts> counts_ = std::make_shared<memory::Counts>();
  std::optional<SpritesView> view_;
  std::optional<vk::Queue> queue_;
  std::optional<pass::Targets> targets_;
  vk::Buffer view_buffer_, light_params_, scene_light_, sky_, cull_;
  vk::Texture output_;
};

TEST_F(CompositeTest, HalfDepthHoldsTheNearestAndFarthestOfEachTwoByTwoBlock) {
  std::vector<float> depth(kSide * kSide);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    // Each value is a multiple of 0.5 and so exact in a float, which allows the EXPECT_EQ below.
    // Block (0, 0) holds 1.5, 2, 11.5 and 12, so its range is (1.5, 12).
    for (std::uint32_t x = 0; x < kSide; ++x) depth[y * kSide + x] = 1.0f + float(x) + 10.0f * float(y) + (x % 2 ? 0.0f : 0.5f);
  }
  write_planar(depth);
  record_half();
  const auto bytes = texels(targets_->half_depth.texture.get(), kHalf, 8);
  for (std::uint32_t j = 0; j < kHalf; ++j) {
    for (std::uint32_t i = 0; i < kHalf; ++i) {
      std::array<float, 2> got;
      std::memcpy(got.data(), bytes.data() + (j * kHalf + i) * 8, 8);
      float lo = 1e30f, hi = -1e30f;
      for (std::uint32_t d = 0; d < 4; ++d) {
        // d / 2 picks the row in the block and d % 2 the column: for block (1, 1), d = 3 reads
        // pixel (3, 3).
        const float v = depth[(2 * j + d / 2) * kSide + 2 * i + d % 2];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      EXPECT_EQ(got[0], lo) << i << ", " << j;
      EXPECT_EQ(got[1], hi) << i << ", " << j;
    }
  }
}

TEST_F(CompositeTest, ASpreadOfTwoPercentStillBlendsAndAWiderOneTakesOneTexel) {
  record_half();  // the passes' own writes come first; the test's texels replace them
  struct Case {
    float far;         // every half texel's range is (10, far)
    bool blends;
  };
  // The nearest depth is 10, so 2 % is 0.2: 10.2 lies at the limit and 10.21 just beyond it. As a
  // float 10.2 rounds slightly down, so the first case does not land above the limit.
  for (const Case c : {Case{10.2f, true}, Case{10.21f, false}}) {
    SCOPED_TRACE(c.far);
    // Each pixel lies exactly at the far end of the ranges, so depth favours none of the four half
    // texels and only the weights can decide.
    write_planar(std::vector<float>(kSide * kSide, c.far));
    write_half(std::vector<std::array<float, 2>>(kHalf * kHalf, {10.0f, c.far}), smoke_texels());
    composite();
    const auto out = output();
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) {
        // Maps the pixel's centre into half texel coordinates, where whole numbers are texel
        // centres. Pixel 3 gives 1.25, between texels 1 and 2 with fraction 0.25; pixel 0 gives
        // -0.25, so ix is -1 and fx 0.75. The fraction is always 0.25 or 0.75.
        const float px = (float(x) + 0.5f) * 0.5f - 0.5f, py = (float(y) + 0.5f) * 0.5f - 0.5f;
        const float ix = std::floor(px), iy = std::floor(py), fx = px - ix, fy = py - iy;
        const auto texel = [&](float i, float j) {
          // Repeats the border texel outside the grid. The clamp comes before the conversion
          // because a negative float cannot be converted to an unsigned integer.
          return smoke_at(std::uint32_t(std::clamp(i, 0.0f, 3.0f)), std::uint32_t(std::clamp(j, 0.0f, 3.0f)));
        };
        // Weights and texels share one order: left and right of the upper row, then of the lower.
        // With fx = 0.75 and fy = 0.25 the weights are 0.1875, 0.5625, 0.0625 and 0.1875, so index
        // 1 wins when one texel is taken.
        const std::array<float, 4> w{(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
        const std::array<Colour, 4> t{texel(ix, iy), texel(ix + 1, iy), texel(ix, iy + 1), texel(ix + 1, iy + 1)};
        Colour want{};
        if (c.blends) {
          for (int k = 0; k < 4; ++k) {
            for (int ch = 0; ch < 4; ++ch) want[ch] += w[k] * t[k][ch];
          }
        } else {
          // Every maximum is as near: the largest weight wins, the first on a tie.
          int best = 0;
          for (int k = 1; k < 4; ++k) {
            if (w[k] > w[best]) best = k;
          }
          want = t[best];
        }
        // The target was cleared to zero, so the smoke colour can be compared directly, alpha
        // included.
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(out[y * kSide + x][ch], want[ch], 2e-3f) << x << ", " << y;
      }
    }
  }
}

TEST_F(CompositeTest, AtADepthEdgeEachPixelTakesTheTexelOfItsOwnSide) {
  record_half();
  std::vector<float> planar(kSide * kSide);
  std::vector<std::array<float, 2>> ranges(kHalf * kHalf);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    // The edge runs between pixels 3 and 4, which is also the border between half texels 1 and 2,
    // so each half texel covers a single depth.
    for (std::uint32_t x = 0; x < kSide; ++x) planar[y * kSide + x] = x < kSide / 2 ? 5.0f : 50.0f;
  }
  for (std::uint32_t j = 0; j < kHalf; ++j) {
    for (std::uint32_t i = 0; i < kHalf; ++i) ranges[j * kHalf + i] = i < kHalf / 2 ? std::array{5.0f, 5.0f} : std::array{50.0f, 50.0f};
  }
  write_planar(planar);
  write_half(ranges, smoke_texels());
  composite();
  const auto out = output();
  for (std::uint32_t y = 0; y < kSide; ++y) {
    // Pixels 3 and 4 straddle the edge: their four texels span both depths.
    for (std::uint32_t x : {3u, 4u}) {
      const float py = (float(y) + 0.5f) * 0.5f - 0.5f;
      const float iy = std::floor(py), fy = py - iy;
      // Both rows on the pixel's side have the same depth, so the nearer row wins by weight. The
      // result is y / 2: y = 2 gives py = 0.75 and row 1, y = 1 gives 0.25 and row 0.
      const std::uint32_t j = std::uint32_t(std::clamp(fy > 0.5f ? iy + 1 : iy, 0.0f, 3.0f));
      // Pixel 3 samples at 1.25 and pixel 4 at 1.75, so both reach half columns 1 and 2; each must
      // come out purely as the column of its own depth, with nothing mixed in from the other.
      const Colour want = smoke_at(x == 3 ? 1 : 2, j);
      for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(out[y * kSide + x][ch], want[ch], 1e-3f) << x << ", " << y;
    }
  }
}

TEST_F(CompositeTest, EmptyHalfTexelsLeaveTheTargetAndLightWithoutOpacityStillAdds) {
  record_half();
  // One depth everywhere, so every pixel blends; only the last half texel holds anything, light
  // without opacity (premultiplied, it adds to what lies under it).
  write_planar(std::vector<float>(kSide * kSide, 10.0f));
  std::vector<Colour> smoke(kHalf * kHalf, Colour{0, 0, 0, 0});
  const Colour glow{0.5f, 0.25f, 0.125f, 0.0f};
  // The last entry is half texel (3, 3), the bottom right corner.
  smoke.back() = glow;
  write_half(std::vector<std::array<float, 2>>(kHalf * kHalf, {10.0f, 10.0f}), smoke);
  const Colour under{0.3f, 0.2f, 0.1f, 1.0f};
  composite(under);
  const auto out = output();
  // The bilinear weight of the last half texel (3) along one axis at full-resolution pixel x.
  const auto last_weight = [](std::uint32_t x) {
    const float p = (float(x) + 0.5f) * 0.5f - 0.5f, i = std::floor(p), f = p - i;
    // Both neighbours can clamp to texel 3, and then their weights add up. Pixel 4 gets 0, pixel 5
    // 0.25, pixel 6 0.75, and pixel 7 gets 0.75 + 0.25 = 1.
    return (std::min(i, 3.0f) == 3.0f ? 1.0f - f : 0.0f) + (std::min(i + 1.0f, 3.0f) == 3.0f ? f : 0.0f);
  };
  int lit = 0;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const float w = last_weight(x) * last_weight(y);
      if (w > 0.0f) ++lit;
      for (int ch = 0; ch < 4; ++ch) {
        // With zero opacity the glow does not dim what lies under it, so the weighted light is
        // simply added: red at pixel (7, 7) is 0.3 + 0.5 = 0.8. Where the weight is zero the
        // target must keep its cleared colour.
        EXPECT_NEAR(out[y * kSide + x][ch], under[ch] + w * glow[ch], 2e-3f) << x << ", " << y << " channel " << ch;
      }
    }
  }
  // The count comes from the expected weights, not from the output: pixels 5, 6 and 7 on each axis
  // give 3 × 3. It confirms that the loop above covered both lit and untouched pixels.
  EXPECT_EQ(lit, 9) << "the glow reaches the three last pixels of each axis";
}

}  // namespace
}  // namespace vey_render::smoke::sprites
