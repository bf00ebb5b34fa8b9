// The surface format the build takes from what the surface offers.
#include <gtest/gtest.h>

#include "vey-render/src/gpu_root/gpu.hpp"

namespace vey_render::gpu {
namespace {

using F = vk::TextureFormat;

// Offer order decides between several sRGB formats: {Bgra8Unorm, Rgba8Unorm, Rgba8UnormSrgb,
// Bgra8UnormSrgb} gives Rgba8UnormSrgb, the third entry. Without an sRGB format the first entry is
// taken, and an empty offer gives nullopt instead of a default.
TEST(SurfaceFormat, TheFirstSrgbFormatElseTheFirstFormat) {
  const struct {
    std::vector<F> offered;
    std::optional<F> chosen;
  } cases[] = {
      {{F::Bgra8UnormSrgb, F::Bgra8Unorm}, F::Bgra8UnormSrgb},
      {{F::Bgra8Unorm, F::Rgba8Unorm, F::Rgba8UnormSrgb, F::Bgra8UnormSrgb}, F::Rgba8UnormSrgb},
      {{F::Rgba8Unorm, F::Bgra8Unorm}, F::Rgba8Unorm},
      {{F::Rgba16Float}, F::Rgba16Float},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gpu_root::surface_format(c.offered), c.chosen) << c.offered.size();
}

}  // namespace
}  // namespace vey_render::gpu
