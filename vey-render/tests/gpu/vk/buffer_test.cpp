// Buffers, queue writes, read-backs and lifetimes, each checked by reading the GPU's memory back.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>

#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_test.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::vk::test {
namespace {

using Buffers = GpuTest;

TEST_F(Buffers, NewBuffersReadZeroAlsoOnRecycledMemory) {
  auto& device = *device_;
  dirty_memory(4096, 4);
  for (const std::uint64_t size : {4ull, 1000ull, 4096ull, 65540ull}) {
    auto gpu_only = device.create_buffer({"fresh", size, kStorage});
    const auto words = read_words(gpu_only, size / 4);
    EXPECT_EQ(std::count(words.begin(), words.end(), 0u), static_cast<std::ptrdiff_t>(size / 4)) << size;
    auto mappable = device.create_buffer({"fresh mappable", size, BufferUsage::kMapRead | BufferUsage::kCopyDst});
    std::optional<MapStatus> status;
    mappable.map_async(0, size, [&](MapStatus s) { status = s; });
    device.poll(Wait::yes);
    ASSERT_EQ(status, MapStatus::Success);
    const auto range = mappable.mapped_range(0, size);
    ASSERT_EQ(range.size(), size);
    EXPECT_TRUE(std::all_of(range.begin(), range.end(), [](std::byte b) { return b == std::byte{0}; })) << size;
  }
}

// A buffer made uncleared takes no zero fill (which would commit all its memory at once on a CPU
// driver), and what is written to it reads back as from any other buffer.
TEST_F(Buffers, OnlyBuffersMadeUnclearedGoWithoutTheZeroFill) {
  auto& device = *device_;
  const std::size_t before = testing::zero_fills_pending(device);
  auto cleared = device.create_buffer({"cleared", 4096, kStorage});
  auto uncleared = device.create_buffer({"uncleared", 4096, kStorage, true});
  EXPECT_EQ(testing::zero_fills_pending(device), before + 1);
  std::vector<std::uint32_t> words(1024);
  std::iota(words.begin(), words.end(), 3u);
  device.queue().write_buffer(uncleared, 0, bytes_of(words));
  EXPECT_EQ(read_words(uncleared, 1024), words);
  const auto zeros = read_words(cleared, 1024);
  EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0u), 1024);
}

// A submission zeroes the new buffers it uses and leaves the others owing; zero steps pay those in
// parts, within their budget, and a buffer's first use pays what the steps left.
TEST_F(Buffers, ASubmissionZeroesOnlyTheNewBuffersItUsesAndStepsPayTheRestInParts) {
  auto& device = *device_;
  dirty_memory(1 << 16, 4);
  device.queue().submit();  // every earlier debt paid: the steps below pay this test's buffers only
  const std::uint64_t kOwed = 1 << 16;
  auto used = device.create_buffer({"used", 4096, kStorage});
  auto stepped = device.create_buffer({"stepped", kOwed, kStorage});
  auto partly = device.create_buffer({"partly stepped", kOwed, kStorage});
  ASSERT_EQ(testing::zero_fills_pending(device), 3u);
  const auto zero = [](const std::vector<std::uint32_t>& words) { return std::ranges::count(words, 0u); };

  EXPECT_EQ(zero(read_words(used, 1024)), 1024);
  EXPECT_EQ(testing::zero_fills_pending(device), 2u) << "the read paid only the buffer it copied";
  const auto step = [&](std::uint64_t budget) {
    const std::uint64_t zeroed = device.queue().zero_step(budget);
    device.poll(Wait::yes);  // the next step waits for this one's submission
    return zeroed;
  };
  EXPECT_EQ(step(1000), 1000u);
  EXPECT_EQ(step(kOwed - 1000), kOwed - 1000) << "the rest of the oldest buffer";
  EXPECT_EQ(step(1000), 1000u);
  EXPECT_EQ(testing::zero_fills_pending(device), 1u);
  EXPECT_EQ(zero(read_words(stepped, kOwed / 4)), static_cast<std::ptrdiff_t>(kOwed / 4));
  EXPECT_EQ(zero(read_words(partly, kOwed / 4)), static_cast<std::ptrdiff_t>(kOwed / 4)) << "its use paid the rest";
  EXPECT_EQ(testing::zero_fills_pending(device), 0u);
  EXPECT_EQ(step(kOwed), 0u) << "nothing owed";
}

