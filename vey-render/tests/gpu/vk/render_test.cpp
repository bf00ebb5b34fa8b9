// Render pipelines and passes, checked by reading the drawn pixels back: clip space is y-up with
// counter-clockwise front faces, a camera of the shared maths puts a triangle where the CPU says,
// and arguments written by a compute pass drive a draw.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "shader-common/src/view.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_test.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::vk::test {
namespace {

// read_target passes kTargetSide * 4 as the row pitch and Pixels indexes rows as if no padding lay
// between them, so another side has to keep that product a multiple of 256. The sample points
// kTopLeft and kBottomRight are fixed pixel positions that assume this size too.
constexpr std::uint32_t kTargetSide = 64;  // 64 RGBA8 pixels: one row is exactly the 256-byte copy pitch

// The target's pixels as RGBA8, row 0 at the top.
struct Pixels {
  // Tightly packed, four bytes a pixel: pixel (16, 20) starts at byte (20 * 64 + 16) * 4 = 5184.
  // The accessors index the raw data directly, so x and y must stay below kTargetSide and the
  // vector must hold the full 16384 bytes.
  std::vector<std::byte> bytes;
  // Exact comparison works because solid red survives the 8-bit format unrounded. Blue is not part
  // of the test; the blending test, where blue matters, reads the four channels itself.
  [[nodiscard]] bool red(std::uint32_t x, std::uint32_t y) const {
    const auto* p = bytes.data() + (std::size_t{y} * kTargetSide + x) * 4;
    return p[0] == std::byte{255} && p[1] == std::byte{0} && p[3] == std::byte{255};
  }
  // Alpha has to be zero as well, which matches the transparent black that pass_into_target clears
  // to. This is stricter than "not red": a pixel drawn in some other colour is neither red nor
  // clear.
  [[nodiscard]] bool clear(std::uint32_t x, std::uint32_t y) const {
    const auto* p = bytes.data() + (std::size_t{y} * kTargetSide + x) * 4;
    return p[0] == std::byte{0} && p[1] == std::byte{0} && p[2] == std::byte{0} && p[3] == std::byte{0};
  }
};

// Fixture that gives each test its own colour target. A test draws through draw_corners, or
// records its own pass from pass_into_target, and then calls read_target; the drawing must be
// submitted before that call, because the copy sees whatever the target holds when it runs on the
// queue.
class Render : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the next line would go on to use a device that may not have been created.
    if (HasFatalFailure()) return;
    // The copy-source usage is there for read_target, which copies the texture into a buffer;
    // rendering alone would need just the attachment usage.
    target_ = device_->create_texture({"target", {kTargetSide, kTargetSide, 1}, 1, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm,
                                       TextureUsage::kRenderAttachment | TextureUsage::kCopySrc});
    ASSERT_TRUE(target_.valid());
  }

  // Clearing to transparent black makes a test independent of what an earlier pass left in the
  // target, and gives undrawn pixels the value that Pixels::clear looks for. There is no depth
  // attachment; a test that needs one fills in depth_stencil_attachment on the returned
  // descriptor.
  [[nodiscard]] RenderPassDescriptor pass_into_target(std::string label) const {
    return {std::move(label), {{target_, {}, LoadOp::Clear, StoreOp::Store, {0, 0, 0, 0}}}, std::nullopt, std::nullopt};
  }

  // A pipeline drawing corners.vert's two triangles in solid red.
  [[nodiscard]] RenderPipeline corners(CullMode cull) const {
    // The layout has no bind groups and the descriptor names no vertex buffers, so a pass needs
    // nothing but the pipeline before it can draw.
    auto layout = device_->create_pipeline_layout("corners", {});
    RenderPipelineDescriptor d;
    d.label = "corners";
    d.layout = layout;
    d.vertex_module = device_->create_shader_module("corners", vey_render_test_shaders::corners_vert());
    d.fragment_module = device_->create_shader_module("solid", vey_render_test_shaders::solid_frag());
    // Format, and the absence of a depth state, have to agree with the pass from pass_into_target,
    // or the draw is a validation error, as the mismatch cases further down show.
    d.targets = {{TextureFormat::Rgba8Unorm, std::nullopt}};
    d.cull_mode = cull;
    return device_->create_render_pipeline(d);
  }

  // Copies the target to a buffer in a submission of its own, then fetches the bytes with the
  // fixture's read. The copy follows earlier submissions on the same queue, so it sees their
  // finished drawing.
  [[nodiscard]] Pixels read_target() {
    auto out = device_->create_buffer({"pixels", kTargetSide * kTargetSide * 4, BufferUsage::kCopySrc | BufferUsage::kCopyDst});
    auto encoder = device_->create_command_encoder("read target");
    encoder.copy_texture_to_buffer(target_, 0, out, 0, kTargetSide * 4);
    device_->queue().submit(encoder.finish());
    return {read(out, 0, kTargetSide * kTargetSide * 4)};
  }

  // The target after `pipeline` drew corners.vert's six vertices into it, cleared.
  [[nodiscard]] Pixels draw_corners(const RenderPipeline& pipeline) {
    auto encoder = device_->create_command_encoder("corners");
    // The pass clears as it begins, so repeated calls within one test do not see each other's
    // triangles.
    auto pass = encoder.begin_render_pass(pass_into_target("corners"));
    pass.set_pipeline(pipeline);
    pass.draw(6);
    pass.end();
    device_->queue().submit(encoder.finish());
    return read_target();
  }

  Texture target_;
};

