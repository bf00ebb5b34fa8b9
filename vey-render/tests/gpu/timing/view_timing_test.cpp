// View timing with real compute and render passes on the device.
#include "vey-render/src/timing/view_timing.hpp"

#include <gtest/gtest.h>

#include <array>

#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::timing {
namespace {

namespace vk = vey_render::vk;
using quality::Duration;
using quality::Stage;

// Two small pipelines, one compute and one render, stand in for the real passes of a frame. The
// tests give them different labels, but ViewTiming is handed only query indexes, so a pass counts
// for a stage through the pair it got from writes and not through its label.
class Timing : public vk::test::GpuMemoryTest {
 protected:
  void SetUp() override {
    GpuMemoryTest::SetUp();
    // A fatal failure inside the base SetUp only returns from that function, so without this check
    // the lines below would use device_ even when the base had not finished.
    if (HasFatalFailure()) return;
    auto& device = *device_;
    values_ = device.create_buffer({"values", 256, vk::BufferUsage::kStorage});
    params_ = device.create_buffer({"params", 256, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
    // Two 32-bit words make 8 bytes, which is the size bound at slot 1 of the bind group below.
    const std::array<std::uint32_t, 2> p{1, 64};
    device.queue().write_buffer(params_, 0, vk::test::bytes_of(p));
    auto layout = device.create_bind_group_layout({"fill", {{0, vk::BindingType::Storage}, {1, vk::BindingType::Uniform}}});
    const std::array layouts{layout};
    fill_ = device.create_compute_pipeline({"fill", device.create_pipeline_layout("fill", layouts),
                                            device.create_shader_module("fill", vey_render_test_shaders::fill_comp()),
                                            "main"});
    group_ = device.create_bind_group({"fill", layout, {{0, values_, 0, {}}, {1, params_, 0, 8}}});
    target_ = device.create_texture({"scene", {64, 64, 1}, 1, 1, vk::TextureDimension::D2, vk::TextureFormat::Rgba8Unorm,
                                     vk::TextureUsage::kRenderAttachment});
    vk::RenderPipelineDescriptor d;
    d.label = "corners";
    d.layout = device.create_pipeline_layout("corners", {});
    d.vertex_module = device.create_shader_module("corners", vey_render_test_shaders::corners_vert());
    d.fragment_module = device.create_shader_module("solid", vey_render_test_shaders::solid_frag());
    d.targets = {{vk::TextureFormat::Rgba8Unorm, std::nullopt}};
    corners_ = device.create_render_pipeline(d);
  }

  void compute(vk::CommandEncoder& encoder, const char* label, vk::TimestampWrites writes) {
    auto pass = encoder.begin_compute_pass(label, writes);
    pass.set_pipeline(fill_);
    pass.set_bind_group(0, group_);
    pass.dispatch(1);
    pass.end();
  }
  void render(vk::CommandEncoder& encoder, const char* label, vk::TimestampWrites writes) {
    auto pass = encoder.begin_render_pass(
        {label, {{target_, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0, 0, 0, 0}}}, std::nullopt, writes});
    pass.set_pipeline(corners_);
    pass.draw(6);
    pass.end();
  }
  // One view's frame: "cull", "scene", the start of "effects list" (no "soft"), "smoke half depth".
  void frame(ViewTiming& timing, vk::CommandEncoder& encoder) {
    // Each pair is a begin and an end index: the tests find 6 and 7 again as Stage::Cull and 12
    // and 13 as Stage::Scene.
    compute(encoder, "cull", timing.writes(6, 7));
    render(encoder, "scene", timing.writes(12, 13));
    // Only the begin is written. The end would come from the "soft" pass, which this frame leaves
    // out, so the times that need it are expected to be zero rather than a difference against an
    // unwritten index.
    compute(encoder, "effects list", timing.writes(14, std::nullopt));
    render(encoder, "smoke half depth", timing.writes(28, 29));
    // Resolving comes last and in the same encoder, after the passes whose timestamps it collects.
    timing.resolve(encoder);
  }

  vk::Buffer values_, params_;
  vk::ComputePipeline fill_;
  vk::BindGroup group_;
  vk::Texture target_;
  vk::RenderPipeline corners_;
};

TEST_F(Timing, WrittenStagesTakeTimeAndTheRestAreZero) {
  auto timing = ViewTiming::open(context());
  // Two checks in one: the outer result says whether opening worked, the inner one whether there
  // is a timing at all. On a device without timestamps the outer holds and the inner is empty.
  ASSERT_TRUE(timing && *timing);
  EXPECT_EQ(memory_->counted(memory::Subsystem::Timing), kResolvedSize * 4) << "the buffer and the ring's three slots";
  auto encoder = device_->create_command_encoder("frame");
  frame(**timing, encoder);
  EXPECT_TRUE((*timing)->written().none()) << "resolve clears the flags";
  device_->queue().submit(encoder.finish());
  // Asked straight after the submit with no poll between, so the readback has not been delivered
  // yet; the blocking poll below is what lets it arrive.
  EXPECT_TRUE((*timing)->arrived(device_->timestamp_period()).empty()) << "nothing arrives in its own frame";
  device_->poll(vk::Wait::yes);
  const auto arrived = (*timing)->arrived(device_->timestamp_period());
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0].first, 0u);
  const auto& times = arrived[0].second;
  EXPECT_GT(times[Stage::Cull], Duration{0});
  EXPECT_GT(times[Stage::Scene], Duration{0});
  for (const Stage s : {Stage::MissileMirror, Stage::EffectsScene, Stage::Trails, Stage::Lights, Stage::Smoke,
                        Stage::Effects, Stage::Flare, Stage::Bloom, Stage::Exposure, Stage::Tonemap,
                        Stage::OverlayCompute, Stage::OverlayDraw})
    EXPECT_EQ(times[s], Duration{0}) << static_cast<int>(s);
  ASSERT_TRUE(times.soft);
  EXPECT_GT(times.soft->half, Duration{0});
  EXPECT_EQ(times.soft->soft_effects, Duration{0}) << "\"soft\" did not run";
}

