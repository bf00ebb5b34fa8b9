// The scene pass at 1280×720 into the four-sample scene target: 200 hull spheres (528 triangles
// each) and 50 rock boxes on a grid in front of the camera, and behind them 100 turned boxes drawn
// as impostors (about 5 pixels across, some 20 covered pixels each), under a sun, a sky and no
// point lights; recorded, submitted and waited for. `LayerEmptyFrame` (the cleared 1280×720
// target, waited for) runs in the same program, so the ratio of the two is the pass's cost in
// empty frames on this machine (the goal for 200/50/100: within 15× on 8 threads). The other
// arguments take parts away: the scene pass with nothing drawn is the floor that the four-sample
// target alone costs. Before timing, the resolved picture is read back once and the pixels the
// scene covered are counted (the `covered` counter): a setting whose draws cover nothing is an
// error, not a figure.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "bench/vey-render/visible_row.hpp"
#include "shader-common/src/sky.hpp"
#include "shader-common/src/view.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/tests/support/box_atlas.hpp"

namespace {

using namespace vey_render;
using namespace vey_render::bench;
using vey_asset::forge::MaterialSpec;
using vey_asset::forge::MeshSpec;

constexpr std::uint32_t kHulls = 200;
constexpr std::uint32_t kRocks = 50;
constexpr std::uint32_t kImpostors = 100;
constexpr float kImpostorDistance = 160.0f;

assets::KindFiles files(const MeshSpec& spec) {
  const auto bytes = spec.write();
  auto mesh = std::make_shared<const vey_asset::mesh::MeshFile>(*vey_asset::mesh::MeshFile::decode(bytes));
  return {nullptr, std::nullopt, vey_asset::hash::ContentHash::of(bytes), std::move(mesh), std::nullopt};
}

// The pixels of a kWidth × kHeight Rgba16Float texture that are not the clear colour, opaque black.
std::uint64_t covered_pixels(const vk::Device& device, const vk::Texture& texture) {
  constexpr std::uint32_t kRow = kWidth * 8;  // a multiple of 256
  static_assert(kRow % 256 == 0);
  auto buffer = device.create_buffer({"covered", std::uint64_t{kRow} * kHeight, vk::BufferUsage::kMapRead | vk::BufferUsage::kCopyDst});
  auto encoder = device.create_command_encoder();
  encoder.copy_texture_to_buffer(texture, 0, buffer, 0, kRow);
  device.queue().submit(encoder.finish());
  std::optional<vk::MapStatus> status;
  buffer.map_async(0, buffer.size(), [&](vk::MapStatus s) { status = s; });
  device.poll(vk::Wait::yes);
  if (status != vk::MapStatus::Success) return 0;
  const auto bytes = buffer.mapped_range(0, buffer.size());
  constexpr std::array<std::uint16_t, 4> kClear{0, 0, 0, 0x3C00};  // (0, 0, 0, 1) as half floats
  std::uint64_t covered = 0;
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    std::array<std::uint16_t, 4> texel{};
    std::memcpy(texel.data(), bytes.data() + at, 8);
    if (texel != kClear) ++covered;
  }
  buffer.unmap();
  return covered;
}

