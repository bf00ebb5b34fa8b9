/*
 * Checks the light and effect arithmetic against expected values worked out by hand or in double
 * precision. Candidate tests build a light with make_light and pass it through the candidate
 * helper, which supplies the frustum and projection of kView and the parameters from params, then
 * read the kept colour, key and large flag. The remaining tests call small pure functions
 * directly: depth codes, levels, bins, tiles, round numbers, beam geometry and cosine and sine.
 * Most of them walk a table of cases and stream the input into the failure message, so a failing
 * row can be told from its neighbours.
 */
#include "shader-common/src/lights.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace vey_shader_common {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Light block words as the tuning gives them, with word 0 (the figure threshold) and word 1 (the
// large-light radius) chosen by the test.
LightParams params(float threshold = 1.0f, float large = 10000.0f) {
  std::array<uint, 36> block{};
  // Stores the bit pattern of a float, because the block is an array of unsigned words and a plain
  // assignment would convert 30.0f to the integer 30.
  const auto set = [&](int n, float v) { block[std::size_t(n)] = std::bit_cast<uint>(v); };
  set(0, threshold), set(1, large), set(2, 1.0f);
  set(28, 30.0f), set(29, 1.0f), set(30, 0.02f), set(31, 1.0f);
  // An integer word, so it is assigned directly; going through set would store the bits of 16.0f
  // instead.
  block[15] = 16;
  return LightParams::make({2048, 0, 0, 0, 0}, 0.0f, 0.0f, block);
}

// The camera sits at the origin, unturned, and looks along −z, so the tests place what is ahead at
// negative z.
const View kView = View::make({0, 0, 0}, vec4(0, 0, 0, 1), 100, 0.0f, 1.2f, 1280.0f, 720.0f, 0.5f);

LightFrustum frustum() {
  const Frustum f = Frustum::of(kView.view_projection);
  LightFrustum l{};
  // Only the first five planes of the full frustum are carried over, in the same order.
  for (int i = 0; i < 5; ++i) l.planes[i] = f.planes[i];
  return l;
}

// Folds the success flag and the output argument into one optional, so a test cannot read the
// fields of a rejected light. Parameters default to a threshold of 1 and a large-light radius of
// 10000.
std::optional<LightCandidate> candidate(const Light& l, const LightParams& p = params()) {
  LightCandidate c{};
  if (!light_candidate(l, frustum(), kView.view_projection, p, c)) return std::nullopt;
  return c;
}

// At 1 m, ln 2 × 19.846 = 13.76, which floors to 13; at 200 km the product reaches 256 and is held
// at 255. Negative, zero and NaN depths must all give 0, so the logarithm's undefined range never
// shows in the code.
TEST(LightDepthCode, IsZeroUpToHalfAMetreAnd255From200Kilometres) {
  struct Case {
    float z;
    uint code;
  };
  // Expected codes from floor(ln(2 z) × 19.8461628) in double precision.
  const Case cases[] = {{-3.0f, 0},  {0.0f, 0},     {0.5f, 0},      {kNaN, 0},        {1.0f, 13},
                        {100.0f, 105}, {1000.0f, 150}, {199999.0f, 255}, {200000.0f, 255}, {1e9f, 255}};
  for (const Case& c : cases) EXPECT_EQ(light_depth_code(c.z), c.code) << c.z;
}

TEST(LightCandidateRule, AFigureAtTheThresholdFadesToBlackAndFromTwiceItShinesWhole) {
  // At 5 m with radius 5 the figure is half the strongest channel.
  struct Case {
    vec3 colour;
    float scale;  // of the colour kept
  };
  // With a threshold of 1 the scale is the figure less 1, held between 0 and 1. The strongest
  // channel 3 gives a figure of 1.5 and a scale of 0.5; 4 gives 2 and a scale of 1; 40 gives 20
  // and still 1.
  const Case cases[] = {{vec3(2.0f, 1.0f, 0.5f), 0.0f}, {vec3(3.0f, 1.5f, 0.75f), 0.5f},
                        {vec3(4.0f, 2.0f, 1.0f), 1.0f}, {vec3(40.0f, 20.0f, 10.0f), 1.0f}};
  for (const Case& c : cases) {
    const Light l = make_light(vec3(0, 0, -5), vec3(0, 0, -5), 5.0f, c.colour, kSourceRound, 9);
    const auto kept = candidate(l);
    // Stops here on a rejection, since the next line dereferences the result. The first case lies
    // exactly on the threshold: it is kept even though its colour becomes black.
    ASSERT_TRUE(kept) << c.colour.x;
    EXPECT_EQ(vec3_of(kept->light.colour), c.colour * c.scale) << c.colour.x;
  }
  // Half of 1.99 is 0.995, just under the threshold of 1, so the light is dropped rather than kept
  // black.
  EXPECT_FALSE(candidate(make_light(vec3(0, 0, -5), vec3(0, 0, -5), 5.0f, vec3(1.99f, 1, 1), kSourceRound, 9)))
      << "below the threshold";
}

