// The UI toolkit's demo window drawn by our UI renderer into the window's sRGB surface and
// presented (X11; Xvfb in the test script). With VEY_TEST_IMAGES naming a folder, the last frame is
// also written there as a PNG for a person to look at.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-render/src/vk/surface.hpp"
#include "vey-render/src/ui/pass.hpp"
#include "vey-render/tests/support/gpu_test.hpp"
#include "vey-render/tests/support/pixels.hpp"
#include "vey-render/tests/support/translucent_fills.hpp"

namespace vey_render::vk::test {
namespace {

// Draws Dear ImGui output through the UI renderer onto the window surface and checks the resulting
// pixels. Draw data becomes primitives and then a frame, whose textures are uploaded before the UI
// is recorded over a cleared image. The image is copied to a buffer before present takes it, and
// the frame's textures are released after submit. The fixture supplies a shown window, a
// configured surface and the ImGui context, which the tests reach through ImGui's global calls.
constexpr std::uint32_t kWidth = 1280;  // four-byte pixels: rows are a multiple of the 256-byte copy pitch
constexpr std::uint32_t kHeight = 720;

class UiDemo : public GpuTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    // Shown from the start and placed at the origin, because the screen dump is compared from the
    // root's top-left corner.
    window_ = SDL_CreateWindow("vey UI demo", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    auto surface = Surface::create(*instance_, window_);
    ASSERT_TRUE(surface) << display(surface.error());
    surface_ = std::move(*surface);
    surface_->configure(*device_, {TextureFormat::Bgra8UnormSrgb, kWidth, kHeight, PresentMode::Fifo});
    context_ = ImGui::CreateContext();
    // Without a settings file no window position is loaded from an earlier run or saved for a
    // later one; the x = 650 check relies on the default placement.
    ImGui::GetIO().IniFilename = nullptr;
  }
  // Runs after a skipped or failed setup as well, so the members may be null. The wait comes
  // first, then the surface goes before the GPU objects and the window it depends on.
  void TearDown() override {
    if (device_) device_->poll(Wait::yes);
    if (context_) ImGui::DestroyContext(context_);
    surface_.reset();
    GpuTest::TearDown();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  SDL_Window* window_ = nullptr;
  std::optional<Surface> surface_;
  ImGuiContext* context_ = nullptr;
};

TEST_F(UiDemo, TheDemoWindowIsDrawnAndPresented) {
  auto renderer = ui::UiRenderer::create(*device_, memory::Memory::of(*device_), TextureFormat::Bgra8UnormSrgb,
                                         {.dithering = true});
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
  io.DeltaTime = 1.0f / 60.0f;
  ui::TexturesDelta atlas;
  atlas.set[ui::kFontAtlasId] = {ui::font_atlas_image(*io.Fonts)};

  auto shot = device_->create_buffer({"screenshot", std::uint64_t{kWidth} * kHeight * 4,
                                      BufferUsage::kCopyDst | BufferUsage::kCopySrc});
  // The demo is still after its first frames: the last frames are alike, the screen keeps the last.
  constexpr int kFrames = 9;
  // Counted from zero: the sixth of nine frames is copied. It must stay below kFrames, or nothing
  // is ever written to the buffer.
  constexpr int kCopied = 5;
  for (int f = 0; f < kFrames; ++f) {
    SDL_PumpEvents();
    ImGui::NewFrame();
    ImGui::ShowDemoWindow();
    ImGui::Render();
    ui::UiPrimitives primitives;
    // Taken after Render and before the next NewFrame, the span in which ImGui's draw data is
    // valid.
    primitives.assign(*ImGui::GetDrawData());
    // The font atlas goes with frame 0 only; the renderer has to keep it for the later frames,
    // whose deltas are empty.
    const auto frame = ui::UiFrame::create(std::move(primitives), f == 0 ? std::move(atlas) : ui::TexturesDelta{}, 1.0f);

    ui::upload_textures(renderer, *device_, frame);
    auto acquired = surface_->acquire();
    ASSERT_EQ(acquired.status, AcquireStatus::Good) << "frame " << f;
    auto encoder = device_->create_command_encoder("frame");
    encoder.begin_render_pass({"clear",
                               {{acquired.texture->texture, {}, LoadOp::Clear, StoreOp::Store, {0.02, 0.02, 0.05, 1.0}}},
                               std::nullopt,
                               std::nullopt})
        .end();
    ASSERT_TRUE(ui::record(renderer, *device_, encoder, frame, acquired.texture->texture));
    // Recorded after the UI and before present takes the texture. A row is 1280 × 4 = 5120 bytes,
    // 20 times 256, so the buffer has no padding to strip.
    if (f == kCopied) encoder.copy_texture_to_buffer(acquired.texture->texture, 0, shot, 0, kWidth * 4);
    device_->queue().submit(encoder.finish());
    EXPECT_EQ(surface_->present(std::move(*acquired.texture)), AcquireStatus::Good) << "frame " << f;
    ui::release_textures(renderer, frame);
    device_->poll(Wait::no);
  }

  const auto bgra = read(shot, 0, std::uint64_t{kWidth} * kHeight * 4);
  ASSERT_EQ(bgra.size(), std::size_t{kWidth} * kHeight * 4);
  std::vector<std::uint8_t> rgba(bgra.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // Blue and red change places: the clear colour comes back as 63, 39, 39 and is stored as 39,
    // 39, 63.
    rgba[i] = std::to_integer<std::uint8_t>(bgra[i + 2]);
    rgba[i + 1] = std::to_integer<std::uint8_t>(bgra[i + 1]);
    rgba[i + 2] = std::to_integer<std::uint8_t>(bgra[i]);
    rgba[i + 3] = std::to_integer<std::uint8_t>(bgra[i + 3]);
  }
  vey_render::test::save_png("ui-demo.png", kWidth, kHeight, 4, rgba);

  // What the X server shows, dumped by its own tool and read by a Python reader, is what was drawn.
  if (std::system("command -v xwd >/dev/null") == 0) {
    device_->poll(Wait::yes);
    SDL_PumpEvents();
    const auto command = "xwd -root -silent | python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                         "/vey-render/tests/python/xwd_to_ppm.py";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    unsigned root_width = 0;
    unsigned root_height = 0;
    unsigned max_value = 0;
    const int fields = std::fscanf(pipe, "P6 %u %u %u", &root_width, &root_height, &max_value);
    (void)std::fgetc(pipe);  // the one white-space byte before the pixels
    std::vector<std::uint8_t> screen(std::size_t{root_width} * root_height * 3);
    const std::size_t got = fields == 3 ? std::fread(screen.data(), 1, screen.size(), pipe) : 0;
    // Closed before the ASSERTs on what was read, which would leave the function with the pipe
    // still open. The status is that of the Python reader, the last command of the pipeline.
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_EQ(fields, 3);
    ASSERT_EQ(max_value, 255u);
    ASSERT_EQ(got, screen.size());
    // Without a window manager our window sits at the root's top-left corner.
    ASSERT_GE(root_width, kWidth);
    ASSERT_GE(root_height, kHeight);
    // Rows of the dump are as long as the root is wide, which may be more than 1280, so the two
    // images need different strides.
    const std::size_t root_stride = root_width;
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const auto* shown = &screen[(std::size_t{y} * root_stride + x) * 3];
        const auto* drawn = &rgba[(std::size_t{y} * kWidth + x) * 4];
        differing += shown[0] != drawn[0] || shown[1] != drawn[1] || shown[2] != drawn[2] ? 1 : 0;
      }
    }
    // Frame 5 was copied but the screen holds frame 8, so this also requires the UI, its dithering
    // included, to come out alike in both.
    EXPECT_EQ(differing, 0u);
  }

