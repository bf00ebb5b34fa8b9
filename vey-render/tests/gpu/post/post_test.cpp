// The post pass on the device, held against a CPU model built from the shared maths: the exposure
// state the kernels write, the bloom chain's base level and the tone-mapped output of each
// operator. With VEY_TEST_IMAGES set to a folder, each operator's output is also written there as a
// PNG for a person to look at.
#include "vey-render/src/post/pass.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"
#include "vey-render/tests/support/pixels.hpp"

namespace vey_render::post {
namespace {

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;
using sc::vec2;
using sc::vec3;
using Clock = ExposureClock::Clock;

constexpr pass::Size kTarget{160, 96};
constexpr std::uint32_t kBlock = 4;  // the scene is flat over 4 × 4 blocks: the histogram's samples are exact
const Clock::time_point kT0{std::chrono::seconds(1000)};

// A linear image of RGB texels, row by row.
struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<vec3> texels;
  [[nodiscard]] vec3 at(int x, int y) const {
    x = std::clamp(x, 0, int(width) - 1);
    y = std::clamp(y, 0, int(height) - 1);
    return texels[std::size_t(y) * width + std::size_t(x)];
  }
  // Linear filtering with clamp to edge at texture coordinates `uv`, as the "post" sampler does.
  [[nodiscard]] vec3 sample(vec2 uv) const {
    const float x = uv.x * float(width) - 0.5f, y = uv.y * float(height) - 0.5f;
    const float x0 = std::floor(x), y0 = std::floor(y);
    const float fx = x - x0, fy = y - y0;
    const int ix = int(x0), iy = int(y0);
    const vec3 top = at(ix, iy) * (1.0f - fx) + at(ix + 1, iy) * fx;
    const vec3 bottom = at(ix, iy + 1) * (1.0f - fx) + at(ix + 1, iy + 1) * fx;
    return top * (1.0f - fy) + bottom * fy;
  }
  [[nodiscard]] vec3 sample(const SampleWindow& w, vec2 p) const { return sample(sc::window_uv(w, p)); }
};

vec2 plus(vec2 a, vec2 b) { return vec2(a.x + b.x, a.y + b.y); }

std::uint16_t float_to_half(float f) {
  const auto half = static_cast<_Float16>(f);
  std::uint16_t h;
  std::memcpy(&h, &half, 2);
  return h;
}

// A dim gradient with three bright blocks, the kind of scene that blooms.
Image scene_image() {
  Image image{kTarget.width, kTarget.height, {}};
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const float bx = float(x / kBlock), by = float(y / kBlock);
      vec3 c(0.01f + 0.4f * bx / 40.0f, 0.03f + 0.02f * by / 24.0f, 0.08f + 0.3f * by / 24.0f);
      if (x / kBlock == 10 && y / kBlock == 8) c = vec3(60.0f, 60.0f, 60.0f);
      if (x / kBlock == 28 && y / kBlock == 14) c = vec3(90.0f, 25.0f, 4.0f);
      if (x / kBlock >= 30 && x / kBlock <= 31 && y / kBlock >= 4 && y / kBlock <= 5) c = vec3(2.0f, 6.0f, 12.0f);
      // Held as the scene target holds it, so that the model bins what the device bins.
      image.texels.push_back(vec3(vey_render::test::half_to_float(float_to_half(c.x)), vey_render::test::half_to_float(float_to_half(c.y)),
                                  vey_render::test::half_to_float(float_to_half(c.z))));
    }
  }
  return image;
}

