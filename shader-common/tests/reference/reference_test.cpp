// The shared maths against an independent float32 reference in Python (numpy), on random inputs:
// bit for bit for every function without transcendental calls.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "shader-common/src/missile.hpp"
#include "shader-common/src/overlay.hpp"
#include "shader-common/src/post.hpp"
#include "shader-common/src/shade.hpp"
#include "shader-common/src/smoke.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_shader_common {
namespace {

// Gathers cases as text for the Python scripts, one line per case: the function's name, its input
// words, a bar, then the output words, all in hexadecimal. An input of 1.0f with the output 20
// under the name ticks_of becomes "ticks_of 3f800000 | 14". Passing bits rather than decimals
// keeps rounding in the text out of the comparison.
class Cases {
 public:
  void add(const std::string& name, const std::vector<std::uint32_t>& in, const std::vector<std::uint32_t>& out) {
    text_ += name;
    // A space, up to eight hexadecimal digits and the closing null take 10 characters, so 16 are
    // enough.
    char buffer[16];
    for (std::uint32_t w : in) {
      std::snprintf(buffer, sizeof buffer, " %x", w);
      text_ += buffer;
    }
    text_ += " |";
    for (std::uint32_t w : out) {
      std::snprintf(buffer, sizeof buffer, " %x", w);
      text_ += buffer;
    }
    text_ += '\n';
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Keeps the exact bits, so −0, infinities and NaN reach the script as they are; 1.0f becomes
// 3f800000.
std::uint32_t w(float x) { return std::bit_cast<std::uint32_t>(x); }
// A negative integer goes out in two's complement: −1 is written as ffffffff.
std::uint32_t w(int x) { return static_cast<std::uint32_t>(x); }

// The fixed seed makes a failing run repeatable. Each test creates its own Random, so adding a
// draw to one test shifts the later cases of that test but not those of the others.
struct Random {
  std::mt19937 rng{2024};
  // Draws the exponent uniformly, so small magnitudes come up as often as large ones. spread(2)
  // gives values between about 0.001 and 4 in size with either sign, and never exactly 0; tests
  // that need a zero must put it in themselves.
  float spread(float max_exponent) {
    const float m = std::exp2(std::uniform_real_distribution<float>(-10.0f, max_exponent)(rng));
    return rng() & 1u ? m : -m;
  }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
};

// Hands the cases to the Python reference, which recomputes every output and fails on a difference.
// The cases go to a fresh folder under the temporary folder, never HOME: a test program run by hand
// has the real HOME.
void expect_reference_agrees(const Cases& cases, const std::string& name,
                             const std::string& script = "maths_reference.py") {
  const vey_common::testing::ScratchFolder folder("vey-maths-reference");
  const std::string path = (folder.path / name).string();
  // The stream is a temporary that is flushed and closed at the end of this statement, so the file
  // is complete before the script opens it.
  std::ofstream(path) << cases.text();
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/shader-common/tests/reference/" + script + " " + path;
  // A difference, a crash of the script and a missing interpreter all give a status other than 0
  // and so fail the test. The command is printed so that it can be seen what was run.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The tone curve's values and white clips for a peak of 1000 cd/m², the edges and random peaks
// up to 10,000: numpy recomputes them in float64, PQ and ICtCp from their published fractions.
TEST(NumpyReference, ToneCurveValuesAgreeWithinAFewSteps) {
  Random r;
  Cases cases;
  // The named peaks come first, so the two ends of the range, 80 and 10,000, are tried whatever
  // the generator draws.
  std::vector<float> peaks{1000.0f, 100.0f, 80.0f, 10000.0f};
  for (int n = 0; n < 10000; ++n) peaks.push_back(r.uniform(80.0f, 10000.0f));
  for (const float peak : peaks) {
    const Gt7 g = Gt7::make(peak);
    // The script reads words by position, so the order here is part of its input format. Adding or
    // moving a value means changing the script as well.
    cases.add("gt7", {w(peak)},
              {w(g.peak), w(g.peak_intensity), w(g.shoulder_limit), w(g.shoulder_scale), w(g.shoulder_rate),
               w(white_clip(kTonemapGt7, g)), w(white_clip(0u, g)), w(white_clip(1u, g))});
  }
  expect_reference_agrees(cases, "tone_curve_cases.txt");
}

std::vector<std::uint32_t> words(vec3 v) { return {w(v.x), w(v.y), w(v.z)}; }

// Draws from a cube and rejects vectors no longer than 0.1, since normalising a tiny vector would
// magnify its rounding error. Only about one draw in 2,000 is rejected, so the loop ends quickly.
// The directions are not spread evenly over the sphere, as the cube's corners are favoured, which
// does not matter for these comparisons.
vec3 reference_unit(Random& r) {
  for (;;) {
    const vec3 v(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1));
    if (length_squared(v) > 0.01f) return unit_or_zero(v);
  }
}

// The sun's GGX term, the sky's ambient and one point or segment light against a float64 numpy
// model written from their definitions (shade_reference.py), within 1e-5 of each term's scale.
TEST(NumpyReference, SunSkyAndLightTermsAgreeWithTheModel) {
  Random r;
  Cases cases;
  for (int n = 0; n < 3000; ++n) {
    const vec3 normal = reference_unit(r);
    // The added vector has length 0.9 against the normal's 1, so the sum keeps a component of at
    // least about 0.1 along the normal and v lies on the lit side.
    const vec3 v = unit_or_zero(normal + reference_unit(r) * 0.9f);
    // Every fourth light direction is free, so some come from behind the surface, where the others
    // cannot.
    const vec3 l = n % 4 ? unit_or_zero(normal + reference_unit(r) * 0.9f) : reference_unit(r);
    const vec3 e(r.uniform(0, 2000), r.uniform(0, 2000), r.uniform(0, 2000));
    const vec3 base(r.uniform(0, 1), r.uniform(0, 1), r.uniform(0, 1));
    // A metallic value of exactly 0 is common in practice but would hardly ever be drawn, so every
    // third case sets it.
    const float metallic = n % 3 ? r.uniform(0, 1) : 0.0f;
    const float rough = r.uniform(0.045f, 1.0f);
    // The term takes the roughness to the fourth power. The lowest roughness, 0.045, gives about
    // 4.1e-6, a very narrow highlight.
    const float a2 = rough * rough * rough * rough;
    const vec3 term = sun_term(normal, v, l, e, base, metallic, a2);
    std::vector<std::uint32_t> in = words(normal);
    // The inputs follow the order of sun_term's parameters: five vectors and two numbers, 17 words
    // in all.
    for (const vec3 x : {v, l, e, base}) {
      const auto more = words(x);
      in.insert(in.end(), more.begin(), more.end());
    }
    in.push_back(w(metallic));
    in.push_back(w(a2));
    cases.add("sun", in, words(term));

    SceneLight light{};
    std::vector<std::uint32_t> sky_in = words(normal);
    const float brightness = r.uniform(0, 2);
    sky_in.push_back(w(brightness));
    for (int k = 0; k < 9; ++k) {
      // The constant term stays at or above 0 and the other eight may take either sign. The unused
      // fourth component is written too, so the script reads four words per coefficient.
      light.sh[k] = vec4(r.uniform(k ? -1.0f : 0.0f, 1.0f), r.uniform(k ? -1.0f : 0.0f, 1.0f),
                         r.uniform(k ? -1.0f : 0.0f, 1.0f), 0.0f);
      for (const float c : {light.sh[k].x, light.sh[k].y, light.sh[k].z, light.sh[k].w}) sky_in.push_back(w(c));
    }
    cases.add("sky", sky_in, words(sh_irradiance(harmonics_of(light), normal, brightness)));

    const vec3 p(r.uniform(-50, 50), r.uniform(-50, 50), r.uniform(-50, 50));
    const vec3 a = p + vec3(r.uniform(-40, 40), r.uniform(-40, 40), r.uniform(-40, 40));
    // With both ends equal the segment shrinks to a point, so odd cases test point lights and even
    // ones segments, through the same call.
    const vec3 b = n % 2 ? a : a + vec3(r.uniform(-60, 60), r.uniform(-60, 60), r.uniform(-60, 60));
    // Four softenings in five are exactly 1; the rest range from 0 to 2.
    const float radius = r.uniform(1, 80), softening = n % 5 ? 1.0f : r.uniform(0, 2), wrap = r.uniform(0, 1);
    const vec3 colour(r.uniform(0, 5e5f), r.uniform(0, 5e5f), r.uniform(0, 5e5f));
    std::vector<std::uint32_t> light_in = words(p);
    for (const vec3 x : {normal, a, b}) {
      const auto more = words(x);
      light_in.insert(light_in.end(), more.begin(), more.end());
    }
    light_in.push_back(w(radius));
    const auto cw = words(colour);
    light_in.insert(light_in.end(), cw.begin(), cw.end());
    light_in.push_back(w(softening));
    light_in.push_back(w(wrap));
    cases.add("light", light_in, words(light_contribution(p, normal, a, b, radius, colour, softening, wrap)));
  }
  expect_reference_agrees(cases, "shade_cases.txt", "shade_reference.py");
}

// The exposure, bloom and tone-mapping maths against a float64 numpy model written from their
// definitions (post_reference.py): bins exactly, the reduce within 1e-5 EV, the filters as
// convolutions, the operators within one step of 8 bits.
TEST(NumpyReference, PostMathsAgreeWithTheModel) {
  Random r;
  Cases cases;
  for (int n = 0; n < 3000; ++n) {
    const vec3 scene(r.uniform(0, 4), r.uniform(0, 4), r.uniform(0, 4));
    const vec3 glare(r.uniform(0, 50), r.uniform(0, 50), r.uniform(0, 50));
    // Strength and weight go below 0 and above 1, and every seventh weight is infinite, to compare
    // how the function limits them.
    const float strength = r.uniform(-0.5f, 2), weight = n % 7 ? r.uniform(-0.5f, 2) : INFINITY;
    // A luminance well inside one bin, or at the edges that matter.
    float raw = std::exp2(-8.0f + (float(r.integer(0, 254)) + r.uniform(0.05f, 0.95f)) / 10.625f);
    // The first six cases replace the drawn luminance. The drawn ones keep at least 0.05 of a step
    // from a bin's edge, because the script works in float64 and could otherwise settle on the
    // neighbouring bin. Step 85.5, for example, is EV −8 + 85.5 / 10.625 = 0.047, in the middle of
    // bin 86.
    if (n < 6) raw = std::array<float, 6>{0.0f, 1.0f / 256.0f, NAN, INFINITY, 1e30f, -2.0f}[std::size_t(n)];
    std::vector<std::uint32_t> in = words(scene);
    for (auto x : words(glare)) in.push_back(x);
    in.insert(in.end(), {w(strength), w(weight), w(raw)});
    const std::uint32_t bin = exposure_bin(raw);
    cases.add("bin", in, {w(histogram_luminance(scene, glare, strength, weight)), bin, w(bin_ev(bin))});
  }
  for (int n = 0; n < 3000; ++n) {
    ExposureParams p{};
    p.ev_floor = -3.5f;
    // Every eleventh ceiling is random and may fall below the floor of −3.5, which covers a range
    // turned upside down.
    p.ev_ceiling = n % 11 ? 0.0f : r.uniform(-12, 4);
    p.adapt_up = 5.0f;
    p.adapt_down = 0.9f;
    p.low_percentile = r.uniform(0, 1);
    // The two percentiles are drawn independently, so the high one can be less than the low one.
    p.high_percentile = n % 5 ? r.uniform(0, 1) : 1.0f;
    p.exposure_scale = 0.18f;
    p.exposure_bias = r.uniform(-1, 1);
    // The first frame (0), a long one (adapts as 0.1 s) and ordinary ones.
    p.frame_time = n % 4 == 0 ? 0.0f : n % 4 == 1 ? r.uniform(0.1f, 3) : r.uniform(0.001f, 0.1f);
    // The blend runs past both 0 and 1 on purpose, to compare the handling of values outside that
    // range.
    p.mean_blend = r.uniform(-0.2f, 1.2f);
    p.mean_offset = r.uniform(0, 2);
    p.mean_ev_cap = n % 13 ? r.uniform(4, 20) : NAN;
    p.sun_luminance = r.uniform(1, 1e5f);
    const vec3 radiance(r.uniform(0, 1e6f), r.uniform(0, 1e6f), r.uniform(0, 1e6f));
    const float radius = r.uniform(0.001f, 0.02f);
    // Every ninth case has no usable previous EV, so the reduction has to start from the sun's.
    const ExposureState previous{n % 9 ? r.uniform(-10, 2) : NAN, 1.0f};
    // An empty histogram every tenth case (bin 0 does not count).
    const int pairs = n % 10 == 0 ? 0 : r.integer(1, 40);
    std::array<uint, 256> bins{};
    // Eighteen values are followed by the number of (bin, count) pairs, as the line's length
    // varies from case to case. The + 1 is for the pair of bin 0, which is written first even when
    // there are no others.
    std::vector<std::uint32_t> in{w(p.ev_floor), w(p.ev_ceiling), w(p.adapt_up), w(p.adapt_down),
                                  w(p.low_percentile), w(p.high_percentile), w(p.exposure_scale),
                                  w(p.exposure_bias), w(p.frame_time), w(p.mean_blend), w(p.mean_offset),
                                  w(p.mean_ev_cap), w(p.sun_luminance), w(radiance.x), w(radiance.y),
                                  w(radiance.z), w(radius), w(previous.ev), std::uint32_t(pairs + 1)};
    in.insert(in.end(), {0u, std::uint32_t(r.integer(0, 100000))});
    // Takes the count just written, so that the histogram and the script's input hold the same
    // number.
    bins[0] = in.back();
    for (int k = 0; k < pairs; ++k) {
      const auto b = std::uint32_t(r.integer(1, 255)), count = std::uint32_t(r.integer(0, 5000));
      in.insert(in.end(), {b, count});
      // The same bin can be drawn twice, so the counts are added. The script gets both pairs and
      // must add them too, rather than keep the last.
      bins[b] += count;
    }
    const ExposureState next = reduce_exposure(bins.data(), p, radiance, radius, previous);
    const vec2 evs = histogram_evs(bins.data(), p.low_percentile, p.high_percentile, p.mean_ev_cap);
    // The sun's EV and the two histogram EVs are intermediate results. Comparing them as well
    // shows which stage has drifted when the final EV is off.
    cases.add("reduce", in,
              {w(next.ev), w(next.exposure),
               w(sun_ev(p.ev_floor, p.ev_ceiling, p.sun_luminance, radiance, radius)), w(evs.x), w(evs.y)});
  }
  for (int n = 0; n < 3000; ++n) {
    vec3 taps[13];
    std::vector<std::uint32_t> in;
    for (vec3& t : taps) {
      t = vec3(r.uniform(0, 8), r.uniform(0, 8), r.uniform(0, 8));
      for (auto x : words(t)) in.push_back(x);
    }
    // Zeros of threshold, knee and limit come every third, fourth and fifth case. These periods
    // share no factor, so each combination of zero and non-zero turns up within 60 cases. A limit
    // of 0 means no clamp.
    const float exposure = r.uniform(0.01f, 4), threshold = n % 3 ? r.uniform(0, 2) : 0.0f;
    const float knee = n % 4 ? r.uniform(0, 1) : 0.0f, limit = n % 5 ? r.uniform(0, 200) : 0.0f;
    in.insert(in.end(), {w(exposure), w(threshold), w(knee), w(limit)});
    vec3 kept[13];
    for (int i = 0; i < 13; ++i) kept[i] = soft_threshold(taps[i], exposure, threshold, knee, limit);
    std::vector<std::uint32_t> out = words(kept[0]);
    // Only the prefilter reads the thresholded colours; the other two filters read the raw taps.
    // All three are compared as mixes of whole tap arrays, so the order of the taps matters too.
    for (vec3 v : {prefilter_mix(kept), down_mix(taps), up_mix(taps)})
      for (auto x : words(v)) out.push_back(x);
    cases.add("bloom", in, out);
  }
  for (int n = 0; n < 6000; ++n) {
    const Gt7 g = Gt7::make(n % 2 ? 250.0f : r.uniform(100, 2000));
    // The brightness is drawn by exponent, from 2^−12 to 2^8, so that the toe of the curve gets as
    // many cases as its shoulder.
    const float m = std::exp2(r.uniform(-12, 8));
    // Blue may be slightly negative, as a colour outside the gamut can be.
    const vec3 c(m * r.uniform(0, 1), m * r.uniform(0, 1), m * r.uniform(-0.1f, 1));
    // 4 and 7 lie outside the operators 0 to 3 and test what an unknown number falls back to.
    const uint op = std::array<uint, 6>{0u, 1u, 2u, 3u, 4u, 7u}[std::size_t(n) % 6];
    const vec3 mapped = tonemap(c, op, g);
    std::vector<std::uint32_t> in = words(c);
    in.insert(in.end(), {op, w(g.peak), w(g.peak_intensity), w(g.shoulder_limit), w(g.shoulder_scale),
                         w(g.shoulder_rate)});
    std::vector<std::uint32_t> out = words(mapped);
    // The encoding is applied to the mapped colour, so an error in the operator shows in all six
    // words and one in the encoding only in the last three.
    for (auto x : words(srgb_encode(mapped))) out.push_back(x);
    cases.add("tonemap", in, out);
  }
  expect_reference_agrees(cases, "post_cases.txt", "post_reference.py");
}

// Each round feeds one random case to each of the functions compared here. They use only
// operations that float32 defines exactly, so the script must reach the same bits. Reordering a
// sum or fusing a multiply and an add in the shared code can break this test without being wrong
// mathematically.
TEST(NumpyReference, ExactFunctionsAgreeBitForBit) {
  Random r;
  Cases cases;
  for (int n = 0; n < 3000; ++n) {
    // At 20 ticks a second, 0.025 s is half a tick. Every third case is therefore a whole or half
    // number of ticks, such as 3 × 0.025 s = 1.5 ticks, where the rounding rule decides.
    const float s = n % 3 ? r.spread(12) : float(r.integer(-100, 100)) * 0.025f;
    cases.add("ticks_of", {w(s)}, {ticks_of(s)});

    // z starts within three steps of the limit, so upward moves often leave the grid and the
    // failing result is compared as well.
    const GridPos p{r.integer(-kGridLimit, kGridLimit), r.integer(-1000, 1000), kGridLimit - r.integer(0, 3)};
    // The grid has 128 steps to a metre, so multiples of 1/256 m are half steps and put the
    // rounding of ties to the test in y.
    const vec3 m(r.spread(24), n % 2 ? r.spread(4) : float(r.integer(-5, 5)) / 256.0f, r.spread(2));
    const auto moved = p.moved(m);
    // A flag of 1 comes before the position. A failed move writes four zeros, so both outcomes
    // have the same number of words.
    cases.add("grid_moved", {w(p.x), w(p.y), w(p.z), w(m.x), w(m.y), w(m.z)},
              moved ? std::vector<std::uint32_t>{1u, w(moved->x), w(moved->y), w(moved->z)}
                    : std::vector<std::uint32_t>{0u, 0u, 0u, 0u});

    vec4 q(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1));
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The length is off by up to 0.15%, as after some rounding. The script receives the scaled
    // quaternion, not the factors that led to it.
    q = q / len * r.uniform(0.9985f, 1.0015f);
    const auto o = Orientation::round(q);
    cases.add("orientation_round", {w(q.x), w(q.y), w(q.z), w(q.w)},
              o ? std::vector<std::uint32_t>{1u, w(o->components[0]), w(o->components[1]), w(o->components[2]),
                                             o->largest}
                : std::vector<std::uint32_t>{0u, 0u, 0u, 0u, 0u});

    // Drawn directly instead of taken from round, so that get is compared over the full range of
    // components and for each choice of the largest one.
    const Orientation g{{r.integer(-2047, 2047), r.integer(-2047, 2047), r.integer(-2047, 2047)},
                        std::uint32_t(r.integer(0, 3))};
    const vec4 back = g.get();
    cases.add("orientation_get", {w(g.components[0]), w(g.components[1]), w(g.components[2]), g.largest},
              {w(back.x), w(back.y), w(back.z), w(back.w)});

    MotionSegment seg{g, {r.integer(-kGridLimit, kGridLimit), r.integer(-5000, 5000), 0},
                      {r.integer(-65535, 65535), r.integer(-65535, 65535), r.integer(-64, 64)},
                      {r.integer(-65535, 65535), r.integer(-256, 256), r.integer(-4, 4)},
                      {r.integer(-4095, 4095), r.integer(-4095, 4095), 0},
                      {r.integer(-32767, 32767), 0, r.integer(-30, 30)}};
    // Half the times are under 2 s, the others reach 600 s. At the strongest acceleration, 256
    // m/s², 600 s covers 46,080 km or 5.9e9 steps, more than an int can hold, so long times also
    // cover the result without a sample.
    const float t = n % 2 ? r.uniform(0, 2) : r.uniform(0, 600);
    std::vector<std::uint32_t> in{w(seg.orientation.components[0]), w(seg.orientation.components[1]),
                                  w(seg.orientation.components[2]), seg.orientation.largest};
    for (int v : {seg.position.x, seg.position.y, seg.position.z, seg.velocity.x, seg.velocity.y, seg.velocity.z,
                  seg.acceleration.x, seg.acceleration.y, seg.acceleration.z, seg.angular_velocity.x,
                  seg.angular_velocity.y, seg.angular_velocity.z, seg.angular_acceleration.x,
                  seg.angular_acceleration.y, seg.angular_acceleration.z})
      in.push_back(w(v));
    in.push_back(w(t));
    const auto sample = seg.at(t);
    // Stays all zeros when the segment has left the grid. The sample's orientation is not among
    // the ten words, because turning it takes sines and cosines, which need not agree in the last
    // bit.
    std::vector<std::uint32_t> out(10, 0u);
    if (sample) {
      out = {1u,
             w(sample->position.x),
             w(sample->position.y),
             w(sample->position.z),
             w(sample->velocity.x),
             w(sample->velocity.y),
             w(sample->velocity.z),
             w(sample->angular_velocity.x),
             w(sample->angular_velocity.y),
             w(sample->angular_velocity.z)};
    }
    cases.add("segment_at", in, out);

    const vec3 offset(r.spread(14), r.spread(14), r.spread(10));
    const vec3 closing(r.spread(9), r.spread(9), r.spread(6));
    const float a = r.uniform(1, 200), tau = r.uniform(0.2f, 4);
    const vec3 burn = null_burn(offset, closing, a, tau);
    cases.add("null_burn", {w(offset.x), w(offset.y), w(offset.z), w(closing.x), w(closing.y), w(closing.z), w(a), w(tau)},
              {w(burn.x), w(burn.y), w(burn.z)});

    const vec4 turn(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1));
    const View view = View::make({}, turn / length3(vec3(turn.x, turn.y, turn.z)), 0, 0, r.uniform(0.3f, 2.5f), 1920,
                                 1080, 0.5f);
    const vec4 rect(10, 20, 1920, 1080);
    const vec3 point(r.spread(12), r.spread(12), r.spread(12));
    std::vector<std::uint32_t> project_in;
    // The script receives the finished matrix, so the trigonometry in View::make takes no part and
    // only the projection itself is compared.
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) project_in.push_back(w(view.view_projection[c][k]));
    for (float x : {rect.x, rect.y, rect.z, rect.w, view.near, point.x, point.y, point.z}) project_in.push_back(w(x));
    const auto projected = overlay::draw::project(view, rect, point);
    cases.add("project", project_in,
              projected ? std::vector<std::uint32_t>{1u, w(projected->pixel.x), w(projected->pixel.y), w(projected->depth)}
                        : std::vector<std::uint32_t>{0u, 0u, 0u, 0u});
  }
  expect_reference_agrees(cases, "maths-cases.txt");
}

