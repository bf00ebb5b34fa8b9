/*
 * Checks that a content hash is BLAKE3 cut to 12 bytes, and that each form it is read from or
 * written in agrees. Hashing is compared with the b3sum command and with a fixed digest; parsing
 * is compared with exact bytes and with the exact error for each bad text. The command must be
 * installed, and the test files live in a scratch folder.
 */
#include "vey-asset/src/hash.hpp"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "vey-asset/tests/json_forms.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/tests/command.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_asset::hash {
namespace {

std::string run(const std::string& command) { return vey_common::testing::run_command(command).out; }

// b3sum is a second BLAKE3 implementation: our hash must be its first 12 bytes.
TEST(ContentHash, AgreesWithB3sumOnFilesOfSeveralSizes) {
  // A fixed seed gives the same bytes on each run, so a mismatch can be reproduced. The sizes
  // cover empty input, one byte, exactly one 1024-byte BLAKE3 chunk, and 1 MiB plus a byte, which
  // leaves a last chunk of a single byte.
  std::mt19937 random(7);
  const vey_common::testing::ScratchFolder scratch("vey-asset-hash");
  const auto& folder = scratch.path;
  for (const std::size_t size : {0UL, 1UL, 1024UL, 1024UL * 1024 + 1}) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const auto path = folder / std::to_string(size);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // b3sum opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    const std::string expected = run("b3sum -l 12 --no-names " + path.string());
    // 12 bytes print as 24 hex digits and a newline, hence 25; the newline is cut off before the
    // comparison.
    ASSERT_EQ(expected.size(), 25U) << "b3sum is needed: " << expected;
    EXPECT_EQ(ContentHash::of(bytes).text(), expected.substr(0, 24)) << size << " bytes";
  }
}

TEST(ContentHash, EmptyInputIsThePublishedDigestsFirstTwelveBytes) {
  // BLAKE3("") = af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262
  EXPECT_EQ(ContentHash::of({}).text(), "af1349b9f5f9a1a6a0404dea");
}

TEST(ContentHash, TextFormRoundTripsWithLeadingZeros) {
  const auto read = ContentHash::from_text("0123456789abcdef01234567");
  ASSERT_TRUE(read.has_value());
  const ContentHash::Bytes expected{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
                                    0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};
  EXPECT_EQ(read->bytes(), expected);
  EXPECT_EQ(read->text(), "0123456789abcdef01234567");
  // The eleven unnamed bytes are zero, and 0x0a must keep its leading zero digit.
  EXPECT_EQ(ContentHash(ContentHash::Bytes{0x0a}).text(), "0a0000000000000000000000");
}

TEST(ContentHash, RefusesEveryOtherText) {
  const struct {
    std::string_view text;
    NotAHash refused;
  } cases[] = {
      {"0123456789ABCDEF01234567", not_a_hash::Digit{10}},    // upper case
      {"0123456789abcdef0123456", not_a_hash::Length{23}},
      {"0123456789abcdef012345678", not_a_hash::Length{25}},
      {" 0123456789abcdef0123456", not_a_hash::Digit{0}},     // leading space
      {"0123456789abcdeg01234567", not_a_hash::Digit{15}},    // not a hex digit
      {"", not_a_hash::Length{0}},
  };
  // Digit carries the index of the first bad character: 10 for the upper-case text, although five
  // more follow. The text with a leading space is 24 characters long, so it passes the length
  // check and fails at index 0.
  for (const auto& c : cases) {
    const auto read = ContentHash::from_text(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error(), c.refused) << c.text;
    EXPECT_EQ(message(read.error()), "a content hash that isn't 24 lowercase hex characters");
  }
  EXPECT_EQ(vey_common::error::json(NotAHash(not_a_hash::Digit{15})), testing::expected_json(R"({"Digit":{"at":15}})"));
  EXPECT_EQ(vey_common::error::debug_text(NotAHash(not_a_hash::Length{23})), "Length { length: 23 }");
}

TEST(ContentHash, JsonDebugAndRootForms) {
  const auto hash = *ContentHash::from_text("000102030405060708090a0b");
  EXPECT_EQ(vey_common::error::json(hash), "000102030405060708090a0b");
  EXPECT_EQ(hash.debug(), "ContentHash([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11])");

  const std::vector<std::uint8_t> root{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  root::Reader reader(root);
  EXPECT_EQ(reader.read<ContentHash>(), hash);
  // The root form is the 12 raw bytes with no length before them, so 11 bytes run out before the
  // hash is complete.
  root::Reader short_reader(std::span<const std::uint8_t>(root).first(11));
  EXPECT_EQ(short_reader.read<ContentHash>(), std::unexpected(error::RootFault::End));
}

}  // namespace
}  // namespace vey_asset::hash