TEST(LightCandidateRule, RejectsNonFiniteAndEmptyLightsAndThoseOutsideTheFrustum) {
  const vec3 ahead(0, 0, -100);
  const vec3 colour(1e6f, 1e6f, 1e6f);
  // The accepted baseline. The radius, second end, colour and position cases below each depart
  // from it, so their rejection can be put down to that departure.
  EXPECT_TRUE(candidate(make_light(ahead, ahead, 10.0f, colour, kSourceBlast, 1)));
  EXPECT_FALSE(candidate(make_light(ahead, ahead, 0.0f, colour, kSourceBlast, 1))) << "radius 0";
  // Only the second end holds a NaN, so checking the first end alone would let this light through.
  EXPECT_FALSE(candidate(make_light(ahead, vec3(0, 0, kNaN), 10.0f, colour, kSourceBlast, 1)));
  // 2e30 is still a finite float, so testing the colour for infinity would not be enough to reject
  // it.
  EXPECT_FALSE(candidate(make_light(ahead, ahead, 10.0f, vec3(2e30f, 0, 0), kSourceBlast, 1))) << "1e30 and above";
  EXPECT_FALSE(candidate(make_light(vec3(0, 0, 100), vec3(0, 0, 100), 10.0f, colour, kSourceBlast, 1))) << "behind";
  // The centre is 5 m behind the camera and the radius is 10 m, so the sphere reaches 5 m in front
  // of it. Testing the centre alone would lose this light.
  EXPECT_TRUE(candidate(make_light(vec3(0, 0, 5), vec3(0, 0, 5), 10.0f, colour, kSourceBlast, 1)))
      << "behind, but its sphere reaches past the near plane";
}

TEST(LightCandidateRule, KeysWeighTheSourceKindAndTheLargeFlagSparesBlasts) {
  const LightParams p = params(1.0f, 100.0f);
  const vec3 at(0, 0, -50);
  const vec3 colour(1000, 0, 0);
  // Comes to about 941.2 for every kind, so the keys differ only by weight: about 28235 for an
  // engine and 18.8 for a blast.
  const float figure = 1000.0f * 40000.0f / (2500.0f + 40000.0f);  // R = 200 m: half the 400 m segment
  struct Case {
    uint kind;
    float weight;
    uint large;
  };
  // The weights 30, 1 and 0.02 are the ones params writes into words 28 to 31. The 200 m extent
  // exceeds the large-light radius of 100 m chosen above, yet the blast must keep its flag at 0.
  const Case cases[] = {{kSourceEngine, 30.0f, 1}, {kSourceMissile, 1.0f, 1}, {kSourceRound, 1.0f, 1},
                        {kSourceBeam, 1.0f, 1},    {kSourceBlast, 0.02f, 0}};
  for (const Case& c : cases) {
    // The light's own radius is next to nothing, so its extent comes from the segment, which
    // reaches 200 m to either side of the middle.
    const Light l = make_light(at - vec3(200, 0, 0), at + vec3(200, 0, 0), 0.0001f, colour, c.kind, 3);
    const auto kept = candidate(l, p);
    ASSERT_TRUE(kept) << c.kind;
    // The key is the bit pattern of a positive float. Such patterns sort as unsigned integers in
    // the same order as the floats themselves. The tolerance is relative because the expected keys
    // span three orders of magnitude.
    EXPECT_NEAR(std::bit_cast<float>(kept->key), figure * c.weight, figure * c.weight * 1e-5f) << c.kind;
    EXPECT_EQ(kept->large, c.large) << c.kind;
  }
  // A product below the normal range keys as the smallest normal float.
  const LightParams tiny = params(1e-38f);
  // At 1 m with radius 1 m the figure is 1e-37, above the threshold of 1e-38, so the light is
  // kept. Times the blast weight 0.02 it is 2e-39, below the smallest normal float of about
  // 1.18e-38.
  const Light dim = make_light(vec3(0, 0, -1), vec3(0, 0, -1), 1.0f, vec3(2e-37f, 0, 0), kSourceBlast, 3);
  ASSERT_TRUE(candidate(dim, tiny));
  EXPECT_EQ(candidate(dim, tiny)->key, 0x00800000u);
}