// Ten words, used for the state before the step and again after it, so the script can read both in
// the same way.
std::vector<std::uint32_t> words_of(const MissileState& m) {
  return {m.phase, w(m.position.x), w(m.position.y), w(m.position.z), w(m.velocity.x), w(m.velocity.y),
          w(m.velocity.z), w(m.fuel), m.launch_tick, m.expiry_tick};
}

// Nineteen words: four for the orientation, then five vectors of three.
std::vector<std::uint32_t> words_of(const MotionSegment& s) {
  std::vector<std::uint32_t> out{w(s.orientation.components[0]), w(s.orientation.components[1]),
                                 w(s.orientation.components[2]), s.orientation.largest};
  for (int v : {s.position.x, s.position.y, s.position.z, s.velocity.x, s.velocity.y, s.velocity.z, s.acceleration.x,
                s.acceleration.y, s.acceleration.z, s.angular_velocity.x, s.angular_velocity.y, s.angular_velocity.z,
                s.angular_acceleration.x, s.angular_acceleration.y, s.angular_acceleration.z})
    out.push_back(w(v));
  return out;
}

void append(std::vector<std::uint32_t>& to, const std::vector<std::uint32_t>& words) {
  to.insert(to.end(), words.begin(), words.end());
}

void append_vec3(std::vector<std::uint32_t>& to, vec3 v) { append(to, {w(v.x), w(v.y), w(v.z)}); }

