// The adapter as the layer shows it on this machine (lavapipe), against the renderer's needs.
#include <gtest/gtest.h>

#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/tests/support/gpu_test.hpp"

namespace vey_render::vk::test {
namespace {

using AdapterOnThisMachine = GpuTest;

TEST_F(AdapterOnThisMachine, MeetsEveryRequiredFeatureAndLimit) {
  const auto profile = gpu::AdapterProfile::of(*adapter_);
  const auto request = gpu::device_descriptor(profile);
  ASSERT_TRUE(request) << display(request.error());
  for (const Limit l : all_limits()) {
    EXPECT_TRUE(satisfies(l, profile.limits[l], request->required_limits[l]))
        << name(l) << ": offered " << profile.limits[l] << ", required " << request->required_limits[l];
  }
  for (const Feature f : {Feature::TextureBindingArray, Feature::SampledTextureAndStorageBufferArrayNonUniformIndexing,
                          Feature::TextureCompressionBc, Feature::PipelineCache, Feature::TimestampQuery,
                          Feature::SpirvShaderPassthrough}) {
    EXPECT_TRUE(request->required_features.contains(f)) << name(f);
  }
}

// Four limits sit exactly at the required value on lavapipe; a driver update that lowers one would
// make the game refuse the machine, so they are pinned here.
TEST_F(AdapterOnThisMachine, LimitsMetExactlyArePinned) {
  const auto offered = adapter_->limits();
  const struct {
    Limit limit;
    std::uint64_t value;
  } pinned[] = {
      {Limit::max_uniform_buffer_binding_size, 65536},
      {Limit::max_storage_buffer_binding_size, 134217728},
      {Limit::max_vertex_buffer_array_stride, 2048},
      {Limit::max_compute_workgroups_per_dimension, 65535},
      {Limit::max_color_attachments, 8},
  };
  for (const auto& p : pinned) EXPECT_EQ(offered[p.limit], p.value) << name(p.limit);
}

TEST_F(AdapterOnThisMachine, DeviceGetsTheAdaptersLargerValuesAndReportsTheRequest) {
  const auto request = gpu::device_descriptor(gpu::AdapterProfile::of(*adapter_));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->required_limits[Limit::max_texture_dimension_2d], 16384u);
  EXPECT_EQ(request->required_limits[Limit::max_storage_buffer_binding_size], 134217728u);
  EXPECT_EQ(request->required_limits[Limit::max_buffer_size], 2147483648u);
  // The device reports the requested limits, not the adapter's: 256-byte alignment though lavapipe
  // allows 16.
  EXPECT_EQ(device_->limits(), request->required_limits);
  EXPECT_EQ(device_->limits()[Limit::min_uniform_buffer_offset_alignment], 256u);
  EXPECT_EQ(adapter_->limits()[Limit::min_uniform_buffer_offset_alignment], 16u);
  EXPECT_EQ(device_->features(), request->required_features);
}

TEST_F(AdapterOnThisMachine, SummaryNamesLavapipe) {
  const auto summary = gpu::AdapterSummary::of(adapter_->info());
  EXPECT_EQ(summary.backend, "vulkan");
  EXPECT_EQ(summary.driver, "llvmpipe");
  EXPECT_TRUE(summary.name.starts_with("llvmpipe")) << summary.name;
  EXPECT_TRUE(summary.driver_info.starts_with("Mesa")) << summary.driver_info;
  EXPECT_EQ(display(summary), summary.name + ", vulkan, llvmpipe, " + summary.driver_info);
}

}  // namespace
}  // namespace vey_render::vk::test
