// The UI renderer on the device: the font atlas as the toolkit built it, colours and clip
// rectangles on an sRGB target at two scales, texture patches and frees, growing buffers, and the
// UI pass recorded only for frames with primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vey-common/src/isolation/isolate.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/ui/pass.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_test.hpp"
#include "vey-render/tests/support/translucent_fills.hpp"

namespace vey_render::vk::test {
namespace {

using ui::UiFrame;
using ui::UiPrimitives;
using ui::UiRenderer;
using ui::ImageDelta;
using ui::TexturesDelta;

constexpr std::uint32_t kSide = 64;  // 64 four-byte pixels: one row is exactly the 256-byte copy pitch
constexpr TextureFormat kSurfaceFormat = TextureFormat::Bgra8UnormSrgb;

// Runs the toolkit without a window and checks what reaches the texture. A test usually goes from
// toolkit_frame through UiFrame::create and draw to pixels. The ImGui context is global state that
// toolkit_frame and the font calls use without naming it. The renderer sits in an optional so that
// a test can replace it with one for another format, dithering or memory line; a replacement has
// no textures, so the atlas must be set again.
class UiOnGpu : public GpuMemoryTest {
 protected:
  void SetUp() override {
    GpuMemoryTest::SetUp();
    if (HasFatalFailure()) return;
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // A null name keeps ImGui from loading or saving its settings file, so no state passes from
    // one run to the next.
    io.IniFilename = nullptr;
    // No platform backend fills in the IO here, so the frame time is set by hand; ImGui requires
    // it to be positive.
    io.DeltaTime = 1.0f / 60.0f;
    renderer_.emplace(UiRenderer::create(*device_, *memory_, kSurfaceFormat, {.dithering = false}));
  }
  // The renderer goes first, before the base tears down what it was created from. GoogleTest calls
  // TearDown even after a fatal failure in SetUp, which may have returned before a context
  // existed, hence the check.
  void TearDown() override {
    renderer_.reset();
    if (context_) ImGui::DestroyContext(context_);
    GpuMemoryTest::TearDown();
  }

  // One toolkit frame of `points` × `points` at `scale` pixels per point, drawn by `layout`.
  template <class Layout>
  UiPrimitives toolkit_frame(float points, float scale, Layout&& layout) {
    ImGuiIO& io = ImGui::GetIO();
    // ImGui lays out in points and the scale turns them into pixels. A test that passes kSide /
    // scale fills the same target at each scale: at scale 2 that is 32 points, again 64 pixels.
    io.DisplaySize = {points, points};
    io.DisplayFramebufferScale = {scale, scale};
    ImGui::NewFrame();
    layout();
    ImGui::Render();
    UiPrimitives primitives;
    // The draw data belongs to the ImGui context and holds only until the next NewFrame, so the
    // primitives are taken from it before returning.
    primitives.assign(*ImGui::GetDrawData());
    return primitives;
  }

  // With no extra views an sRGB target can only be drawn through its own format; passing the plain
  // format in `views` allows drawing on the stored codes instead. The copy usage is what lets
  // pixels read it back.
  [[nodiscard]] Texture target(TextureFormat format = kSurfaceFormat, std::vector<TextureFormat> views = {}) const {
    return device_->create_texture({"target", {kSide, kSide, 1}, 1, 1, TextureDimension::D2, format,
                                    TextureUsage::kRenderAttachment | TextureUsage::kCopySrc, std::move(views)});
  }

  // Clears the target to opaque black, then records the UI frame over it; gives the memory line's
  // refusal.
  std::expected<void, memory::OutOfBudget> draw(const Texture& into, const UiFrame& frame) {
    // Uploads come before the recording that samples the textures, and frees come after the
    // submit, so a texture freed by this frame can still be used by its draws.
    ui::upload_textures(*renderer_, *device_, frame);
    auto encoder = device_->create_command_encoder("frame");
    encoder.begin_render_pass({"clear", {{into, {}, LoadOp::Clear, StoreOp::Store, {0, 0, 0, 1}}}, std::nullopt,
                               std::nullopt})
        .end();
    // A refusal is kept and returned, but the submit still follows. The clear therefore takes
    // effect either way, and a refused frame reads back as black instead of what the target held
    // before.
    auto drawn = ui::detail::record(true, *renderer_, *device_, encoder, frame, into);
    device_->queue().submit(encoder.finish());
    ui::release_textures(*renderer_, frame);
    return drawn;
  }