TEST(InfluenceLevel, Is21MinusTheFloorOfLog2ClampedAnd31ForNonFinite) {
  struct Case {
    float v;
    uint level;
  };
  // 1.5 has a base-2 logarithm of 0.58, which floors to 0 and gives 21; 0.5 gives −1 and so 22.
  // Finite values, zero included, stay within 0 to 30, which leaves 31 to mark infinity and NaN.
  const Case cases[] = {{1.0f, 21}, {1.5f, 21}, {2.0f, 20}, {0.5f, 22}, {1e30f, 0}, {1e-30f, 30},
                        {0.0f, 30}, {kInf, 31}, {kNaN, 31}, {std::exp2(21.0f), 0}, {std::exp2(-9.0f), 30}};
  for (const Case& c : cases) EXPECT_EQ(influence_level(c.v), c.level) << c.v;
}

TEST(DistanceLevels, AreSixteenLogarithmicBandsFrom16Metres) {
  struct Case {
    float d;
    uint level;
  };
  // 31.9 m is already in level 1, so a band is narrower than a doubling of the distance. Below 16
  // m the level stays 0, and from 65536 m on it stays 15.
  const Case cases[] = {{0.0f, 0}, {16.0f, 0}, {31.9f, 1}, {32.0f, 1}, {64.0f, 2}, {65536.0f, 15}, {1e9f, 15}};
  for (const Case& c : cases) EXPECT_EQ(distance_level(c.d), c.level) << c.d;
  // The arguments are a distance and a radius, and the result has one bit set for each level that
  // the span between them touches.
  EXPECT_EQ(occupancy_levels(40.0f, 30.0f), 0b111u) << "10 m to 70 m: levels 0 to 2";
  // 10 m less 20 m would be −10 m, so the near end is held at 0; the far end at 30 m lies in level
  // 1.
  EXPECT_EQ(occupancy_levels(10.0f, 20.0f), 0b11u) << "clamped at 0 m";
}

TEST(ZBinWords, RestrictEachMaskWordToTheBinsRange) {
  struct Case {
    LightZBin bin;
    uint word;
    uint bits;
  };
  // Word w covers the indices 32w to 32w + 31. The range 30 to 33 therefore sets the top two bits
  // of word 0 and the lowest two of word 1. A bin whose first index is above its last is empty and
  // gives no bits.
  const Case cases[] = {{{0xFFFFFFFFu, 0}, 0, 0},       {{0, 31}, 0, 0xFFFFFFFFu},   {{3, 5}, 0, 0x38u},
                        {{30, 33}, 0, 0xC0000000u},     {{30, 33}, 1, 0x3u},         {{30, 33}, 2, 0},
                        {{64, 2047}, 1, 0},             {{2047, 2047}, 63, 0x80000000u}};
  for (const Case& c : cases)
    EXPECT_EQ(zbin_word_bits(c.bin, c.word), c.bits) << c.bin.first << ".." << c.bin.last << " word " << c.word;
  // Index 5000 would fall in word 156, past the end of a 64-word mask, so the last word is held at
  // 63.
  EXPECT_EQ(zbin_mask_last(LightZBin{0, 5000}), 63u);
}

// The index is row × 64 + column. The point (105, 65) is in column 0, row 1 and gives 64; the far
// corner is 35 × 64 + 63 = 2303. Points outside the viewport take the nearest edge tile.
TEST(LightTile, DividesTheViewportIn64By36WhateverItsSizeAndClamps) {
  struct Case {
    float x, y;
    uint tile;
  };
  // A 640 × 360 viewport at (100, 50): tiles of 10 × 10 pixels.
  const Case cases[] = {{100.0f, 50.0f, 0},   {109.9f, 59.9f, 0},  {110.0f, 50.0f, 1},  {739.5f, 409.5f, 2303},
                        {0.0f, 0.0f, 0},      {5000.0f, 5000.0f, 2303}, {105.0f, 65.0f, 64}};
  for (const Case& c : cases) EXPECT_EQ(light_tile(c.x, c.y, 100.0f, 50.0f, 640.0f, 360.0f), c.tile) << c.x << "," << c.y;
}