void MeshScenePass(benchmark::State& state) {
  PassBench s;
  const auto& context = s.context;
  auto targets = *vey_render::pass::Targets::make(context, {kWidth, kHeight}, 8);
  vey_render::pass::Jobs jobs;
  auto pass = *mesh::MeshPass::make(context, jobs);
  s.build(jobs);
  (void)pass.set_rock_material(context, *vey_asset::rock::RockMaterialFile::decode(vey_asset::forge::RockMaterialSpec{}.write()));
  MeshSpec hull = MeshSpec::sphere(12, 24, 1.0f);
  hull.materials = {MaterialSpec{.look = {0.6f, 0.6f, 0.65f, 1, 0, 0, 0, 0, 0.5f, 0.4f}}};
  for (auto& primitive : hull.primitives) primitive.material = 0;
  (void)*pass.install(context, *vey_protocol::AssetName::make("hull"), files(hull));
  (void)*pass.install(context, *vey_protocol::AssetName::make("rock-a"), files(MeshSpec::box()));
  {
    auto box = files(impostor::test::grey_box());
    auto atlas = vey_asset::impostor::ImpostorFile::make(
        impostor::test::box_atlas(), {{0, 0, 0}, impostor::test::kBoxRadius}, impostor::test::kTile,
        *vey_asset::impostor::ImpostorGrid::make(impostor::test::kViews), {0.5f, 0.5f, 0.5f}, {});
    box.impostor = std::pair{vey_asset::hash::ContentHash{},
                             std::make_shared<const vey_asset::impostor::ImpostorFile>(std::move(*atlas))};
    (void)*pass.install(context, *vey_protocol::AssetName::make("box"), std::move(box));
  }

  // Rows: a 10 × 10 grid of boxes further out, each turned its own way, then the hulls and rocks.
  std::vector<VisibleRow> rows;
  for (std::uint32_t i = 0; i < kImpostors; ++i) {
    const float d = kImpostorDistance;
    const float x = (float(i % 10) - 4.5f) * d * 0.08f, y = (float(i / 10) - 4.5f) * d * 0.045f;
    const float a = 0.37f * float(i), sa = std::sin(a), ca = std::cos(a);
    const auto axis = vey_shader_common::unit_or_zero(
        vey_shader_common::vec3(std::sin(1.3f * float(i)), 1.0f, std::cos(0.7f * float(i))));
    rows.push_back({{x, y, -d}, 1.0f, {axis.x * sa, axis.y * sa, axis.z * sa, ca}, {0, 0, 127, 0}});
  }
  for (std::uint32_t i = 0; i < kHulls + kRocks; ++i) {
    const float x = float(i % 25) * 3.0f - 36.0f, y = float(i / 25) * 3.0f - 13.5f;
    rows.push_back({{x, y, -40.0f - float(i % 7)}, 1.0f, {0, 0, 0, 1}, {0, 0, 127, 0}});
  }
  (void)*pass.grow_visible(context, rows.size());
  (void)pass.bind(context);
  auto queue = s.device.queue();
  queue.write_buffer(pass.visible(), 0, std::as_bytes(std::span(rows)));
  const auto hulls = static_cast<std::uint32_t>(state.range(0)), rock_count = static_cast<std::uint32_t>(state.range(1));
  const auto quads = static_cast<std::uint32_t>(state.range(3));
  // Draw records: the hull's and the rock's mesh slots, and after every mesh slot the box's
  // impostor slot, whose rows come first.
  const auto first_quad = static_cast<std::uint32_t>(pass.assets().slots().size());
  const std::array<std::array<std::uint32_t, 3>, 3> slots{
      {{0, hulls, kImpostors}, {1, rock_count, kImpostors + kHulls}, {first_quad, quads, 0}}};
  for (const auto& [record, count, first] : slots) {
    queue.write_buffer(pass.draws(), 32 * record + 4, std::as_bytes(std::span(&count, 1)));
    queue.write_buffer(pass.draws(), 32 * record + 20, std::as_bytes(std::span(&first, 1)));
  }

  std::vector<vk::Buffer> buffers;
  for (const std::uint64_t bytes : {192, 176, 48, 176}) {
    buffers.push_back(s.device.create_buffer({"view", bytes, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst}));
  }
  for (const std::uint64_t bytes : {32, 98304, 2048, 589824}) {
    buffers.push_back(s.device.create_buffer({"lights", bytes, vk::BufferUsage::kStorage}));
  }
  const auto v = vey_shader_common::View::make({0, 0, 0}, {0, 0, 0, 1}, 0, 0.0f, 1.0f, float(kWidth), float(kHeight), 0.5f);
  queue.write_buffer(buffers[0], 0, std::as_bytes(std::span(&v, 1)));
  const auto light = vey_shader_common::sky::scene_light(vey_shader_common::unit_or_zero({1, 1, 1}), 0.0046f,
                                                         vey_shader_common::vec3(30000.0f), {vey_shader_common::vec3(1.0f)}, 1.0f);
  queue.write_buffer(buffers[1], 0, std::as_bytes(std::span(&light, 1)));
  const float brightness = 1.0f;
  queue.write_buffer(buffers[2], 0, std::as_bytes(std::span(&brightness, 1)));
  const auto view = *pass.open_view(context, {buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5],
                                              buffers[6], buffers[7]});
  // The resolve target is the bench's own, so that it can be read back.
  const auto resolved = s.device.create_texture({"resolved", {kWidth, kHeight, 1}, 1, 1, vk::TextureDimension::D2,
                                                 vk::TextureFormat::Rgba16Float,
                                                 vk::TextureUsage::kRenderAttachment | vk::TextureUsage::kCopySrc});
  const vk::RenderPassDescriptor scene{
      "scene",
      {{targets.scene.texture.get(), resolved, vk::LoadOp::Clear, vk::StoreOp::Discard, {0, 0, 0, 1}}},
      vk::RenderPassDepthStencilAttachment{targets.depth.texture.get(), vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f},
      std::nullopt};
  const auto frame = [&] {
    auto encoder = s.device.create_command_encoder();
    auto p = encoder.begin_render_pass(scene);
    pass.draw(p, view, quality::Level{static_cast<std::uint8_t>(state.range(2))}, {});
    p.end();
    queue.submit(encoder.finish());
    s.device.poll(vk::Wait::yes);
  };
  for (int i = 0; i < 5; ++i) frame();
  const auto covered = covered_pixels(s.device, resolved);
  state.counters["covered"] = static_cast<double>(covered);
  if ((hulls > 0 || rock_count > 0 || quads > 0) && covered == 0) {
    state.SkipWithError("the scene's draws covered no pixel");
    return;
  }
  for (auto _ : state) frame();
}
// Arguments: hulls drawn, rocks drawn, the anisotropy level, impostors drawn.
BENCHMARK(MeshScenePass)
    ->Args({kHulls, kRocks, 3, kImpostors})
    ->Args({kHulls, kRocks, 3, 0})
    ->Args({kHulls, 0, 3, 0})
    ->Args({0, kRocks, 3, 0})
    ->Args({0, 0, 3, kImpostors})
    ->Args({kHulls, kRocks, 0, 0})
    ->Args({0, 0, 3, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