  // Level 0 of a four-byte-per-texel texture, rows packed.
  [[nodiscard]] std::vector<std::uint8_t> pixels(const Texture& texture) {
    const auto& size = texture.descriptor().size;
    const std::uint32_t row = size.width * 4;
    // Copies need rows at a multiple of 256 bytes, so the row is rounded up: 64 pixels are 256
    // bytes and stay 256, while 100 pixels are 400 bytes and take 512.
    const std::uint32_t stride = (row + 255) / 256 * 256;
    auto out = device_->create_buffer({"out", std::uint64_t{stride} * size.height,
                                       BufferUsage::kCopySrc | BufferUsage::kCopyDst});
    auto encoder = device_->create_command_encoder("read");
    encoder.copy_texture_to_buffer(texture, 0, out, 0, stride);
    device_->queue().submit(encoder.finish());
    const auto bytes = read(out, 0, std::uint64_t{stride} * size.height);
    std::vector<std::uint8_t> packed;
    // The padding at the end of each row is dropped here. If the read gave fewer bytes than asked
    // for, no row is copied and the result is empty, so callers check the size before indexing.
    for (std::uint32_t r = 0; r < size.height && bytes.size() >= std::size_t{stride} * size.height; ++r) {
      const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data()) + std::size_t{r} * stride;
      packed.insert(packed.end(), first, first + row);
    }
    return packed;
  }

  ImGuiContext* context_ = nullptr;
  std::optional<UiRenderer> renderer_;
};

TEST_F(UiOnGpu, TheAtlasReadBackEqualsTheToolkitsOwn) {
  TexturesDelta delta;
  // An id maps to a list of images, here just one without a position, which sets the whole
  // texture.
  delta.set[ui::kFontAtlasId] = {ui::font_atlas_image(*ImGui::GetIO().Fonts)};
  const auto frame = UiFrame::create({}, std::move(delta), 1.0f);
  draw(target(), frame);

  unsigned char* cpu = nullptr;
  int width = 0;
  int height = 0;
  // The pointer leads into memory the atlas owns, so nothing here frees it.
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&cpu, &width, &height);
  const auto atlas = renderer_->font_texture();
  ASSERT_TRUE(atlas);
  ASSERT_EQ(atlas->width, static_cast<std::uint32_t>(width));
  ASSERT_EQ(atlas->height, static_cast<std::uint32_t>(height));
  EXPECT_EQ(atlas->texture.descriptor().format, TextureFormat::Rgba8Unorm);
  const auto read_back = pixels(atlas->texture);
  ASSERT_EQ(read_back.size(), std::size_t(width) * height * 4);
  EXPECT_EQ(std::memcmp(read_back.data(), cpu, read_back.size()), 0);
  // The atlas holds glyphs (opaque texels): an upload of zeros cannot pass the comparison.
  std::size_t opaque = 0;
  // Starting at 3 and stepping by 4 visits the alpha byte of each RGBA texel.
  for (std::size_t i = 3; i < read_back.size(); i += 4) opaque += read_back[i] == 255 ? 1 : 0;
  EXPECT_GT(opaque, 1000u);
}

