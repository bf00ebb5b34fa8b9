// The binding helpers on the device: per-draw records reached through dynamic offsets, groups over
// many resources, groups kept while what they bind stays, and buffers refused by the memory line.
#include <gtest/gtest.h>

#include <array>

#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::binding {
namespace {

namespace vk = vey_render::vk;
namespace BufferUsage = vk::BufferUsage;
using vey_shader_common::DrawUniform;
using vey_shader_common::QuadUniform;

constexpr std::uint32_t kStride = 256;  // the requested minimum uniform offset alignment
// The tests expect each word the shader writes to be the record's word plus this bias, so a zero
// field reads back as 1000 and can't be mistaken for a row that was left at zero.
constexpr std::uint32_t kBias = 1000;

class Binding : public vk::test::GpuMemoryTest {
 protected:

  // Runs one dispatch per record, each with its record's dynamic offset, and returns the 12-word
  // rows the shader wrote (row r from the record whose first word is r).
  template <class U>
  std::vector<std::uint32_t> run(std::span<const std::uint32_t> shader, std::span<const U> records) {
    auto& device = *device_;
    // The `true` on binding 2 makes its offset dynamic; it is the only such entry, which is why
    // each set_bind_group below passes exactly one offset.
    const std::array<vk::BindGroupLayout, 1> layouts{device.create_bind_group_layout(
        {"draws", {{0, vk::BindingType::Storage}, {1, vk::BindingType::ReadOnlyStorage},
                   {2, vk::BindingType::Uniform, true}}})};
    auto pipeline = device.create_compute_pipeline({"draws", device.create_pipeline_layout("draws", layouts),
                                                    device.create_shader_module("draws", shader), "main"});
    // Twelve 4-byte words per record: three records give 144 bytes, read back at the end as size /
    // 4 = 36 words.
    const auto size = 12 * 4 * records.size();
    auto rows = buffer(context(), "rows", BufferUsage::kStorage | BufferUsage::kCopySrc, memory::Subsystem::Mesh, size);
    const std::array bias_word{kBias};
    auto biases = holding(context(), "bias", BufferUsage::kStorage, memory::Subsystem::Mesh, std::as_bytes(std::span(bias_word)));
    // Records are laid out kStride apart whatever their own size, so three 16-byte records take
    // 768 bytes and record d starts at d * 256. The offsets in the dispatch loop rely on this
    // spacing.
    auto uniforms_buffer = uniforms(context(), {"per draw", memory::Subsystem::Mesh}, kStride, records);
    EXPECT_TRUE(rows && biases && uniforms_buffer);
    EXPECT_EQ(uniforms_buffer->size(), kStride * records.size());
    auto group = draws_group<U>(device, {"draws", layouts[0]}, rows->get(), biases->get(), uniforms_buffer->get());
    auto encoder = device.create_command_encoder("draws");
    auto pass = encoder.begin_compute_pass("draws");
    pass.set_pipeline(pipeline);
    // One group serves every dispatch and only the offset moves: 0, 256, 512. The index d picks
    // the record, not the output row; the row comes from the record's first word.
    for (std::uint32_t d = 0; d < records.size(); ++d) {
      const std::array offsets{d * kStride};
      pass.set_bind_group(0, group, offsets);
      pass.dispatch(1);
    }
    pass.end();
    device.queue().submit(encoder.finish());
    return read_words(rows->get(), size / 4);
  }

};

TEST_F(Binding, DynamicOffsetsReachEachSixteenByteDrawRecord) {
  // The indices run 2, 0, 1 so that a row's place differs from its record's place; if the offsets
  // were ignored, all three dispatches would read the first record and fill row 2 only. The large
  // material index wraps when biased: 0xFFFFFF00 + 1000 is 744 in 32 bits, on both sides of the
  // comparison.
  const std::array records{DrawUniform{2, 30, {0, 0}}, DrawUniform{0, 10, {0, 0}}, DrawUniform{1, 0xFFFFFF00u, {0, 0}}};
  const auto rows = run<DrawUniform>(vey_render_test_shaders::draw_uniform_comp(), records);
  for (const auto& r : records) {
    // Rows are 12 words apart even for this 4-word record; only the first four words of each row
    // are compared.
    const std::size_t at = r.draw_index * 12;
    EXPECT_EQ((std::vector<std::uint32_t>(rows.begin() + at, rows.begin() + at + 4)),
              (std::vector<std::uint32_t>{r.draw_index + kBias, r.material_index + kBias, kBias, kBias}))
        << "draw " << r.draw_index;
  }
}

TEST_F(Binding, DynamicOffsetsReachEachFortyEightByteQuadRecord) {
  std::array<QuadUniform, 2> records{};
  for (std::uint32_t q = 0; q < 2; ++q) {
    // The rows are swapped against the records: record 0 is expected in row 1 and record 1 in row
    // 0.
    records[q] = QuadUniform{1 - q, 4 + q, 128, 5, {1.0f, 2.0f, 3.0f}, 9.5f, {0.25f, 0.5f, 0.75f}, 0};
  }
  const auto rows = run<QuadUniform>(vey_render_test_shaders::quad_uniform_comp(), std::span<const QuadUniform>(records));
  for (const auto& r : records) {
    // The record is compared as raw words, so its floats must arrive bit for bit, and the bias is
    // added to their bit patterns as integers. The copy fits only while the record is no larger
    // than these 48 bytes.
    std::array<std::uint32_t, 12> expected{};
    std::memcpy(expected.data(), &r, sizeof(r));
    for (auto& w : expected) w += kBias;
    const std::size_t at = r.draw_record * 12;
    EXPECT_EQ((std::vector<std::uint32_t>(rows.begin() + at, rows.begin() + at + 12)),
              (std::vector<std::uint32_t>(expected.begin(), expected.end())))
        << "quad " << r.draw_record;
  }
}

TEST_F(Binding, AGroupOverEightBuffersWithoutTheNinthBindsZeroToSeven) {
  auto& device = *device_;
  std::vector<vk::BindGroupLayoutEntry> entries;
  for (std::uint32_t i = 0; i < 8; ++i) entries.push_back({i, vk::BindingType::Storage});
  auto layout = device.create_bind_group_layout({"eight", entries});
  std::vector<TrackedBuffer> buffers;
  std::vector<Resource> resources;
  for (int i = 0; i < 8; ++i) {
    buffers.push_back(*buffer(context(), "part", BufferUsage::kStorage, memory::Subsystem::Mesh, 64));
    resources.push_back(whole(buffers.back().get()));
  }
  // The scope catches validation errors from making the group, so a binding that doesn't fit the
  // eight-entry layout shows up at the pop.
  device.push_error_scope(vk::ErrorFilter::Validation);
  // The resources are split three and five, with nullopt in place of a ninth, and together must
  // fill bindings 0 to 7 of the layout.
  [[maybe_unused]] auto group = binding::group(device, "eight", layout, std::span(resources).first(3),
                                               std::span(resources).subspan(3), std::nullopt);
  EXPECT_EQ(device.pop_error_scope(), std::nullopt);
  // `buffers` still owns all eight here, so 8 * 64 = 512 bytes stay counted.
  EXPECT_EQ(memory_->counted(memory::Subsystem::Mesh), 8u * 64);
}

// A kept group is made again exactly when a resource or the layout is another object, and then
// kept again; the same buffer's new contents keep it.
TEST_F(Binding, AKeptGroupIsMadeAgainOnlyWhenWhatItBindsChanges) {
  auto& device = *device_;
  // Called twice to get two distinct layout objects with equal entries, which the table uses to
  // show that a layout is compared by identity.
  const auto layout_of = [&] {
    return device.create_bind_group_layout(
        {"kept", {{0, vk::BindingType::Storage}, {1, vk::BindingType::SampledTexture}}});
  };
  const auto layout = layout_of();
  const auto other_layout = layout_of();
  const auto storage = [&] { return device.create_buffer({"rows", 256, BufferUsage::kStorage | BufferUsage::kCopyDst}); };
  const auto image = [&] {
    return device.create_texture({"image", {4, 4, 1}, 1, 1, vk::TextureDimension::D2, vk::TextureFormat::Rgba8Unorm,
                                  vk::TextureUsage::kTextureBinding});
  };
  const auto a = storage();
  const auto b = storage();
  const auto t = image();
  const auto u = image();
  struct Case {
    const char* what;
    const vk::BindGroupLayout& layout;
    Resource buffer;
    const vk::Texture& texture;
    // How many groups this step alone should make: 1 when the kept one must be replaced, 0 when it
    // is reused.
    std::uint64_t made;
  };
  // The order matters: all cases share one KeptGroup, and each changes at most one thing from the
  // case above it, so a wrong count points at that one thing.
  const Case cases[] = {
      {"the first", layout, whole(a), t, 1},
      {"the same", layout, whole(a), t, 0},
      {"another buffer", layout, whole(b), t, 1},
      {"another range of it", layout, range(b, 0, 128), t, 1},
      {"another texture", layout, range(b, 0, 128), u, 1},
      {"another layout of the same entries", other_layout, range(b, 0, 128), u, 1},
      {"the same again", other_layout, range(b, 0, 128), u, 0},
  };
  KeptGroup kept;
  device.push_error_scope(vk::ErrorFilter::Validation);
  for (const Case& c : cases) {
    // The counter is read around the call and subtracted, so groups made by earlier cases don't
    // count.
    const std::uint64_t before = vk::testing::bind_groups_made(device);
    [[maybe_unused]] const auto& group = kept.get(device, "kept", c.layout, {c.buffer, texture(c.texture)});
    EXPECT_EQ(vk::testing::bind_groups_made(device) - before, c.made) << c.what;
    const std::array word{1u};
    // Writing needs kCopyDst on the buffer. The write matters most before the last case, where b
    // is bound and its contents have just been written, yet no new group is expected.
    device.queue().write_buffer(b, 0, std::as_bytes(std::span(word)));  // contents are not identity
  }
  EXPECT_EQ(device.pop_error_scope(), std::nullopt);
}

TEST_F(Binding, ARefusedBufferIsNotMadeNorCounted) {
  constexpr std::uint64_t kGib = 1ull << 30;
  // The fake figures must be in place before Memory is made anew below, because making it reads
  // them. With 700 MiB in use and 68 MiB left, the line stands at 768 MiB.
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{1 * kGib, 700ull << 20});
  memory_.emplace(memory::Memory::of(*device_));
  const std::array bytes{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
  const std::uint64_t big = 128ull << 20;  // 68 MiB are left below the line
  // The error names the subsystem that asked and the whole size requested, not the amount by which
  // it exceeded the line.
  EXPECT_EQ(buffer(context(), "big", BufferUsage::kStorage, memory::Subsystem::Sky, big).error(),
            (memory::OutOfBudget{memory::Subsystem::Sky, quality::Bytes{big}}));
  EXPECT_TRUE(holding(context(), "small", BufferUsage::kStorage, memory::Subsystem::Post, bytes));
  // 128 MiB / 256 gives 524,288 records. Packed at 16 bytes each they would need only 8 MiB and
  // fit, so the refusal shows that the strided size is what gets requested.
  const std::vector<DrawUniform> many(big / kStride);
  EXPECT_EQ(uniforms(context(), {"many", memory::Subsystem::Mesh}, kStride, std::span<const DrawUniform>(many)).error(),
            (memory::OutOfBudget{memory::Subsystem::Mesh, quality::Bytes{big}}));
  EXPECT_EQ(memory_->total(), 0u) << "the small one was dropped at once; nothing else was made";
  vk::testing::real_memory_figures(*device_);
}

}  // namespace
}  // namespace vey_render::binding
