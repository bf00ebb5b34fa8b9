// The window's app under X11 with the GPU on lavapipe: the window "Korvane" is made unmapped, shown
// only once its first frame is drawn, and a close ends the run as a clean quit. The window system's
// own view comes from xwininfo, a separate X client.
#include "vey-client/src/app/app.hpp"
#include "vey-client/src/inner_app/failures.hpp"
#include "vey-common/tests/helpers/case_name.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "vey-client/src/play/graphics/graphics.hpp"
#include "vey-client/tests/shell/shell_fixture.hpp"

// Last: it brings Xlib, whose macros (None, Status, …) collide with names above.
#include <SDL2/SDL_syswm.h>

namespace vey_client::shell_test {
namespace {

using ::testing::HasSubstr;

// What `xwininfo -id` says of the window.
std::string xwininfo(const os::event_loop::Window& window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window.raw(), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return "not X11";
  const std::string command = "xwininfo -id " + std::to_string(info.info.x11.window);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return "no xwininfo";
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

TEST_F(Shell, TheAppShowsTheWindowKorvaneOnlyAfterItsFirstFrame) {
  // The GPU's instance reads this once per process: the validation layer and its count.
  ::setenv("VEY_GPU_MARKERS", "1", 1);
  std::string before;
  std::string after;
  std::optional<std::uint64_t> validation_messages;
  std::string last_message;
  inner_app::Builder builder = [&](const inner_app::BuildContext& context) {
    before = xwininfo(*context.window);
    auto app = app::build(context, {.on_drop = [&](std::uint64_t n, std::string last) {
                                                     validation_messages = n;
                                                     last_message = std::move(last);
                                                   }});
    after = xwininfo(*context.window);
    push_quit();
    return app;
  };
  EXPECT_EQ(run_supervised(builder), 0);
  EXPECT_THAT(before, HasSubstr("\"Korvane\""));
  EXPECT_THAT(before, HasSubstr("Map State: IsUnMapped"));
  EXPECT_THAT(after, HasSubstr("Map State: IsViewable"));
  EXPECT_THAT(notices_, ::testing::IsEmpty());
  const auto fit = event(app::kRendererFit);
  ASSERT_TRUE(fit);
  EXPECT_EQ(Json::parse((*fit)["ceiling"].get<std::string>())["RenderScale"], 8) << "no preset: the highest ceiling";
  // The quit kept the app until the run was finished; then it went, having cleared under the
  // validation layer without a message.
  ASSERT_TRUE(validation_messages);
  EXPECT_EQ(*validation_messages, 0u) << last_message;
}

// Pushes what the window system would send for the player's input in the window `id`.
void push_pointer(std::uint32_t id, int x, int y) {
  SDL_Event event{};
  event.motion = {.type = SDL_MOUSEMOTION, .windowID = id, .x = x, .y = y};
  SDL_PushEvent(&event);
}
void push_button(std::uint32_t id, bool down) {
  SDL_Event event{};
  event.button = {.type = static_cast<Uint32>(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP),
                  .windowID = id,
                  .button = SDL_BUTTON_LEFT,
                  .state = static_cast<Uint8>(down ? SDL_PRESSED : SDL_RELEASED)};
  SDL_PushEvent(&event);
}
void push_text(std::uint32_t id, const char* utf8) {
  SDL_Event event{};
  event.text.type = SDL_TEXTINPUT;
  event.text.windowID = id;
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  SDL_PushEvent(&event);
}

// The window system's events go through the loop, the supervisor and the app to the UI toolkit:
// a press and release queued between two frames are seen down in one frame and up in the next,
// clicking once, and text typed between frames arrives whole and in order.
TEST_F(Shell, ThePlayersInputInTheWindowReachesTheUi) {
  struct Seen {
    int frames = 0;
    std::vector<bool> held;  // the button, frame by frame
    std::vector<int> clicked_in;
    char text[64] = {};
  } seen;
  std::uint32_t window = 0;
  // A text field on top and a button that fills the rest of the window, so that the pointer is over
  // it wherever the X server puts it.
  const auto layout = [&] {
    const int frame = ++seen.frames;
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("input", nullptr, ImGuiWindowFlags_NoDecoration);
    if (frame == 1) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("text", seen.text, sizeof seen.text);
    ImGui::SetCursorScreenPos({0, 40});
    if (ImGui::Button("press", {size.x, size.y - 40})) seen.clicked_in.push_back(frame);
    seen.held.push_back(ImGui::IsItemActive());
    ImGui::End();
    // The text first: a click in the frame that takes it would end the field's editing first.
    if (frame == 3) {
      push_text(window, "h\u00e9llo, ");
      push_text(window, "w\u00f6rld \u20ac");
    }
    if (frame == 5) {
      push_pointer(window, static_cast<int>(size.x / 2), static_cast<int>(size.y / 2));
      push_button(window, true);
      push_button(window, false);
    }
    if (frame == 10) push_quit();
  };
  inner_app::Builder builder = [&](const inner_app::BuildContext& context) {
    window = context.window->id();
    return app::build(context, {.layout = layout});
  };
  EXPECT_EQ(run_supervised(builder), 0);
  ASSERT_GE(seen.frames, 10);
  // The toolkit keeps characters in 16 bits: the text stays within them.
  EXPECT_EQ(std::string(seen.text), "h\u00e9llo, w\u00f6rld \u20ac");
  // Frames 1 to 5 come before the click's events; the next two take the press, then the release.
  EXPECT_THAT(std::vector<bool>(seen.held.begin(), seen.held.begin() + 8),
              ::testing::ElementsAre(false, false, false, false, false, true, false, false));
  EXPECT_THAT(seen.clicked_in, ::testing::ElementsAre(7));
}

TEST_F(Shell, AGpuBuildWithoutAnAdapterShowsTheNoGraphicsNoticeAndNeverTheWindow) {
  std::optional<bool> visible;
  std::string map_state;
  inner_app::Builder builder = [&](const inner_app::BuildContext& context) {
    app::AppHooks hooks;
    hooks.gpu = [] {
      auto gpu = vey_render::gpu_root::BuildHooks::system();
      namespace vk = vey_render::vk;
      gpu.request_adapter = [](const auto&, const auto&) -> std::expected<vk::Adapter, vk::SetupError> {
        return std::unexpected(vk::setup_error::NoPresentingAdapter{2});
      };
      return gpu;
    };
    auto app = app::build(context, std::move(hooks));
    visible = context.window->is_visible();
    map_state = xwininfo(*context.window);
    return app;
  };
  EXPECT_EQ(run_supervised(builder), 1);
  EXPECT_EQ(visible, false);
  EXPECT_THAT(map_state, HasSubstr("Map State: IsUnMapped"));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_THAT(notices_[0], HasSubstr("no display or graphics device"));
  const auto logged = event(inner_app::kNoGpuDevice);
  ASSERT_TRUE(logged);
  EXPECT_EQ(Json::parse((*logged)["adapter"].get<std::string>()), nullptr);
  EXPECT_EQ((*logged)["error"], "none of the 2 Vulkan adapters can present to the window");
  EXPECT_FALSE(event(app::kRendererFit)) << "nothing after the failed build";
}

bool full_screen(const os::event_loop::Window& window) {
  return (SDL_GetWindowFlags(window.raw()) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// Xvfb has no window manager, so the window's own flags are the check, not its X geometry.
struct ModeCase {
  const char* name;
  std::optional<std::string> settings;
  bool full;
  friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class StartingMode : public Shell, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StartingMode, TheAppOpensFullScreenUnlessTheSettingsSayWindowed) {
  const ModeCase& c = GetParam();
  if (c.settings) std::ofstream(data_ / "settings.toml") << *c.settings;
  std::optional<bool> full;
  inner_app::Builder builder = [&](const inner_app::BuildContext& context) {
    auto app = app::build(context);
    full = full_screen(*context.window);
    push_quit();
    return app;
  };
  EXPECT_EQ(run_supervised(builder), 0);
  EXPECT_EQ(full, c.full);
  EXPECT_EQ(fs::exists(data_ / "settings.toml"), c.settings.has_value()) << "nothing is written at start";
}

INSTANTIATE_TEST_SUITE_P(Settings, StartingMode,
                         ::testing::Values(ModeCase{"NoSettings", std::nullopt, true},
                                           ModeCase{"NoWindowMode", "graphics = \"Low\"\n", true},
                                           ModeCase{"Windowed", "window_mode = \"Windowed\"\n", false}),
                         vey_test::ByName{});

TEST_F(Shell, TheWindowModeActTogglesTheWindowWhileSavingIsOff) {
  fs::create_directories(data_ / "settings.toml" / "inside");  // unreadable: no save all run
  std::vector<bool> seen;
  inner_app::Builder builder = [&](const inner_app::BuildContext& context) {
    auto app = app::build(context);
    auto settings = play::graphics::GraphicsSetting::load(data_);
    EXPECT_EQ(settings.save_dir, std::nullopt);
    seen.push_back(full_screen(*context.window));
    play::graphics::set_window_mode(settings, play::window_mode::WindowMode::Windowed, context.window->raw());
    seen.push_back(full_screen(*context.window));
    play::graphics::set_window_mode(settings, play::window_mode::WindowMode::Fullscreen, context.window->raw());
    seen.push_back(full_screen(*context.window));
    push_quit();
    return app;
  };
  EXPECT_EQ(run_supervised(builder), 0);
  EXPECT_THAT(seen, ::testing::ElementsAre(true, false, true));
  EXPECT_TRUE(fs::is_directory(data_ / "settings.toml"));
}

}  // namespace
}  // namespace vey_client::shell_test