TEST(RoundNumbers, CountFromTheFiringsStartAndStopAtItsEnd) {
  FiringRow f{};
  f.start_tick = 1000;
  f.end_tick = 1100;  // 5 s: rounds 0 to 49 at 0.1 s
  f.interval_s = 0.1f;
  struct Case {
    uint tick;
    float fraction;
    uint slot;
    bool some;
    uint number;
  };
  // Slot 0 is the newest round and each further slot is one round older. At tick 1038.5 the firing
  // has run 1.925 s, so the newest round is 19, slot 19 holds round 0 and slot 20 holds nothing.
  // At tick 1500 the firing has ended, and the newest stays at 49, not 50.
  const Case cases[] = {{999, 0.5f, 0, false, 0}, {1000, 0.0f, 0, true, 0}, {1038, 0.5f, 0, true, 19},
                        {1038, 0.5f, 19, true, 0}, {1038, 0.5f, 20, false, 0}, {1500, 0.0f, 0, true, 49},
                        {1500, 0.0f, 31, true, 18}};
  for (const Case& c : cases) {
    uint n = 0;
    EXPECT_EQ(round_number(f, c.slot, c.tick, c.fraction, n), c.some) << c.tick << " slot " << c.slot;
    // The number means something only when a round exists, so it is not compared for the empty
    // slots.
    if (c.some) {
      EXPECT_EQ(n, c.number) << c.tick << " slot " << c.slot;
    }
  }
}

// Effect parameters holding the beam looks at their byte offsets in the look block, with the
// default figures: life 0.12 s, colour (0.55, 0.85, 1.0), run 1.5, miss 1.2, least size 10 m.
EffectParams beam_looks(float run = 1.5f, float miss = 1.2f, float least_size = 10.0f) {
  EffectParams e{};
  // The looks lie in rows of four floats: byte 76 is row 76 / 16 = 4, component 12 / 4 = 3.
  const auto at_byte = [&](int byte, float v) { e.tuning[byte / 16][byte % 16 / 4] = v; };
  at_byte(52, 12.0f), at_byte(56, 0.12f), at_byte(60, 1.25f);
  at_byte(64, 0.55f), at_byte(68, 0.85f), at_byte(72, 1.0f);
  at_byte(76, run), at_byte(80, miss), at_byte(84, least_size), at_byte(88, 0.75f);
  return e;
}

TEST(BeamEnd, AHitStopsOnTheShieldAndAMissPassesBesideTheTarget) {
  LightTarget target = no_target();
  target.valid = true;
  // The fourth component of the position is the scale, which doubles the semi-axes below to 40, 20
  // and 10 m.
  target.pose.position[0] = 0, target.pose.position[1] = 0, target.pose.position[2] = -1000, target.pose.position[3] = 2;
  target.semi_axes = vec3(20, 10, 5);  // × scale 2
  const vec3 tail(0, 0, 0);
  // The least target size of 30 m stays below the largest scaled semi-axis of 40 m, so the shield
  // decides how far beside the centre a miss passes.
  const EffectParams e = beam_looks(1.5f, 2.0f, 30.0f);
  const vec3 hit = beam_end(tail, target, true, 0, e);
  EXPECT_NEAR(hit.z, -1000.0f + 10.0f, 1e-3f) << "enters at the near pole of the 10 m semi-axis";
  // The tail is 5 m from the centre, inside the 10 m semi-axis, so the beam ends where it starts
  // instead of running to the far side.
  EXPECT_EQ(beam_end(vec3(0, 0, -1005), target, true, 0, e), vec3(0, 0, -1005)) << "tail inside";
  const vec3 miss = beam_end(tail, target, false, 0x12345600u, e);
  // The aim lies 2 × 40 m (the largest scaled semi-axis) beside the centre, square to the line of
  // fire, and the beam runs on 1.5 times as far.
  const vec3 aim = miss * (1.0f / 1.5f);
  // The tail is at the origin, which is why scaling the end by 1 / 1.5 recovers the aim point
  // directly.
  const vec3 side = aim - vec3(0, 0, -1000);
  EXPECT_NEAR(length3(side), 80.0f, 1e-2f);
  EXPECT_NEAR(side.z, 0.0f, 1e-2f);
}