TEST_F(Buffers, StagingOfAOneOffUploadIsGivenBackOnceTheGpuIsDone) {
  auto& device = *device_;
  constexpr std::uint64_t kMiB = 1u << 20;
  // One 40 MiB write takes a block of its own; 24 writes of 1 MiB fill six standard blocks.
  auto big = device.create_buffer({"big", 40 * kMiB, kStorage});
  std::vector<std::uint32_t> words(40 * kMiB / 4);
  std::iota(words.begin(), words.end(), 7u);
  device.queue().write_buffer(big, 0, bytes_of(words));
  auto small = device.create_buffer({"small", kMiB, kStorage});
  std::vector<std::uint32_t> frame(kMiB / 4);
  for (std::uint32_t i = 0; i < 24; ++i) {
    std::fill(frame.begin(), frame.end(), i);
    device.queue().write_buffer(small, 0, bytes_of(frame));
  }
  EXPECT_GE(testing::staging_bytes(device), 64 * kMiB);
  device.queue().submit();
  device.poll(Wait::yes);
  // The large block is freed at once; the standard ones wait to see what the next frames need.
  EXPECT_LE(testing::staging_bytes(device), 24 * kMiB);
  EXPECT_EQ(read_words(big, 4), (std::vector<std::uint32_t>{7, 8, 9, 10}));
  EXPECT_EQ(read_words(small, 2), (std::vector<std::uint32_t>{23, 23}));

  // The spare blocks serve the next, smaller frames, and those leave only a few spare.
  for (std::uint32_t i = 100; i < 104; ++i) {
    std::fill(frame.begin(), frame.end(), i);
    device.queue().write_buffer(small, 0, bytes_of(frame));
    device.queue().submit();
    device.poll(Wait::yes);
    EXPECT_EQ(read_words(small, 1), (std::vector<std::uint32_t>{i}));
  }
  EXPECT_LE(testing::staging_bytes(device), 16 * kMiB);
}

TEST_F(Buffers, WritesInOneFrameLandInCallOrderSoTheLastWins) {
  auto& device = *device_;
  auto buffer = device.create_buffer({"target", 64, kStorage});
  const std::array<std::uint32_t, 8> first{1, 1, 1, 1, 1, 1, 1, 1};
  const std::array<std::uint32_t, 4> second{2, 2, 2, 2};
  const std::array<std::uint32_t, 2> third{3, 3};
  const std::array<std::uint32_t, 2> apart{9, 9};
  device.queue().write_buffer(buffer, 0, bytes_of(first));    // words 0..7
  device.queue().write_buffer(buffer, 8, bytes_of(second));   // words 2..5 over the first
  device.queue().write_buffer(buffer, 40, bytes_of(apart));   // words 10..11, touching nothing
  device.queue().write_buffer(buffer, 12, bytes_of(third));   // words 3..4 over the second
  device.queue().write_buffer(buffer, 0, bytes_of(third));    // words 0..1 over the first
  EXPECT_EQ(read_words(buffer, 16),
            (std::vector<std::uint32_t>{3, 3, 2, 3, 3, 2, 1, 1, 0, 0, 9, 9, 0, 0, 0, 0}));
}

TEST_F(Buffers, WritesLandBeforeTheFramesCommandsAndAfterThePreviousFrame) {
  auto& device = *device_;
  auto a = device.create_buffer({"a", 16, kStorage});
  auto b = device.create_buffer({"b", 16, kStorage});
  for (std::uint32_t frame = 1; frame <= 3; ++frame) {
    const std::array<std::uint32_t, 4> values{frame, frame, frame, frame};
    auto encoder = device.create_command_encoder("frame");
    encoder.copy_buffer_to_buffer(a, 0, b, 0, 16);  // recorded before the write, runs after it
    device.queue().write_buffer(a, 0, bytes_of(values));
    device.queue().submit(encoder.finish());
    device.poll(Wait::no);
  }
  EXPECT_EQ(read_words(b, 4), (std::vector<std::uint32_t>{3, 3, 3, 3}));
}