  // The focused window's title bar in the toolkit's dark style, the window's own placement, and
  // its text in the style's near-white.
  const auto near = [](const std::uint8_t* p, std::array<int, 3> c) {
    return std::abs(p[0] - c[0]) <= 1 && std::abs(p[1] - c[1]) <= 1 && std::abs(p[2] - c[2]) <= 1;
  };
  const std::array title_bar{41, 74, 122};
  std::size_t title = 0;
  std::size_t text = 0;
  std::size_t title_left_of_the_window = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const auto* p = &rgba[(std::size_t{y} * kWidth + x) * 4];
      if (near(p, title_bar)) {
        ++title;
        if (x < 650) ++title_left_of_the_window;
      }
      if (p[0] > 240 && p[1] > 240 && p[2] > 240) ++text;
    }
  }
  // 550 × 19 is 10450, so the limit of 5000 leaves room for the title's text and buttons, which
  // have other colours.
  EXPECT_GT(title, 5000u) << "the title bar is about 550 × 19 pixels";
  EXPECT_EQ(title_left_of_the_window, 0u) << "the demo window first appears at x = 650";
  EXPECT_GT(text, 2000u);
  // The clear colour shows where the UI draws nothing.
  const auto* corner = &rgba[(std::size_t{kHeight - 10} * kWidth + 10) * 4];
  // Linear 0.02 encodes to about 0.152, or 39 of 255, and 0.05 to about 0.248, or 63.
  EXPECT_TRUE(near(corner, {39, 39, 63})) << int(corner[0]) << " " << int(corner[1]) << " " << int(corner[2]);
}