// Draws each of the fourteen parameters from a range of its own. The lowest values stay above 0
// wherever a zero would switch off a time, range or acceleration that a step relies on; drag and
// the rise may come close to 0.
MissileFlight random_flight(Random& r) {
  MissileFlight f{};
  f.boost_s = r.uniform(0.1f, 4.0f);
  f.boost_acceleration = r.uniform(10.0f, 200.0f);
  f.cruise_acceleration = r.uniform(5.0f, 100.0f);
  f.cruise_lateral_limit = r.uniform(1.0f, 60.0f);
  f.cruise_gain = r.uniform(0.5f, 5.0f);
  f.terminal_range_m = r.uniform(50.0f, 3000.0f);
  f.drag = r.uniform(0.0f, 0.5f);
  f.fuze_m = r.uniform(1.0f, 30.0f);
  f.lifetime_s = r.uniform(5.0f, 100.0f);
  f.spent_grace_s = r.uniform(0.05f, 5.0f);
  f.eject_mps = r.uniform(1.0f, 60.0f);
  f.rise_s = r.uniform(0.0f, 1.5f);
  f.rise_acceleration = r.uniform(0.0f, 40.0f);
  f.null_time_constant_s = r.uniform(0.2f, 4.0f);
  return f;
}

// One tick of guidance on every path that needs no transcendental function: the rise (in the
// launcher's frame or not), cruise with its lateral limit, the null burn of boost and terminal
// without a launcher in the way, the fuze zone, the fuel cut-off, a gone target, coasting when
// spent, and steps that leave the grid. The launcher's keep-out shaping (turned, acos, sin) is left
// to the GPU comparison.
TEST(NumpyReference, MissileStepsAgreeBitForBit) {
  Random r;
  Cases cases;
  for (int n = 0; n < 4000; ++n) {
    const MissileFlight f = random_flight(r);
    const uint rise = ticks_of(f.rise_s);
    const uint window = window_ticks(f);
    // Starting at 100,000 keeps every subtraction below, of ages and start times up to 500 ticks,
    // from wrapping round in unsigned arithmetic.
    const uint tick = 100000u + uint(r.integer(0, 1000));
    MissileState m{};
    m.phase = uint(r.integer(0, 4));
    // Ages in the rise phase run a few ticks past the window, so both sides of its end are
    // covered.
    const uint age = m.phase == kPhaseRise ? uint(r.integer(0, int(window) + 5)) : uint(r.integer(0, 400));
    m.launch_tick = tick - age;
    // Some missiles are already up to 20 ticks past their expiry.
    m.expiry_tick = tick + uint(r.integer(-20, 2000));
    m.position = GridPos{r.integer(-3000000, 3000000), r.integer(-3000000, 3000000), r.integer(-300000, 300000)};
    // Within 2000 steps, about 16 m, of the edge, so that a fast missile can leave the grid in a
    // single tick.
    if (n % 97 == 0) m.position.x = kGridLimit - r.integer(0, 2000);
    const vec3 velocity = n % 41 == 0 ? vec3(0) : vec3(r.spread(9), r.spread(9), r.spread(7));
    m.velocity = float3_of(velocity);
    // Every fifth missile has almost no fuel left, so that it can run out during the step.
    m.fuel = n % 5 == 0 ? r.uniform(0.0f, 3.0f) : r.uniform(0.0f, 3000.0f);

    TargetMotion target{};
    // A quarter of the targets start their segment at the tick, close by: within twice the fuze
    // distance or the terminal range of many flights.
    const bool close = n % 4 == 0;
    target.start_tick = close ? tick : tick - uint(r.integer(0, 500));
    target.segment.orientation = Orientation{{r.integer(-2047, 2047), 0, 0}, 3u};
    // Distances are in grid steps: 1500 is about 12 m, inside many fuze zones, 60,000 about 470 m
    // and 2,000,000 about 15.6 km.
    const int near = close ? r.integer(0, n % 8 == 0 ? 1500 : 60000) : r.integer(0, 2000000);
    auto on_grid = [](long long c) { return int(std::clamp<long long>(c, -kGridLimit, kGridLimit)); };
    // 0LL widens the sum to 64 bits before it is clamped. Only x needs this, since only x was
    // moved to the edge of the grid above; y and z stay within a few million steps.
    target.segment.position = GridPos{on_grid(0LL + m.position.x + (n % 2 ? near : -near)),
                                      m.position.y + r.integer(-near, near), m.position.z + r.integer(-3000, 3000)};
    // Puts the target's segment exactly on the missile, so a separation of zero can arise.
    if (n % 53 == 0) target.segment.position = m.position;
    target.segment.velocity = {r.integer(-20000, 20000), r.integer(-20000, 20000), r.integer(-2000, 2000)};
    target.segment.acceleration = {r.integer(-600, 600), r.integer(-600, 600), r.integer(-600, 600)};
    if (n % 89 == 0) target.segment.position.y = kGridLimit - 10;
    const bool has_target = n % 11 != 0;

    // A launch state only where the launcher's keep-out takes no part in the burn.
    const bool rising = m.phase == kPhaseRise && age <= rise;
    // With an age after the rise but still within the window there is never a launch state, as
    // that is when the launcher's keep-out would shape the burn with functions that need not match
    // bit for bit.
    const bool has_launch = (rising || age > window) && n % 3 != 0;
    LaunchState ls{};
    ls.orientation = Float4{0, 0, 0, 1};
    ls.position = GridPos{m.position.x + r.integer(-3000, 3000), m.position.y + r.integer(-3000, 3000),
                          m.position.z + r.integer(-3000, 3000)};
    ls.velocity = float3_of(vec3(r.spread(7), r.spread(7), r.spread(5)));
    ls.angular_velocity = float3_of(vec3(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)));
    ls.semi_axes = float3_of(vec3(r.uniform(5, 60), r.uniform(5, 30), r.uniform(5, 30)));
    ls.wrap_axis = float3_of(vec3(0, 0, 1));

    std::vector<std::uint32_t> in = words_of(m);
    // Reads the parameters as a run of floats from boost_s on, so it depends on the fourteen lying
    // side by side in the order the script expects. A new or moved field changes the case format.
    const float* flight_words = &f.boost_s;
    for (int i = 0; i < 14; ++i) in.push_back(w(flight_words[i]));
    in.push_back(has_target ? 1u : 0u);
    in.push_back(target.start_tick);
    append(in, words_of(target.segment));
    in.push_back(has_launch ? 1u : 0u);
    // The launcher's orientation, semi-axes and wrap axis are not written. The orientation is the
    // identity in every case; if it is ever drawn at random, it has to be added here and in the
    // script.
    append(in, {w(ls.position.x), w(ls.position.y), w(ls.position.z)});
    append_vec3(in, vec3_of(ls.velocity));
    append_vec3(in, vec3_of(ls.angular_velocity));
    in.push_back(tick);

    bool shaped = false;
    // The step changes the state in place, so it works on a copy. The words of the starting state
    // were taken from m before.
    MissileState stepped = m;
    const bool failed = missile_step(stepped, f, has_target, target, has_launch, ls, tick, shaped);
    // The state is written even when the step fails, so the script also checks what a failing step
    // leaves behind.
    std::vector<std::uint32_t> out{failed ? 1u : 0u, shaped ? 1u : 0u};
    append(out, words_of(stepped));
    cases.add("missile_step", in, out);
  }
  expect_reference_agrees(cases, "missile-cases.txt");
}

