// Quality levels, their stored forms and the default look constants.
#include "vey-render/src/quality/quality.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <span>
#include <string_view>
#include <vector>

#include "vey-common/src/text/toml.hpp"

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-render/src/quality/settings.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/colour/tint.hpp"

namespace vey_render::quality {
namespace {

using vey_common::error::debug_text;
using vey_common::error::json;

// The eight knobs at their highest levels, one line each in knob order. One test compares it byte
// for byte with the text written for Quality::highest(), so spacing, order and the last newline
// count. The read tests use it as a complete table and then change single keys.
constexpr const char* kAllEight =
    "RenderScale = 8\nAnisotropy = 3\nResidency = 3\nMeshDistance = 5\nRibbons = 3\nShieldHits = 1\n"
    "LightCount = 3\nSmokeDetail = 2\n";

// Levels up to a knob's highest pass unchanged and larger ones drop to it. ShieldHits 3 becomes 1
// and MeshDistance 255, the most a std::uint8_t holds, becomes 5, while SmokeDetail 0 shows that
// the lowest level is not raised.
TEST(Knobs, ClampToTheirHighestLevel) {
  const struct {
    Knob knob;
    std::uint8_t level;
    std::uint8_t clamped;
  } cases[] = {
      {Knob::ShieldHits, 3, 1}, {Knob::RenderScale, 8, 8}, {Knob::RenderScale, 12, 8},
      {Knob::SmokeDetail, 0, 0}, {Knob::MeshDistance, 255, 5},
  };
  // The knob's name goes into the failure text, because the loop would otherwise not tell which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(clamp(c.knob, Level{c.level}), Level{c.clamped}) << name(c.knob);
}

TEST(QualityForms, HighestIsAMapInKnobOrder) {
  const auto highest = Quality::highest();
  // Parsed JSON objects compare by key and value, so this check does not see the order of the
  // keys. The debug text and the TOML text below are compared as strings and do fix it.
  EXPECT_EQ(json(highest), nlohmann::json::parse(R"({"RenderScale":8,"Anisotropy":3,"Residency":3,"MeshDistance":5,
                                                     "Ribbons":3,"ShieldHits":1,"LightCount":3,"SmokeDetail":2})"));
  EXPECT_EQ(debug_text(highest),
            "Quality({RenderScale: Level(8), Anisotropy: Level(3), Residency: Level(3), MeshDistance: Level(5), "
            "Ribbons: Level(3), ShieldHits: Level(1), LightCount: Level(3), SmokeDetail: Level(2)})");
  EXPECT_EQ(toml_text(highest), kAllEight);
  EXPECT_EQ(json(Level{4}).dump(), "4");
  EXPECT_EQ(debug_text(Level{4}), "Level(4)");
  // The initialiser gives the label first, yet the text has "error" first: nlohmann::json keeps
  // object keys sorted, so dump() does not follow the order of the fields.
  EXPECT_EQ(json(FeatureOff{"cull", "bad"}).dump(), R"({"error":"bad","label":"cull"})");
}

TEST(QualityForms, TomlAndJsonRoundTrip) {
  Quality q = Quality::highest();
  // Both levels differ from the highest ones, so a reader that fell back to Quality::highest()
  // would fail here. Zero is included because it is a valid level and must not be taken for a
  // missing one.
  q[Knob::RenderScale] = Level{2};
  q[Knob::SmokeDetail] = Level{0};
  EXPECT_EQ(read_quality(toml::parse(toml_text(q))), q);
  EXPECT_EQ(read_quality(nlohmann::json::parse(json(q).dump())), q);
}

// Reading and clamping are separate steps. A level of 12 fits the accepted 0 to 255 and is
// returned as it stands; the caller gets 8 only by passing it through clamp.
TEST(QualityRead, KeepsLevelsAboveTheHighestAndTheLastOfARepeatedKey) {
  auto table = toml::parse(kAllEight);
  table.insert_or_assign("RenderScale", 12);
  const auto read = read_quality(table);
  ASSERT_TRUE(read) << display(read.error());
  EXPECT_EQ((*read)[Knob::RenderScale], Level{12});
  EXPECT_EQ(clamp(Knob::RenderScale, (*read)[Knob::RenderScale]), Level{8});
  // TOML forbids repeating a key, so the repeated key is tried through JSON, whose parser accepts
  // it. RenderScale appears first as 1 and last as 6, and 6 is kept.
  const auto repeated = read_quality(nlohmann::json::parse(
      R"({"RenderScale":1,"Anisotropy":3,"Residency":3,"MeshDistance":5,"Ribbons":3,"ShieldHits":1,
          "LightCount":3,"SmokeDetail":2,"RenderScale":6})"));
  ASSERT_TRUE(repeated);
  EXPECT_EQ((*repeated)[Knob::RenderScale], Level{6});
}

TEST(QualityRead, FailsOnMissingUnknownAndOutOfRangeKeys) {
  // Each row gives the edit made to a complete table and the exact message expected. Message texts
  // are part of what is checked, including the order in which the known knobs are listed.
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
    auto table = toml::parse(kAllEight);
    // An empty string means that nothing is removed. The erase comes before the merge, so a row
    // that names Ribbons in both columns ends with the changed value, and the SmokeDetail row,
    // whose change is empty, ends with seven keys.
    if (*c.remove) table.erase(c.remove);
    const auto extra = toml::parse(c.change);
    for (const auto& [k, v] : extra) table.insert_or_assign(k.str(), v);
    const auto read = read_quality(table);
    // Stops the test if the read succeeded, since error() may only be called on a failed result.
    ASSERT_FALSE(read) << c.message;
    EXPECT_EQ(display(read.error()), c.message);
  }
}

TEST(RenderSettings, DefaultsHaveNoCacheTheHighestQualityAndVsync) {
  const auto s = RenderSettings::defaults();
  EXPECT_EQ(s.cache_dir, std::nullopt);
  EXPECT_EQ(s.quality, Quality::highest());
  EXPECT_EQ(s.present_mode, vk::PresentMode::AutoVsync);
}

// The tuning blocks hold floats as their 32-bit patterns, so the bits are reinterpreted and not
// converted: 0x3F800000 gives 1.0f, where a conversion would give about 1.07e9.
float as_float(std::uint32_t w) { return std::bit_cast<float>(w); }

// One word of the look's default table, in decimal.
struct Word {
  // Chooses the comparison for the word: Float reads the bits as a float, Integer compares the
  // number itself, and SunLuminance leaves the value out of the table check.
  enum class Kind : std::uint8_t { Float, Integer, SunLuminance } kind;
  double value;
};
constexpr Word w(double v) { return {Word::Kind::Float, v}; }
constexpr Word u(std::uint32_t v) { return {Word::Kind::Integer, static_cast<double>(v)}; }
// The product is formed in double and narrowed to float only when compared, so it is rounded to
// float once.
constexpr Word times_pi(double v) { return {Word::Kind::Float, v * std::numbers::pi}; }
constexpr Word kSun{Word::Kind::SunLuminance, 0};  // checked on its own below

// Every one of the 185 words, block by block, in the order the passes read them: a word out of
// place, a float where an integer belongs or a mistyped digit all show here.
TEST(Tuning, DefaultsAreTheLookTableWordForWord) {
  // The sun luminance is the last of 19 words here, at index 18, which is the index the sun
  // luminance test reads. Adding a word before it means changing that index too.
  const std::vector<Word> post{
      u(3), w(250), w(0.72), w(0.5), w(96), w(0.16), w(-3.5), w(0), w(5), w(0.9), w(0.85), w(1), w(0.18), w(0),
      w(1), w(1), w(1), w(8), kSun};
  const std::vector<Word> sky{
      w(3), w(1.5), w(1), w(3.05), w(0.21), w(0.9), w(2.3), w(0.41), w(0.53), w(0.1), w(0.33), w(0.05)};
  const std::vector<Word> effects{
      w(200), w(12), w(0.75), w(2.5), w(2), w(0.35), w(1.5), w(0.45), w(0.12), w(0.5), w(7), w(0.05), w(0.2),
      w(12), w(0.12), w(1.25), w(0.55), w(0.85), w(1), w(1.5), w(1.2), w(10), w(0.75), w(1.37), w(1), w(0.55),
      w(0.22), w(30), w(40), w(2), w(230), w(0.5), w(0.3), w(2), w(0.08), w(20), w(1), w(0.75), w(0.35),
      w(140), w(8), w(0.2), w(0.05), w(0.5), w(0.35), w(0.62), w(1), w(0.008), w(2), w(3), w(1.2), w(2),
      w(1.5), w(0.08), w(0.2), w(3), w(0.12), w(0.2), w(0.5), w(2.5), w(0.55), w(0.8), w(1), w(1.5), w(8),
      w(1), w(0.2), w(0.1), w(0.25), w(0.45), w(1), w(2), w(1.5), w(3), w(0.2), w(0.5), w(0.3), w(0.06),
      w(0.03), w(0)};
  const std::vector<Word> light{
      w(1), w(10000), w(1), w(0.25), times_pi(1200), w(12), w(30), w(600), w(500), times_pi(150), w(150),
      times_pi(100), w(40), w(2000), w(1), u(16), w(0.9917), w(0.7124), w(0.3462), times_pi(10000), w(1),
      w(0.72), w(0.42), times_pi(500000), w(1), w(0.75), w(0.35), times_pi(100000), w(30), w(1), w(0.02), w(1),
      w(0.0012), w(0), w(0), w(0)};
  const std::vector<Word> clip{
      w(0.04), w(0.1), w(0.2), w(0.1), w(0.04), w(0.3)};
  const std::vector<Word> trail{
      w(4), w(8), w(1), w(100), w(0.5), w(4), w(0.3), w(0.36), w(3), w(0.17), w(0.5), w(0.04), w(0.3), w(0.2),
      w(0.4), w(8), w(32), w(0.46), w(1), w(0.5), w(6.8), w(0), w(30), w(0.25), w(0.25), w(0.3), w(10000),
      u(2), u(6), w(48), u(2), u(0)};
  const auto t = Tuning::defaults();
  // ASSERT_EQ inside the lambda returns from the lambda only, so a block of the wrong length is
  // reported and the remaining blocks are still checked.
  const auto check = [](std::string_view block, std::span<const std::uint32_t> actual,
                        const std::vector<Word>& expected) {
    // The lengths must agree before the loop, which indexes expected by the size of actual.
    ASSERT_EQ(actual.size(), expected.size()) << block;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      switch (expected[i].kind) {
        // A double holds every 32-bit integer exactly, so this comparison loses nothing. A 3
        // stored as a float by mistake would show up as 1077936128.
        case Word::Kind::Integer: EXPECT_EQ(actual[i], expected[i].value) << block << " word " << i; break;
        case Word::Kind::Float:
          EXPECT_FLOAT_EQ(as_float(actual[i]), static_cast<float>(expected[i].value)) << block << " word " << i;
          break;
        case Word::Kind::SunLuminance: break;
      }
    }
  };
  check("post", t.post, post);
  check("sky", t.sky, sky);
  check("effects", t.effects, effects);
  check("light", t.light, light);
  check("clip", t.clip, clip);
  check("trail", t.trail, trail);
}