TEST_F(Timing, TwoViewsWithTwoArrivedFramesSumOldestFirst) {
  auto a = ViewTiming::open(context());
  auto b = ViewTiming::open(context());
  ASSERT_TRUE(a && *a && b && *b);
  // Both frames are submitted before the device is polled, so two results per view are waiting
  // when sum is called.
  for (int f = 0; f < 2; ++f) {
    auto encoder = device_->create_command_encoder("frame");
    frame(**a, encoder);
    if (f == 0) {
      compute(encoder, "cull", (*b)->writes(6, 7));  // view b's first frame times only its cull
      (*b)->resolve(encoder);
    } else {
      frame(**b, encoder);
    }
    device_->queue().submit(encoder.finish());
  }
  device_->poll(vk::Wait::yes);
  // The null entry is a view without timing; sum has to pass over it and still add the other two.
  const std::array<ViewTiming*, 3> views{&**a, nullptr, &**b};
  const auto list = sum(views, device_->timestamp_period());
  // Four view frames give two entries, because sum adds across the views frame by frame: entry 0
  // is both first frames, entry 1 both second ones.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_GT(list[0][Stage::Cull], Duration{0});
  EXPECT_EQ(list[0][Stage::Scene] > Duration{0}, true);
  // View a's first frame does have a soft group, yet the sum has none: one view lacking it is
  // enough to drop it.
  EXPECT_FALSE(list[0].soft) << "view b's first frame has no soft group";
  EXPECT_TRUE(list[1].soft) << "both newest frames have one";
  EXPECT_TRUE(sum(views, device_->timestamp_period()).empty()) << "taken once";
}

TEST_F(Timing, ADeviceWithoutTimestampsHasNoTimingAndAnEmptySum) {
  auto request = vk::DeviceDescriptor{};
  // Features and limits are copied from the fixture's device and one feature is taken out, so the
  // missing timestamps are the only difference asked for.
  request.required_features = device_->features();
  request.required_features.erase(vk::Feature::TimestampQuery);
  request.required_limits = device_->limits();
  auto plain = adapter_->request_device(request);
  ASSERT_TRUE(plain) << vk::display(plain.error());
  const auto memory = memory::Memory::of(*plain);
  auto timing = ViewTiming::open({*plain, memory, settings_});
  ASSERT_TRUE(timing);
  EXPECT_FALSE(*timing);
  const std::array<ViewTiming*, 1> views{nullptr};
  EXPECT_TRUE(sum(views, plain->timestamp_period()).empty());
}

}  // namespace
}  // namespace vey_render::timing