// Pixels well inside corners.vert's triangles: the top-left one (vertices 0-2) and the
// bottom-right one (vertices 3-5), rows counted from the top of the image.
constexpr std::array<std::uint32_t, 2> kTopLeft{16, 20};
constexpr std::array<std::uint32_t, 2> kBottomRight{48, 52};

// Culling reveals the winding. With back faces culled the triangles must stay, with front faces
// culled they must go, so they count as front-facing. The case without culling is the control: it
// shows that the triangles cover the sample points at all, so a missing one is due to culling.
TEST_F(Render, ClipSpaceIsYUpAndFrontFacesAreCounterClockwise) {
  // Both triangles of corners.vert wind counter-clockwise in y-up clip space.
  struct Case {
    CullMode cull;
    bool drawn;
  };
  for (const auto [cull, drawn] : {Case{CullMode::None, true}, Case{CullMode::Back, true}, Case{CullMode::Front, false}}) {
    const auto pixels = draw_corners(corners(cull));
    // A scoped enum has no stream operator of its own, so failure messages print the mode as a
    // number.
    const int c = static_cast<int>(cull);
    EXPECT_EQ(pixels.red(kTopLeft[0], kTopLeft[1]), drawn) << c;
    EXPECT_EQ(pixels.red(kBottomRight[0], kBottomRight[1]), drawn) << c;
    // A y-down clip space would have put them in the other two quarters.
    EXPECT_TRUE(pixels.clear(kTopLeft[0], kTargetSide - 1 - kTopLeft[1])) << c;
    // Mirroring a row y gives 63 - y: (48, 52) becomes (48, 11) in the top-right quarter, and (16,
    // 20) becomes (16, 43) in the bottom-left one. These must be clear in the three cases, whether
    // or not the triangles were drawn.
    EXPECT_TRUE(pixels.clear(kBottomRight[0], kTargetSide - 1 - kBottomRight[1])) << c;
  }
}

TEST_F(Render, ARewriteHookChangesPipelinesWithAFragmentProgramUntilDetached) {
  // The hook turns the corners' culling to front faces, so the triangles vanish from the target.
  int rewritten = 0;
  // The hook runs when a pipeline is created, not when it is drawn with, and can edit the
  // descriptor before it is used. It holds a reference to the local counter, so it must be
  // detached before that counter goes out of scope.
  testing::rewrite_render_pipelines(*device_, [&rewritten](RenderPipelineDescriptor& d) {
    ++rewritten;
    d.cull_mode = CullMode::Front;
  });
  // Returns whether the top-left triangle showed up. The pipeline is built by the caller's
  // argument expression, so creation, and with it the hook, comes before the draw.
  const auto draw = [&](const RenderPipeline& pipeline) { return draw_corners(pipeline).red(kTopLeft[0], kTopLeft[1]); };
  // The pipeline asks for no culling, so a missing triangle can only come from the hook's change
  // to front-face culling, which removes these counter-clockwise triangles.
  EXPECT_FALSE(draw(corners(CullMode::None)));
  EXPECT_EQ(rewritten, 1);
  // A depth-only pipeline has no fragment program to change: the hook never sees it.
  RenderPipelineDescriptor depth_only;
  depth_only.label = "depth only";
  depth_only.layout = device_->create_pipeline_layout("depth only", {});
  depth_only.vertex_module = device_->create_shader_module("corners", vey_render_test_shaders::corners_vert());
  // With neither targets nor a fragment module, the depth state is the one output this pipeline
  // has. Without it the descriptor would be the invalid one that the validation test below expects
  // to be refused.
  depth_only.depth_stencil = DepthStencilState{};
  (void)device_->create_render_pipeline(depth_only);
  EXPECT_EQ(rewritten, 1);
  // Passing no hook detaches the old one. The pipeline made next then draws as it was asked to,
  // and the counter stays at 1.
  testing::rewrite_render_pipelines(*device_, std::nullopt);
  EXPECT_TRUE(draw(corners(CullMode::None)));
  EXPECT_EQ(rewritten, 1);
}