// The keep-out pieces that are plain arithmetic: how far a target lies outside the keep-out
// ellipsoid, and the shield filter that stops an approach on the bare ellipsoid.
TEST(NumpyReference, KeepOutPiecesAgreeBitForBit) {
  Random r;
  Cases cases;
  for (int n = 0; n < 3000; ++n) {
    vec4 q(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1));
    // Every fourth case uses the identity, where world and body axes coincide.
    q = n % 4 == 0 ? vec4(0, 0, 0, 1) : normalized_quaternion(q);
    KeepOut k{};
    k.orientation = q;
    k.centre = vec3(r.spread(8), r.spread(8), r.spread(8));
    k.velocity = vec3(r.spread(6), r.spread(6), r.spread(6));
    k.angular_velocity = vec3(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1));
    k.semi_axes = vec3(r.uniform(3, 80), r.uniform(3, 40), r.uniform(3, 40));
    // The enlarged axes are not written to the case. The script has to derive them from the
    // semi-axes with the same float32 factor, so a change of 1.05f belongs in both places.
    k.keep_axes = k.semi_axes * 1.05f;
    RelativeMotion rel{};
    rel.offset = vec3(r.spread(11), r.spread(11), r.spread(9));
    rel.missile_velocity = vec3(r.spread(8), r.spread(8), r.spread(8));
    const vec3 b(r.spread(7), r.spread(7), r.spread(7));
    const float o = n % 5 == 0 ? 0.0f : r.uniform(0, 1);
    const float a = r.uniform(10, 200);

    std::vector<std::uint32_t> in{w(q.x), w(q.y), w(q.z), w(q.w)};
    append_vec3(in, k.centre);
    append_vec3(in, k.velocity);
    append_vec3(in, k.angular_velocity);
    append_vec3(in, k.semi_axes);
    append_vec3(in, rel.offset);
    append_vec3(in, rel.missile_velocity);
    append_vec3(in, b);
    append(in, {w(o), w(a)});

    // Starts false for each case, so that a flag raised for an earlier case cannot show up in this
    // one.
    bool shaped = false;
    const vec3 filtered = shield_filter(b, rel, k, shaped, o, a);
    std::vector<std::uint32_t> out{w(target_out(k, rel)), shaped ? 1u : 0u};
    append_vec3(out, filtered);
    cases.add("keep_out", in, out);
  }
  expect_reference_agrees(cases, "keep-out-cases.txt");
}