// The bloom chain of the model: the prefilter, then down and up through the levels, each level
// kept in the texture's 16-bit floats.
std::vector<Image> bloom_chain(const Image& scene, const PostTuning& tuning, const PostPlacement& at, float exposure) {
  std::vector<Image> mips;
  for (std::uint32_t m = 0; m < at.chain.mips(); ++m) {
    const pass::Size s = at.chain.mip_size(m);
    mips.push_back({s.width, s.height, std::vector<vec3>(std::size_t(s.width) * s.height, vec3(0.0f))});
  }
  const auto to_half = [](vec3 c) {
    return vec3(vey_render::test::half_to_float(float_to_half(c.x)), vey_render::test::half_to_float(float_to_half(c.y)), vey_render::test::half_to_float(float_to_half(c.z)));
  };
  for (const ChainPass& p : at.chain.passes) {
    const BloomParams b = bloom_params(tuning, at, p);
    const Image& source = p.step == ChainStep::Prefilter ? scene : mips[p.source_mip];
    Image& target = mips[p.target_mip];
    const Image before = target;
    const pass::Size region = mip_region(at, p.target_mip);
    for (std::uint32_t y = 0; y < region.height; ++y) {
      for (std::uint32_t x = 0; x < region.width; ++x) {
        const vec2 q = sc::window_position(b.source, vec2(float(x) + 0.5f, float(y) + 0.5f));
        vec3 out;
        if (p.step == ChainStep::Up) {
          vec3 taps[9];
          for (int i = 0; i < 9; ++i) taps[i] = source.sample(b.source, plus(q, vec2(float(i % 3 - 1), float(i / 3 - 1))));
          out = before.at(int(x), int(y)) + sc::up_mix(taps);
        } else {
          vec3 taps[13];
          for (int i = 0; i < 13; ++i) {
            taps[i] = source.sample(b.source, plus(q, sc::bloom_tap_offset(i)));
            if (p.step == ChainStep::Prefilter) taps[i] = sc::soft_threshold(taps[i], exposure, b.threshold, b.knee, b.clamp_);
          }
          out = p.step == ChainStep::Prefilter ? sc::prefilter_mix(taps) : sc::down_mix(taps);
        }
        target.texels[std::size_t(y) * target.width + x] = to_half(out);
      }
    }
  }
  return mips;
}

class PostPassTest : public vey_render::test::GpuPassTest<PostPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    if (HasFatalFailure()) return;
    settings_.quality[quality::Knob::RenderScale] = quality::Level{8};
    auto targets = pass::Targets::make(context(), {kTarget.width, kTarget.height}, 8);
    ASSERT_TRUE(targets);
    targets_.emplace(std::move(*targets));
    // The scene arrives by a copy here, where the frame resolves it.
    auto resolved = memory_->texture(
        *device_,
        {"resolved", {kTarget.width, kTarget.height, 1}, 1, 1, vk::TextureDimension::D2, vk::TextureFormat::Rgba16Float,
         vk::TextureUsage::kRenderAttachment | vk::TextureUsage::kTextureBinding | vk::TextureUsage::kCopyDst},
        memory::Subsystem::Targets);
    ASSERT_TRUE(resolved);
    targets_->resolved.texture = std::move(*resolved);
    write_scene(scene_);
    output_ = device_->create_texture({"output", {kTarget.width, kTarget.height, 1}, 1, 1, vk::TextureDimension::D2,
                                       kOutput, vk::TextureUsage::kRenderAttachment | vk::TextureUsage::kCopySrc});
    scene_light_ = device_->create_buffer({"scene light", 176, vk::BufferUsage::kUniform});
    make_pass(*targets_);
  }

  PostPassTest() : GpuPassTest(kOutput) {}

  void write_scene(const Image& image) {
    std::vector<std::uint16_t> halves;
    for (const vec3& c : image.texels) {
      for (float v : {c.x, c.y, c.z, 1.0f}) halves.push_back(float_to_half(v));
    }
    device_->queue().write_texture(targets_->resolved.texture.get(), 0, std::as_bytes(std::span(halves)), image.width * 8);
  }

  [[nodiscard]] PostView open() {
    auto view = pass_->open_view(context(), scene_light_);
    EXPECT_TRUE(view);
    return std::move(*view);
  }

  [[nodiscard]] PostTarget post_target(const PostTuning& tuning, timing::ViewTiming* timing) const {
    return {output_, {0, 0}, {view_.width, view_.height}, view_, tuning, timing};
  }

  void record(PostView& view, const PostTuning& tuning, Clock::time_point now, timing::ViewTiming* timing = nullptr) {
    auto encoder = device_->create_command_encoder("post");
    pass_->record_at(device_->queue(), view, encoder, post_target(tuning, timing), now);
    device_->queue().submit(encoder.finish());
    device_->poll(vk::Wait::yes);
  }

  [[nodiscard]] ExposureState state(const PostView& view) {
    const auto bytes = read(view.state.get(), 0, sizeof(ExposureState));
    ExposureState s{};
    std::memcpy(&s, bytes.data(), sizeof s);
    return s;
  }

  [[nodiscard]] Image bloom_base() {
    const vk::Texture& base = pass_->images().levels.front();
    const auto bytes = read_texture(base, 8);
    Image image{base.descriptor().size.width, base.descriptor().size.height, {}};
    for (const auto& [r, g, b] : vey_render::test::half_rgb(bytes)) image.texels.emplace_back(r, g, b);
    return image;
  }

  [[nodiscard]] PostPlacement placement() const {
    return {view_, {0, 0}, {view_.width, view_.height}, kTarget, pass_->chain()};
  }

  static constexpr vk::TextureFormat kOutput = vk::TextureFormat::Rgba8Unorm;
  std::optional<pass::Targets> targets_;
  pass::Viewport view_{0, 0, kTarget.width, kTarget.height};  // in the scene target; drawn at the output's corner
  vk::Texture output_;
  vk::Buffer scene_light_;
  Image scene_ = scene_image();
  PostTuning tuning_ = PostTuning::from(quality::Tuning::defaults().post);
};