// The light of a missed beam runs as far as the beam: with the default looks, from the mount to
// 1.5 times the distance of an aim point 1.2 × 10 m (the least target size, above the kind's
// 4 m) beside an unshielded target, in its colour.
TEST(BeamLight, AMissedBeamsLightEndsWhereTheBeamDoesWithTheDefaultLooks) {
  LightTarget target = no_target();
  target.valid = true;
  target.pose.position[2] = -400, target.pose.position[3] = 1;
  // Below the least size of 10 m, so 10 m counts and the miss distance is 1.2 × 10 = 12 m.
  target.kind_radius = 4.0f;
  BeamEntry b{};
  b.mount_offset = float3_of(vec3(0, 0, -2));
  // The seed is a quarter of the 32-bit range, which fixes the direction of the miss and lets the
  // end point be worked out by hand.
  b.shooter_word = 1, b.target_word = 2, b.tick = 100, b.hit = 0, b.seed = 0x40000000u;  // a quarter turn
  b.drawn_fraction = 1.0f;
  EffectParams e = beam_looks();
  // The beam was fired at tick 100 too, so its age is half a tick of 0.05 s.
  e.tick = 100, e.fraction = 0.5f;  // 0.025 s into its 0.12 s
  Pose shooter{{0, 0, 0, 1}, {0, 0, 0, 1}};
  std::array<uint, 36> block{};
  // The 3.0f in word 12 is the light radius checked at the end.
  block[11] = std::bit_cast<uint>(1.0f), block[12] = std::bit_cast<uint>(3.0f);
  const LightParams p = LightParams::make({16, 0, 0, 0, 0}, 0.0f, 0.0f, block);
  const Light l = beam_light(7, b, true, shooter, target, e, p);

  const vec3 mount(0, 0, -2);
  const vec3 line = vec3(0, 0, -398);
  // Square to a line along −z the circle starts at +y (the first helper axis) and turns towards
  // d × u = −z × +y = +x; a quarter turn lands on +x.
  const vec3 aim = vec3(12.0f, 0, -400);
  // From the mount the aim is (12, 0, −398); times 1.5 and moved back to the mount it gives (18,
  // 0, −599).
  const vec3 end = mount + (aim - mount) * 1.5f;
  EXPECT_NEAR(vec3_of(l.first).z, mount.z, 1e-4f);
  EXPECT_NEAR(vec3_of(l.second).x, end.x, 1e-3f) << "not 0.85 × the aim distance";
  EXPECT_NEAR(vec3_of(l.second).y, end.y, 1e-3f);
  EXPECT_NEAR(vec3_of(l.second).z, end.z, 1e-2f);
  EXPECT_NEAR(length3(aim - mount - line), 12.0f, 1e-3f) << "12 m beside, not 1.5 m";
  // About 0.792: the light dims linearly over its life, so the expected red is 0.55 × 12 × 0.792 =
  // 5.2.
  const float fade = 1.0f - 0.025f / 0.12f;
  EXPECT_NEAR(vec3_of(l.colour).x, 0.55f * 12.0f * fade, 1e-4f);
  EXPECT_NEAR(vec3_of(l.colour).z, 1.0f * 12.0f * fade, 1e-4f);
  EXPECT_EQ(l.radius, 3.0f);
}

// Against the C library's cos and sin in double precision, over every quadrant and its edges.
TEST(TurnCosSin, StaysWithinTwoTenMillionthsOfTheTrueCosineAndSine) {
  double worst = 0.0;
  // The step is odd, so the low bits of the angle change from sample to sample instead of staying
  // on round values.
  for (uint t = 0; t < (1u << 24); t += 4099) {
    // A quadrant is 2^22 steps. Besides t itself this tries the last and the first step of its
    // quadrant, where a wrong swap or sign would show, and t with the top eight bits set, which
    // must not change the angle.
    for (const uint turns : {t, t | 0x3FFFFFu, t & ~0x3FFFFFu, t | 0xFF000000u}) {
      const vec2 cs = turn_cos_sin(turns);
      const double a = double(turns & 0xFFFFFFu) * (2.0 * 3.14159265358979323846 / 16777216.0);
      worst = std::max({worst, std::abs(cs.x - std::cos(a)), std::abs(cs.y - std::sin(a))});
    }
  }
  EXPECT_LT(worst, 2e-7) << "a few float roundings";
  // Exact equality: a zero turn must leave a vector unchanged, with no rounding.
  EXPECT_EQ(turn_cos_sin(0), vec2(1.0f, 0.0f));
}