// An opaque rectangle, half of it cut by a clip rectangle: its colour reads back as the toolkit
// gave it, on the sRGB surface as on a plain target, at one and two pixels per point, dithered or
// not.
TEST_F(UiOnGpu, OpaqueColoursAndClipRectangles) {
  struct Case {
    TextureFormat format;
    float scale;
    bool dithering;
  };
  const Case cases[] = {{TextureFormat::Bgra8UnormSrgb, 1.0f, false},
                        {TextureFormat::Bgra8UnormSrgb, 2.0f, false},
                        {TextureFormat::Bgra8UnormSrgb, 1.0f, true},
                        {TextureFormat::Rgba8Unorm, 1.0f, false},
                        {TextureFormat::Rgba8Unorm, 2.0f, true}};
  const auto atlas = ui::font_atlas_image(*ImGui::GetIO().Fonts);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(c.format) << ", scale " << c.scale
                                      << (c.dithering ? ", dithered" : ""));
    // Format and dithering are fixed when a renderer is created, so each case gets a new one. The
    // atlas is set again because ImGui draws even plain filled rectangles with a white texel from
    // it.
    renderer_.emplace(UiRenderer::create(*device_, *memory_, c.format, {.dithering = c.dithering}));
    renderer_->set_texture(*device_, ui::kFontAtlasId, atlas);
    auto primitives = toolkit_frame(kSide / c.scale, c.scale, [] {
      ImDrawList* list = ImGui::GetBackgroundDrawList();
      // The clip spans x from 4 to 12 and the rectangle x from 4 to 20, so the right half is cut
      // off, while top and bottom are the same for both.
      list->PushClipRect({4, 4}, {12, 20});
      list->AddRectFilled({4, 4}, {20, 20}, IM_COL32(200, 100, 50, 255));
      list->PopClipRect();
    });
    ASSERT_FALSE(primitives.empty());
    const auto into = target(c.format);
    draw(into, UiFrame::create(std::move(primitives), {}, c.scale));
    const auto image = pixels(into);
    ASSERT_EQ(image.size(), std::size_t{kSide} * kSide * 4);
    const bool bgra = c.format == TextureFormat::Bgra8UnormSrgb;
    // (x, y) in points → RGBA read back.
    const auto at = [&](float x, float y) {
      // Points become pixels by scaling and truncating: x = 11.5 is pixel 11 at scale 1 and pixel
      // 23 at scale 2, in both cases the last column before the clip's edge at 12 points.
      const auto px = static_cast<std::size_t>(x * c.scale);
      const auto py = static_cast<std::size_t>(y * c.scale);
      const auto* p = &image[(py * kSide + px) * 4];
      return bgra ? std::array<int, 4>{p[2], p[1], p[0], p[3]} : std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    const std::array<int, 4> black{0, 0, 0, 255};
    for (const auto& [x, y] : {std::pair{4.5f, 4.5f}, {8.0f, 12.0f}, {11.5f, 19.5f}}) {
      const auto colour = at(x, y);
      // One step of slack allows for rounding on the way through the sRGB coding and for the
      // dithered cases. Alpha has to be exact.
      EXPECT_NEAR(colour[0], 200, 1) << x << ", " << y;
      EXPECT_NEAR(colour[1], 100, 1) << x << ", " << y;
      EXPECT_NEAR(colour[2], 50, 1) << x << ", " << y;
      EXPECT_EQ(colour[3], 255);
    }
    EXPECT_EQ(at(16.0f, 12.0f), black) << "inside the rectangle, outside its clip";
    EXPECT_EQ(at(2.0f, 12.0f), black) << "left of both";
    EXPECT_EQ(at(8.0f, 22.0f), black) << "below both";
  }
}

