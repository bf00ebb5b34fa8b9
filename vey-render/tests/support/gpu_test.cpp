/*
 * Brings up a Vulkan instance, adapter and device for a GPU test, checks for errors as it takes
 * them down, and copies GPU data back to the CPU. SetUp makes each of the three from the one
 * before and stops at the first failure, so TearDown must cope with empty ones. Buffer and texture
 * read-backs all end in read, which blocks until its staging copy is mapped.
 */
#include "vey-render/tests/support/gpu_test.hpp"

#include <cstring>

#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/vk/testing.hpp"

namespace vey_render::vk::test {

void GpuTest::SetUp() {
  auto instance = Instance::create({.debug = true});
  ASSERT_TRUE(instance) << display(instance.error());
  instance_ = std::move(*instance);
  auto adapter = instance_->request_adapter();
  ASSERT_TRUE(adapter) << display(adapter.error());
  adapter_ = std::move(*adapter);
  auto request = gpu::device_descriptor(gpu::AdapterProfile::of(*adapter_));
  ASSERT_TRUE(request) << display(request.error());
  auto device = adapter_->request_device(*request);
  ASSERT_TRUE(device) << display(device.error());
  device_ = std::move(*device);
  // lavapipe tells no working-set figures (its budget is the machine's), so its memory line would
  // never refuse: the tests read a GPU's figures with room to spare, which a test's own fake
  // replaces, and whose readings it keeps for the resources it lets through first.
  if (device_->adapter_info().device_type == DeviceType::Cpu) {
    testing::fake_memory_figures(*device_, MemoryFigures{kRoomyGpu, 0});
  }
  // The callback holds this, so the device must go before the fixture does; TearDown sees to that.
  device_->on_uncaptured_error([this](GpuError e) { uncaptured_.push_back(std::move(e)); });
}

void GpuTest::TearDown() {
  // The device goes before the instance's count is read, so messages raised by its destruction are
  // counted too.
  device_.reset();
  adapter_.reset();
  if (instance_) {
    // An exact match: a provoked message that never came fails the test as well.
    EXPECT_EQ(instance_->validation_messages(), expected_validation_messages_) << instance_->last_validation_message();
  }
  for (const auto& e : uncaptured_) ADD_FAILURE() << "uncaptured GPU error: " << e.description;
  instance_.reset();
}

std::vector<std::byte> GpuTest::read(const Buffer& buffer, std::uint64_t offset, std::uint64_t size) {
  auto& device = *device_;
  // Rounds up to whole words: 6 bytes become 8. The source buffer must hold the extra bytes too.
  const std::uint64_t padded = (size + 3) & ~std::uint64_t{3};
  auto staging = device.create_buffer({"read-back", padded, BufferUsage::kMapRead | BufferUsage::kCopyDst});
  auto encoder = device.create_command_encoder("read-back");
  encoder.copy_buffer_to_buffer(buffer, offset, staging, 0, padded);
  device.queue().submit(encoder.finish());
  std::optional<MapStatus> status;
  staging.map_async(0, padded, [&](MapStatus s) { status = s; });
  // The map callback writes to a local, so it has to run within this wait; otherwise status stays
  // empty and the check below fails.
  device.poll(Wait::yes);
  EXPECT_EQ(status, MapStatus::Success);
  auto range = staging.mapped_range(0, padded);
  // Copied out before unmap ends the mapping, and cut back to size without the padding.
  std::vector<std::byte> out(range.begin(), range.begin() + static_cast<std::ptrdiff_t>(std::min(size, range.size())));
  staging.unmap();
  return out;
}

std::vector<std::uint32_t> GpuTest::read_words(const Buffer& buffer, std::uint64_t count) {
  const auto bytes = read(buffer, 0, count * 4);
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

void GpuTest::dirty_memory(std::uint64_t bytes, int count) {
  for (int i = 0; i < count; ++i) {
    auto dirty = device_->create_buffer({"dirty", bytes, BufferUsage::kStorage | BufferUsage::kCopyDst});
    const std::vector<std::uint32_t> ones(bytes / 4, 0xFFFFFFFFu);
    device_->queue().write_buffer(dirty, 0, bytes_of(ones));
    device_->queue().submit();
  }
  device_->poll(Wait::yes);
}

std::vector<std::byte> GpuTest::read_texture(const Texture& texture, std::uint32_t texel_bytes) {
  const auto& d = texture.descriptor();
  // A texture-to-buffer copy wants rows 256 bytes apart.
  const std::uint32_t row = (d.size.width * texel_bytes + 255) / 256 * 256;
  // At 8 bytes a texel, 32 texels fill 256 bytes exactly, while 33 take 264 and get a 512-byte
  // row. The buffer needs kCopySrc because read copies it once more into staging.
  auto buffer = device_->create_buffer({"texels", std::uint64_t{row} * d.size.height, BufferUsage::kCopyDst | BufferUsage::kCopySrc});
  auto encoder = device_->create_command_encoder("texels");
  encoder.copy_texture_to_buffer(texture, 0, buffer, 0, row);
  device_->queue().submit(encoder.finish());
  const auto padded = read(buffer, 0, buffer.size());
  std::vector<std::byte> packed;
  packed.reserve(std::size_t{d.size.width} * d.size.height * texel_bytes);
  // Steps by the padded row but keeps only the texels' own bytes.
  for (std::uint32_t y = 0; y < d.size.height; ++y) {
    const auto* start = padded.data() + std::size_t{y} * row;
    packed.insert(packed.end(), start, start + std::size_t{d.size.width} * texel_bytes);
  }
  return packed;
}

}  // namespace vey_render::vk::test