TEST_F(Render, TriangleLandsWhereTheSharedCameraMathsPutIt) {
  using namespace vey_shader_common;
  auto& device = *device_;
  // A camera at the origin looking along −z, turned a little about +y so that the matrix is not
  // merely diagonal; reversed depth, so the depth test is "greater" against a clear of zero.
  const float turn = 0.2f;
  // A quaternion stored as x, y, z, w. It holds the sine and cosine of half the angle, so a turn
  // of 0.2 about y uses those of 0.1.
  const vec4 orientation(0.0f, std::sin(turn / 2), 0.0f, std::cos(turn / 2));
  const View view = View::make(GridPos{0, 0, 0}, orientation, 0, 0.0f, 1.2f, float(kTargetSide), float(kTargetSide), 0.5f);
  // The corners lie at two different depths and form no symmetrical shape, so a missing
  // perspective divide or a flipped axis would move the triangle visibly.
  const std::array<vec3, 3> triangle{vec3(-1.0f, 1.5f, -10.0f), vec3(3.0f, 0.5f, -10.0f), vec3(0.5f, 4.0f, -9.0f)};

  // Where the CPU puts each corner, in pixels from the top-left corner.
  std::array<std::array<float, 2>, 3> at{};
  for (int v = 0; v < 3; ++v) {
    const vec4 p(triangle[v], 1.0f);
    float clip[4];
    for (int r = 0; r < 4; ++r) {
      // view_projection[c] is column c, so component r of the result sums row r across the four
      // columns, with p.w = 1 bringing in the translation column. The shader is given the same
      // matrix bytes, so a mix-up of rows and columns on either side would put the drawn triangle
      // elsewhere.
      clip[r] = view.view_projection[0][r] * p.x + view.view_projection[1][r] * p.y +
                view.view_projection[2][r] * p.z + view.view_projection[3][r] * p.w;
    }
    // A corner with w at or below zero lies on or behind the camera plane. Dividing by it would
    // give infinite or mirrored positions, and the edge distances below would mean nothing.
    ASSERT_GT(clip[3], 0.0f);
    // Maps clip coordinates from -1..1 to 0..64. The y term is subtracted because clip space
    // points up while rows count down: (-1, 1) becomes (0, 0), the top-left corner, and (0, 0)
    // becomes (32, 32).
    at[v] = {(clip[0] / clip[3] + 1.0f) * 0.5f * kTargetSide, (1.0f - clip[1] / clip[3]) * 0.5f * kTargetSide};
  }
  // The signed distance in pixels of a point from each edge: positive inside for either winding.
  const auto edge_distance = [&](float x, float y) {
    // Twice the signed area of the triangle. Its sign tells which way the corners wind in pixel
    // space, and the loop uses it to flip the cross products so that inside is positive either
    // way.
    const float area = (at[1][0] - at[0][0]) * (at[2][1] - at[0][1]) - (at[1][1] - at[0][1]) * (at[2][0] - at[0][0]);
    float nearest = 1e9f;
    for (int e = 0; e < 3; ++e) {
      const auto& a = at[e];
      const auto& b = at[(e + 1) % 3];
      const float cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
      const float length = std::hypot(b[0] - a[0], b[1] - a[1]);
      // Cross product over edge length is the distance to the line through that edge. Keeping the
      // smallest means a positive result lies inside all three edges, and a result below -1 lies
      // more than a pixel beyond at least one of them, hence surely outside the triangle.
      nearest = std::min(nearest, (area > 0 ? cross : -cross) / length);
    }
    return nearest;
  };

  auto camera = device.create_buffer({"camera", sizeof(mat4), BufferUsage::kUniform | BufferUsage::kCopyDst});
  // The very matrix used for the CPU positions is uploaded, so any disagreement comes from the way
  // the GPU side applies it and not from a second calculation.
  device.queue().write_buffer(camera, 0, std::as_bytes(std::span(&view.view_projection, 1)));
  auto vertices = device.create_buffer({"triangle", sizeof triangle, BufferUsage::kVertex | BufferUsage::kCopyDst});
  device.queue().write_buffer(vertices, 0, bytes_of(triangle));
  auto depth = device.create_texture({"depth", {kTargetSide, kTargetSide, 1}, 1, 1, TextureDimension::D2, TextureFormat::Depth32Float,
                                      TextureUsage::kRenderAttachment});

  auto group_layout = device.create_bind_group_layout({"camera", {{0, BindingType::Uniform, false}}});
  const std::array layouts{group_layout};
  RenderPipelineDescriptor d;
  d.label = "placed";
  d.layout = device.create_pipeline_layout("placed", layouts);
  d.vertex_module = device.create_shader_module("placed", vey_render_test_shaders::placed_vert());
  // The stride is taken from the CPU type, so it follows the spacing of the array that was
  // uploaded, whatever that type's size is. One attribute of three floats at offset 0 supplies the
  // position.
  d.buffers = {{sizeof(vec3), VertexStepMode::Vertex, {{VertexFormat::Float32x3, 0, 0}}}};
  d.fragment_module = device.create_shader_module("solid", vey_render_test_shaders::solid_frag());
  d.targets = {{TextureFormat::Rgba8Unorm, std::nullopt}};
  d.cull_mode = CullMode::None;
  // Format must match the depth texture attached below. "Greater" pairs with the depth clear of 0:
  // fragments in front of the far end have a depth above 0 and pass, while a clear of 1 would
  // reject the whole triangle.
  d.depth_stencil = DepthStencilState{TextureFormat::Depth32Float, true, CompareFunction::Greater};
  auto pipeline = device.create_render_pipeline(d);
  auto group = device.create_bind_group({"camera", group_layout, {{0, camera, 0, {}}}});

  auto descriptor = pass_into_target("placed");
  // pass_into_target leaves depth out, but this pipeline has a depth state, so the pass must carry
  // a depth attachment for the two to be compatible.
  descriptor.depth_stencil_attachment = RenderPassDepthStencilAttachment{depth, LoadOp::Clear, StoreOp::Store, 0.0f};
  auto encoder = device.create_command_encoder("placed");
  auto pass = encoder.begin_render_pass(descriptor);
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, group);
  pass.set_vertex_buffer(0, vertices);
  pass.draw(3);
  pass.end();
  device.queue().submit(encoder.finish());
  const auto pixels = read_target();

  int inside = 0;
  for (std::uint32_t y = 0; y < kTargetSide; ++y) {
    for (std::uint32_t x = 0; x < kTargetSide; ++x) {
      // Rasterisation samples a pixel at its centre, hence the half-pixel offset: pixel (0, 0) is
      // tested at (0.5, 0.5).
      const float d_px = edge_distance(float(x) + 0.5f, float(y) + 0.5f);
      // Pixels within a pixel of an edge may go either way.
      if (d_px > 1.0f) {
        ++inside;
        EXPECT_TRUE(pixels.red(x, y)) << x << ", " << y;
      } else if (d_px < -1.0f) {
        EXPECT_TRUE(pixels.clear(x, y)) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(inside, 40);  // the triangle is large enough for the check to mean something
}

TEST_F(Render, ArgumentsWrittenByAComputePassDriveTheDraw) {
  auto& device = *device_;
  // One buffer in two roles: the compute pass writes it as storage, then the draw reads it as
  // indirect arguments. It needs both usages, and the write in the first pass must be visible
  // before the second reads it.
  auto args = device.create_buffer({"args", sizeof(DrawIndirectArgs),
                                    BufferUsage::kStorage | BufferUsage::kIndirect | BufferUsage::kCopyDst});
  auto choice = device.create_buffer({"choice", 4, BufferUsage::kStorage | BufferUsage::kCopyDst});
  auto layout = device.create_bind_group_layout(
      {"indirect", {{0, BindingType::Storage, false}, {1, BindingType::ReadOnlyStorage, false}}});
  const std::array layouts{layout};
  auto compute = device.create_compute_pipeline({"indirect", device.create_pipeline_layout("indirect", layouts),
                                                 device.create_shader_module("indirect", vey_render_test_shaders::indirect_comp()),
                                                 "main"});
  auto group = device.create_bind_group({"indirect", layout, {{0, args, 0, {}}, {1, choice, 0, {}}}});
  auto pipeline = corners(CullMode::None);

  // The first vertex the compute pass picks decides which triangle is drawn.
  for (const std::uint32_t first : {3u, 0u}) {
    // The queue write comes before the submit of the same round, so the dispatch reads this
    // round's choice.
    device.queue().write_buffer(choice, 0, bytes_of(std::array{first}));
    auto encoder = device.create_command_encoder("indirect");
    auto writer = encoder.begin_compute_pass("write arguments");
    writer.set_pipeline(compute);
    writer.set_bind_group(0, group);
    writer.dispatch(1);
    writer.end();
    // Both passes sit in one encoder and one submission, so nothing on the CPU separates the write
    // of the arguments from their use. Were the draw to read stale arguments, the second round
    // would show the bottom-right triangle of the first round again.
    auto pass = encoder.begin_render_pass(pass_into_target("draw"));
    pass.set_pipeline(pipeline);
    pass.draw_indirect(args, 0);
    pass.end();
    device.queue().submit(encoder.finish());
    const auto pixels = read_target();
    EXPECT_EQ(pixels.red(kTopLeft[0], kTopLeft[1]), first == 0) << first;
    // The two checks together pin down the vertex count as well as the first vertex: a draw of six
    // vertices from 0 would turn both points red.
    EXPECT_EQ(pixels.red(kBottomRight[0], kBottomRight[1]), first == 3) << first;
  }
}

TEST_F(Render, IndexedDrawsDirectAndIndirectPickTheirVertices) {
  auto& device = *device_;
  // With back faces culled, the indices must also arrive in order: swapping two of them would
  // reverse the winding and make the triangle disappear.
  auto pipeline = corners(CullMode::Back);
  // Sixteen-bit indices of the bottom-right triangle, then thirty-two-bit ones of the top-left.
  const std::array<std::uint16_t, 4> short_indices{3, 4, 5, 0};
  const std::array<std::uint32_t, 3> long_indices{0, 1, 2};
  // Four 16-bit indices make 8 bytes, where three would make 6, which is no multiple of four. The
  // draw takes three indices, so the trailing 0 is not used.
  auto shorts = device.create_buffer({"u16", sizeof short_indices, BufferUsage::kIndex | BufferUsage::kCopyDst});
  auto longs = device.create_buffer({"u32", sizeof long_indices, BufferUsage::kIndex | BufferUsage::kCopyDst});
  device.queue().write_buffer(shorts, 0, bytes_of(short_indices));
  device.queue().write_buffer(longs, 0, bytes_of(long_indices));
  auto args = device.create_buffer({"args", 64, BufferUsage::kIndirect | BufferUsage::kCopyDst});
  // In order: index count, instance count, first index, base vertex, first instance. That draws
  // three indices once, from the start of the bound index buffer.
  const DrawIndexedIndirectArgs indirect{3, 1, 0, 0, 0};
  // Written at offset 16 instead of 0, so the indirect draw must honour the offset it is given.
  // The 20 bytes of arguments fill bytes 16 to 35; line up both offsets if either changes.
  device.queue().write_buffer(args, 16, std::as_bytes(std::span(&indirect, 1)));

  struct Case {
    const char* name;
    bool wide;
    bool through_buffer;
  };
  for (const auto& c : {Case{"u16 direct", false, false}, Case{"u32 indirect", true, true}}) {
    auto encoder = device.create_command_encoder("indexed");
    auto pass = encoder.begin_render_pass(pass_into_target(c.name));
    pass.set_pipeline(pipeline);
    // Buffer and format have to change together. Read as 16-bit values on a little-endian machine,
    // the wide indices 0, 1, 2 would begin 0, 0, 1, a triangle with no area.
    pass.set_index_buffer(c.wide ? longs : shorts, c.wide ? IndexFormat::Uint32 : IndexFormat::Uint16);
    if (c.through_buffer) {
      pass.draw_indexed_indirect(args, 16);
    } else {
      pass.draw_indexed(3);
    }
    pass.end();
    device.queue().submit(encoder.finish());
    const auto pixels = read_target();
    // The wide buffer names the top-left triangle and the short one the bottom-right, so the flag
    // that picks the buffer also tells which point must be red.
    EXPECT_EQ(pixels.red(kTopLeft[0], kTopLeft[1]), c.wide) << c.name;
    EXPECT_EQ(pixels.red(kBottomRight[0], kBottomRight[1]), !c.wide) << c.name;
  }
}

TEST_F(Render, BlendingAddsOntoWhatThePassLoaded) {
  auto& device = *device_;
  RenderPipelineDescriptor d;
  d.label = "additive";
  d.layout = device.create_pipeline_layout("corners", {});
  d.vertex_module = device.create_shader_module("corners", vey_render_test_shaders::corners_vert());
  d.fragment_module = device.create_shader_module("solid", vey_render_test_shaders::solid_frag());
  // Colour is source * 1 + destination * 1, and alpha is source * 0 + destination * 1. Over the
  // loaded blue, solid red therefore adds its 255 to the first channel while its own alpha is
  // dropped.
  d.targets = {{TextureFormat::Rgba8Unorm, BlendState{{BlendFactor::One, BlendFactor::One}, {BlendFactor::Zero, BlendFactor::One}}}};
  auto pipeline = device.create_render_pipeline(d);
  // A first pass clears to dark blue; a second loads it and adds solid red over the triangles.
  for (const LoadOp load : {LoadOp::Clear, LoadOp::Load}) {
    auto encoder = device.create_command_encoder("blend");
    auto pass = encoder.begin_render_pass(
        {"blend", {{target_, {}, load, StoreOp::Store, {0.0, 0.0, 0.2, 0.4}}}, std::nullopt, std::nullopt});
    if (load == LoadOp::Load) {
      pass.set_pipeline(pipeline);
      pass.draw(6);
    }
    pass.end();
    device.queue().submit(encoder.finish());
  }
  const auto pixels = read_target();
  const auto at = [&](std::uint32_t x, std::uint32_t y) {
    const auto* p = pixels.bytes.data() + (std::size_t{y} * kTargetSide + x) * 4;
    return std::array{std::to_integer<int>(p[0]), std::to_integer<int>(p[1]), std::to_integer<int>(p[2]),
                      std::to_integer<int>(p[3])};
  };
  // 0.2 and 0.4 of 255 are 51 and 102; the alpha keeps the destination's.
  EXPECT_EQ(at(kTopLeft[0], kTopLeft[1]), (std::array{255, 0, 51, 102}));
  // The image corner lies outside both triangles, so no blending touches it and it keeps the plain
  // clear colour.
  EXPECT_EQ(at(0, 0), (std::array{0, 0, 51, 102}));
}

// Groups opened in a pass belong to that pass. The same pushes and pops are played on a render
// pass and a compute pass, both recorded while the encoder has a group of its own open.
TEST_F(Render, DebugGroupsStayBalancedInsideAPass) {
  auto& device = *device_;
  auto pipeline = corners(CullMode::None);
  struct Case {
    const char* name;
    int pushes;
    int pops;
    bool error;
  };
  const Case cases[] = {
      {"balanced", 2, 2, false},
      {"left open", 2, 1, true},      // closed by end, and reported
      {"popped past the pass", 0, 1, true},  // the encoder's group is not the pass's to pop
  };
  for (const auto& c : cases) {
    // The scope opens before recording and is popped after the submit, so it catches a fault
    // whether it is reported while recording, at the end of a pass, at finish or at submit.
    device.push_error_scope(ErrorFilter::Validation);
    auto encoder = device.create_command_encoder("frame");
    encoder.push_debug_group("outer");
    auto pass = encoder.begin_render_pass(pass_into_target("labelled"));
    pass.set_pipeline(pipeline);
    for (int i = 0; i < c.pushes; ++i) pass.push_debug_group("inner");
    pass.draw(3);
    for (int i = 0; i < c.pops; ++i) pass.pop_debug_group();
    pass.end();
    auto compute = encoder.begin_compute_pass("labelled compute");
    for (int i = 0; i < c.pushes; ++i) compute.push_debug_group("inner");
    for (int i = 0; i < c.pops; ++i) compute.pop_debug_group();
    compute.end();
    // Closes "outer". If a surplus pop inside a pass had taken this group, the encoder would have
    // nothing left to close here.
    encoder.pop_debug_group();
    device.queue().submit(encoder.finish());
    // Only the passes' own faults are reported: the encoder's group was still there to pop.
    EXPECT_EQ(device.pop_error_scope().has_value(), c.error) << c.name;
    // The first triangle must appear even in the faulty cases: unbalanced labels are reported, but
    // the commands still run.
    EXPECT_TRUE(read_target().red(kTopLeft[0], kTopLeft[1])) << c.name;
  }
}

TEST_F(Render, InvalidPipelinesAndPassesAreValidationErrors) {
  auto& device = *device_;
  auto depth = device.create_texture({"depth", {kTargetSide, kTargetSide, 1}, 1, 1, TextureDimension::D2, TextureFormat::Depth32Float,
                                      TextureUsage::kRenderAttachment});
  auto small = device.create_texture({"small", {kTargetSide / 2, kTargetSide, 1}, 1, 1, TextureDimension::D2,
                                      TextureFormat::Rgba8Unorm, TextureUsage::kRenderAttachment});
  auto sampled = device.create_texture({"sampled only", {kTargetSide, kTargetSide, 1}, 1, 1, TextureDimension::D2,
                                        TextureFormat::Rgba8Unorm, TextureUsage::kTextureBinding});
  // Built up by the loop below, with the otherwise valid target repeated, so the number of
  // attachments is what the case is about.
  RenderPassDescriptor nine{"nine", {}, std::nullopt, std::nullopt};
  for (int i = 0; i < 9; ++i) nine.color_attachments.push_back({target_, {}, LoadOp::Clear, StoreOp::Store, {}});
  const std::pair<const char*, RenderPassDescriptor> passes[] = {
      {"more colour attachments than a pass holds", nine},
      {"no attachments", {"empty", {}, std::nullopt, std::nullopt}},
      {"sizes differ", {"sizes", {{target_, {}, LoadOp::Clear, StoreOp::Store, {}}, {small, {}, LoadOp::Clear, StoreOp::Store, {}}},
                        std::nullopt, std::nullopt}},
      {"depth as colour", {"depth", {{depth, {}, LoadOp::Clear, StoreOp::Store, {}}}, std::nullopt, std::nullopt}},
      {"not an attachment", {"sampled", {{sampled, {}, LoadOp::Clear, StoreOp::Store, {}}}, std::nullopt, std::nullopt}},
  };
  for (const auto& [name, descriptor] : passes) {
    // A scope per case keeps an error from one descriptor from satisfying the check of the next.
    device.push_error_scope(ErrorFilter::Validation);
    auto encoder = device.create_command_encoder("bad pass");
    auto pass = encoder.begin_render_pass(descriptor);
    pass.draw(3);  // ignored: the pass never began
    pass.end();
    device.queue().submit(encoder.finish());
    EXPECT_TRUE(device.pop_error_scope().has_value()) << name;
  }

  device.push_error_scope(ErrorFilter::Validation);
  // It has no targets, no fragment module and no depth state, so it has nothing to write to. The
  // four-sample case further down copies this descriptor and adds the missing parts.
  RenderPipelineDescriptor no_targets;
  no_targets.label = "no targets";
  no_targets.layout = device.create_pipeline_layout("none", {});
  no_targets.vertex_module = device.create_shader_module("corners", vey_render_test_shaders::corners_vert());
  (void)device.create_render_pipeline(no_targets);
  EXPECT_TRUE(device.pop_error_scope().has_value());

  // Draws before the pipeline's vertex buffer or bind group is set.
  {
    auto group_layout = device.create_bind_group_layout({"camera", {{0, BindingType::Uniform, false}}});
    const std::array layouts{group_layout};
    RenderPipelineDescriptor d;
    d.label = "placed";
    d.layout = device.create_pipeline_layout("placed", layouts);
    d.vertex_module = device.create_shader_module("placed", vey_render_test_shaders::placed_vert());
    d.buffers = {{12, VertexStepMode::Vertex, {{VertexFormat::Float32x3, 0, 0}}}};
    d.fragment_module = device.create_shader_module("solid", vey_render_test_shaders::solid_frag());
    d.targets = {{TextureFormat::Rgba8Unorm, std::nullopt}};
    auto placed = device.create_render_pipeline(d);
    // The sizes fit the shader's needs, 64 bytes for a 4x4 float matrix and 36 for three 12-byte
    // vertices, so the binding left out is what the draw is refused for. No copy usage is needed,
    // as the draws are meant to be rejected and the contents are never written.
    auto camera = device.create_buffer({"camera", 64, BufferUsage::kUniform});
    auto vertices = device.create_buffer({"vertices", 36, BufferUsage::kVertex});
    auto group = device.create_bind_group({"camera", group_layout, {{0, camera, 0, {}}}});
    for (const bool with_group : {false, true}) {
      device.push_error_scope(ErrorFilter::Validation);
      auto encoder = device.create_command_encoder("unready");
      auto pass = encoder.begin_render_pass(pass_into_target("unready"));
      pass.set_pipeline(placed);
      // Exactly one of the two is missing in a round: the vertex buffer when with_group is true,
      // the bind group when it is false.
      if (with_group) pass.set_bind_group(0, group);
      if (!with_group) pass.set_vertex_buffer(0, vertices);
      pass.draw(3);
      pass.end();
      device.queue().submit(encoder.finish());
      EXPECT_TRUE(device.pop_error_scope().has_value()) << with_group;
    }
  }

  // Pipelines whose targets differ from the pass's attachments: another colour format, a depth
  // target the pass lacks, no depth target where the pass has one.
  {
    const auto with = [&](TextureFormat colour, bool depth_target) {
      RenderPipelineDescriptor d;
      d.label = "mismatch";
      d.layout = device.create_pipeline_layout("none", {});
      d.vertex_module = device.create_shader_module("corners", vey_render_test_shaders::corners_vert());
      d.fragment_module = device.create_shader_module("solid", vey_render_test_shaders::solid_frag());
      d.targets = {{colour, std::nullopt}};
      if (depth_target) d.depth_stencil = DepthStencilState{TextureFormat::Depth32Float, true, CompareFunction::Greater};
      return device.create_render_pipeline(d);
    };
    struct Case {
      TextureFormat colour;
      bool pipeline_depth;
      bool pass_depth;
    };
    for (const auto& c : {Case{TextureFormat::Rgba16Float, false, false}, Case{TextureFormat::Rgba8Unorm, true, false},
                          Case{TextureFormat::Rgba8Unorm, false, true}}) {
      // Created before the scope opens, because the pipeline is valid by itself. The error caught
      // below then belongs to its use in an incompatible pass.
      auto pipeline = with(c.colour, c.pipeline_depth);
      auto descriptor = pass_into_target("mismatch");
      if (c.pass_depth) descriptor.depth_stencil_attachment = RenderPassDepthStencilAttachment{depth};
      device.push_error_scope(ErrorFilter::Validation);
      auto encoder = device.create_command_encoder("mismatch");
      auto pass = encoder.begin_render_pass(descriptor);
      pass.set_pipeline(pipeline);
      pass.draw(3);
      pass.end();
      device.queue().submit(encoder.finish());
      EXPECT_TRUE(device.pop_error_scope().has_value()) << c.pipeline_depth << c.pass_depth;
    }
  }

  // A four-sample pipeline in a one-sample pass.
  device.push_error_scope(ErrorFilter::Validation);
  // Starts from the rejected descriptor and gives it a target and a fragment module. The first
  // scope confirms that this one is accepted, so the error in the second scope comes from using
  // four samples in a one-sample pass.
  auto four = no_targets;
  four.targets = {{TextureFormat::Rgba8Unorm, std::nullopt}};
  four.fragment_module = device.create_shader_module("solid", vey_render_test_shaders::solid_frag());
  four.sample_count = 4;
  auto pipeline = device.create_render_pipeline(four);
  EXPECT_FALSE(device.pop_error_scope().has_value());
  device.push_error_scope(ErrorFilter::Validation);
  auto encoder = device.create_command_encoder("mismatch");
  auto pass = encoder.begin_render_pass(pass_into_target("one sample"));
  pass.set_pipeline(pipeline);
  pass.draw(3);
  pass.end();
  device.queue().submit(encoder.finish());
  EXPECT_TRUE(device.pop_error_scope().has_value());
}

TEST_F(Render, PassesAfterTheirEndAndEncodersAfterFinishReportInsteadOfRecording) {
  auto& device = *device_;
  auto pipeline = corners(CullMode::None);
  auto encoder = device.create_command_encoder("frame");
  auto pass = encoder.begin_render_pass(pass_into_target("ended"));
  // With a pipeline set, the late draw below lacks nothing except an open pass.
  pass.set_pipeline(pipeline);
  pass.end();
  auto compute = encoder.begin_compute_pass("ended");
  compute.end();
  // Finished before the late calls are made, so none of them may alter these commands, which are
  // submitted at the end.
  auto commands = encoder.finish();
  const std::function<void()> late_calls[] = {
      [&] { pass.draw(3); },
      [&] { pass.end(); },
      [&] { compute.dispatch(1); },
      [&] { encoder.push_debug_group("late"); },
      [&] { (void)encoder.begin_render_pass(pass_into_target("late")); },
      [&] { (void)encoder.finish(); },
  };
  for (std::size_t i = 0; i < std::size(late_calls); ++i) {
    device.push_error_scope(ErrorFilter::Validation);
    late_calls[i]();
    // Popped after each call, so every late call has to report an error of its own. The index
    // printed on failure is the position in late_calls.
    EXPECT_TRUE(device.pop_error_scope().has_value()) << i;
  }
  device.queue().submit(std::move(commands));
  // What was recorded in time still runs: the pass cleared the target and drew nothing.
  const auto pixels = read_target();
  // This point would be red if the late draw had slipped into the finished commands.
  EXPECT_TRUE(pixels.clear(kTopLeft[0], kTopLeft[1]));
  EXPECT_TRUE(pixels.clear(0, 0));
}

// Draws into a four-sample colour and depth pair, resolves to a one-sample texture and compares
// half floats bit for bit. That is exact at the chosen points because the four samples of such a
// pixel are equal, inside a triangle or outside both; pixels on an edge, where the samples differ,
// are not looked at.
TEST_F(Render, FourSampleHalfFloatWithEachDepthFormatClearsDrawsAndResolves) {
  auto& device = *device_;
  for (const auto depth_format : {TextureFormat::Depth32Float, TextureFormat::Depth24PlusStencil8,
                                  TextureFormat::Depth32FloatStencil8}) {
    SCOPED_TRACE(static_cast<int>(depth_format));
    const auto texture = [&](const char* label, std::uint32_t samples, TextureFormat format, std::uint32_t usage) {
      return device.create_texture({label, {kTargetSide, kTargetSide, 1}, 1, samples, TextureDimension::D2, format, usage});
    };
    auto samples = texture("samples", 4, TextureFormat::Rgba16Float, TextureUsage::kRenderAttachment);
    auto depth = texture("depth", 4, depth_format, TextureUsage::kRenderAttachment);
    // The resolve target is the texture that gets copied out, so it alone carries the copy-source
    // usage. The four-sample textures are never read after the pass.
    auto resolved = texture("resolved", 1, TextureFormat::Rgba16Float, TextureUsage::kRenderAttachment | TextureUsage::kCopySrc);
    RenderPipelineDescriptor d;
    d.label = "corners x4";
    d.layout = device.create_pipeline_layout("corners", {});
    d.vertex_module = device.create_shader_module("corners", vey_render_test_shaders::corners_vert());
    d.fragment_module = device.create_shader_module("solid", vey_render_test_shaders::solid_frag());
    d.targets = {{TextureFormat::Rgba16Float, std::nullopt}};
    // corners.vert draws at depth 0.5: in front of a clear of 0 under reversed depth.
    d.depth_stencil = DepthStencilState{depth_format, true, CompareFunction::Greater};
    // Must equal the sample count of the colour and depth textures, or pipeline and pass do not
    // fit together.
    d.sample_count = 4;
    auto pipeline = device.create_render_pipeline(d);
    auto encoder = device.create_command_encoder("resolve");
    // The second member of the colour attachment is the resolve target. The samples can be
    // discarded because the resolve has already taken their average, and the depth is not needed
    // once the pass ends.
    auto pass = encoder.begin_render_pass({"resolve",
                                           {{samples, resolved, LoadOp::Clear, StoreOp::Discard, {0.25, 0.5, 0.75, 1.0}}},
                                           RenderPassDepthStencilAttachment{depth, LoadOp::Clear, StoreOp::Discard, 0.0f},
                                           std::nullopt});
    pass.set_pipeline(pipeline);
    pass.draw(6);
    pass.end();
    auto out = device.create_buffer({"pixels", kTargetSide * kTargetSide * 8, BufferUsage::kCopySrc | BufferUsage::kCopyDst});
    // Four 16-bit channels make 8 bytes a pixel, so the pitch is 64 * 8 = 512, still a multiple of
    // 256. The copy is recorded after the pass has ended and the resolve is complete.
    encoder.copy_texture_to_buffer(resolved, 0, out, 0, kTargetSide * 8);
    device.queue().submit(encoder.finish());
    const auto bytes = read(out, 0, kTargetSide * kTargetSide * 8);
    // Stops here on a short read, since pixel copies straight out of the bytes.
    ASSERT_EQ(bytes.size(), kTargetSide * kTargetSide * 8);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
      std::array<std::uint16_t, 4> halves;
      std::memcpy(halves.data(), bytes.data() + (std::size_t{y} * kTargetSide + x) * 8, 8);
      return halves;
    };
    // Half floats: 1 is 0x3C00, 0.75 0x3A00, 0.5 0x3800, 0.25 0x3400.
    const std::array<std::uint16_t, 4> red{0x3C00, 0, 0, 0x3C00};
    // A half float keeps its exponent, biased by 15, above ten mantissa bits. For 0.75 = 1.5 *
    // 2^-1 that is 14 << 10 = 0x3800 plus the top mantissa bit 0x200, giving 0x3A00. The clear
    // values are all exact in this format, so no rounding enters the comparison.
    const std::array<std::uint16_t, 4> cleared{0x3400, 0x3800, 0x3A00, 0x3C00};
    EXPECT_EQ(pixel(kTopLeft[0], kTopLeft[1]), red);
    EXPECT_EQ(pixel(kBottomRight[0], kBottomRight[1]), red);
    EXPECT_EQ(pixel(kTopLeft[0], kTargetSide - 1 - kTopLeft[1]), cleared);
    EXPECT_EQ(pixel(0, 0), cleared);
  }
}

}  // namespace
}  // namespace vey_render::vk::test