TEST_F(PostPassTest, NothingIsRecordedUntilTheSixPipelinesAreBuiltThenTheFirstRecordStartsAtTheFloor) {
  EXPECT_EQ(jobs_.size(), 6u);
  EXPECT_TRUE(pass_->encodes_srgb()) << "the output takes its values as they are";
  PostView view = open();
  auto log = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(*device_, log);
  record(view, tuning_, kT0);
  vk::testing::log_commands(*device_, nullptr);
  EXPECT_TRUE(log->lines().empty());
  EXPECT_FALSE(view.clock.started()) << "the exposure clock waits for the pipelines too";

  build_pipelines();
  ASSERT_TRUE(pass_->ready());
  record(view, tuning_, kT0 + std::chrono::seconds(5));
  // A frame time of 0 keeps the EV that the first record writes: the floor, at its exposure.
  const ExposureState s = state(view);
  EXPECT_EQ(s.ev, tuning_.ev_floor);
  EXPECT_FLOAT_EQ(s.exposure, tuning_.first_state().exposure);
  // The reduce clears the shared histogram for the next view.
  EXPECT_EQ(read_words(pass_->histogram(), 256), std::vector<std::uint32_t>(256, 0u));
}

// The histogram's bins from the model: one sample per 4 × 4 block, no glare.
std::array<std::uint32_t, 256> model_bins(const Image& scene, const ExposureParams& p) {
  std::array<std::uint32_t, 256> bins{};
  for (std::uint32_t y = 0; y < p.histogram_height; ++y) {
    for (std::uint32_t x = 0; x < p.histogram_width; ++x) {
      const vec3 c = scene.sample(p.scene, sc::window_position(p.scene, vec2(float(x), float(y))));
      ++bins[sc::exposure_bin(sc::histogram_luminance(c, vec3(0.0f), p.glare_strength, p.glare_weight))];
    }
  }
  return bins;
}

TEST_F(PostPassTest, TheExposureAdaptsAsTheSharedReduceComputesIt) {
  build_pipelines();
  PostTuning tuning = tuning_;
  tuning.bloom_strength = 0.0f;  // no glare: every sample of the flat blocks is exact, so the bins are
  PostView view = open();
  const PostPlacement at = placement();
  // The first frame, a short one, one longer than the cap of 0.1 s, and a steady run.
  const std::array<Clock::time_point, 5> times{kT0, kT0 + std::chrono::milliseconds(50),
                                               kT0 + std::chrono::milliseconds(350), kT0 + std::chrono::milliseconds(450),
                                               kT0 + std::chrono::milliseconds(550)};
  ExposureState previous = tuning.first_state();
  std::optional<Clock::time_point> last;
  for (const Clock::time_point t : times) {
    const float frame_time = last ? std::chrono::duration<float>(t - *last).count() : 0.0f;
    last = t;
    record(view, tuning, t);
    const ExposureParams p = exposure_params(tuning, at, frame_time);
    auto bins = model_bins(scene_, p);
    const ExposureState expected = sc::reduce_exposure(bins.data(), p, vec3(0.0f), 0.0f, previous);
    const ExposureState got = state(view);
    // The bins agree exactly; the device's exp2, log2 and exp are within a few ulps of the CPU's.
    EXPECT_NEAR(got.ev, expected.ev, 1e-5f) << frame_time;
    EXPECT_NEAR(got.exposure, expected.exposure, 1e-5f * expected.exposure) << frame_time;
    if (frame_time > 0.0f) {
      EXPECT_GT(got.ev, previous.ev) << "a bright scene raises the EV from the floor";
    }
    previous = got;
  }
}