// Where a ship is drawn between ticks: the row's displacement with a smoothing offset that has not
// begun to decay (exp takes no part), and the pose relative to a camera origin.
TEST(NumpyReference, ShipPlacementAgreesBitForBit) {
  Random r;
  Cases cases;
  for (int n = 0; n < 3000; ++n) {
    ShipRow row{};
    const uint tick = 5000u + uint(r.integer(0, 100));
    row.position = GridPos{r.integer(-kGridLimit, kGridLimit), r.integer(-1000000, 1000000), r.integer(-100, 100)};
    // A draw of −1 or −2 wraps round as unsigned and the subtraction then adds it back: tick −
    // uint(−2) is tick + 2. Such rows start just after the drawn tick, so negative elapsed times
    // are covered.
    row.start_tick = tick - uint(r.integer(-2, 200));
    row.velocity = {r.integer(-65535, 65535), r.integer(-65535, 65535), r.integer(-600, 600)};
    row.acceleration = {r.integer(-65535, 65535), r.integer(-6000, 6000), r.integer(-60, 60)};
    // The smoothing moment lies at or after the drawn moment, or the offset is zero.
    const bool smoothing = n % 3 != 0;
    row.smoothing_tick = smoothing ? tick + uint(r.integer(0, 3)) : tick - uint(r.integer(1, 30));
    row.smoothing_fraction = r.uniform(0, 1);
    row.smoothing_offset = float3_of(smoothing ? vec3(r.spread(8), r.spread(8), r.spread(8)) : vec3(0));
    float fraction = r.uniform(0, 1);
    // Within the same tick the fractions decide which moment comes first. A drawn fraction of 0.8
    // with smoothing at 0.3 would already be decaying, so it is lowered to 0.3.
    if (smoothing && row.smoothing_tick == tick && fraction > row.smoothing_fraction) fraction = row.smoothing_fraction;
    const GridPos origin{r.integer(-kGridLimit, kGridLimit), r.integer(-1000000, 1000000), 0};

    std::vector<std::uint32_t> in{w(row.position.x), w(row.position.y), w(row.position.z), row.start_tick,
                                  w(row.velocity.x), w(row.velocity.y), w(row.velocity.z),
                                  w(row.acceleration.x), w(row.acceleration.y), w(row.acceleration.z),
                                  row.smoothing_tick, w(row.smoothing_fraction)};
    append_vec3(in, vec3_of(row.smoothing_offset));
    append(in, {tick, w(fraction), w(origin.x), w(origin.y), w(origin.z)});

    const vec3 metres = ship_metres(row, tick, fraction);
    ShipPlace place{};
    place.grid = row.position;
    place.metres = metres;
    const Pose p = pose(place, origin);
    std::vector<std::uint32_t> out;
    append_vec3(out, metres);
    // The pose is compared next to the displacement it is built from, so a mismatch in the last
    // three words alone points to the step relative to the origin.
    append(out, {w(p.position[0]), w(p.position[1]), w(p.position[2])});
    cases.add("ship_metres", in, out);
  }
  expect_reference_agrees(cases, "placement-cases.txt");
}

