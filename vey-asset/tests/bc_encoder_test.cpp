// The forge's block encoder against Pillow's BC7 and BC5 decoders (tests/python/bc_decode.py):
// solid blocks come back to the p-bit, two-tone blocks exactly at their ends, gradients within a
// step, an anchor texel at the bright end still decodes, and whole levels keep their pattern.
#include "vey-asset/tests/forge/bc_encoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vey-common/tests/command.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_asset::forge {
namespace {

// An image given as a function of its texel coordinates, and the largest error the decoding script
// may report for it. Width and height must be multiples of 4, since the expected size below
// divides them into whole blocks.
struct Case {
  std::string name;
  int format;  // 7 or 5
  std::uint32_t width;
  std::uint32_t height;
  std::function<Rgba(std::uint32_t, std::uint32_t)> texel;  // BC5 reads red and green
  int tolerance;
};

// Two digits a byte, so that the blocks can travel as a JSON string: raw bytes need not be valid
// UTF-8, which the JSON library's `dump` insists on.
std::string hex(const Bytes& bytes) {
  std::string out;
  for (const std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

// All cases go to the script in one file and come back in one answer keyed by case name, so the
// names must be distinct.
TEST(BcEncoder, PillowDecodesEveryCaseWithinItsTolerance) {
  const std::vector<Case> cases{
      {"bc7_solid", 7, 4, 4, [](auto, auto) { return Rgba{100, 150, 200, 255}; }, 1},
      {"bc7_two_tone", 7, 4, 4, [](auto x, auto) { return x < 2 ? Rgba{20, 40, 60, 255} : Rgba{220, 200, 180, 255}; }, 1},
      {"bc7_gradient", 7, 8, 4, [](auto x, auto) { return Rgba{std::uint8_t(x * 30), 90, std::uint8_t(240 - x * 30), 255}; }, 3},
      {"bc7_bright_anchor", 7, 4, 4, [](auto x, auto y) { return x + y == 0 ? Rgba{250, 250, 250, 255} : Rgba{10, 10, 10, 255}; }, 1},
      {"bc7_translucent", 7, 4, 4, [](auto, auto y) { return Rgba{128, 128, 128, std::uint8_t(64 + 60 * y)}; }, 5},
      {"bc7_panels", 7, 32, 32,
       [](auto x, auto y) { return x % 16 == 0 || y % 16 == 0 ? Rgba{70, 72, 76, 255} : Rgba{162, 162, 170, 255}; }, 1},
      {"bc5_flat", 5, 4, 4, [](auto, auto) { return Rgba{128, 128, 0, 0}; }, 0},
      {"bc5_seam", 5, 8, 8, [](auto x, auto y) { return Rgba{std::uint8_t(x % 4 == 0 ? 96 : 128), std::uint8_t(y % 4 == 0 ? 96 : 128), 0, 0}; }, 0},
      {"bc5_gradient", 5, 4, 4, [](auto x, auto y) { return Rgba{std::uint8_t(x * 85), std::uint8_t(255 - y * 85), 0, 0}; }, 13},
  };
  nlohmann::json list = nlohmann::json::array();
  for (const Case& c : cases) {
    Bytes blocks;
    std::vector<int> expected;
    // Row by row from texel (0, 0), with 4 channels a texel for BC7 and 2 for BC5: the 8 × 4
    // gradient gives 8 × 4 × 4 = 128 numbers.
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        const Rgba t = c.texel(x, y);
        for (int k = 0; k < (c.format == 7 ? 4 : 2); ++k) expected.push_back(t[std::size_t(k)]);
      }
    }
    if (c.format == 7) {
      blocks = bc7_level(c.width, c.height, c.texel);
    } else {
      // The BC5 encoder takes two-channel texels, so blue and alpha are dropped here, just as
      // `expected` leaves them out.
      blocks = bc5_level(c.width, c.height, [&](auto x, auto y) {
        const Rgba t = c.texel(x, y);
        return Rg{t[0], t[1]};
      });
    }
    // Both formats spend 16 bytes on a block of 4 × 4 texels: 32 × 32 makes 8 × 8 × 16 = 1024.
    EXPECT_EQ(blocks.size(), std::size_t{c.width / 4} * (c.height / 4) * 16) << c.name;
    list.push_back({{"name", c.name}, {"format", c.format}, {"width", c.width}, {"height", c.height},
                    {"blocks", hex(blocks)}, {"expected", expected}});
  }
  const std::filesystem::path file =
      std::filesystem::path(vey_common::testing::test_path("VEY_TEST_SCRATCH")) / "bc_cases.json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script opens it.
  std::ofstream(file) << list.dump();
  const std::string command =
      fmt::format("'{}' '{}/vey-asset/tests/python/bc_decode.py' '{}'", vey_common::testing::test_path("VEY_PYTHON"),
                  vey_common::testing::test_path("VEY_SOURCE_DIR"), file.string());
  const auto reading = vey_common::testing::run_command(command);
  // Stops here when the script fails, because its output is then no JSON to parse and is more
  // useful as the message.
  ASSERT_EQ(reading.status, 0) << reading.out;
  const auto worst = nlohmann::json::parse(reading.out);
  for (const Case& c : cases) {
    // `worst` is const, and looking up a missing key in a const JSON object is undefined, so the
    // key is checked first.
    ASSERT_TRUE(worst.contains(c.name)) << c.name;
    EXPECT_LE(worst[c.name].get<int>(), c.tolerance) << c.name;
  }
}

}  // namespace
}  // namespace vey_asset::forge