TEST_F(PostPassTest, TheBloomBaseIsTheCpuChainOfTheSharedFilters) {
  build_pipelines();
  // The whole target, and a view inside it whose left edge lies just past the first bright block:
  // its taps clamp at the view's own edges, so none of that block may bloom into it.
  for (const pass::Viewport v : {pass::Viewport{0, 0, kTarget.width, kTarget.height}, pass::Viewport{44, 20, 96, 64}}) {
    view_ = v;
    PostView view = open();
    auto timing = timing::ViewTiming::open(context());
    ASSERT_TRUE(timing && *timing) << "lavapipe has timestamp queries";
    record(view, tuning_, kT0, &**timing);
    // The bloom's first and last passes, the exposure pass and the tone map pass are timed.
    timing::Written timed;
    for (std::uint32_t slot = kBloomStartSlot; slot <= kTonemapEndSlot; ++slot) timed.set(slot);
    EXPECT_EQ((**timing).written(), timed);
    // The prefilter reads the exposure before this frame's reduce: the first state's.
    const std::vector<Image> model = bloom_chain(scene_, tuning_, placement(), tuning_.first_state().exposure);
    const Image got = bloom_base();
    ASSERT_EQ(got.texels.size(), model.front().texels.size());
    const pass::Size region = mip_region(placement(), 0);
    float brightest = 0.0f;
    std::size_t off = 0;
    for (std::uint32_t y = 0; y < region.height; ++y) {
      for (std::uint32_t x = 0; x < region.width; ++x) {
        const std::size_t i = std::size_t(y) * got.width + x;
        for (int c = 0; c < 3; ++c) {
          const float want = model.front().texels[i][c];
          brightest = std::max(brightest, want);
          // Half floats and the sampler's 8-bit filter weights.
          if (std::abs(got.texels[i][c] - want) > 1e-3f + 2e-2f * std::abs(want)) ++off;
        }
      }
    }
    EXPECT_EQ(off, 0u) << v.x << "," << v.y;
    EXPECT_GT(brightest, 0.1f) << "the bright blocks bloom";
  }
}

TEST_F(PostPassTest, EachOperatorMapsTheExposedSceneAndBloomIntoTheOutput) {
  build_pipelines();
  for (const std::uint32_t op : {0u, 1u, 2u, 3u}) {
    PostTuning tuning = tuning_;
    tuning.tonemap = op;
    PostView view = open();
    record(view, tuning, kT0);
    const Image bloom = bloom_base();
    const float exposure = state(view).exposure;
    const TonemapParams p = tonemap_params(tuning, placement(), true);
    const auto bytes = read_texture(output_, 4);
    int worst = 0;
    for (std::uint32_t y = 0; y < kTarget.height; ++y) {
      for (std::uint32_t x = 0; x < kTarget.width; ++x) {
        const vec2 f(float(x) + 0.5f, float(y) + 0.5f);
        vec3 c = scene_.sample(p.scene, sc::window_position(p.scene, f));
        c = c + bloom.sample(p.bloom, sc::window_position(p.bloom, f)) * p.bloom_strength;
        const vec3 want = sc::srgb_encode(sc::tonemap(c * exposure, op, p.gt7));
        for (int k = 0; k < 3; ++k) {
          const int got = int(bytes[(std::size_t(y) * kTarget.width + x) * 4 + std::size_t(k)]);
          worst = std::max(worst, std::abs(got - int(std::lround(want[k] * 255.0f))));
        }
      }
    }
    EXPECT_LE(worst, 1) << "operator " << op;
    vey_render::test::save_png("post-operator-" + std::to_string(op) + ".png", kTarget.width, kTarget.height, 4, bytes);
  }
}

}  // namespace
}  // namespace vey_render::post
