// Samplers, texture binding arrays and the pipeline-cache blob.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "vey-render/tests/support/gpu_test.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::vk::test {
namespace {

using Sampling = GpuTest;

// Sets the number of textures, staging rows, array elements and results alike. The dispatch
// divides it by 64, so it should stay a multiple of 64, and the slot formula in the checking loop
// has to keep matching the shader's.
constexpr std::uint32_t kSlots = 1024;

// The colour of slot s, as RGBA8: every slot differs in its first two channels.
std::array<std::uint8_t, 4> colour_of(std::uint32_t s) {
  // Low byte in red, high byte in green: slot 517 is 0x205 and gives {5, 2, 200, 255}. Blue and
  // alpha are the same for all slots.
  return {static_cast<std::uint8_t>(s & 0xFF), static_cast<std::uint8_t>(s >> 8), 200, 255};
}

// Gives every slot a colour that names it, lets a compute shader sample a different slot in each
// invocation, and checks from the colour that came back which slot was really read.
TEST_F(Sampling, ArrayOf1024TexturesIndexedNonUniformlySamplesTheRightSlots) {
  auto& device = *device_;
  // One 1×1 texture per slot, each filled from its own 256-byte row of a staging buffer.
  std::vector<std::uint8_t> rows(std::size_t{kSlots} * 256);
  // Four bytes of each 256-byte row are used. The spacing keeps the offset and the row pitch of
  // each copy at a multiple of 256, even though a texture is one pixel wide.
  for (std::uint32_t s = 0; s < kSlots; ++s) std::memcpy(rows.data() + std::size_t{s} * 256, colour_of(s).data(), 4);
  auto staging = device.create_buffer({"texels", rows.size(), BufferUsage::kCopySrc | BufferUsage::kCopyDst});
  device.queue().write_buffer(staging, 0, std::as_bytes(std::span(rows)));
  std::vector<Texture> textures;
  auto upload = device.create_command_encoder("upload");
  for (std::uint32_t s = 0; s < kSlots; ++s) {
    textures.push_back(device.create_texture({"slot", {1, 1, 1}, 1, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm,
                                              TextureUsage::kTextureBinding | TextureUsage::kCopyDst}));
    // The 1024 copies are recorded in one encoder and go out in a single submission, ahead of the
    // sampling work on the same queue.
    upload.copy_buffer_to_texture(staging, std::uint64_t{s} * 256, 256, textures.back(), 0);
  }
  device.queue().submit(upload.finish());

  auto nearest = device.create_sampler({"nearest"});
  ASSERT_TRUE(nearest.valid());
  // Sixteen bytes per invocation: the sampled colour as four 32-bit floats.
  auto out = device.create_buffer({"sampled", kSlots * 16, BufferUsage::kStorage | BufferUsage::kCopySrc});
  auto layout = device.create_bind_group_layout({"array",
                                                 {{0, BindingType::SampledTexture, false, kSlots},
                                                  {1, BindingType::Sampler, false},
                                                  {2, BindingType::Storage, false}}});
  const std::array layouts{layout};
  auto pipeline = device.create_compute_pipeline(
      {"sample array", device.create_pipeline_layout("array", layouts),
       device.create_shader_module("sample array", vey_render_test_shaders::sample_array_comp()), "main"});
  // The texture array and the sampler use different members of the entry, and the buffer members
  // stay empty. The binding numbers 0 and 1 must match the layout above.
  BindGroupEntry array{0, {}, 0, {}, textures, {}};
  BindGroupEntry sampler{1, {}, 0, {}, {}, nearest};
  auto group = device.create_bind_group({"array", layout, {array, sampler, {2, out, 0, {}}}});
  textures.clear();  // the bind group keeps them

  auto encoder = device.create_command_encoder("sample");
  auto pass = encoder.begin_compute_pass("sample");
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, group);
  pass.dispatch(kSlots / 64);
  pass.end();
  device.queue().submit(encoder.finish());

