// Timestamp queries: written slots hold ordered times, unwritten ones resolve to zero.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "vey-render/tests/support/gpu_test.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::vk::test {
namespace {

using Timestamps = GpuTest;

// Runs the same timed pass twice on one query set, writing slots 0 and 1 first and then 4 and 5.
// Both frames share the set and the resolve buffer, so a time left in either by the first frame
// would show up as a nonzero slot in the second.
TEST_F(Timestamps, UnwrittenSlotsResolveToZeroEvenAfterEarlierFrames) {
  auto& device = *device_;
  ASSERT_TRUE(device.features().contains(Feature::TimestampQuery));
  EXPECT_GT(device.timestamp_period(), 0.0f);
  auto set = device.create_query_set("timing", 8);
  // Eight slots of one 64-bit time each make 8 * 8 = 64 bytes, the size the resolve, the read and
  // the copy in `frame` all rely on.
  auto resolved = device.create_buffer({"resolved", 64, BufferUsage::kQueryResolve | BufferUsage::kCopySrc});
  auto values = device.create_buffer({"values", 256, BufferUsage::kStorage | BufferUsage::kCopyDst});
  auto params = device.create_buffer({"params", 256, BufferUsage::kUniform | BufferUsage::kCopyDst});
  const std::array<std::uint32_t, 2> p{1, 64};
  device.queue().write_buffer(params, 0, bytes_of(p));
  auto layout = device.create_bind_group_layout({"fill", {{0, BindingType::Storage, false}, {1, BindingType::Uniform, false}}});
  const std::array layouts{layout};
  auto pipeline = device.create_compute_pipeline({"fill", device.create_pipeline_layout("fill", layouts),
                                                  device.create_shader_module("fill", vey_render_test_shaders::fill_comp()),
                                                  "main"});
  auto group = device.create_bind_group({"fill", layout, {{0, values, 0, {}}, {1, params, 0, 8}}});

  // Records one dispatch between timestamps in slots `begin` and `end`, then returns all eight
  // slots, not just the two it wrote, so the caller can check the others.
  const auto frame = [&](std::uint32_t begin, std::uint32_t end) {
    auto encoder = device.create_command_encoder("frame");
    auto pass = encoder.begin_compute_pass("timed", TimestampWrites{set, begin, end});
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, group);
    pass.dispatch(1);
    pass.end();
    encoder.resolve_query_set(set, 0, 8, resolved, 0);
    device.queue().submit(encoder.finish());
    const auto bytes = read(resolved, 0, 64);
    std::array<std::uint64_t, 8> times{};
    std::memcpy(times.data(), bytes.data(), 64);
    return times;
  };
  const auto first = frame(0, 1);
  EXPECT_GT(first[0], 0u);
  // Equality is allowed, since a short pass may start and end within one tick.
  EXPECT_GE(first[1], first[0]);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(first[i], 0u) << i;

  const auto second = frame(4, 5);
  // Slots 0 and 1 held times after the first frame, so zero here means the resolve goes by what
  // this frame wrote.
  EXPECT_EQ(second[0], 0u);
  EXPECT_EQ(second[1], 0u);
  EXPECT_GT(second[4], 0u);
  EXPECT_GE(second[5], second[4]);
  // Raw ticks are compared across the two submissions, so the later pass must not start before the
  // earlier one ended.
  EXPECT_GE(second[4], first[1]);
}

}  // namespace
}  // namespace vey_render::vk::test