// The smoke shades' packings against numpy's float16, the published RGB9E5 rounding, a float32
// octahedral encoder and the smoke hash in Python integers; the edges of each range included.
TEST(NumpyReference, SmokePackingsAgreeBitForBit) {
  Random r;
  Cases cases;
  // Chosen around the limits of the two formats: 5.96e-8 is the smallest half above 0, 65504 the
  // largest, and 65520 is where plain rounding would reach infinity. 65408 is the largest RGB9E5
  // value, and 0.99951172 × 512 = 511.75 rounds up to 512, which no longer fits nine bits and
  // forces a larger exponent.
  const float edges[] = {0.0f, -1.0f, 1e-9f, 5.9604645e-08f, 6.1e-5f, 0.5f, 1.0f, 65504.0f, 65520.0f, 1e6f, 65408.0f,
                         65407.0f, 511.5f, 0.99951172f, std::nanf("")};
  for (const float e : edges) {
    cases.add("half_bits", {w(e)}, {half_bits(e)});
    cases.add("rgb9e5", {w(e), w(e * 0.5f), w(0.25f)}, {rgb9e5(vec3(e, e * 0.5f, 0.25f))});
  }
  for (int n = 0; n < 4000; ++n) {
    // Reaches 2^17, twice the range of a half, so the upper limit is met at random as well.
    const float x = std::fabs(r.spread(17));
    cases.add("half_bits", {w(x)}, {half_bits(x)});
    const vec3 c(std::fabs(r.spread(16)), n % 5 ? std::fabs(r.spread(8)) : 0.0f, std::fabs(r.spread(4)));
    cases.add("rgb9e5", {w(c.x), w(c.y), w(c.z)}, {rgb9e5(c)});
    // Every seventh direction has components of −1, 0 or 1 only: the axes, the diagonals and now
    // and then the zero vector, where the folds of the octahedron and the division need care.
    const vec3 d = n % 7 ? vec3(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1))
                         : vec3(float(r.integer(-1, 1)), float(r.integer(-1, 1)), float(r.integer(-1, 1)));
    const vec2 p = octahedral_pair(d);
    cases.add("octahedral_pair", {w(d.x), w(d.y), w(d.z)}, {w(p.x), w(p.y)});
    const uint a = uint(r.rng()), y = uint(r.rng()), k = uint(r.rng());
    cases.add("smoke_hash", {a, y, k}, {smoke_hash(a, y, k)});
  }
  expect_reference_agrees(cases, "smoke", "smoke_reference.py");
}