  const auto bytes = read(out, 0, kSlots * 16);
  ASSERT_EQ(bytes.size(), kSlots * 16);
  for (std::uint32_t i = 0; i < kSlots; ++i) {
    // Since 389 is odd it shares no factor with 1024, so the 1024 invocations visit every slot
    // exactly once. Neighbours land far apart: i = 0 takes slot 7 and i = 1 takes slot 396, whose
    // colour is {140, 1, 200, 255}.
    const std::uint32_t slot = (i * 389u + 7u) % kSlots;  // as the shader picks it
    float sampled[4];
    std::memcpy(sampled, bytes.data() + std::size_t{i} * 16, 16);
    const auto expected = colour_of(slot);
    for (int c = 0; c < 4; ++c) {
      // An 8-bit channel is sampled as value / 255, so scaling by 255 and rounding recovers the
      // stored byte despite floating-point error.
      ASSERT_EQ(std::lround(sampled[c] * 255.0f), expected[c]) << "invocation " << i << " slot " << slot << " channel " << c;
    }
  }
}

TEST_F(Sampling, BadSamplersAndBindingsAreValidationErrors) {
  auto& device = *device_;
  SamplerDescriptor anisotropic_nearest{"anisotropic nearest"};
  anisotropic_nearest.max_anisotropy = 8;
  SamplerDescriptor no_anisotropy{"no anisotropy"};
  no_anisotropy.max_anisotropy = 0;
  SamplerDescriptor lod_backwards{"lod backwards"};
  lod_backwards.lod_min_clamp = 4.0f;
  lod_backwards.lod_max_clamp = 1.0f;
  for (const auto& d : {anisotropic_nearest, no_anisotropy, lod_backwards}) {
    device.push_error_scope(ErrorFilter::Validation);
    // A refused sampler must show in both ways: the returned handle is not valid, and the error
    // scope holds a report.
    EXPECT_FALSE(device.create_sampler(d).valid()) << d.label;
    EXPECT_TRUE(device.pop_error_scope().has_value()) << d.label;
  }
  // The accepted counterpart: anisotropy of 16, twice that of the refused sampler, is fine once
  // the three filters are linear.
  SamplerDescriptor anisotropic{"anisotropic", AddressMode::Repeat, FilterMode::Linear, FilterMode::Linear,
                                FilterMode::Linear, 0.0f, 32.0f, 16};
  EXPECT_TRUE(device.create_sampler(anisotropic).valid());

  // Arrays are of sampled textures only, and no longer than the limit.
  const BindGroupLayoutEntry bad_entries[] = {
      {0, BindingType::Storage, false, 4},
      {0, BindingType::SampledTexture, false, 0},
      {0, BindingType::SampledTexture, true, 1},
      {0, BindingType::SampledTexture, false,
       static_cast<std::uint32_t>(device.limits()[Limit::max_binding_array_elements_per_shader_stage] + 1)},
  };
  for (const auto& e : bad_entries) {
    // The limit is read from the device, so the last entry is one element too long on whatever
    // hardware runs the test.
    device.push_error_scope(ErrorFilter::Validation);
    (void)device.create_bind_group_layout({"bad", {e}});
    EXPECT_TRUE(device.pop_error_scope().has_value()) << static_cast<int>(e.type) << " x" << e.count;
  }

  // A texture that may not be bound, and an empty sampler.
  auto layout = device.create_bind_group_layout(
      {"one", {{0, BindingType::SampledTexture, false, 1}, {1, BindingType::Sampler, false}}});
  auto unbindable = device.create_texture({"copy only", {4, 4, 1}, 1, 1, TextureDimension::D2,
                                           TextureFormat::Rgba8Unorm, TextureUsage::kCopyDst});
  auto bindable = device.create_texture({"bindable", {4, 4, 1}, 1, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm,
                                         TextureUsage::kTextureBinding});
  auto sampler = device.create_sampler({"nearest"});
  // Each pair has a single fault, a texture without the binding usage or an empty sampler, next to
  // a valid partner. The valid objects were created outside the scopes below.
  const std::pair<Texture, Sampler> bad_groups[] = {{unbindable, sampler}, {bindable, Sampler{}}};
  for (const auto& [texture, s] : bad_groups) {
    device.push_error_scope(ErrorFilter::Validation);
    (void)device.create_bind_group({"bad", layout, {{0, {}, 0, {}, {texture}, {}}, {1, {}, 0, {}, {}, s}}});
    EXPECT_TRUE(device.pop_error_scope().has_value());
  }
}

