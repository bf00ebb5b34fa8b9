// The overlay's draw programs on the device, probed pixel by pixel on 128 × 128 targets: the soft
// edge of a line at pixel scale 2, dashes round a full ring, quads past a mark's count, segments
// cut at the near plane, dimming behind the scene, joins of open and closed outlines, and glyph
// quads on whole target pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/overlay/layouts.hpp"
#include "vey-render/src/overlay/records.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::overlay {
namespace {

namespace vk = vey_render::vk;
namespace vsc = vey_shader_common;

constexpr std::uint32_t kSide = 128;
constexpr vk::TextureFormat kColour = vk::TextureFormat::Rgba8Unorm;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// A point 10 m straight ahead projects to the middle of the view.
constexpr std::array<float, 4> kAhead{0.0f, 0.0f, -10.0f, 0.0f};

template <class T>
std::span<const std::byte> bytes_of_one(const T& value) {
  return std::as_bytes(std::span(&value, 1));
}

// One drawn picture's alpha and red channels, by target pixel.
struct Picture {
  std::vector<std::uint8_t> rgba;
  [[nodiscard]] float alpha(int x, int y) const { return float(rgba[(std::size_t(y) * kSide + x) * 4 + 3]) / 255.0f; }
};

class OverlayProgramsTest : public vk::test::GpuMemoryTest {
 protected:
  void SetUp() override {
    GpuMemoryTest::SetUp();
    if (HasFatalFailure()) return;
    auto& d = *device_;
    layouts_.emplace(OverlayLayouts::make(d));
    slots_ = DrawSlots::make();
    pass::Jobs jobs;
    append_draw_jobs(jobs, *layouts_, kColour, slots_);
    ASSERT_EQ(jobs.size(), 3u);
    const pipeline::PipelineContext built{d, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
    for (auto& job : jobs) pipeline::settle(job.slot, job.build(built));
    ASSERT_TRUE(slots_.ready());

    using namespace vk::BufferUsage;
    view_ = d.create_buffer({"view", 192, kUniform | kCopyDst});
    params_ = d.create_buffer({"overlay params", 240, kUniform | kCopyDst});
    label_params_ = d.create_buffer({"overlay label params", 176, kUniform | kCopyDst});
    const auto quads = vsc::quad_indices(128);
    indices_ = d.create_buffer({"overlay quads", quads.size() * 4, kIndex | kCopyDst});
    d.queue().write_buffer(indices_, 0, std::as_bytes(std::span(quads)));
    namespace usage = vk::TextureUsage;
    target_ = d.create_texture({"colour", {kSide, kSide, 1}, 1, 1, vk::TextureDimension::D2, kColour,
                                usage::kRenderAttachment | usage::kCopySrc});
    depth_ = d.create_texture({"depth", {kSide, kSide, 1}, 1, 4, vk::TextureDimension::D2, vk::TextureFormat::Depth32Float,
                               usage::kRenderAttachment | usage::kTextureBinding});
    view_data_ = vsc::View::make({0, 0, 0}, vsc::vec4(0, 0, 0, 1), 0, 0.0f, kPi / 2.0f, float(kSide), float(kSide), 0.5f);
    d.queue().write_buffer(view_, 0, bytes_of_one(view_data_));
    set_scale(1.0f);
  }

  // The params of a view over the whole target at `scale` target pixels per overlay pixel.
  void set_scale(float scale, std::uint32_t srgb = 0) {
    params_data_ = {};
    params_data_.viewport = {0, 0, kSide / scale, kSide / scale};
    params_data_.depth_rect = {0, 0, float(kSide), float(kSide)};
    params_data_.pixel_scale = scale;
    params_data_.srgb = srgb;
    device_->queue().write_buffer(params_, 0, bytes_of_one(params_data_));
  }

  // Draws `marks`, all through list `list` (2^list quads an instance), over depth cleared to
  // `depth`, with the shape points `shapes`.
  Picture draw_marks(const std::vector<MarkRow>& marks, std::uint32_t list, float depth = 0.0f,
                     std::vector<std::array<float, 2>> shapes = {{0, 0}}) {
    auto& d = *device_;
    using namespace vk::BufferUsage;
    auto mark_buffer = d.create_buffer({"overlay marks", marks.size() * 64, kStorage | kCopyDst});
    d.queue().write_buffer(mark_buffer, 0, std::as_bytes(std::span(marks)));
    std::vector<std::uint32_t> order(marks.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    auto list_buffer = d.create_buffer({"overlay lists", order.size() * 4, kStorage | kCopyDst});
    d.queue().write_buffer(list_buffer, 0, std::as_bytes(std::span(order)));
    auto shape_buffer = d.create_buffer({"overlay shapes", shapes.size() * 8, kStorage | kCopyDst});
    d.queue().write_buffer(shape_buffer, 0, std::as_bytes(std::span(shapes)));
    const auto view_group = binding::group(d, "overlay draw view", layouts_->draw_view,
                                           {binding::whole(view_), binding::whole(params_), binding::whole(shape_buffer),
                                            binding::whole(mark_buffer)});
    const auto tier = binding::group(d, "overlay tier", layouts_->tier, {binding::whole(list_buffer)});
    const auto depth_group = binding::group(d, "overlay scene depth", layouts_->scene_depth, {binding::texture(depth_)});
    auto encoder = d.create_command_encoder("overlay");
    clear_depth(encoder, depth);
    auto pass = begin(encoder);
    pass.set_pipeline(*slots_.marks->get());
    pass.set_bind_group(0, view_group);
    pass.set_bind_group(1, tier);
    pass.set_bind_group(2, depth_group);
    pass.set_index_buffer(indices_, vk::IndexFormat::Uint32);
    pass.draw_indexed(6u << list, std::uint32_t(marks.size()));
    pass.end();
    d.queue().submit(encoder.finish());
    return picture();
  }

  // Draws glyph quads (solid boxes or texels of an 8 × 8 atlas whose alpha is `atlas_alpha`).
  Picture draw_glyphs(const std::vector<GlyphQuad>& quads, std::uint8_t atlas_alpha = 255) {
    auto& d = *device_;
    using namespace vk::BufferUsage;
    auto quad_buffer = d.create_buffer({"overlay glyph quads", quads.size() * 64, kStorage | kCopyDst});
    d.queue().write_buffer(quad_buffer, 0, std::as_bytes(std::span(quads)));
    std::array<std::uint32_t, 44> label_words{};
    const std::array<float, 2> atlas_size{8.0f, 8.0f};
    std::memcpy(&label_words[12], atlas_size.data(), 8);
    d.queue().write_buffer(label_params_, 0, std::as_bytes(std::span(label_words)));
    namespace usage = vk::TextureUsage;
    auto atlas = d.create_texture({"atlas", {8, 8, 1}, 1, 1, vk::TextureDimension::D2, vk::TextureFormat::Rgba8Unorm,
                                   usage::kTextureBinding | usage::kCopyDst});
    std::vector<std::uint8_t> texels(8 * 8 * 4, 255);
    for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = atlas_alpha;
    d.queue().write_texture(atlas, 0, std::as_bytes(std::span(texels)), 32);
    vk::SamplerDescriptor nearest;
    nearest.label = "overlay atlas";
    auto sampler = d.create_sampler(nearest);
    auto shapes = d.create_buffer({"overlay shapes", 8, kStorage});
    auto marks = d.create_buffer({"overlay marks", 64, kStorage});
    const auto view_group = binding::group(d, "overlay draw view", layouts_->draw_view,
                                           {binding::whole(view_), binding::whole(params_), binding::whole(shapes),
                                            binding::whole(marks)});
    const auto glyphs = binding::group(d, "overlay glyphs", layouts_->glyphs,
                                       {binding::whole(label_params_), binding::whole(quad_buffer), binding::texture(atlas),
                                        binding::sampler(sampler)});
    auto encoder = d.create_command_encoder("overlay");
    auto pass = begin(encoder);
    pass.set_pipeline(*slots_.glyphs->get());
    pass.set_bind_group(0, view_group);
    pass.set_bind_group(1, glyphs);
    pass.draw(6, std::uint32_t(quads.size()));
    pass.end();
    d.queue().submit(encoder.finish());
    return picture();
  }

  // Draws the hologram rows `rows` (20 words each) of a one-triangle model, each row as the
  // frame draws it: indices 0-5 of the quads at base vertex 4 × its index, one instance a corner.
  Picture draw_holograms(const std::vector<std::array<std::uint32_t, 20>>& rows, float model_scale) {
    auto& d = *device_;
    using namespace vk::BufferUsage;
    const auto buffer = [&](const char* label, std::span<const std::byte> bytes) {
      auto b = d.create_buffer({label, std::max<std::size_t>(bytes.size(), 16), kStorage | kCopyDst});
      d.queue().write_buffer(b, 0, bytes);
      return b;
    };
    const std::array<float, 8> model_pose{0, 0, 0, model_scale, 0, 0, 0, 1};
    const std::array<std::uint32_t, 3> indices{0, 1, 2};
    const std::array<float, 24> vertices{-1, -1, 0, 0, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    const std::array<std::uint32_t, 48> chain{};
    const std::array<std::uint32_t, 8> sums{};
    auto hologram_rows = buffer("overlay holograms", std::as_bytes(std::span(rows)));
    auto drawn = buffer("drawn poses", std::as_bytes(std::span(model_pose)));
    auto poses = buffer("model poses", std::as_bytes(std::span(model_pose)));
    auto index_list = buffer("model indices", std::as_bytes(std::span(indices)));
    auto vertex_list = buffer("model vertices", std::as_bytes(std::span(vertices)));
    auto chains = buffer("chain rows", std::as_bytes(std::span(chain)));
    auto volleys = buffer("volley sums", std::as_bytes(std::span(sums)));
    const auto view_group = binding::group(d, "overlay holograms view", layouts_->holograms_view,
                                           {binding::whole(view_), binding::whole(params_), binding::whole(hologram_rows)});
    const auto kind_group = binding::group(d, "overlay holograms kind", layouts_->holograms_kind,
                                           {binding::whole(drawn), binding::whole(poses), binding::whole(index_list),
                                            binding::whole(vertex_list), binding::whole(chains), binding::whole(volleys)});
    const auto depth_group = binding::group(d, "overlay scene depth", layouts_->scene_depth, {binding::texture(depth_)});
    auto encoder = d.create_command_encoder("overlay");
    clear_depth(encoder, 0.0f);
    auto pass = begin(encoder);
    pass.set_pipeline(*slots_.holograms->get());
    pass.set_bind_group(0, view_group);
    pass.set_bind_group(1, kind_group);
    pass.set_bind_group(2, depth_group);
    pass.set_index_buffer(indices_, vk::IndexFormat::Uint32);
    for (std::uint32_t i = 0; i < rows.size(); ++i) pass.draw_indexed(6, 3, 0, std::int32_t(4 * i), 0);
    pass.end();
    d.queue().submit(encoder.finish());
    return picture();
  }

  void clear_depth(vk::CommandEncoder& encoder, float depth) {
    auto pass = encoder.begin_render_pass(
        {"depth", {}, vk::RenderPassDepthStencilAttachment{depth_, vk::LoadOp::Clear, vk::StoreOp::Store, depth}, std::nullopt});
    pass.end();
  }
  vk::RenderPass begin(vk::CommandEncoder& encoder) {
    return encoder.begin_render_pass(
        {"overlay", {{target_, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0, 0, 0, 0}}}, std::nullopt, std::nullopt});
  }
  Picture picture() {
    auto& d = *device_;
    auto out = d.create_buffer({"shot", kSide * kSide * 4, vk::BufferUsage::kCopyDst | vk::BufferUsage::kCopySrc});
    auto encoder = d.create_command_encoder("shot");
    encoder.copy_texture_to_buffer(target_, 0, out, 0, kSide * 4);
    d.queue().submit(encoder.finish());
    const auto bytes = read(out, 0, kSide * kSide * 4);
    Picture p;
    p.rgba.resize(bytes.size());
    std::memcpy(p.rgba.data(), bytes.data(), bytes.size());
    return p;
  }

  std::optional<OverlayLayouts> layouts_;
  DrawSlots slots_;
  vk::Buffer view_, params_, label_params_, indices_;
  vk::Texture target_, depth_;
  vsc::View view_data_{};
  OverlayParams params_data_{};
};

// A shape mark around the point ahead: an outline of `count` points from point `first`.
MarkRow outline(std::uint32_t first, std::uint32_t count, bool closed, std::uint32_t quads, float width,
                std::uint32_t rgba = kWhite, std::uint32_t flags = 0) {
  MarkRow m;
  m.head = mark_head(MarkKind::Shape, flags, quads);
  m.rgba = rgba;
  m.width = width;
  m.p = kAhead;
  m.q = {0, 0, 1, 0};
  m.r = {word_as_float(first), word_as_float(count), closed ? 1.0f : 0.0f, 0};
  return m;
}

TEST_F(OverlayProgramsTest, ALineAtPixelScaleTwoIsFullToOneTargetPixelAndGoneAtTwo) {
  set_scale(2.0f);
  // The view's middle is overlay (32, 32). A line of width 1.5 at overlay y = 32.25 runs along
  // target y = 64.5, the centre of row 64; at y = 32 it runs between rows 63 and 64.
  struct Case {
    float y;
    std::array<float, 7> rows;  // alpha of rows 61 … 67
  };
  for (const Case& c : {Case{0.25f, {0, 0, 1, 1, 1, 0, 0}}, Case{0.0f, {0, 0.5f, 1, 1, 0.5f, 0, 0}}}) {
    const Picture p = draw_marks({outline(0, 2, false, 1, 1.5f)}, 0, 0.0f, {{-20, c.y}, {20, c.y}});
    for (int row = 61; row <= 67; ++row) {
      EXPECT_NEAR(p.alpha(64, row), c.rows[row - 61], 0.02f) << "line at " << c.y << ", row " << row;
    }
  }
}

TEST_F(OverlayProgramsTest, ADashedFullRingOf103PixelsShowsTenDashes) {
  const float radius = 103.0f / (2.0f * kPi);
  MarkRow ring;
  ring.head = mark_head(MarkKind::Ring, mark_flag::kDashed, 1);
  ring.rgba = kWhite;
  ring.width = 2.0f;
  ring.p = {0.0f, 0.0f, -10.0f, radius};
  ring.q = {0, 0, 0, 0.3f};
  ring.r = {0, 0, 0, 2.0f * kPi};
  const Picture p = draw_marks({ring}, 0);
  // Walk round the ring at a quarter pixel a step; runs shorter than a pixel are where the walk
  // crosses a dash's end between neighbouring pixels.
  const int steps = 412;
  std::vector<bool> on(steps);
  for (int i = 0; i < steps; ++i) {
    const float angle = 2.0f * kPi * float(i) / float(steps);
    on[i] = p.alpha(int(64.0f + radius * std::cos(angle)), int(64.0f + radius * std::sin(angle))) > 0.5f;
  }
  int first_off = 0;
  while (first_off < steps && on[first_off]) ++first_off;
  ASSERT_LT(first_off, steps) << "the ring is not dashed";
  int runs = 0, length = 0;
  for (int k = 1; k <= steps; ++k) {
    if (on[(first_off + k) % steps]) {
      ++length;
    } else {
      if (length >= 4) ++runs;
      length = 0;
    }
  }
  EXPECT_EQ(runs, 10);
}

TEST_F(OverlayProgramsTest, QuadsPastTheMarksCountCollapse) {
  // A square drawn through list 2 (four quads an instance) with a count of 3: its fourth side,
  // from (−10, −10) back to (−10, 10), is not drawn.
  const std::vector<std::array<float, 2>> square{{-10, 10}, {10, 10}, {10, -10}, {-10, -10}};
  const Picture three = draw_marks({outline(0, 4, true, 3, 2.0f)}, 2, 0.0f, square);
  EXPECT_GT(three.alpha(64, 74), 0.9f);  // first side
  EXPECT_GT(three.alpha(74, 64), 0.9f);  // second
  EXPECT_GT(three.alpha(64, 54), 0.9f);  // third
  EXPECT_EQ(three.alpha(54, 64), 0.0f);  // the fourth is collapsed
  const Picture four = draw_marks({outline(0, 4, true, 4, 2.0f)}, 2, 0.0f, square);
  EXPECT_GT(four.alpha(54, 64), 0.9f);
}

TEST_F(OverlayProgramsTest, ASegmentWithAnEndBehindTheNearPlaneIsDrawnFromThePlaneOn) {
  const auto segment = [](std::array<float, 3> from, std::array<float, 3> to) {
    MarkRow m;
    m.head = mark_head(MarkKind::Segment, 0, 1);
    m.rgba = kWhite;
    m.width = 2.0f;
    m.p = {from[0], from[1], from[2], 0};
    m.q = {to[0], to[1], to[2], 0};
    return m;
  };
  // From 1 m right at 10 m ahead (target x 70.4) to 1 m right behind the camera: it reaches the
  // right edge of the view from x 70.4 on, and nothing lies left of its start.
  const Picture one = draw_marks({segment({1, 0, -10}, {1, 0, 5})}, 0);
  EXPECT_GT(one.alpha(80, 64), 0.9f);
  EXPECT_GT(one.alpha(127, 64), 0.9f);
  EXPECT_EQ(one.alpha(66, 64), 0.0f);
  const Picture both = draw_marks({segment({1, 0, 1}, {-1, 0, 2})}, 0);
  for (std::size_t i = 3; i < both.rgba.size(); i += 4) ASSERT_EQ(both.rgba[i], 0) << "pixel " << i / 4;
}

TEST_F(OverlayProgramsTest, AMarkBehindTheSceneIsDimmedUnlessNeverDimmed) {
  // Depth cleared to 1 (the near plane: the scene lies in front of everything) or 0 (nothing).
  struct Case {
    float depth;
    std::uint32_t flags;
    float alpha;
  };
  for (const Case& c : {Case{1.0f, 0, 0.35f}, Case{1.0f, mark_flag::kNeverDimmed, 1.0f}, Case{0.0f, 0, 1.0f}}) {
    const Picture p = draw_marks({outline(0, 2, false, 1, 4.0f, kWhite, c.flags)}, 0, c.depth, {{-20, 0.5f}, {20, 0.5f}});
    EXPECT_NEAR(p.alpha(64, 64), c.alpha, 0.01f) << "depth " << c.depth << ", flags " << c.flags;
  }
}

TEST_F(OverlayProgramsTest, AnOpenOutlineDrawsItsJoinOnceAndAClosedOneStartsEverySideWithACap) {
  // A corner at the middle: in from the left, out upwards, at half alpha. Just inside the
  // corner, left of it and below the incoming line, only the incoming side reaches in an open
  // outline (the later side leaves that half to it); a closed outline's next side starts with a
  // whole round cap there, so two layers of half alpha cover it.
  const std::vector<std::array<float, 2>> corner{{-20, 0}, {0, 0}, {0, -20}};
  const std::uint32_t half = 0x80FFFFFFu;
  const Picture open = draw_marks({outline(0, 3, false, 2, 4.0f, half)}, 1, 0.0f, corner);
  const Picture closed = draw_marks({outline(0, 3, true, 3, 4.0f, half)}, 2, 0.0f, corner);
  const float once = 128.0f / 255.0f, twice = 1.0f - (1.0f - once) * (1.0f - once);
  EXPECT_NEAR(open.alpha(63, 64), once, 0.01f);
  EXPECT_NEAR(closed.alpha(63, 64), twice, 0.01f);
  // The corner itself, on its outer side, is drawn once by the later side in both.
  EXPECT_NEAR(open.alpha(64, 64), once, 0.01f);
  EXPECT_NEAR(closed.alpha(64, 64), once, 0.01f);
}

TEST_F(OverlayProgramsTest, GlyphQuadsStartOnWholeTargetPixelsAndVanishBehindTheCamera) {
  set_scale(2.0f);
  // The middle (overlay 32) plus 0.05 is target 64.1, snapped to 64; a box 6.45 target pixels
  // wide then ends at 70.45, short of row and column 70's centres (unsnapped it would reach 70.55).
  GlyphQuad box;
  box.position = {0, 0, -10};
  box.offset = {0.05f, 0.05f};
  box.size = {3.225f, 3.225f};
  box.atlas = {0, 0, 8, 8};
  box.rgba = kWhite;
  box.flags = 1;
  GlyphQuad behind = box;
  behind.position = {0, 0, 10};
  const Picture p = draw_glyphs({box, behind}, 0);
  for (int i = 63; i <= 71; ++i) {
    const float inside = i >= 64 && i <= 69 ? 1.0f : 0.0f;
    EXPECT_EQ(p.alpha(i, 66), inside) << "column " << i;
    EXPECT_EQ(p.alpha(66, i), inside) << "row " << i;
  }
  // A glyph (not solid) takes the atlas's alpha.
  GlyphQuad glyph = box;
  glyph.flags = 0;
  const Picture text = draw_glyphs({glyph}, 51);
  EXPECT_NEAR(text.alpha(66, 66), 0.2f, 0.01f);
}

// A hologram row: anchored at a fixed place 10 m ahead, identity orientation, white, 2 px wide.
std::array<std::uint32_t, 20> hologram_row(std::uint32_t anchor_kind, float size) {
  std::array<std::uint32_t, 20> row{};
  row[2] = std::bit_cast<std::uint32_t>(std::int32_t(-10 * 128));
  row[3] = anchor_kind;
  row[11] = std::bit_cast<std::uint32_t>(1.0f);  // orientation w
  row[12] = kWhite;
  row[13] = std::bit_cast<std::uint32_t>(2.0f);
  row[17] = std::bit_cast<std::uint32_t>(size);
  return row;
}

TEST_F(OverlayProgramsTest, AHologramDrawsItsModelsEdgesNeverLargerThanItsShareOfTheDistance) {
  // A triangle of ±3 m at 10 m: its lower edge runs along target row 83.2 (6.4 px a metre). With
  // a size of 1 m the model is scaled by 0.035 × 10 ÷ 1 = 0.35: the edge moves up to row 70.7.
  // Row 0 has no anchor and draws nothing; row 1 is found through base vertex 4.
  struct Case {
    float size;
    int drawn_row, empty_row;
  };
  for (const Case& c : {Case{0.0f, 83, 70}, Case{1.0f, 70, 83}}) {
    const Picture p = draw_holograms({hologram_row(0, c.size), hologram_row(2, c.size)}, 3.0f);
    EXPECT_GT(p.alpha(64, c.drawn_row), 0.5f) << "size " << c.size;
    EXPECT_EQ(p.alpha(64, c.empty_row), 0.0f) << "size " << c.size;
    EXPECT_EQ(p.alpha(64, 64), 0.0f) << "the inside stays empty";
  }
}

}  // namespace
}  // namespace vey_render::overlay
