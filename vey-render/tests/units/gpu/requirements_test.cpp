// The device request and the description of what an adapter lacks, on made-up adapters.
#include "vey-render/src/gpu/requirements.hpp"

#include <gtest/gtest.h>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"

namespace vey_render::gpu {
namespace {

using vk::Feature;
using vk::Limit;

// An adapter that offers everything generously, to be spoiled one way per test.
AdapterProfile generous() {
  AdapterProfile a;
  a.info = {"Test GPU", 0x1234, 1, vk::DeviceType::DiscreteGpu, "testdrv", "1.0", vk::Backend::Vulkan};
  // Casting the index assumes that the feature values run from 0 to kFeatureCount - 1 without
  // gaps.
  for (std::size_t i = 0; i < vk::kFeatureCount; ++i) a.features.insert(static_cast<Feature>(i));
  // For an alignment a smaller value is the more generous one, hence 4, while every other limit
  // gets a huge number.
  for (const Limit l : vk::all_limits()) a.limits[l] = vk::is_alignment(l) ? 4 : 4'000'000'000ull;
  // The request takes over the adapter's own value for these three limits, so they get moderate
  // sizes: 8192 texels, 128 MiB and 256 MiB. A request with these values still succeeds.
  a.limits[Limit::max_texture_dimension_2d] = 8192;
  a.limits[Limit::max_storage_buffer_binding_size] = 128ull << 20;
  a.limits[Limit::max_buffer_size] = 256ull << 20;
  return a;
}

TEST(DeviceDescriptor, LacksBcAndStorageBuffersGiveTheExactMissingText) {
  auto a = generous();
  a.features.erase(Feature::TextureCompressionBc);
  a.limits[Limit::max_storage_buffers_per_shader_stage] = 8;
  const auto request = device_descriptor(a);
  ASSERT_FALSE(request);
  // A missing limit holds its name, then the required value, then the offered one: 16 needed, 8
  // present. One feature and one limit are spoiled together to show that both are reported.
  const Missing expected{{"TEXTURE_COMPRESSION_BC"}, {{"max_storage_buffers_per_shader_stage", 16, 8}}};
  EXPECT_EQ(request.error(), expected);
  EXPECT_EQ(display(request.error()),
            "TEXTURE_COMPRESSION_BC, max_storage_buffers_per_shader_stage (needs 16, has 8)");
  // The dumped JSON has its keys in alphabetical order, so "offered" comes before "required", the
  // reverse of the struct's order.
  EXPECT_EQ(vey_common::error::json(request.error()).dump(),
            R"({"features":["TEXTURE_COMPRESSION_BC"],"limits":[{"name":"max_storage_buffers_per_shader_stage","offered":8,"required":16}]})");
}

TEST(DeviceDescriptor, CollectsEveryFailureInTheApiOrder) {
  auto a = generous();
  a.features.erase(Feature::TextureBindingArray).erase(Feature::TextureCompressionBc);
  a.limits[Limit::max_texture_dimension_1d] = 4096;
  // An alignment fails in the other direction: 512 is too large where at most 256 is accepted.
  a.limits[Limit::min_uniform_buffer_offset_alignment] = 512;
  a.limits[Limit::max_compute_workgroup_size_z] = 32;
  const auto request = device_descriptor(a);
  ASSERT_FALSE(request);
  // Comparing whole vectors makes the order part of the check, here and for the limits below. The
  // limits are not sorted by name, since a min_ entry stands between two max_ entries.
  EXPECT_EQ(request.error().features, (std::vector<std::string>{"TEXTURE_BINDING_ARRAY", "TEXTURE_COMPRESSION_BC"}));
  const std::vector<MissingLimit> limits{{"max_texture_dimension_1d", 8192, 4096},
                                         {"min_uniform_buffer_offset_alignment", 256, 512},
                                         {"max_compute_workgroup_size_z", 64, 32}};
  EXPECT_EQ(request.error().limits, limits);
}

// Some limits follow the adapter upwards, others stay at a fixed value: an offer of 8 bind groups
// still yields a request for 4. A finer alignment of 16 also leaves the request at 256. An offer
// of 0 mesh output vertices passes because 0 is what gets requested.
TEST(DeviceDescriptor, TakesTheAdaptersLargerValuesWhereAllowed) {
  const struct {
    Limit limit;
    std::uint64_t offered;
    std::uint64_t requested;
  } cases[] = {
      {Limit::max_texture_dimension_2d, 16384, 16384},
      {Limit::max_texture_dimension_2d, 8192, 8192},
      {Limit::max_storage_buffer_binding_size, 1ull << 30, 1ull << 30},
      {Limit::max_buffer_size, 2ull << 30, 2ull << 30},
      {Limit::max_texture_dimension_1d, 16384, 8192},  // fixed, however large the adapter's
      {Limit::max_bind_groups, 8, 4},
      {Limit::min_uniform_buffer_offset_alignment, 16, 256},
      {Limit::max_mesh_output_vertices, 0, 0},
  };
  for (const auto& c : cases) {
    auto a = generous();
    a.limits[c.limit] = c.offered;
    const auto request = device_descriptor(a);
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a value.
    ASSERT_TRUE(request) << display(request.error());
    EXPECT_EQ(request->required_limits[c.limit], c.requested) << vk::name(c.limit) << " offered " << c.offered;
  }
}

TEST(DeviceDescriptor, OptionalFeaturesOnlyWhenOfferedAndPassThroughOnlyOnVulkan) {
  auto a = generous();
  auto request = device_descriptor(a);
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->required_features.contains(Feature::SpirvShaderPassthrough));
  EXPECT_TRUE(request->required_features.contains(Feature::TimestampQuery));

