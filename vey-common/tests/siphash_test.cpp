#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "vey-common/src/siphash.hpp"

namespace vey_common {
namespace {

std::uint64_t hash_of(std::uint64_t k0, std::uint64_t k1, const std::string& bytes) {
  return siphash13(k0, k1, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(SipHash13, MatchesTheReportKeyHashExample) {
  // The upper 32 bits of the zero-key hash of "abc" followed by 0xFF.
  EXPECT_EQ(hash_of(0, 0, "abc\xff") >> 32, 0xef09e0f4u);
}

// Python hashes bytes with SipHash-1-3; PYTHONHASHSEED=0 makes its key zero. Its hash is the
// signed 64-bit value, with -1 replaced by -2.
TEST(SipHash13, AgreesWithPythonsBytesHash) {
  std::mt19937 random(7);
  std::vector<std::string> messages = {"a", "abc", "abcdefg", "abcdefgh", "abcdefghi", std::string(64, 'z')};
  for (int i = 0; i < 40; ++i) {
    std::string m(1 + random() % 40, '\0');
    for (char& c : m) c = static_cast<char>(random());
    messages.push_back(m);
  }
  std::string program = "import sys\nfor h in sys.argv[1:]:\n    print(hash(bytes.fromhex(h)))\n";
  std::string command = "PYTHONHASHSEED=0 /usr/bin/python3 -c '" + program + "'";
  for (const std::string& m : messages) {
    std::string hex;
    for (unsigned char c : m) hex += fmt::format("{:02x}", c);
    command += " " + hex;
  }
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  for (const std::string& m : messages) {
    long long python = 0;
    ASSERT_EQ(std::fscanf(pipe, "%lld", &python), 1);
    auto ours = static_cast<std::int64_t>(hash_of(0, 0, m));
    if (ours == -1) ours = -2;
    EXPECT_EQ(ours, python);
  }
  EXPECT_EQ(pclose(pipe), 0);
}

}  // namespace
}  // namespace vey_common
