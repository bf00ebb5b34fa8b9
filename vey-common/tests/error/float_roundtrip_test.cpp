// Every finite float written by our JSON text must read back bit for bit through an independent
// parser (Python's json) and use no more significant digits than Python's own shortest repr.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vey-common/src/error/json.hpp"
#include "vey-common/tests/command.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_common::error {
namespace {

// Each input line holds a width, the bits in hex and the JSON text. A text such as 5 would load as
// an int and be reported, so whole values need their .0. digits drops the sign, exponent, point
// and outer zeros, so 0.00001 counts as 1 digit, and zero itself counts as 1. The digit count is
// compared for width 64 only; width 32 is checked for its bits alone.
constexpr const char* kChecker = R"PY(
import json, struct, sys
def digits(text):
    mantissa = text.lstrip('-').split('e')[0].split('E')[0].replace('.', '')
    return len(mantissa.strip('0')) or 1
failures = 0
with open(sys.argv[1]) as f:
    for line in f:
        width, bits, text = line.split()
        value = json.loads(text)
        if not isinstance(value, float):
            print('not a float:', text); failures += 1; continue
        if width == '64':
            back = struct.unpack('<Q', struct.pack('<d', value))[0]
        else:
            back = struct.unpack('<I', struct.pack('<f', value))[0]
        if back != int(bits, 16):
            print('changed:', width, bits, text); failures += 1
        if width == '64' and digits(text) > digits(repr(value)):
            print('not shortest:', text, repr(value)); failures += 1
print('failures', failures)
sys.exit(1 if failures else 0)
)PY";

TEST(FloatRoundTrip, RandomBitPatternsReadBackThroughPython) {
  // The fixed seed gives the same patterns on each run, so a failure can be repeated.
  std::mt19937_64 random(20261212);
  const testing::ScratchFolder scratch("floats");
  const std::string dir = scratch.path.string();
  const std::string data_path = dir + "/floats.txt";
  const std::string script_path = dir + "/check_floats.py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(script_path) << kChecker;

  std::ofstream data(data_path);
  auto put64 = [&](std::uint64_t bits) {
    const double value = std::bit_cast<double>(bits);
    // Infinities and NaNs are written as JSON strings, which the checker would report as not a
    // float.
    if (!std::isfinite(value)) return;
    data << "64 " << std::hex << bits << ' ' << compact(json(value)) << '\n';
  };
  auto put32 = [&](std::uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value)) return;
    data << "32 " << std::hex << bits << ' ' << compact(json(value)) << '\n';
  };
  // Edges: zeros, subnormal limits, the largest finite values, powers of ten's neighbours.
  for (std::uint64_t bits : {0x0ull, 0x8000000000000000ull, 0x1ull, 0x000fffffffffffffull, 0x0010000000000000ull,
                             0x7fefffffffffffffull, 0xffefffffffffffffull, 0x3ff0000000000000ull}) {
    put64(bits);
  }
  for (std::uint32_t bits : {0x0u, 0x80000000u, 0x1u, 0x007fffffu, 0x00800000u, 0x7f7fffffu, 0x3dcccccdu}) {
    put32(bits);
  }
  for (int i = 0; i < 200000; ++i) {
    // One draw feeds three values: all 64 bits as a double, bits 16 to 47 as a float, and a whole
    // number from -1000000 to 1000000 divided by 2 to the power of the top six bits. A remainder
    // of 1000003 with top bits of 1 gives 3 / 2 = 1.5.
    const std::uint64_t bits = random();
    put64(bits);
    put32(static_cast<std::uint32_t>(bits >> 16));
    // Values with few significant digits, where a non-shortest writer shows itself.
    put64(std::bit_cast<std::uint64_t>(static_cast<double>(static_cast<std::int64_t>(bits % 2000001) - 1000000) /
                                       static_cast<double>(1ull << (bits >> 58))));
  }
  // Without the close, the last buffered lines could be missing when Python reads the file.
  data.close();

  // run_command gathers only standard output, so the redirect is what brings a Python traceback
  // into the failure message.
  const std::string command = "/usr/bin/python3 " + script_path + " " + data_path + " 2>&1";
  const auto [output, status] = vey_common::testing::run_command(command);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("failures 0"), std::string::npos) << output;
}

}  // namespace
}  // namespace vey_common::error
