#pragma once
// The mesh pass on a test device: a fixture with the pass, its targets and zeroed view buffers, and
// the test meshes, materials and visible rows the mesh tests share.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "shader-common/src/sky.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"
#include "vey-render/tests/support/pixels.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/markers_on.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::mesh::testing_mesh {

namespace vk = vey_render::vk;
using assets::DrawSlot;
using assets::InstallError;
using assets::KindFiles;
using assets::KindId;
using vey_asset::forge::MaterialSpec;
using vey_asset::forge::MeshSpec;
using vey_protocol::AssetName;
using ::testing::ElementsAre;

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

inline AssetName name(std::string_view text) { return *AssetName::make(text); }

// A box of one material (none: drawn with the rock material).
inline MeshSpec box(std::optional<MaterialSpec> material) {
  MeshSpec spec = MeshSpec::box();
  if (material) {
    spec.materials = {*material};
    for (auto& primitive : spec.primitives) primitive.material = 0;
  }
  return spec;
}

// The box in three tiers: all 36 indices, then the first 12, then the first 6.
inline MeshSpec tiered_box() {
  MeshSpec spec = box(MaterialSpec{});
  spec.tiers = {{1.0f, 8, 36}, {0.5f, 8, 12}, {0.25f, 8, 6}};
  spec.primitives[0].ranges = {{0, 36}, {0, 12}, {0, 6}};
  return spec;
}

inline KindFiles files(const MeshSpec& spec) {
  const auto bytes = spec.write();
  auto decoded = vey_asset::mesh::MeshFile::decode(bytes);
  if (!decoded) throw std::runtime_error("the test mesh did not decode");
  return {nullptr, std::nullopt, vey_asset::hash::ContentHash::of(bytes),
          std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*decoded)), std::nullopt};
}

inline vey_asset::rock::RockMaterialFile rocks() {
  auto decoded = vey_asset::rock::RockMaterialFile::decode(vey_asset::forge::RockMaterialSpec{}.write());
  if (!decoded) throw std::runtime_error("the test rock material did not decode");
  return std::move(*decoded);
}

// One placed instance as the cull pass writes it.
struct VisibleRow {
  std::array<float, 3> position;
  float scale;
  std::array<float, 4> rotation;
  std::array<std::uint32_t, 4> words;  // fade tier, drawn tier, fade, near
};
static_assert(sizeof(VisibleRow) == kVisibleRowBytes);

using Rgb = std::array<float, 3>;

// A resolved image, row by row.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Rgb> pixels;
  [[nodiscard]] const Rgb& at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

