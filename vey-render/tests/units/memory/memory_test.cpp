// The memory line's arithmetic: the line itself and the counted size of textures.
#include "vey-render/src/memory/memory.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"

namespace vey_render::memory {
namespace {

constexpr std::uint64_t kMib = 1024ull * 1024;
constexpr std::uint64_t kGib = 1024 * kMib;

// A request is admitted while current + size stays at or below the line, and the line itself still
// counts as within. For 8 GiB the line is 7936 MiB: with 7680 MiB in use, 256 MiB fits exactly and
// one byte more does not. In the overflow case the plain sum would wrap round to 4 and look tiny,
// so it has to be refused.
TEST(MemoryLine, AdmitsUpToTheRecommendedSizeLess256MiB) {
  const struct {
    std::uint64_t recommended, current, size;
    bool admitted;
  } cases[] = {
      {8 * kGib, 7 * kGib + 512 * kMib, 300 * kMib, false},  // needs 7.8 GiB, the line is 7.75 GiB
      {8 * kGib, 7 * kGib + 512 * kMib, 256 * kMib, true},   // exactly the line
      {8 * kGib, 7 * kGib + 512 * kMib, 256 * kMib + 1, false},
      {200 * kMib, 0, 1, false},                          // below 256 MiB the line is 0
      {200 * kMib, 0, 0, true},
      {256 * kMib, 0, 1, false},
      {~0ull, ~0ull - 5, 10, false},                     // the need overflows
      {~0ull, 0, ~0ull - 256 * kMib, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admits({c.recommended, c.current}, c.size), c.admitted)
        << c.recommended << " " << c.current << " " << c.size;
  }
}

TEST(MemoryLine, TexturesCountTheirBlocksOverEveryLevelTimesTheSamples) {
  using vk::TextureDimension;
  using vk::TextureFormat;
  // Worked out apart from the code under test: BC1 stores 4 x 4 texels in 8 bytes, and rounding up
  // gives the 2 x 2 and 1 x 1 levels a whole block each. From 1024 down to 1 there are 11 levels.
  std::uint64_t bc1_levels = 0;
  for (std::uint64_t side = 1024; side >= 1; side /= 2) bc1_levels += ((side + 3) / 4) * ((side + 3) / 4) * 8;
  const struct {
    vk::TextureDescriptor texture;
    std::uint64_t bytes;
  } cases[] = {
      {{"bc1", {1024, 1024, 1}, 11, 1, TextureDimension::D2, TextureFormat::Bc1RgbaUnorm, 0}, bc1_levels},
      {{"scene", {1920, 1080, 1}, 1, 4, TextureDimension::D2, TextureFormat::Rgba16Float, 0}, 1920ull * 1080 * 8 * 4},
      {{"depth", {100, 10, 1}, 1, 1, TextureDimension::D2, TextureFormat::Depth32Float, 0}, 100 * 10 * 4},
      {{"d24", {100, 10, 1}, 1, 1, TextureDimension::D2, TextureFormat::Depth24Plus, 0}, 100 * 10 * 4},
      {{"d24s8", {100, 10, 1}, 1, 1, TextureDimension::D2, TextureFormat::Depth24PlusStencil8, 0}, 100 * 10 * 5},
      {{"d32s8", {100, 10, 1}, 1, 4, TextureDimension::D2, TextureFormat::Depth32FloatStencil8, 0}, 100 * 10 * 5 * 4},
      {{"layers", {8, 8, 6}, 2, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm, 0}, (64 + 16) * 6 * 4},
      {{"volume", {8, 8, 8}, 2, 1, TextureDimension::D3, TextureFormat::R8Unorm, 0}, 512 + 64},
      {{"line", {16, 1, 1}, 1, 1, TextureDimension::D1, TextureFormat::Rg32Float, 0}, 16 * 8},
      {{"bc7 odd mips", {8, 8, 1}, 4, 1, TextureDimension::D2, TextureFormat::Bc7RgbaUnorm, 0}, (4 + 1 + 1 + 1) * 16},
  };
  // Depth24Plus counts 4 bytes a texel and a stencil adds one more. Array layers keep their number
  // at each level, (64 + 16) × 6 texels, while a volume's depth halves too, 512 + 64. The BC7 case
  // has 4 + 1 + 1 + 1 blocks of 16 bytes.
  for (const auto& c : cases) EXPECT_EQ(counted_size(c.texture), c.bytes) << c.texture.label;
}

// The true size is near 2^102 bytes. A wrapped result could come out small and be admitted,
// whereas the largest 64-bit value lies above any line, since the line is 256 MiB below the
// recommended size.
TEST(MemoryLine, HugeTexturesSaturateInsteadOfWrapping) {
  const vk::TextureDescriptor huge{"huge", {~0u, ~0u, ~0u}, 1, 4, vk::TextureDimension::D2,
                                        vk::TextureFormat::Rgba32Float, 0};
  EXPECT_EQ(counted_size(huge), std::numeric_limits<std::uint64_t>::max());
}

TEST(OutOfBudgetForms, SubsystemByNameThenRequested) {
  const OutOfBudget e{Subsystem::Timing, quality::Bytes{4096}};
  // The JSON form lists requested first and writes the bytes as a plain number; the debug text
  // keeps subsystem first and names the Bytes type.
  EXPECT_EQ(vey_common::error::json(e).dump(), R"({"requested":4096,"subsystem":"Timing"})");
  EXPECT_EQ(vey_common::error::debug_text(e), "OutOfBudget { subsystem: Timing, requested: Bytes(4096) }");
}

}  // namespace
}  // namespace vey_render::memory