// A translucent fill over an opaque ground reads back as the toolkit's blend of the two coded
// colours, worked out here, on an sRGB target with a plain view (as the surface is made) as on a
// plain one, in either channel order.
TEST_F(UiOnGpu, TranslucentFillsBlendAsTheToolkitsCodedColoursMix) {
  struct Surface {
    TextureFormat format;
    std::vector<TextureFormat> views;
  };
  // Through an sRGB view the GPU decodes, blends in linear light and encodes again. The extra
  // plain view lets the blend work on the stored codes, as the toolkit does, so all four surfaces
  // can be held to the same expected values.
  const Surface surfaces[] = {{TextureFormat::Bgra8UnormSrgb, {TextureFormat::Bgra8Unorm}},
                              {TextureFormat::Rgba8UnormSrgb, {TextureFormat::Rgba8Unorm}},
                              {TextureFormat::Bgra8Unorm, {}},
                              {TextureFormat::Rgba8Unorm, {}}};
  const auto& fills = vey_render::testing::kTranslucentFills;
  const auto atlas = ui::font_atlas_image(*ImGui::GetIO().Fonts);
  for (const Surface& surface : surfaces) {
    SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(surface.format));
    renderer_.emplace(UiRenderer::create(*device_, *memory_, surface.format, {.dithering = false}));
    renderer_->set_texture(*device_, ui::kFontAtlasId, atlas);
    auto primitives = toolkit_frame(kSide, 1.0f, [&] {
      ImDrawList* list = ImGui::GetBackgroundDrawList();
      for (std::size_t i = 0; i < fills.size(); ++i) {
        const auto& f = fills[i];
        // Bands are 12 pixels high and start 16 apart, at 4, 20, 36 and 52. The fourth ends at 64,
        // the target's lower edge, so the table has room for at most four fills.
        const float top = 4.0f + 16.0f * static_cast<float>(i);
        list->AddRectFilled({4, top}, {28, top + 12}, IM_COL32(f.ground[0], f.ground[1], f.ground[2], 255));
        // The same rectangle again, later in the list, so it is blended over the opaque ground
        // just drawn.
        list->AddRectFilled({4, top}, {28, top + 12}, IM_COL32(f.fill[0], f.fill[1], f.fill[2], f.fill[3]));
      }
    });
    const auto into = target(surface.format, surface.views);
    draw(into, UiFrame::create(std::move(primitives), {}, 1.0f));
    const auto image = pixels(into);
    ASSERT_EQ(image.size(), std::size_t{kSide} * kSide * 4);
    const bool bgra = surface.format == TextureFormat::Bgra8UnormSrgb || surface.format == TextureFormat::Bgra8Unorm;
    for (std::size_t i = 0; i < fills.size(); ++i) {
      // Reads near the middle of each band, away from its edges: for fill 0, row 10 of a band from
      // 4 to 16, and column 16 of one from 4 to 28.
      const auto* p = &image[((10 + 16 * i) * kSide + 16) * 4];
      const std::array<int, 3> read = bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
      for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(read[c], fills[i].meant(c), 2.0) << "fill " << i << ", channel " << c;
    }
  }
}

TEST_F(UiOnGpu, TextureUpdatesWithoutPrimitivesRecordNoUiPass) {
  auto log = std::make_shared<testing::CommandLog>();
  // The log is attached before the first draw, and the test keeps a share of it to read and clear
  // between the two frames.
  testing::log_commands(*device_, log);
  TexturesDelta delta;
  delta.set[ui::kFontAtlasId] = {ui::font_atlas_image(*ImGui::GetIO().Fonts)};
  draw(target(), UiFrame::create({}, std::move(delta), 1.0f));
  EXPECT_TRUE(renderer_->font_texture()) << "the update is applied all the same";
  const auto quiet = log->lines();
  EXPECT_EQ(std::ranges::find(quiet, "begin_render_pass ui"), quiet.end());
  EXPECT_EQ(std::ranges::find(quiet, "push_debug_group UI"), quiet.end());

  // The same with one primitive: the group holds exactly the pass and its draw.
  log->entries.clear();
  auto primitives = toolkit_frame(kSide, 1.0f, [] {
    ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, {8, 8}, IM_COL32(255, 255, 255, 255));
  });
  // The frame carries no texture update: the atlas set by the first frame is still in the
  // renderer.
  draw(target(), UiFrame::create(std::move(primitives), {}, 1.0f));
  auto lines = log->lines();
  const auto group = std::ranges::find(lines, "push_debug_group UI");
  ASSERT_NE(group, lines.end());
  std::vector<std::string> inside;
  // Walks from the group's start to the end of the log. Draw lines are cut to their name because
  // their arguments don't matter here, and state-setting lines are skipped. Everything else is
  // kept, so a stray command after the group would fail the comparison too. The clear pass was
  // recorded earlier and stays outside.
  for (auto i = group; i != lines.end(); ++i) {
    if (i->starts_with("draw_indexed")) {
      inside.push_back("draw_indexed");
    } else if (!i->starts_with("set_")) {
      inside.push_back(*i);
    }
  }
  EXPECT_EQ(inside, (std::vector<std::string>{"push_debug_group UI", "begin_render_pass ui", "draw_indexed",
                                               "end_render_pass", "pop_debug_group"}));
  testing::log_commands(*device_, nullptr);
}

