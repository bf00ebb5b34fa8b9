// Runs tables of kernel cases on the CPU and on the GPU and compares the output words.
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "shader-common/tests/gpu/kernels.hpp"

namespace vey_shader_common::testing {

// How the output words of one operation compare: words in `approx` are floats that may differ by
// a relative `tolerance` (at least `tolerance` absolutely, for values near 0) because they pass
// through sin, cos, exp, log or pow; words in `slack` are integers quantised from such values,
// which may land one step apart; every other word must be equal bit for bit.
struct Comparison {
  std::uint32_t approx = 0;
  float tolerance = 0.0f;
  std::uint32_t slack = 0;
};

struct Mismatch {
  std::size_t index;
  int word;
  std::uint32_t cpu;
  std::uint32_t gpu;
};

// Runs every case on both sides; returns the mismatching words (empty when all agree).
std::vector<Mismatch> compare_on_gpu(const std::vector<KernelIn>& cases, Comparison comparison);

// The special floats the cases feed in.
inline constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInfF = std::numeric_limits<float>::infinity();

// Random inputs.
class Inputs {
 public:
  explicit Inputs(std::uint32_t seed) : rng_(seed) {}
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // A float spread over many magnitudes, of either sign.
  float spread(float max_exponent);
  vec4 unit_quaternion();

 private:
  std::mt19937 rng_;
};

// Filling a case's words.
class CaseBuilder {
 public:
  explicit CaseBuilder(std::uint32_t op) { in_.w[0] = op; }
  CaseBuilder& f(float v);
  CaseBuilder& i(int v);
  CaseBuilder& u(std::uint32_t v);
  CaseBuilder& v3(vec3 v) { return f(v.x).f(v.y).f(v.z); }
  CaseBuilder& v4(vec4 v) { return f(v.x).f(v.y).f(v.z).f(v.w); }
  KernelIn done() const { return in_; }

 private:
  KernelIn in_{};
  int next_ = 1;
};

std::string describe(const Mismatch& m);

}  // namespace vey_shader_common::testing