TEST(Tuning, SunLuminanceIsHalfPiTimesTheLuminanceOfA4150KTint) {
  // At 5800 K each channel is 1, so other tints are relative to that temperature.
  const auto white = colour::sun_tint(5800.0f);
  for (float c : white) EXPECT_NEAR(c, 1.0f, 1e-6f);
  // The figures of an independent double-precision evaluation of the same integral (Python).
  const auto tint = colour::sun_tint(4150.0f);
  EXPECT_NEAR(tint[0], 1.0f, 1e-6f);
  EXPECT_NEAR(tint[1], 0.7730251f, 1e-6f);
  EXPECT_NEAR(tint[2], 0.5019316f, 1e-6f);
  // Temperatures below 1000 K and above 40000 K give the tint of the nearer limit.
  EXPECT_EQ(colour::sun_tint(500.0f), colour::sun_tint(1000.0f));
  EXPECT_EQ(colour::sun_tint(90000.0f), colour::sun_tint(40000.0f));
  // The channel weights give 0.2126 + 0.7152 × 0.7730 + 0.0722 × 0.5019 ≈ 0.8017, and half pi
  // times that is about 1.2593. The literal checked last keeps the result fixed even if sun_tint
  // and the table were to change together.
  const float expected = 3.14159265f / 2 * (0.2126f * tint[0] + 0.7152f * tint[1] + 0.0722f * tint[2]);
  EXPECT_NEAR(as_float(Tuning::defaults().post[18]), expected, 1e-6f);
  EXPECT_NEAR(as_float(Tuning::defaults().post[18]), 1.2593185f, 1e-6f);
}

}  // namespace
}  // namespace vey_render::quality