TEST_F(UiOnGpu, PatchesWriteIntoTheTextureAndFreesRelease) {
  const ui::TextureId id = 3;
  ImageDelta whole{std::nullopt, 64, 2, std::vector<std::uint8_t>(64 * 2 * 4, 0)};
  // The cast wraps at 256, and a row is 64 * 4 = 256 bytes, so both rows hold the values 0 to 255.
  for (std::size_t i = 0; i < whole.pixels.size(); ++i) whole.pixels[i] = static_cast<std::uint8_t>(i);
  ImageDelta patch{std::array<std::uint32_t, 2>{5, 1}, 3, 1, std::vector<std::uint8_t>(12, 0xAB)};
  TexturesDelta delta;
  // The order matters: the patch needs the texture that the whole image creates, and a patch for
  // an unknown id is refused.
  delta.set[id] = {whole, patch};
  UiFrame frame = UiFrame::create({}, std::move(delta), 1.0f);
  ui::upload_textures(*renderer_, *device_, frame);

  auto expected = whole.pixels;
  // Row 1, column 5 begins at byte (64 + 5) * 4 = 276, and three texels of four bytes cover 276 to
  // 287. All other bytes must stay as the whole image set them.
  std::fill_n(expected.begin() + (64 + 5) * 4, 12, 0xAB);
  const auto texture = renderer_->texture(id);
  ASSERT_TRUE(texture);
  EXPECT_EQ(pixels(texture->texture), expected);

  UiFrame freeing = UiFrame::create({}, TexturesDelta{.free = {id}}, 1.0f);
  ui::release_textures(*renderer_, freeing);
  EXPECT_FALSE(renderer_->texture(id));
}

TEST_F(UiOnGpu, MalformedDeltasAreRefused) {
  struct Case {
    const char* what;
    ImageDelta delta;
  };
  const Case cases[] = {
      {"pixels short of the size", {std::nullopt, 4, 4, std::vector<std::uint8_t>(60)}},
      {"a patch of a texture that does not exist", {std::array<std::uint32_t, 2>{0, 0}, 1, 1, {1, 2, 3, 4}}},
  };
  for (const auto& c : cases) {
    // isolate turns the failure inside the call into a false result, so the loop can go on to the
    // next case.
    const auto result = vey_common::isolation::isolate([&] { renderer_->set_texture(*device_, 9, c.delta); });
    EXPECT_FALSE(result) << c.what;
  }
  // A valid 2 × 2 texture under the same id, so that the patch below is refused for where it lies
  // and not for a missing texture. It starts at column 1 and is 2 wide, so it would reach column 2
  // of a texture whose last column is 1. Its 8 bytes do match its own size.
  renderer_->set_texture(*device_, 9, {std::nullopt, 2, 2, std::vector<std::uint8_t>(16)});
  const auto outside = vey_common::isolation::isolate(
      [&] { renderer_->set_texture(*device_, 9, {std::array<std::uint32_t, 2>{1, 1}, 2, 1, std::vector<std::uint8_t>(8)}); });
  EXPECT_FALSE(outside) << "a patch reaching past the right edge";
}

TEST_F(UiOnGpu, BuffersOnlyGrow) {
  renderer_->set_texture(*device_, ui::kFontAtlasId, ui::font_atlas_image(*ImGui::GetIO().Fonts));
  const auto rectangles = [&](int count) {
    return toolkit_frame(kSide, 1.0f, [count] {
      for (int i = 0; i < count; ++i) {
        ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, {1, 1}, IM_COL32(255, 255, 255, 255));
      }
    });
  };
  const auto into = target();
  draw(into, UiFrame::create(rectangles(2000), {}, 1.0f));
  const auto vertices = renderer_->vertex_capacity();
  const auto indices = renderer_->index_capacity();
  // A plain filled rectangle takes 4 vertices and 6 indices, so 2000 of them need at least 8000
  // vertices and 12000 indices.
  EXPECT_GE(vertices, 2000u * 4 * sizeof(ImDrawVert));
  EXPECT_GE(indices, 2000u * 6 * sizeof(ImDrawIdx));
  // A far smaller frame must leave both capacities exactly as they were.
  draw(into, UiFrame::create(rectangles(1), {}, 1.0f));
  EXPECT_EQ(renderer_->vertex_capacity(), vertices);
  EXPECT_EQ(renderer_->index_capacity(), indices);
  draw(into, UiFrame::create(rectangles(5000), {}, 1.0f));
  EXPECT_GT(renderer_->vertex_capacity(), vertices);
}

