// Quality levels, their stored forms and the default look constants.
#include "vey-render/src/quality/quality.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include <toml++/toml.h>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-render/src/quality/settings.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/sky/tint.hpp"

namespace vey_render::quality {
namespace {

using vey_common::error::debug_text;
using vey_common::error::json;

constexpr const char* all_eight =
    "RenderScale = 8\nAnisotropy = 3\nResidency = 3\nMeshDistance = 5\nRibbons = 3\nShieldHits = 1\n"
    "LightCount = 3\nSmokeDetail = 2\n";

TEST(Knobs, ClampToTheirHighestLevel) {
  const struct {
    Knob knob;
    std::uint8_t level;
    std::uint8_t clamped;
  } cases[] = {
      {Knob::ShieldHits, 3, 1}, {Knob::RenderScale, 8, 8}, {Knob::RenderScale, 12, 8},
      {Knob::SmokeDetail, 0, 0}, {Knob::MeshDistance, 255, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(clamp(c.knob, Level{c.level}), Level{c.clamped}) << name(c.knob);
}

TEST(QualityForms, HighestIsAMapInKnobOrder) {
  const auto highest = Quality::highest();
  EXPECT_EQ(json(highest), nlohmann::json::parse(R"({"RenderScale":8,"Anisotropy":3,"Residency":3,"MeshDistance":5,
                                                     "Ribbons":3,"ShieldHits":1,"LightCount":3,"SmokeDetail":2})"));
  EXPECT_EQ(debug_text(highest),
            "Quality({RenderScale: Level(8), Anisotropy: Level(3), Residency: Level(3), MeshDistance: Level(5), "
            "Ribbons: Level(3), ShieldHits: Level(1), LightCount: Level(3), SmokeDetail: Level(2)})");
  EXPECT_EQ(toml_text(highest), all_eight);
  EXPECT_EQ(json(Level{4}).dump(), "4");
  EXPECT_EQ(debug_text(Level{4}), "Level(4)");
  EXPECT_EQ(json(FeatureOff{"cull", "bad"}).dump(), R"({"error":"bad","label":"cull"})");
}

TEST(QualityForms, TomlAndJsonRoundTrip) {
  Quality q = Quality::highest();
  q[Knob::RenderScale] = Level{2};
  q[Knob::SmokeDetail] = Level{0};
  EXPECT_EQ(read_quality(toml::parse(toml_text(q))), q);
  EXPECT_EQ(read_quality(nlohmann::json::parse(json(q).dump())), q);
}

TEST(QualityRead, KeepsLevelsAboveTheHighestAndTheLastOfARepeatedKey) {
  auto table = toml::parse(all_eight);
  table.insert_or_assign("RenderScale", 12);
  const auto read = read_quality(table);
  ASSERT_TRUE(read) << display(read.error());
  EXPECT_EQ((*read)[Knob::RenderScale], Level{12});
  EXPECT_EQ(clamp(Knob::RenderScale, (*read)[Knob::RenderScale]), Level{8});
  const auto repeated = read_quality(nlohmann::json::parse(
      R"({"RenderScale":1,"Anisotropy":3,"Residency":3,"MeshDistance":5,"Ribbons":3,"ShieldHits":1,
          "LightCount":3,"SmokeDetail":2,"RenderScale":6})"));
  ASSERT_TRUE(repeated);
  EXPECT_EQ((*repeated)[Knob::RenderScale], Level{6});
}

TEST(QualityRead, FailsOnMissingUnknownAndOutOfRangeKeys) {
  const struct {
    const char* change;  // appended to, or replacing a line of, the eight-key table
    const char* remove;
    const char* message;
  } cases[] = {
      {"", "SmokeDetail", "missing field `SmokeDetail`"},
      {"Shadows = 1\n", "",
       "unknown variant `Shadows`, expected one of `RenderScale`, `Anisotropy`, `Residency`, `MeshDistance`, "
       "`Ribbons`, `ShieldHits`, `LightCount`, `SmokeDetail`"},
      {"Ribbons = 300\n", "Ribbons", "invalid value: 300 for `Ribbons`, expected an integer from 0 to 255"},
      {"Ribbons = -1\n", "Ribbons", "invalid value: -1 for `Ribbons`, expected an integer from 0 to 255"},
      {"Ribbons = \"high\"\n", "Ribbons",
       "invalid value: a value that is not an integer for `Ribbons`, expected an integer from 0 to 255"},
  };
  for (const auto& c : cases) {
    auto table = toml::parse(all_eight);
    if (*c.remove) table.erase(c.remove);
    const auto extra = toml::parse(c.change);
    for (const auto& [k, v] : extra) table.insert_or_assign(k.str(), v);
    const auto read = read_quality(table);
    ASSERT_FALSE(read) << c.message;
    EXPECT_EQ(display(read.error()), c.message);
  }
}

TEST(RenderSettings, DefaultsHaveNoCacheTheHighestQualityAndVsync) {
  const auto s = RenderSettings::defaults();
  EXPECT_EQ(s.cache_dir, std::nullopt);
  EXPECT_EQ(s.quality, Quality::highest());
  EXPECT_EQ(s.present_mode, gpu::vk::PresentMode::AutoVsync);
}

float as_float(std::uint32_t w) { return std::bit_cast<float>(w); }

TEST(Tuning, DefaultsHoldTheDocumentedWordsAtTheirPlaces) {
  const auto t = Tuning::defaults();
  EXPECT_EQ(t.post[0], 3u);  // the GT7 operator, an integer
  EXPECT_EQ(as_float(t.post[1]), 250.0f);
  EXPECT_EQ(as_float(t.post[6]), -3.5f);
  EXPECT_EQ(as_float(t.post[17]), 8.0f);
  EXPECT_EQ(as_float(t.sky[3]), 3.05f);
  EXPECT_EQ(as_float(t.sky[11]), 0.05f);
  EXPECT_EQ(as_float(t.effects[0]), 200.0f);
  EXPECT_EQ(as_float(t.effects[7 * 5 + 4]), 140.0f);
  EXPECT_EQ(as_float(t.effects[15 * 5 + 4]), 0.0f);
  EXPECT_NEAR(as_float(t.light[4]), 3769.911f, 1e-3);
  EXPECT_EQ(t.light[15], 16u);
  EXPECT_NEAR(as_float(t.light[23]), 1570796.3f, 0.2);
  EXPECT_EQ(as_float(t.light[32]), 0.0012f);
  EXPECT_EQ(as_float(t.light[35]), 0.0f);
  EXPECT_EQ(as_float(t.clip[5]), 0.3f);
  EXPECT_EQ(as_float(t.trail[26]), 10000.0f);
  EXPECT_EQ(t.trail[27], 2u);
  EXPECT_EQ(t.trail[28], 6u);
  EXPECT_EQ(as_float(t.trail[29]), 48.0f);
  EXPECT_EQ(t.trail[30], 2u);
  EXPECT_EQ(t.trail[31], 0u);
}

TEST(Tuning, SunLuminanceIsHalfPiTimesTheLuminanceOfA4150KTint) {
  const auto white = sky::sun_tint(5800.0f);
  for (float c : white) EXPECT_NEAR(c, 1.0f, 1e-6f);
  // The figures of an independent double-precision evaluation of the same integral (Python).
  const auto tint = sky::sun_tint(4150.0f);
  EXPECT_NEAR(tint[0], 1.0f, 1e-6f);
  EXPECT_NEAR(tint[1], 0.7730251f, 1e-6f);
  EXPECT_NEAR(tint[2], 0.5019316f, 1e-6f);
  EXPECT_EQ(sky::sun_tint(500.0f), sky::sun_tint(1000.0f));
  EXPECT_EQ(sky::sun_tint(90000.0f), sky::sun_tint(40000.0f));
  const float expected = 3.14159265f / 2 * (0.2126f * tint[0] + 0.7152f * tint[1] + 0.0722f * tint[2]);
  EXPECT_NEAR(as_float(Tuning::defaults().post[18]), expected, 1e-6f);
  EXPECT_NEAR(as_float(Tuning::defaults().post[18]), 1.2593185f, 1e-6f);
}

}  // namespace
}  // namespace vey_render::quality