// Every look's word offset against the look table's byte offsets: a colour takes three words.
TEST(EffectLooks, NamedOffsetsAreTheLookTablesByteOffsetsOverFour) {
  const std::pair<int, int> looks[] = {
      {kLookRibbonExhaustSpeed, 0},      {kLookFullThrottle, 4},          {kLookRibbonLeastPixels, 8},
      {kLookRibbonBrightness, 12},       {kLookRibbonFadeExponent, 16},   {kLookRibbonRadiusFloor, 20},
      {kLookRibbonStartBehind, 24},      {kLookRibbonThrottleWeight, 28}, {kLookTailRadius, 32},
      {kLookPlumeLeastPixels, 36},       {kLookPlumeBrightness, 40},      {kLookPlumeNozzleLength, 44},
      {kLookPlumeTailColour, 48},        {kLookBeamBrightness, 52},       {kLookBeamLife, 56},
      {kLookBeamRadius, 60},             {kLookBeamColour, 64},           {kLookBeamRun, 76},
      {kLookBeamMiss, 80},               {kLookBeamLeastSize, 84},        {kLookBeamLeastPixels, 88},
      {kLookBallLife, 92},               {kLookBallColour, 96},           {kLookBallStartRadius, 108},
      {kLookBallBrightness, 112},        {kLookBallFadeExponent, 116},    {kLookBallGrowth, 120},
      {kLookBallGrowthExponent, 124},    {kLookBallScale, 128},           {kLookBallGlowExponent, 132},
      {kLookFlashLife, 136},             {kLookFlashStartRadius, 140},    {kLookFlashColour, 144},
      {kLookFlashGrowth, 156},           {kLookFlashBrightness, 160},     {kLookFlashScale, 164},
      {kLookShieldRimFloor, 168},        {kLookShieldLife, 172},          {kLookShieldColour, 176},
      {kLookShieldRimStrength, 188},     {kLookShieldRimBoost, 192},      {kLookShieldRimExponent, 196},
      {kLookShieldRingRadius, 200},      {kLookShieldRingGrowth, 204},    {kLookShieldRingStrength, 208},
      {kLookShieldRingWidth, 212},       {kLookShieldFill, 216},          {kLookShieldSpotStrength, 220},
      {kLookShieldSpotWidth, 224},       {kLookShieldSpotLife, 228},      {kLookBlastLeastPixels, 232},
      {kLookThrusterFullDemand, 236},    {kLookThrusterHeadColour, 240},  {kLookThrusterBrightness, 252},
      {kLookThrusterLength, 256},        {kLookThrusterTurnWeight, 260},  {kLookThrusterThreshold, 264},
      {kLookThrusterHeadRadius, 268},    {kLookThrusterTailColour, 272},  {kLookThrusterHeadBrightness, 284},
      {kLookThrusterExponent, 288},      {kLookThrusterLeastLength, 292}, {kLookThrusterTailBrightness, 296},
      {kLookThrusterLeastPixels, 300},   {kLookThrusterPulsePeriod, 304}, {kLookThrusterShortestPulse, 308},
      {kLookThrusterPulseEdge, 312},     {kLookThrusterStrengthWeight, 316}};
  // Pins the number of looks in the table, so one dropped from the list does not go unnoticed.
  ASSERT_EQ(std::size(looks), 68u);
  for (std::size_t member = 0; member < std::size(looks); ++member)
    EXPECT_EQ(looks[member].first * 4, looks[member].second) << "look " << member;
  // The last look starts at byte 316 and takes one word, so the block ends at 320.
  EXPECT_EQ(kEffectLookWords * 4, 320);
}

}  // namespace
}  // namespace vey_shader_common