TEST_F(Buffers, MapCompletesOnlyAfterTheSubmissionsBeforeIt) {
  auto& device = *device_;
  auto source = device.create_buffer({"source", 16, kStorage});
  auto readback = device.create_buffer({"readback", 16, BufferUsage::kMapRead | BufferUsage::kCopyDst});
  const std::array<std::uint32_t, 4> values{7, 8, 9, 10};
  device.queue().write_buffer(source, 0, bytes_of(values));
  auto encoder = device.create_command_encoder("copy");
  encoder.copy_buffer_to_buffer(source, 0, readback, 0, 16);
  testing::hold_next_submission(device);
  device.queue().submit(encoder.finish());
  int calls = 0;
  std::optional<MapStatus> status;
  readback.map_async(0, 16, [&](MapStatus s) {
    ++calls;
    status = s;
  });
  for (int i = 0; i < 3; ++i) device.poll(Wait::no);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(readback.mapped_range(0, 16).empty());
  testing::release_submission(device);
  device.poll(Wait::yes);
  device.poll(Wait::no);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(status, MapStatus::Success);
  const auto range = readback.mapped_range(0, 16);
  ASSERT_EQ(range.size(), 16u);
  std::array<std::uint32_t, 4> got{};
  std::memcpy(got.data(), range.data(), 16);
  EXPECT_EQ(got, values);
}

TEST_F(Buffers, UnmappingBeforeCompletionAbortsTheMap) {
  auto& device = *device_;
  auto readback = device.create_buffer({"readback", 16, BufferUsage::kMapRead | BufferUsage::kCopyDst});
  std::vector<MapStatus> statuses;
  readback.map_async(0, 16, [&](MapStatus s) { statuses.push_back(s); });
  readback.unmap();
  readback.map_async(0, 8, [&](MapStatus s) { statuses.push_back(s); });
  device.poll(Wait::yes);
  EXPECT_EQ(statuses, (std::vector<MapStatus>{MapStatus::Aborted, MapStatus::Success}));
  EXPECT_EQ(readback.mapped_range(0, 8).size(), 8u);
  EXPECT_TRUE(readback.mapped_range(0, 16).empty());
}

TEST_F(Buffers, ObjectsDroppedBeforeSubmissionLiveUntilTheGpuIsDone) {
  auto& device = *device_;
  auto destination = device.create_buffer({"destination", 256, kStorage});
  auto encoder = device.create_command_encoder("copy");
  {
    auto source = device.create_buffer({"source", 256, kStorage});
    std::vector<std::uint32_t> values(64);
    std::iota(values.begin(), values.end(), 100u);
    device.queue().write_buffer(source, 0, bytes_of(values));
    encoder.copy_buffer_to_buffer(source, 0, destination, 0, 256);
  }  // the only handle of the source is gone before the submission
  testing::hold_next_submission(device);
  device.queue().submit(encoder.finish());
  device.poll(Wait::no);  // must not free the source while the submission waits
  testing::release_submission(device);
  const auto words = read_words(destination, 64);
  ASSERT_EQ(words.size(), 64u);
  for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(words[i], 100 + i);
}

// The process's memory mappings: the software driver maps every descriptor set and memory block
// on its own, and writes through a failed mapping once the process has no more to give.
std::size_t process_mappings() {
  std::ifstream maps("/proc/self/maps");
  std::size_t lines = 0;
  for (std::string line; std::getline(maps, line);) ++lines;
  return lines;
}

TEST_F(Buffers, ObjectsLetGoAfterEverySubmissionCompletedAreDestroyedWithoutAPoll) {
  auto& device = *device_;
  auto layout = device.create_bind_group_layout({"one buffer", {{0, BindingType::Storage, false}}});
  auto source = device.create_buffer({"source", 256, kStorage});
  auto destination = device.create_buffer({"destination", 256, kStorage});
  device.queue().submit();
  device.poll(Wait::yes);
  // Frames recorded and dropped without a submission or a poll, as a recording benchmark makes
  // them: each lets go of a bind group and of its recording.
  const std::size_t mappings_before = process_mappings();
  constexpr int kFrames = 4000;
  for (int i = 0; i < kFrames; ++i) {
    auto group = device.create_bind_group({"frame group", layout, {{0, source, 0, {}}}});
    auto encoder = device.create_command_encoder("frame");
    encoder.copy_buffer_to_buffer(source, 0, destination, 0, 256);
  }
  EXPECT_EQ(testing::retired_objects(device), 0u);
  EXPECT_LT(process_mappings(), mappings_before + kFrames / 4);

  // An object let go while a submission is still running waits for that submission.
  auto group = device.create_bind_group({"in flight", layout, {{0, source, 0, {}}}});
  testing::hold_next_submission(device);
  device.queue().submit();
  group = BindGroup{};
  device.poll(Wait::no);
  EXPECT_EQ(testing::retired_objects(device), 1u);
  testing::release_submission(device);
  device.poll(Wait::yes);
  EXPECT_EQ(testing::retired_objects(device), 0u);
}