  // The pass-through feature stays in the adapter's set, so its absence from the next request
  // comes from the backend alone.
  a.info.backend = vk::Backend::Metal;
  // The request must still succeed without this feature; it is left out of the request, not
  // reported as missing.
  a.features.erase(Feature::TimestampQuery);
  request = device_descriptor(a);
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->required_features.contains(Feature::SpirvShaderPassthrough));
  EXPECT_FALSE(request->required_features.contains(Feature::TimestampQuery));
  EXPECT_TRUE(request->required_features.contains(Feature::PipelineCache));
  EXPECT_TRUE(request->required_features.contains(Feature::TextureCompressionBc));
}

// An empty field disappears together with its separator, so a name and driver info alone give
// "GPU, 1.2" and four empty fields give an empty string.
TEST(AdapterSummary, DisplaySkipsEmptyFieldsAndFormsKeepTheirOrder) {
  const struct {
    AdapterSummary summary;
    const char* shown;
  } cases[] = {
      {{"GPU", "vulkan", "drv", "1.2"}, "GPU, vulkan, drv, 1.2"},
      {{"", "vulkan", "drv", "1.2"}, "vulkan, drv, 1.2"},
      {{"GPU", "", "", "1.2"}, "GPU, 1.2"},
      {{"", "", "", ""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(display(c.summary), c.shown);
  const AdapterSummary s{"llvmpipe", "vulkan", "llvmpipe", "Mesa"};
  // The JSON lists its keys alphabetically, while the debug text below keeps the order name,
  // backend, driver, driver info.
  EXPECT_EQ(vey_common::error::json(s).dump(),
            R"({"backend":"vulkan","driver":"llvmpipe","driver_info":"Mesa","name":"llvmpipe"})");
  EXPECT_EQ(vey_common::error::debug_text(s),
            R"(AdapterSummary { name: "llvmpipe", backend: "vulkan", driver: "llvmpipe", driver_info: "Mesa" })");
  // Only the four texts are kept: both numeric ids and the device type are dropped, and the
  // backend becomes the lower-case "vulkan".
  EXPECT_EQ(AdapterSummary::of({"n", 1, 2, vk::DeviceType::Cpu, "d", "i", vk::Backend::Vulkan}),
            (AdapterSummary{"n", "vulkan", "d", "i"}));
}

// A lower preference value ranks first. The three strict comparisons form a chain, so they also
// order the pairs not compared directly.
TEST(Adapters, AreRankedDiscreteIntegratedVirtualCpu) {
  using vk::DeviceType;
  EXPECT_LT(vk::preference(DeviceType::DiscreteGpu), vk::preference(DeviceType::IntegratedGpu));
  EXPECT_LT(vk::preference(DeviceType::IntegratedGpu), vk::preference(DeviceType::VirtualGpu));
  EXPECT_LT(vk::preference(DeviceType::VirtualGpu), vk::preference(DeviceType::Cpu));
}

}  // namespace
}  // namespace vey_render::gpu