class MeshPassTest : public vey_render::test::GpuPassTest<MeshPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    if (HasFatalFailure()) return;
    auto targets = pass::Targets::make(context(), {32, 32}, 8);
    ASSERT_TRUE(targets.has_value());
    targets_.emplace(std::move(*targets));
    view_buffers_.clear();
    for (const std::uint64_t bytes : {192, 176, 48, 176}) {
      view_buffers_.push_back(
          device_->create_buffer({"view", bytes, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst}));
    }
    // The lights pass's shading buffers at their full sizes: counts, lights, z-bins, masks.
    for (const std::uint64_t bytes : {32, 98304, 2048, 589824}) {
      view_buffers_.push_back(device_->create_buffer({"lights", bytes, vk::test::kStorage}));
    }
    const auto& b = view_buffers_;
    auto view = pass_->open_view(context(), {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]});
    ASSERT_TRUE(view.has_value());
    view_.emplace(std::move(*view));
  }
  void TearDown() override {
    view_.reset();
    pass_.reset();
    targets_.reset();
    GpuTest::TearDown();
  }

  // Writes a record into one of the view's buffers (0 view, 1 scene light, 2 sky parameters, 3 light
  // parameters, 4 light counts, 5 lights, 6 z-bins, 7 masks).
  template <class T>
  void write_view_buffer(std::size_t buffer, const T& record, std::uint64_t offset = 0) {
    device_->queue().write_buffer(view_buffers_[buffer], offset, std::as_bytes(std::span(&record, 1)));
  }

  // The visible rows, and per draw slot its instance count and first row, as the cull pass writes them.
  void place(std::span<const VisibleRow> rows, std::span<const std::array<std::uint32_t, 2>> slots) {
    auto grown = pass_->grow_visible(context(), std::max<std::uint64_t>(rows.size(), 1));
    ASSERT_TRUE(grown);
    ASSERT_TRUE(pass_->bind(context()));
    const auto& queue = device_->queue();
    queue.write_buffer(pass_->visible(), 0, std::as_bytes(rows));
    for (std::uint32_t slot = 0; slot < slots.size(); ++slot) {
      queue.write_buffer(pass_->draws(), 32 * slot + 4, vk::test::bytes_of(std::array{slots[slot][0]}));
      queue.write_buffer(pass_->draws(), 32 * slot + 20, vk::test::bytes_of(std::array{slots[slot][1]}));
    }
  }

  // Draws the pass into a four-sample target of that size and resolves it. With VEY_TEST_IMAGES
  // naming a folder the image is also written there as `name` (PNG, 8 bits, clamped).
  Image render(std::uint32_t width, std::uint32_t height, const std::string& name, std::uint8_t anisotropy = 3,
               std::vector<KindId> near = {}) {
    namespace usage = vk::TextureUsage;
    const auto texture = [&](const char* label, std::uint32_t samples, vk::TextureFormat format, std::uint32_t use) {
      return device_->create_texture({label, {width, height, 1}, 1, samples, vk::TextureDimension::D2, format, use});
    };
    auto colour = texture("scene", 4, vk::TextureFormat::Rgba16Float, usage::kRenderAttachment);
    auto resolved = texture("resolved", 1, vk::TextureFormat::Rgba16Float, usage::kRenderAttachment | usage::kCopySrc);
    auto depth = texture("depth", 4, vk::TextureFormat::Depth32Float, usage::kRenderAttachment);
    auto encoder = device_->create_command_encoder("frame");
    auto scene = encoder.begin_render_pass(
        {"scene", {{colour, resolved, vk::LoadOp::Clear, vk::StoreOp::Discard, {0, 0, 0, 1}}},
         vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f}, std::nullopt});
    pass_->draw(scene, *view_, quality::Level{anisotropy}, near);
    scene.end();
    device_->queue().submit(encoder.finish());
    Image image{width, height, vey_render::test::half_rgb(read_texture(resolved, 8))};
    if (std::getenv("VEY_TEST_IMAGES")) {
      std::vector<std::uint8_t> rgb;
      for (const Rgb& p : image.pixels) {
        for (const float v : p) rgb.push_back(vey_render::test::unorm(v));
      }
      vey_render::test::save_png(name, width, height, 3, rgb);
    }
    return image;
  }

  // Builds the jobs of the pipelines named, in the pass's order.
  void build(std::initializer_list<PipelineId> ids) {
    const pipeline::PipelineContext builder{*device_, std::make_shared<pipeline::ModuleSlots>(),
                                            device_->create_pipeline_cache("pipelines", {})};
    for (const PipelineId id : ids) {
      auto& job = jobs_[static_cast<std::size_t>(id)];
      ASSERT_EQ(job.label, spec(id).label);
      std::get<pipeline::RenderSlot>(job.slot)->set(std::get<vk::RenderPipeline>(job.build(builder)));
    }
  }
  void build_all() {
    build({PipelineId::Mesh, PipelineId::MeshDoubleSided, PipelineId::RockDepth, PipelineId::Rock, PipelineId::Cap,
           PipelineId::RockCap});
  }

  KindId install(std::string_view n, const MeshSpec& spec) {
    auto kind = pass_->install(context(), name(n), files(spec));
    if (!kind) throw std::runtime_error("the install failed");
    return *kind;
  }

  // What one `draw` into a scene pass records, from the pass's beginning to its end.
  std::vector<std::string> draw(std::uint32_t anisotropy, std::vector<KindId> near = {}) {
    auto log = std::make_shared<vk::testing::CommandLog>();
    vk::testing::log_commands(*device_, log);
    auto encoder = device_->create_command_encoder("frame");
    auto scene = encoder.begin_render_pass(
        {"scene",
         {{targets_->scene.texture.get(), targets_->resolved.texture.get(), vk::LoadOp::Clear, vk::StoreOp::Discard,
           {0, 0, 0, 1}}},
         vk::RenderPassDepthStencilAttachment{targets_->depth.texture.get(), vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f},
         std::nullopt});
    pass_->draw(scene, *view_, quality::Level{static_cast<std::uint8_t>(anisotropy)}, near);
    scene.end();
    device_->queue().submit(encoder.finish());
    device_->poll(vk::Wait::yes);
    vk::testing::log_commands(*device_, nullptr);
    auto lines = log->lines();
    return {lines.begin() + 1, lines.end() - 1};
  }

  // The 16-byte draw uniform of each draw index, as group 1's dynamic offset shows it to a program.
  std::vector<std::array<std::uint32_t, 4>> uniforms(std::uint32_t count) {
    auto& device = *device_;
    auto rows = device.create_buffer({"rows", std::uint64_t{count} * 48, vk::test::kStorage});
    auto bias = device.create_buffer({"bias", 4, vk::test::kStorage});
    auto layout = device.create_bind_group_layout({"probe",
                                                   {{0, vk::BindingType::Storage},
                                                    {1, vk::BindingType::ReadOnlyStorage},
                                                    {2, vk::BindingType::Uniform, true}}});
    const std::array layouts{layout};
    auto probe = device.create_compute_pipeline(
        {"probe", device.create_pipeline_layout("probe", layouts),
         device.create_shader_module("probe", vey_render_test_shaders::draw_uniform_comp()), "main"});
    auto group = device.create_bind_group({"probe", layout, {{0, rows}, {1, bias}, {2, pass_->uniforms(), 0, 16}}});
    auto encoder = device.create_command_encoder("probe");
    auto compute = encoder.begin_compute_pass("probe");
    compute.set_pipeline(probe);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::array offset{static_cast<std::uint32_t>(pass_->stride() * i)};
      compute.set_bind_group(0, group, offset);
      compute.dispatch(1);
    }
    compute.end();
    device.queue().submit(encoder.finish());
    const auto words = read_words(rows, std::uint64_t{count} * 12);
    std::vector<std::array<std::uint32_t, 4>> out(count);
    for (std::uint32_t i = 0; i < count; ++i) std::memcpy(out[i].data(), &words[i * 12], 16);
    return out;
  }

  template <class T>
  std::vector<T> table(const vk::Buffer& buffer) {
    const auto bytes = read(vk::test::storage_copy(*device_, buffer), 0, buffer.size());
    std::vector<T> rows(bytes.size() / sizeof(T));
    std::memcpy(static_cast<void*>(rows.data()), bytes.data(), rows.size() * sizeof(T));
    return rows;
  }

  std::optional<pass::Targets> targets_;
  std::vector<vk::Buffer> view_buffers_;
  std::optional<MeshView> view_;
};

}  // namespace vey_render::mesh::testing_mesh