// Out of device memory while growing: the buffers stay as they were and the frame draws no UI;
// once memory is there again the next frame grows and draws.
TEST_F(UiOnGpu, ARefusedGrowthKeepsTheBuffersAndDrawsNothing) {
  renderer_->set_texture(*device_, ui::kFontAtlasId, ui::font_atlas_image(*ImGui::GetIO().Fonts));
  const auto white_squares = [&](int count) {
    return toolkit_frame(kSide, 1.0f, [count] {
      for (int i = 0; i < count; ++i) {
        ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, {8, 8}, IM_COL32(255, 255, 255, 255));
      }
    });
  };
  const auto into = target();
  draw(into, UiFrame::create(white_squares(1), {}, 1.0f));
  const auto vertices = renderer_->vertex_capacity();
  device_->poll(Wait::yes);

  // With 0 the very next allocation fails, and -1 turns that off again. It has to be off before
  // pixels runs, since that creates a readback buffer of its own.
  testing::fail_allocations_after(*device_, 0);
  draw(into, UiFrame::create(white_squares(2000), {}, 1.0f));
  testing::fail_allocations_after(*device_, -1);
  EXPECT_EQ(renderer_->vertex_capacity(), vertices);
  // The first byte belongs to the pixel at (0, 0), which lies inside the white squares: 255 if
  // they were drawn, 0 if only the clear happened.
  EXPECT_EQ(pixels(into)[0], 0) << "nothing drawn over the cleared target";
  EXPECT_FALSE(uncaptured_.empty()) << "the refusal reached the device";
  uncaptured_.clear();

  draw(into, UiFrame::create(white_squares(2000), {}, 1.0f));
  // The same frame that was refused now goes through, so a failed growth does not stop a later
  // one.
  EXPECT_GT(renderer_->vertex_capacity(), vertices);
  EXPECT_EQ(pixels(into)[0], 255);
}

// The buffers are counted on the memory line as meshes; a growth the line refuses keeps them, draws
// nothing and gives the refusal, and the line's figures back to normal let the next frame grow.
TEST_F(UiOnGpu, TheBuffersGrowUnderTheMemoryLine) {
  renderer_->set_texture(*device_, ui::kFontAtlasId, ui::font_atlas_image(*ImGui::GetIO().Fonts));
  const auto white_squares = [&](int count) {
    return toolkit_frame(kSide, 1.0f, [count] {
      for (int i = 0; i < count; ++i) {
        ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, {8, 8}, IM_COL32(255, 255, 255, 255));
      }
    });
  };
  const auto into = target();
  ASSERT_TRUE(draw(into, UiFrame::create(white_squares(1), {}, 1.0f)));
  EXPECT_EQ(memory_->counted(memory::Subsystem::Mesh), renderer_->vertex_capacity() + renderer_->index_capacity());
  // One square needs just 4 vertices and 6 indices, so each buffer has its minimum of 16 KiB,
  // 32768 bytes together.
  EXPECT_EQ(memory_->counted(memory::Subsystem::Mesh), 2u * 16 * 1024) << "both at the smallest size";
  const auto vertices = renderer_->vertex_capacity();
  device_->poll(Wait::yes);

  constexpr std::uint64_t kGib = 1ull << 30;
  testing::fake_memory_figures(*device_, MemoryFigures{1 * kGib, 768ull << 20});  // nothing left below the line
  // The memory line and the renderer are made anew after the figures change. Both start at zero,
  // so the refusal below hits the very first buffer rather than a later growth.
  memory_.emplace(memory::Memory::of(*device_));
  renderer_.emplace(UiRenderer::create(*device_, *memory_, kSurfaceFormat, {.dithering = false}));
  renderer_->set_texture(*device_, ui::kFontAtlasId, ui::font_atlas_image(*ImGui::GetIO().Fonts));
  const auto refused = draw(into, UiFrame::create(white_squares(1), {}, 1.0f));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().subsystem, memory::Subsystem::Mesh);
  // The refused request is for the smallest size, the same 16 KiB the first renderer's vertex
  // buffer was given.
  EXPECT_EQ(refused.error().requested, quality::Bytes{vertices});
  EXPECT_EQ(renderer_->vertex_capacity(), 0u);
  // The refused bytes were not left on the count, and the atlas set above does not appear in it
  // either.
  EXPECT_EQ(memory_->total(), 0u);
  EXPECT_EQ(pixels(into)[0], 0) << "nothing drawn over the cleared target";

  testing::real_memory_figures(*device_);
  // A new line and renderer once more, so that the real figures apply from the start.
  memory_.emplace(memory::Memory::of(*device_));
  renderer_.emplace(UiRenderer::create(*device_, *memory_, kSurfaceFormat, {.dithering = false}));
  renderer_->set_texture(*device_, ui::kFontAtlasId, ui::font_atlas_image(*ImGui::GetIO().Fonts));
  ASSERT_TRUE(draw(into, UiFrame::create(white_squares(1), {}, 1.0f)));
  EXPECT_EQ(pixels(into)[0], 255);
}