// Decoding undoes the packings: an octahedral pair back to its direction, a half back to its value.
TEST(SmokePackings, DecodingUndoesEncoding) {
  Random r;
  for (int n = 0; n < 500; ++n) {
    const vec3 d = unit_or_zero(vec3(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)));
    const vec3 back = octahedral_unit(octahedral_pair(d));
    // The dot product of two unit vectors is the cosine of the angle between them, so 1e-5 allows
    // about 0.26°.
    EXPECT_NEAR(dot3(back, d), 1.0f, 1e-5f);
    const float x = std::fabs(r.spread(15));
    // Rounding to a half's 11 significant bits is off by at most 1/2048 = 0.00049 of the value.
    // The constant covers the smallest values, whose steps are fixed at 6e-8. spread(15) stays
    // below 65504, so nothing is clamped.
    EXPECT_NEAR(half_value(half_bits(x)), x, x * 0.0005f + 6e-8f);
    const vec3 c(std::fabs(r.spread(12)), std::fabs(r.spread(12)), std::fabs(r.spread(12)));
    const vec3 cb = rgb9e5_colour(rgb9e5(c));
    const float top = std::max({c.x, c.y, c.z});
    // The three channels share the exponent of the largest, so the error scales with that one and
    // not with the channel itself. With a top of 3000 the step is 8: a blue of 3 decodes as 0,
    // within the 11.7 allowed.
    EXPECT_NEAR(cb.x, c.x, top / 256.0f);
    EXPECT_NEAR(cb.z, c.z, top / 256.0f);
  }
  // 0x7BFF is the largest finite half; one more, 0x7C00, would be infinity.
  EXPECT_EQ(half_bits(1e9f), 0x7BFFu) << "at most 65504";
}

}  // namespace
}  // namespace vey_shader_common
