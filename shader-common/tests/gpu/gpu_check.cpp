/*
 * Turns test arguments into raw input words, runs each case through run_kernel on the CPU and the
 * check shader on the GPU, and lists the output words that disagree. Cases go to the GPU as one
 * flat buffer and come back as 32 words each, in the same order. One harness, built at the first
 * comparison, serves all later ones.
 */
#include "shader-common/tests/gpu/gpu_check.hpp"

#include <bit>
#include <cmath>
#include <sstream>

#include "tests/support/compute_harness.hpp"
#include "shader_common_check_shaders.hpp"

namespace vey_shader_common::testing {

// The exponent is uniform, not the value, so small magnitudes are as common as large ones:
// spread(4) gives 1/256 to 16, of either sign and never zero.
float Inputs::spread(float max_exponent) {
  const float magnitude = std::exp2(uniform(-8.0f, max_exponent));
  return integer(0, 1) ? magnitude : -magnitude;
}

vec4 Inputs::unit_quaternion() {
  for (;;) {
    vec4 q(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Short draws are thrown away, so the division never magnifies a near-zero vector.
    if (len > 0.1f) return q / len;
  }
}

CaseBuilder& CaseBuilder::f(float v) { return u(std::bit_cast<std::uint32_t>(v)); }
CaseBuilder& CaseBuilder::i(int v) { return u(static_cast<std::uint32_t>(v)); }
// Arguments start at word 1, after the operation, so a case has room for 95.
CaseBuilder& CaseBuilder::u(std::uint32_t v) {
  in_.w[next_++] = v;
  return *this;
}

std::vector<Mismatch> compare_on_gpu(const std::vector<KernelIn>& cases, Comparison comparison) {
  static vey_testing::ComputeHarness gpu;
  std::vector<std::uint32_t> input;
  input.reserve(cases.size() * kKernelInWords);
  for (const KernelIn& c : cases) input.insert(input.end(), std::begin(c.w), std::end(c.w));
  const auto output = gpu.run(shader_common_check::check_comp(), input, cases.size() * kKernelOutWords,
                              static_cast<std::uint32_t>(cases.size()));
  std::vector<Mismatch> mismatches;
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const KernelOut cpu = run_kernel(cases[n]);
    for (int k = 0; k < kKernelOutWords; ++k) {
      const std::uint32_t c = cpu.w[k];
      const std::uint32_t g = output[n * kKernelOutWords + k];
      if (c == g) continue;
      // Widening to 64 bits keeps the difference of two distant words from overflowing.
      if ((comparison.slack & (1u << k)) &&
          std::abs(std::int64_t(std::int32_t(c)) - std::int64_t(std::int32_t(g))) <= 1) {
        continue;
      }
      // The tolerance is relative to the CPU value above 1 and absolute below: 4e-6 allows 4e-4 at
      // 100. Two NaNs agree whatever their bits.
      if (comparison.approx & (1u << k)) {
        const float cf = std::bit_cast<float>(c), gf = std::bit_cast<float>(g);
        if (std::isnan(cf) && std::isnan(gf)) continue;
        if (std::fabs(cf - gf) <= comparison.tolerance * std::max(1.0f, std::fabs(cf))) continue;
      }
      mismatches.push_back({n, k, c, g});
    }
  }
  // Validation messages fail the comparison even when all words agree; word −1 marks this entry
  // for describe, with the count in the cpu field.
  if (gpu.validation_messages() != 0) {
    mismatches.push_back({0, -1, static_cast<std::uint32_t>(gpu.validation_messages()), 0});
  }
  return mismatches;
}

std::string describe(const Mismatch& m) {
  std::ostringstream s;
  if (m.word < 0) return "validation messages: " + std::to_string(m.cpu);
  s << "case " << m.index << " word " << m.word << ": cpu 0x" << std::hex << m.cpu << " ("
    << std::bit_cast<float>(m.cpu) << ") gpu 0x" << m.gpu << " (" << std::bit_cast<float>(m.gpu) << ")";
  return s.str();
}

}  // namespace vey_shader_common::testing