// The window's own surface, sRGB (the UI drawing through its plain view) and plain: translucent
// fills over opaque grounds read back as the toolkit's blend of the coded colours.
TEST_F(UiDemo, TranslucentFillsOnTheSurfaceBlendAsTheToolkitsCodedColoursMix) {
  const auto& fills = vey_render::testing::kTranslucentFills;
  for (const TextureFormat format : {TextureFormat::Bgra8UnormSrgb, TextureFormat::Bgra8Unorm}) {
    SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(format));
    SurfaceConfiguration config{format, kWidth, kHeight, PresentMode::Fifo};
    // The sRGB surface gets the plain twin and the plain surface the sRGB one. A format added to
    // the loop must have a twin too, since the result is dereferenced.
    config.view_formats = {*srgb_twin(format)};
    surface_->configure(*device_, config);
    auto renderer = ui::UiRenderer::create(*device_, memory::Memory::of(*device_), format, {.dithering = false});
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    io.DeltaTime = 1.0f / 60.0f;
    ui::TexturesDelta atlas;
    atlas.set[ui::kFontAtlasId] = {ui::font_atlas_image(*io.Fonts)};
    ImGui::NewFrame();
    for (std::size_t i = 0; i < fills.size(); ++i) {
      const auto& f = fills[i];
      // Tops lie at 40, 80, 120 and so on, with bars 30 high. At most 17 fills fit: the last would
      // be sampled at row 17 × 40 + 15 = 695 of 720.
      const float top = 40.0f * static_cast<float>(i + 1);
      ImDrawList* list = ImGui::GetBackgroundDrawList();
      list->AddRectFilled({40, top}, {120, top + 30}, IM_COL32(f.ground[0], f.ground[1], f.ground[2], 255));
      list->AddRectFilled({40, top}, {120, top + 30}, IM_COL32(f.fill[0], f.fill[1], f.fill[2], f.fill[3]));
    }
    ImGui::Render();
    ui::UiPrimitives primitives;
    primitives.assign(*ImGui::GetDrawData());
    const auto frame = ui::UiFrame::create(std::move(primitives), std::move(atlas), 1.0f);
    ui::upload_textures(renderer, *device_, frame);
    auto acquired = surface_->acquire();
    ASSERT_EQ(acquired.status, AcquireStatus::Good);
    EXPECT_EQ(acquired.texture->texture.descriptor().view_formats, config.view_formats) << "the device allows them";
    auto shot = device_->create_buffer({"shot", std::uint64_t{kWidth} * kHeight * 4, BufferUsage::kCopyDst | BufferUsage::kCopySrc});
    auto encoder = device_->create_command_encoder("frame");
    encoder.begin_render_pass({"clear", {{acquired.texture->texture, {}, LoadOp::Clear, StoreOp::Store, {0, 0, 0, 1}}},
                               std::nullopt, std::nullopt})
        .end();
    ASSERT_TRUE(ui::record(renderer, *device_, encoder, frame, acquired.texture->texture));
    encoder.copy_texture_to_buffer(acquired.texture->texture, 0, shot, 0, kWidth * 4);
    device_->queue().submit(encoder.finish());
    EXPECT_EQ(surface_->present(std::move(*acquired.texture)), AcquireStatus::Good);
    ui::release_textures(renderer, frame);
    const auto bgra = read(shot, 0, std::uint64_t{kWidth} * kHeight * 4);
    ASSERT_EQ(bgra.size(), std::size_t{kWidth} * kHeight * 4);
    for (std::size_t i = 0; i < fills.size(); ++i) {
      // The middle of the bar: for i = 0, row 55 and column 80 give (55 × 1280 + 80) × 4 = 281920.
      const std::size_t at = ((40 * (i + 1) + 15) * kWidth + 80) * 4;
      const std::array<int, 3> read_back{std::to_integer<int>(bgra[at + 2]), std::to_integer<int>(bgra[at + 1]),
                                         std::to_integer<int>(bgra[at])};
      for (std::size_t c = 0; c < 3; ++c) {
        // The copy holds coded bytes for either format, so one expected mix serves both.
        EXPECT_NEAR(read_back[c], fills[i].meant(c), 2.0) << "fill " << i << ", channel " << c;
      }
    }
    // Waits before the next round reconfigures the surface and this round's renderer and buffer go
    // out of scope.
    device_->poll(Wait::yes);
  }
}

}  // namespace
}  // namespace vey_render::vk::test
