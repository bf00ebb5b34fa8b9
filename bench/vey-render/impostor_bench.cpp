// The impostor pass at 1280×720 on the machine's Vulkan device: 100 turned boxes drawn as
// impostors over a 16 × 16 view atlas (one indirect draw), then as dots, into the scene pass's
// four-sample targets, recorded, submitted and waited for. `LayerEmptyFrame` runs in the same
// program, so each figure read against it is the draw's cost in empty frames on this machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "bench/vey-render/visible_row.hpp"
#include "shader-common/src/sky.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/tests/support/box_atlas.hpp"

namespace {

using namespace vey_render;
using namespace vey_render::bench;
namespace sc = vey_shader_common;

constexpr std::uint32_t kBoxes = 100;

// `record`: 1 the impostors, 2 the dots, 0 the box's mesh (not drawn: its pipelines are not built).
void Impostors(benchmark::State& state, std::uint32_t record, float distance) {
  PassBench s;
  const auto& context = s.context;
  std::vector<pipeline::PipelineJob> jobs;
  auto pass = *mesh::MeshPass::make(context, jobs);
  const pipeline::PipelineContext build{s.device, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
  for (const std::size_t i : {mesh::kPipelineCount, mesh::kPipelineCount + 1}) {
    std::get<pipeline::RenderSlot>(jobs[i].slot)->set(std::get<vk::RenderPipeline>(jobs[i].build(build)));
  }
  const auto bytes = impostor::test::grey_box().write();
  auto impostor = vey_asset::impostor::ImpostorFile::make(
      impostor::test::box_atlas(), {{0, 0, 0}, impostor::test::kBoxRadius}, impostor::test::kTile,
      *vey_asset::impostor::ImpostorGrid::make(impostor::test::kViews), {0.5f, 0.5f, 0.5f}, {});
  assets::KindFiles files{nullptr, std::nullopt, vey_asset::hash::ContentHash::of(bytes),
                          std::make_shared<const vey_asset::mesh::MeshFile>(*vey_asset::mesh::MeshFile::decode(bytes)),
                          std::pair{vey_asset::hash::ContentHash{},
                                    std::make_shared<const vey_asset::impostor::ImpostorFile>(std::move(*impostor))}};
  (void)*pass.install(context, *vey_protocol::AssetName::make("box"), std::move(files));
  (void)*pass.grow_visible(context, kBoxes);
  (void)pass.bind(context);

  // A 10 × 10 grid of boxes ahead, each turned its own way.
  std::vector<VisibleRow> rows;
  for (std::uint32_t i = 0; i < kBoxes; ++i) {
    const float x = (float(i % 10) - 4.5f) * distance * 0.08f, y = (float(i / 10) - 4.5f) * distance * 0.045f;
    const float a = 0.37f * float(i), sa = std::sin(a), ca = std::cos(a);
    const sc::vec3 axis = sc::unit_or_zero(sc::vec3(std::sin(1.3f * float(i)), 1.0f, std::cos(0.7f * float(i))));
    rows.push_back({{x, y, -distance}, 1.0f, {axis.x * sa, axis.y * sa, axis.z * sa, ca}, {0, 0, 127, 0}});
  }
  auto queue = s.device.queue();
  queue.write_buffer(pass.visible(), 0, std::as_bytes(std::span(rows)));
  const std::array count{kBoxes};
  queue.write_buffer(pass.draws(), 32 * record + 4, std::as_bytes(std::span(count)));

  std::vector<vk::Buffer> buffers;
  for (const std::uint64_t size : {192, 176, 48, 176}) {
    buffers.push_back(s.device.create_buffer({"view", size, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst}));
  }
  for (const std::uint64_t size : {32, 48, 8, 4}) {
    buffers.push_back(s.device.create_buffer({"lights", size, vk::BufferUsage::kStorage}));
  }
  const auto view = sc::View::make({0, 0, 0}, {0, 0, 0, 1}, 0, 0.0f, 0.9f, float(kWidth), float(kHeight), 0.5f);
  queue.write_buffer(buffers[0], 0, std::as_bytes(std::span(&view, 1)));
  sc::SceneLight light{};
  light.direction = sc::unit_or_zero(sc::vec3(0.3f, 0.5f, 0.8f));
  light.radius = 0.01f;
  light.sun_radiance = sc::vec3(10000.0f);
  light.sh[0] = sc::vec4(1.0f, 1.0f, 1.0f, 0.0f);
  queue.write_buffer(buffers[1], 0, std::as_bytes(std::span(&light, 1)));
  sc::SkyParams sky{};
  sky.sky_brightness = 1.0f;
  queue.write_buffer(buffers[2], 0, std::as_bytes(std::span(&sky, 1)));
  const auto& b = buffers;
  auto mesh_view = *pass.open_view(context, {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]});

  const auto texture = [&](const char* label, std::uint32_t samples, vk::TextureFormat format) {
    return s.device.create_texture({label, {kWidth, kHeight, 1}, 1, samples, vk::TextureDimension::D2, format,
                                    vk::TextureUsage::kRenderAttachment});
  };
  auto colour = texture("scene", 4, vk::TextureFormat::Rgba16Float);
  auto resolved = texture("resolved", 1, vk::TextureFormat::Rgba16Float);
  auto depth = texture("depth", 4, vk::TextureFormat::Depth32Float);
  const auto frame = [&] {
    auto encoder = s.device.create_command_encoder();
    auto scene = encoder.begin_render_pass(
        {"scene", {{colour, resolved, vk::LoadOp::Clear, vk::StoreOp::Discard, {0, 0, 0, 1}}},
         vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f}, std::nullopt});
    pass.draw(scene, mesh_view, quality::Level{0}, {});
    scene.end();
    queue.submit(encoder.finish());
    s.device.poll(vk::Wait::yes);
  };
  for (int i = 0; i < 10; ++i) frame();
  for (auto _ : state) frame();
}
// Record 0 (the mesh, whose pipelines are not built): the scene pass with nothing drawn. At 40 m a
// box's impostor is about 60 pixels across, at 160 m about 15; at 4 km its dot about one pixel.
BENCHMARK_CAPTURE(Impostors, none, 0u, 40.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Impostors, quads, 1u, 40.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Impostors, far_quads, 1u, 160.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Impostors, dots, 2u, 4000.0f)->Unit(benchmark::kMicrosecond);

}  // namespace