TEST_F(Sampling, PipelineCacheBlobSeedsALaterCacheAndForeignBlobsAreIgnored) {
  auto& device = *device_;
  auto layout = device.create_bind_group_layout(
      {"fill", {{0, BindingType::Storage, false}, {1, BindingType::Uniform, false}}});
  const std::array layouts{layout};
  auto pipeline_layout = device.create_pipeline_layout("fill", layouts);
  auto module = device.create_shader_module("fill", vey_render_test_shaders::fill_comp());

  // Starts from an empty seed. The pipeline has to be created through this cache before its data
  // is taken, so that the blob has something to carry over.
  auto first = device.create_pipeline_cache("first run", {});
  ASSERT_TRUE(first.valid());
  (void)device.create_compute_pipeline({"fill", pipeline_layout, module, "main", first});
  const auto blob = first.data();
  // Vulkan's cache header is 32 bytes: four 32-bit fields, the first being the header's length,
  // then a 16-byte UUID. The assertion also guards the edits at byte 16 and the 20-byte cut below.
  ASSERT_GE(blob.size(), 32u);
  std::uint32_t header_length = 0;
  std::memcpy(&header_length, blob.data(), 4);
  EXPECT_GE(header_length, 32u);

  // Another driver's blob (a changed UUID byte), a truncated one and noise are all started afresh.
  auto foreign = blob;
  // Byte 16 is the first of the UUID, so the header stays well formed but no longer names this
  // driver.
  foreign[16] ^= 0xFF;
  // Twenty bytes end four bytes into the UUID, so not even the header is whole.
  const std::vector<std::uint8_t> truncated(blob.begin(), blob.begin() + 20);
  std::vector<std::uint8_t> noise(256);
  // A fixed formula keeps the noise the same in each run. It begins 11, 48, 85, 122, which as a
  // little-endian header length is far beyond the 256 bytes present.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // The four seeds get identical checks. A seed that cannot be used must not make creation fail;
  // the cache has to be valid and usable just as with the good blob.
  for (const auto& seed : {blob, foreign, truncated, noise}) {
    auto cache = device.create_pipeline_cache("later run", seed);
    ASSERT_TRUE(cache.valid());
    // A pipeline made through any of them works.
    auto values = device.create_buffer({"values", 256, BufferUsage::kStorage | BufferUsage::kCopySrc | BufferUsage::kCopyDst});
    auto params = device.create_buffer({"params", 256, BufferUsage::kUniform | BufferUsage::kCopyDst});
    device.queue().write_buffer(params, 0, bytes_of(std::array<std::uint32_t, 2>{7, 64}));
    auto pipeline = device.create_compute_pipeline({"fill", pipeline_layout, module, "main", cache});
    // Binds the 8 bytes of params that were written, two 32-bit words, and not the whole 256-byte
    // buffer.
    auto group = device.create_bind_group({"fill", layout, {{0, values, 0, {}}, {1, params, 0, 8}}});
    auto encoder = device.create_command_encoder("fill");
    auto pass = encoder.begin_compute_pass("fill");
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, group);
    pass.dispatch(1);
    pass.end();
    device.queue().submit(encoder.finish());
    const auto words = read_words(values, 64);
    // The 64 words are the whole 256-byte buffer, and each must hold the 7 passed in params. The
    // seed's size in the message tells the truncated and noise cases apart.
    EXPECT_EQ(std::count(words.begin(), words.end(), 7u), 64) << seed.size();
    // A cache whose seed was ignored must still yield data that could be saved for a later run.
    EXPECT_FALSE(cache.data().empty());
  }
}

}  // namespace
}  // namespace vey_render::vk::test
