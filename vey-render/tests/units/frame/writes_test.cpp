// The bytes of a drawn view's parameter records, word by word: the caps by level, the counts capped
// at 32 bits, the clip words in the view uniform and every block in its place.
#include "vey-render/src/frame/writes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "shader-common/src/view.hpp"
#include "vey-render/tests/support/specials.hpp"

namespace vey_render::frame {
namespace {

using vey_render::testing::kU32Max;

// Checks the parameter records of a drawn view by reading each one back as 32-bit words and
// comparing them by position. Row counts are set by hand on a scene handle, and most tuning words
// are numbered, so a block that is shifted or taken from the wrong source shows up as a mismatch.
// Floats go through the same words as bit patterns, which makes their comparison exact. The copy
// moves N bytes into N / 4 words, so N has to be a multiple of four.
template <std::size_t N>
std::vector<std::uint32_t> words(const Bytes<N>& bytes) {
  std::vector<std::uint32_t> out(N / 4);
  std::memcpy(out.data(), bytes.data(), N);
  return out;
}
std::uint32_t f(float x) { return std::bit_cast<std::uint32_t>(x); }

// The top byte tells the block and the low bits the index: sky[3] is 0x51000003, light[3] is
// 0x11000003. A mismatch therefore shows which word landed in the wrong place.
quality::Tuning numbered_tuning() {
  quality::Tuning t{};
  for (std::uint32_t i = 0; i < t.sky.size(); ++i) t.sky[i] = 0x51000000u + i;
  for (std::uint32_t i = 0; i < t.effects.size(); ++i) t.effects[i] = 0xEF000000u + i;
  for (std::uint32_t i = 0; i < t.light.size(); ++i) t.light[i] = 0x11000000u + i;
  return t;
}

TEST(FrameWrites, CapsByLevel) {
  struct Row {
    std::uint8_t level;
    std::uint32_t lights;
    std::uint32_t ribbons;
  };
  // Level 0 allows no lights and no ribbons. Level 7 lies past the last distinct row and gets the
  // same caps as level 3.
  for (const Row& r : {Row{0, 0, 0}, Row{1, 256, 10}, Row{2, 1024, 20}, Row{3, 2048, 40}, Row{7, 2048, 40}}) {
    // The cast matters for the message: a std::uint8_t would be streamed as a character, not as a
    // number.
    EXPECT_EQ(light_cap(quality::Level{r.level}), r.lights) << int(r.level);
    EXPECT_EQ(ribbon_cap(quality::Level{r.level}), r.ribbons) << int(r.level);
  }
}

TEST(FrameWrites, LightParametersHoldTheCountsInRecordOrderThenTheLightBlock) {
  const quality::Tuning tuning = numbered_tuning();
  scene::SceneHandle scene;
  // The four counts are chosen so that sums stay apart: 3 + 7 = 10 for ships plus placed, against
  // 8 for ships plus missiles.
  scene.ship_rows = 3;
  scene.missile_rows = 5;
  scene.placed_rows = 7;
  scene.firing_rows = 11;
  const auto w = words(light_params(scene, quality::Level{2}, {12, 34, 100, 100}, tuning));
  ASSERT_EQ(w.size(), 44u);
  // Word 0 is the light cap of level 2 and word 3 the sum 3 + 7. The last two are the viewport's x
  // and y as floats; its 100 × 100 size does not appear here. These 8 words and 36 of light tuning
  // make the 44.
  const std::vector<std::uint32_t> head{1024, 3, 5, 10, 11, 0, f(12.0f), f(34.0f)};
  EXPECT_EQ(std::vector(w.begin(), w.begin() + 8), head);
  EXPECT_EQ(std::vector(w.begin() + 8, w.end()), std::vector(tuning.light.begin(), tuning.light.end()));

  // Counts past 32 bits are capped, and the ships-plus-placed sum saturates.
  scene.ship_rows = 1ull << 40;
  scene.placed_rows = 1;
  // One below the cap, so this count must come through unchanged while its neighbours are capped.
  scene.missile_rows = kU32Max - 1ull;
  scene.firing_rows = 1ull << 33;
  const auto big = words(light_params(scene, quality::Level{9}, {}, tuning));
  EXPECT_EQ(std::vector(big.begin(), big.begin() + 6),
            (std::vector<std::uint32_t>{2048, kU32Max, kU32Max - 1, kU32Max, kU32Max, 0}));
  // Here the ships alone still fit and the placed rows do not. Cutting 1 << 35 to its low 32 bits
  // before adding would give 0 and a sum of kU32Max - 2, which this check would catch.
  scene.ship_rows = kU32Max - 2ull;
  scene.placed_rows = 1ull << 35;
  EXPECT_EQ(words(light_params(scene, quality::Level{1}, {}, tuning))[3], kU32Max);
}

TEST(FrameWrites, EffectParametersLayTheirFieldsOutOver432Bytes) {
  const quality::Tuning tuning = numbered_tuning();
  scene::SceneHandle scene;
  scene.ship_rows = 1ull << 32;
  // Multiples of one half are exact in binary, so the expected bits can be computed again below
  // without rounding.
  for (std::size_t i = 0; i < scene.class_values.size(); ++i) scene.class_values[i] = 0.5f * static_cast<float>(i);
  const auto w = words(effect_params({(1ull << 32) + 7, 0.625f}, scene, quality::Level{2}, tuning));
  ASSERT_EQ(w.size(), 108u);
  // Two 64-bit inputs are narrowed differently: (1 << 32) + 7 keeps its low 32 bits and becomes 7,
  // while the ship count 1 << 32 is capped at kU32Max. The 20 is the ribbon cap of level 2.
  EXPECT_EQ(std::vector(w.begin(), w.begin() + 4), (std::vector<std::uint32_t>{7, f(0.625f), kU32Max, 20}));
  EXPECT_EQ(std::vector(w.begin() + 4, w.begin() + 12), std::vector<std::uint32_t>(8, 0));
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(w[12 + i], f(0.5f * static_cast<float>(i))) << i;
  EXPECT_EQ(std::vector(w.begin() + 28, w.end()), std::vector(tuning.effects.begin(), tuning.effects.end()));
}

TEST(FrameWrites, RoundAndSkyParameters) {
  scene::SceneHandle scene;
  scene.firing_rows = 1ull << 36;
  // Only word 0 follows the scene; the same call with 9 firing rows gives 9 there. Plain
  // truncation of 1 << 36 would give 0 instead of the cap.
  EXPECT_EQ(words(round_params(scene)), (std::vector<std::uint32_t>{kU32Max, f(0.03f), f(1.0f), f(1.0f), f(10.0f),
                                                                    f(3.0f), f(1.0f), f(0.3f)}));
  scene.firing_rows = 9;
  EXPECT_EQ(words(round_params(scene))[0], 9u);
  const quality::Tuning tuning = numbered_tuning();
  EXPECT_EQ(words(sky_params(tuning)), std::vector(tuning.sky.begin(), tuning.sky.end()));
}

TEST(FrameWrites, TheViewUniformIsTheCameraAtTheViewportWithTheClipWordsInPlace) {
  quality::Tuning tuning{};
  const pass::ViewRequest request{view::CameraPose{1, 20.0f, {1, 2, 3}, {0.0f, 0.6f, 0.0f, 0.8f}, 1.2f},
                                      {}, nullptr, nullptr, nullptr, &tuning, {}, {}, view::RenderTime{(5ull << 32) + 40, 0.25f}};
  view::ClipFrame clip;
  clip.near_m = 1.5f;
  clip.inverse_span = 0.25f;
  clip.clip_2 = -3.0f;
  clip.clip_5 = 7.0f;
  const auto w = words(view_uniform(request, {10, 20, 300, 200}, clip));
  // A word's index times four is its byte offset: word 37 starts at byte 148 and word 45 at byte
  // 180.
  ASSERT_EQ(w.size(), 48u);
  // Bytes 148–159 and 180–183.
  EXPECT_EQ(std::vector(w.begin() + 37, w.begin() + 40), (std::vector<std::uint32_t>{f(1.5f), f(0.25f), f(-3.0f)}));
  EXPECT_EQ(w[45], f(7.0f));
  EXPECT_EQ(w[46], 0u);
  EXPECT_EQ(w[47], 0u);

  // The rest is the camera at the viewport's size, the tick's low 32 bits and the near plane.
  const auto camera = vey_shader_common::View::make({1, 2, 3}, {0.0f, 0.6f, 0.0f, 0.8f}, 40, 0.25f, 1.2f, 300.0f,
                                                    200.0f, 0.5f);
  std::array<std::uint32_t, 48> expected{};
  std::memcpy(expected.data(), &camera, sizeof(camera));
  // The clip words replace whatever the camera has in these four slots. Comparing all 48 words
  // then shows that no other slot differs from the plain camera.
  expected[37] = f(1.5f);
  expected[38] = f(0.25f);
  expected[39] = f(-3.0f);
  expected[45] = f(7.0f);
  EXPECT_EQ(w, std::vector(expected.begin(), expected.end()));
  // The comparison above takes its expected words from View::make; these four checks state their
  // positions and values outright. The tick (5 << 32) + 40 leaves 40.
  EXPECT_EQ(w[32], f(300.0f));
  EXPECT_EQ(w[33], f(200.0f));
  EXPECT_EQ(w[36], f(0.5f));
  EXPECT_EQ(w[43], 40u);
}

}  // namespace
}  // namespace vey_render::frame
