#include "vey-render/src/post/params.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "vey-render/src/post/pass.hpp"
#include "vey-render/src/quality/tuning.hpp"

namespace vey_render::post {
namespace {

namespace sc = vey_shader_common;

// Where the window sends position p, per axis, before the texel scale.
float source_x(const SampleWindow& w, float p) { return std::clamp(w.origin_x + (p - w.offset_x) * w.step_x, w.low_x, w.high_x); }
float source_y(const SampleWindow& w, float p) { return std::clamp(w.origin_y + (p - w.offset_y) * w.step_y, w.low_y, w.high_y); }

class PostParams : public ::testing::Test {
 protected:
  PostTuning tuning = PostTuning::from(quality::Tuning::defaults().post);
  Chain chain = Chain::plan({1920, 1080});
  // A 700 × 300 view at (100, 40) of the target, shown at (10, 20) on the output at 1400 × 600.
  PostPlacement at{{100, 40, 700, 300}, {10, 20}, {1400, 600}, {1920, 1080}, chain};
};

TEST_F(PostParams, TheLooksDefaultsAreRead) {
  EXPECT_EQ(tuning.tonemap, 3u);
  EXPECT_EQ(tuning.peak_nits, 250.0f);
  EXPECT_EQ(tuning.bloom_threshold, 0.72f);
  EXPECT_EQ(tuning.ev_floor, -3.5f);
  EXPECT_EQ(tuning.mean_ev_cap, 8.0f);
  EXPECT_GT(tuning.sun_luminance, 0.0f);
}

TEST_F(PostParams, ExposureSamplesTheViewOncePerFourPixels) {
  const ExposureParams p = exposure_params(tuning, at, 0.016f);
  EXPECT_EQ(p.histogram_width, 175u);
  EXPECT_EQ(p.histogram_height, 75u);
  // Invocation 0 reads the middle of the view's first 4 × 4 block, the last that of its last.
  EXPECT_EQ(source_x(p.scene, 0), 102.0f);
  EXPECT_EQ(source_y(p.scene, 0), 42.0f);
  EXPECT_EQ(source_x(p.scene, 174), 798.0f);
  EXPECT_EQ(source_y(p.scene, 74), 338.0f);
  EXPECT_EQ(p.scene.high_x, 799.5f);
  EXPECT_EQ(p.scene.texel_x, 1.0f / 1920.0f);
  // The glare reads the top-left 350 × 150 of the bloom base, the same block at half size.
  EXPECT_EQ(source_x(p.glare, 0), 1.0f);
  EXPECT_EQ(source_x(p.glare, 174), 349.0f);
  EXPECT_EQ(source_y(p.glare, 74), 149.0f);
  EXPECT_EQ(p.glare.texel_y, 1.0f / 540.0f);
  EXPECT_EQ(p.frame_time, 0.016f);
  EXPECT_EQ(p.glare_strength, tuning.bloom_strength);
}

TEST_F(PostParams, TonemapMapsOutputPixelsOntoTheView) {
  const TonemapParams p = tonemap_params(tuning, at, true);
  // Twice the view's size: output pixels fall a quarter texel either side of the view's texel
  // centres, and those past the view's edge centres are held at them.
  EXPECT_EQ(source_x(p.scene, 10.5f), 100.5f);
  EXPECT_EQ(source_x(p.scene, 13.5f), 101.75f);
  EXPECT_EQ(source_x(p.scene, 1409.5f), 799.5f);
  EXPECT_EQ(source_y(p.scene, 20.5f), 40.5f);
  EXPECT_EQ(source_x(p.bloom, 10.5f), 0.5f);
  EXPECT_EQ(source_x(p.bloom, 1409.5f), 349.5f);
  EXPECT_EQ(p.encode_srgb, 1u);
  EXPECT_EQ(p.tonemap, 3u);
  EXPECT_EQ(p.gt7.peak, 2.5f);
  tuning.tonemap = 1;
  EXPECT_EQ(tonemap_params(tuning, at, false).gt7.peak, 0.0f);
}

TEST_F(PostParams, BloomPassesReadTheirSourceRegion) {
  const BloomParams pre = bloom_params(tuning, at, chain.passes[0]);
  EXPECT_EQ(source_x(pre.source, 0.5f), 101.0f);  // the corner of the first 2 × 2 scene block
  EXPECT_EQ(pre.source.high_x, 799.5f);
  const BloomParams down = bloom_params(tuning, at, chain.passes[1]);  // base → level 1
  EXPECT_EQ(source_x(down.source, 0.5f), 1.0f);
  EXPECT_EQ(down.source.high_x, 349.5f);
  EXPECT_EQ(down.source.texel_x, 1.0f / 960.0f);
  const BloomParams up = bloom_params(tuning, at, chain.passes.back());  // level 1 → base
  EXPECT_EQ(source_x(up.source, 0.5f), 0.5f);   // clamped to the first texel centre
  EXPECT_EQ(source_x(up.source, 3.5f), 1.75f);
  EXPECT_EQ(up.source.high_y, 74.5f);
  EXPECT_EQ(up.source.texel_y, 1.0f / 270.0f);
  const float white = sc::white_clip(3u, sc::Gt7::make(250.0f));
  EXPECT_EQ(up.threshold, 0.72f * white);
  EXPECT_EQ(up.knee, 0.5f * white);
  EXPECT_EQ(up.clamp_, 96.0f * white);
  tuning.tonemap = 0;
  EXPECT_NEAR(bloom_params(tuning, at, chain.passes[0]).threshold, 0.72f * 25.6839f, 1e-3f);
}

TEST(PostViewClock, TheFirstRecordStartsAtTheFloorWithNoFrameTime) {
  const PostTuning tuning = PostTuning::from(quality::Tuning::defaults().post);
  EXPECT_EQ(tuning.first_state().ev, -3.5f);
  EXPECT_EQ(tuning.first_state().exposure, sc::exposure_from_ev(-3.5f, 0.18f, 0.0f));
  ExposureClock view;
  const ExposureClock::Clock::time_point t0{std::chrono::seconds(100)};
  EXPECT_FALSE(view.started());
  EXPECT_EQ(view.frame_time_at(t0), 0.0f);
  EXPECT_TRUE(view.started());
  EXPECT_EQ(view.frame_time_at(t0 + std::chrono::milliseconds(250)), 0.25f);
  EXPECT_EQ(view.frame_time_at(t0 + std::chrono::milliseconds(266)), 0.016f);
}

}  // namespace
}  // namespace vey_render::post