TEST_F(Buffers, EachDispatchSeesTheWritesOfTheOneBefore) {
  auto& device = *device_;
  constexpr std::uint32_t kCount = 1000;
  auto values = device.create_buffer({"values", kCount * 4, kStorage});
  auto params = device.create_buffer({"params", 256, BufferUsage::kUniform | BufferUsage::kCopyDst});
  std::vector<std::uint32_t> start(kCount);
  std::iota(start.begin(), start.end(), 0u);
  device.queue().write_buffer(values, 0, bytes_of(start));
  const std::array<std::uint32_t, 2> p{5, kCount};
  device.queue().write_buffer(params, 0, bytes_of(p));

  auto layout = device.create_bind_group_layout(
      {"fill", {{0, BindingType::Storage, false}, {1, BindingType::Uniform, false}}});
  const std::array layouts{layout};
  auto pipeline_layout = device.create_pipeline_layout("fill", layouts);
  auto module = device.create_shader_module("fill", vey_render_test_shaders::fill_comp());
  auto pipeline = device.create_compute_pipeline({"fill", pipeline_layout, module, "main"});
  auto group = device.create_bind_group({"fill", layout, {{0, values, 0, {}}, {1, params, 0, 8}}});

  auto encoder = device.create_command_encoder("twice");
  auto pass = encoder.begin_compute_pass("fill");
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, group);
  pass.dispatch((kCount + 63) / 64);
  pass.dispatch((kCount + 63) / 64);
  pass.end();
  device.queue().submit(encoder.finish());
  const auto words = read_words(values, kCount);
  ASSERT_EQ(words.size(), kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(words[i], (i * 2 + 5) * 2 + 5) << i;
}

TEST_F(Buffers, DynamicOffsetsPickTheirRangeAndBadOnesAreRefused) {
  auto& device = *device_;
  auto values = device.create_buffer({"values", 256, kStorage});
  auto params = device.create_buffer({"params", 512, BufferUsage::kUniform | BufferUsage::kCopyDst});
  device.queue().write_buffer(params, 0, bytes_of(std::array<std::uint32_t, 2>{5, 64}));
  device.queue().write_buffer(params, 256, bytes_of(std::array<std::uint32_t, 2>{9, 64}));
  auto layout = device.create_bind_group_layout(
      {"fill", {{0, BindingType::Storage, false}, {1, BindingType::Uniform, true}}});
  const std::array layouts{layout};
  auto pipeline = device.create_compute_pipeline({"fill", device.create_pipeline_layout("fill", layouts),
                                                  device.create_shader_module("fill", vey_render_test_shaders::fill_comp()),
                                                  "main"});
  auto group = device.create_bind_group({"fill", layout, {{0, values, 0, {}}, {1, params, 0, 8}}});

  // A missing offset, a misaligned one, one past the buffer, and one too many.
  const std::vector<std::vector<std::uint32_t>> bad{{}, {128}, {512}, {256, 0}};
  for (const auto& offsets : bad) {
    device.push_error_scope(ErrorFilter::Validation);
    auto encoder = device.create_command_encoder("bad offsets");
    auto pass = encoder.begin_compute_pass("fill");
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, group, offsets);
    pass.dispatch(1);  // refused as well: its group is not set
    pass.end();
    device.queue().submit(encoder.finish());
    EXPECT_TRUE(device.pop_error_scope().has_value()) << offsets.size();
  }
  EXPECT_EQ(read_words(values, 64), std::vector<std::uint32_t>(64, 0));

  const std::array<std::uint32_t, 1> second{256};
  auto encoder = device.create_command_encoder("second params");
  auto pass = encoder.begin_compute_pass("fill");
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, group, second);
  pass.dispatch(1);
  pass.end();
  device.queue().submit(encoder.finish());
  EXPECT_EQ(read_words(values, 64), std::vector<std::uint32_t>(64, 9));
}

}  // namespace
}  // namespace vey_render::vk::test