// Queued, the renderer's pipelines are required jobs built before all others, and a target is
// drawn into only once the pipeline for its coding is built: a plain view's and the sRGB target's
// own (decoding) each wait for their job.
TEST_F(UiOnGpu, QueuedPipelinesAreFirstJobsAndATargetIsDrawnOnlyOnceItsPipelineIsBuilt) {
  std::vector<pipeline::PipelineJob> jobs;
  // Unlike create, queue returns a renderer whose pipelines are not built yet and adds the work to
  // `jobs`. The test relies on their order: index 0 serves plain views, index 1 the target's own
  // sRGB format.
  renderer_.emplace(UiRenderer::queue(*device_, *memory_, kSurfaceFormat, {.dithering = false}, jobs));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].label, "ui pipeline");
  EXPECT_EQ(jobs[1].label, "ui decoding pipeline");
  for (const auto& job : jobs) {
    EXPECT_TRUE(job.first) << job.label;
    EXPECT_FALSE(job.optional) << job.label;
  }
  renderer_->set_texture(*device_, ui::kFontAtlasId, ui::font_atlas_image(*ImGui::GetIO().Fonts));
  const auto white_square = [&] {
    return UiFrame::create(toolkit_frame(kSide, 1.0f,
                                         [] {
                                           ImGui::GetBackgroundDrawList()->AddRectFilled(
                                               {0, 0}, {8, 8}, IM_COL32(255, 255, 255, 255));
                                         }),
                           {}, 1.0f);
  };
  // Both targets have the same format and differ only in the extra plain view, which decides the
  // pipeline each one waits for.
  const auto plain = target(kSurfaceFormat, {TextureFormat::Bgra8Unorm});
  const auto decoding = target();
  const auto drawn = [&](const Texture& into) {
    // A pipeline that is not built is no memory refusal, so draw still succeeds and only the pixel
    // tells whether the square arrived. Each draw clears first, so a square from an earlier call
    // cannot be mistaken for a new one.
    EXPECT_TRUE(draw(into, white_square()));
    return pixels(into)[0] == 255;
  };
  EXPECT_FALSE(drawn(plain)) << "nothing built";
  EXPECT_FALSE(drawn(decoding)) << "nothing built";

  // Each job is moved into a list of its own so that one pipeline can be built while the other is
  // still waiting.
  std::vector<pipeline::PipelineJob> plain_job;
  plain_job.push_back(std::move(jobs[0]));
  vey_render::test::build_jobs(*device_, plain_job);
  EXPECT_TRUE(drawn(plain));
  EXPECT_FALSE(drawn(decoding)) << "its own pipeline is not built yet";

  std::vector<pipeline::PipelineJob> decoding_job;
  decoding_job.push_back(std::move(jobs[1]));
  vey_render::test::build_jobs(*device_, decoding_job);
  EXPECT_TRUE(drawn(decoding));
}

}  // namespace
}  // namespace vey_render::vk::test
