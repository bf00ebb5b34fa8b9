// The program under X11 (Xvfb in the test script): its window, its threads, its frames, and a signal
// as the player's quit. The window system's view
// comes from xdotool and xwininfo; the process's from /proc.
#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include <SDL2/SDL.h>
#include <nlohmann/json.hpp>

#include "vey-client/tests/program/display/x11.hpp"
#include "vey-common/tests/helpers/case_name.hpp"
#include "vey-common/tests/helpers/environment_variable.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_client::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using vey_common::testing::EnvironmentVariable;
using vey_common::testing::ScratchFolder;

std::set<std::string> thread_names(pid_t pid) {
  std::set<std::string> names;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::string name = read_file(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    names.insert(name);
  }
  return names;
}

struct SignalCase {
  int number;
  const char* name;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class X11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  }
};
class UnderX11 : public X11, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(UnderX11, TheWindowShowsItsThreadsRunAndASignalIsTheQuit) {
  Layout layout;
  // Each signal's run has a data folder of its own: its log holds that run's end alone.
  const ScratchFolder scratch("under-x11");
  const fs::path data = scratch.path / "data";
  const fs::path outputs = scratch.path / "outputs";
  fs::create_directories(outputs);
  Started program(layout.program(), {"--data-dir", data.string()}, outputs);

  const auto window = mapped_window(program.pid());
  ASSERT_TRUE(window) << program.err() << all_logs(data);
  EXPECT_THAT(shell_output("xwininfo -id " + *window), HasSubstr("Map State: IsViewable"));

  const auto names = thread_names(program.pid());
  EXPECT_TRUE(names.contains("stuck-sweeper")) << ::testing::PrintToString(names);
  EXPECT_TRUE(names.contains("report-writer")) << ::testing::PrintToString(names);


  ASSERT_EQ(::kill(program.pid(), GetParam().number), 0);
  EXPECT_EQ(program.wait(), 0) << program.err();
  const std::string log = all_logs(data);
  EXPECT_THAT(log, HasSubstr(R"("message":"a signal ends the run as the player's quit","signal":")" +
                             std::string(GetParam().name) + "\""));
  EXPECT_EQ(program.err(), "");
}

// The program on an X server of the test's own, whose screen is a file (Xvfb's -fbdir): the pixels
// inside the window's rectangle are read from that file by Python, not through the program or
// the GPU layer.
TEST_F(X11, TheProgramPresentsTheClearColourFullScreenWithoutValidationMessagesAndQuitsOnSigterm) {
  const ScratchFolder scratch("frame");
  const fs::path& dir = scratch.path;
  const OwnXServer server(dir);
  ASSERT_FALSE(server.display().empty()) << server.err();
  const EnvironmentVariable display("DISPLAY", server.display());
  const EnvironmentVariable markers("VEY_GPU_MARKERS", "1");
  // The screens' menu lays an opaque ground over the clear colour; the bare entry leaves it seen.
  const EnvironmentVariable bare("VEY_BARE_ENTRY", "1");
  Layout layout;
  Started program(layout.program(), {"--data-dir", (dir / "data").string()}, dir);
  const auto window = mapped_window(program.pid());
  ASSERT_TRUE(window) << program.err() << all_logs(dir / "data") << server.err();
  const std::string rect = rectangle(server.display(), *window);

  // The window is shown after its first frame; the presented image reaches the screen file soon after.
  EXPECT_EQ(await_colours(server.screen(), rect, dir, kClearedScreen), kClearedScreen) << "inside " << rect;

  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.wait(), 0) << program.err();
  const std::string log = all_logs(dir / "data");
  EXPECT_THAT(log, HasSubstr("the renderer fit at this ceiling"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Validation")));
  EXPECT_EQ(program.err(), "");
  // Xvfb has no window manager, so the X window keeps its size: the full screen shows in SDL's flags.
  std::vector<std::uint64_t> shown;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_object() && event.contains("fields") && event["fields"].value("message", "") == "the window was shown") {
      shown.push_back(event["fields"]["flags"].get<std::uint64_t>());
    }
  }
  ASSERT_EQ(shown.size(), 1u) << log;
  EXPECT_EQ(shown[0] & SDL_WINDOW_FULLSCREEN_DESKTOP, std::uint64_t{SDL_WINDOW_FULLSCREEN_DESKTOP});
}

// "dx dy" of `drawn_offset`; none for anything else.
std::optional<std::pair<double, double>> offsets(const std::string& offset) {
  double dx = 0;
  double dy = 0;
  std::istringstream read(offset);
  if (!(read >> dx >> dy)) return std::nullopt;
  return std::pair{dx, dy};
}

// The window's rectangle on the tests' 1280 × 800 screen without a window manager: its size out of
// full screen, centred, and so wholly on the screen.
constexpr std::string_view kCentredWindow = "0 40 1280 720";

// Without a window manager nothing applies the full screen: the window keeps its size and place
// out of full screen (1280 × 720, which this screen has room for, in the screen's middle) on a
// larger screen, while the window layer holds it full screen (SDL then gives its place as the
// screen's corner, so the place is only seen through the window system). The bare entry is laid out for the
// pixels that reach the screen, so its panel stands in the middle of the window.
TEST_F(X11, TheBareEntryStandsInTheMiddleOfAWindowTheFullScreenDidNotGrow) {
  const ScratchFolder scratch("middle");
  const fs::path& dir = scratch.path;
  const OwnXServer server(dir, "1280x800x24");
  ASSERT_FALSE(server.display().empty()) << server.err();
  const EnvironmentVariable display("DISPLAY", server.display());
  const EnvironmentVariable bare("VEY_BARE_ENTRY", "1");
  Layout layout;
  Started program(layout.program(), {"--data-dir", (dir / "data").string()}, dir);
  const auto window = mapped_window(program.pid());
  ASSERT_TRUE(window) << program.err() << all_logs(dir / "data") << server.err();
  const std::string rect = rectangle(server.display(), *window);
  ASSERT_EQ(rect, kCentredWindow) << "the window was expected to keep its size out of full screen, centred";

  // The window is black until the first picture reaches it, and that picture may show the clear
  // colour alone.
  ASSERT_EQ(await_colours(server.screen(), rect, dir, kClearedScreen), kClearedScreen) << "inside " << rect;
  const std::string offset = await_drawn_offset(server.screen(), rect, dir);
  const auto drawn = offsets(offset);
  ASSERT_TRUE(drawn) << offset;
  EXPECT_LE(std::abs(drawn->first), 2.0) << offset << " inside " << rect;
  EXPECT_LE(std::abs(drawn->second), 2.0) << offset << " inside " << rect;

  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.wait(), 0) << program.err();
}

struct ModeCase {
  const char* name;
  const char* settings;  // "settings.toml" in the data folder; none: the first run's, full screen
};
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }
class WindowModeUnderX11 : public X11, public ::testing::WithParamInterface<ModeCase> {};

// The full menu in either mode on a screen without a window manager: the window made 800 × 600
// and grown afterwards stands wholly on the screen, centred, and the menu is laid out for it. The
// menu keeps to the left by design (120 in, its own tests hold that); the footer's notice stands
// in the middle of the content, 20 above its bottom, so a layout for any other width than the
// window's moves it sideways, and one for the screen's height puts it below the window's edge.
TEST_P(WindowModeUnderX11, TheWindowStandsWhollyOnTheScreenCentredAndTheMenuIsLaidOutForIt) {
  const ScratchFolder scratch("window-mode");
  const fs::path& dir = scratch.path;
  const OwnXServer server(dir, "1280x800x24");
  ASSERT_FALSE(server.display().empty()) << server.err();
  const EnvironmentVariable display("DISPLAY", server.display());
  const fs::path data = dir / "data";
  fs::create_directories(data);
  if (GetParam().settings != nullptr) std::ofstream(data / "settings.toml") << GetParam().settings;
  Layout layout;
  Started program(layout.program(), {"--data-dir", data.string()}, dir);
  const auto window = mapped_window(program.pid());
  ASSERT_TRUE(window) << program.err() << all_logs(data) << server.err();
  const std::string rect = rectangle(server.display(), *window);
  EXPECT_EQ(rect, kCentredWindow);

  // The menu's ground covers the clear colour once the menu is drawn.
  ASSERT_EQ(await_colours(server.screen(), rect, dir, kMenuGround), kMenuGround) << "inside " << rect;
  // The bottom 80 rows, 640 wide about the middle: the notice, and not the server's line at the left.
  const std::string footer = part_of(rect, 320, 640, 640, 80);
  const std::string offset = await_drawn_offset(server.screen(), footer, dir, kMenuGround);
  const auto drawn = offsets(offset);
  ASSERT_TRUE(drawn) << offset << " in " << footer << " of " << rect;
  EXPECT_LE(std::abs(drawn->first), 2.0) << offset << " in " << footer << " of " << rect;

  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.wait(), 0) << program.err();
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowModeUnderX11,
                         ::testing::Values(ModeCase{"Fullscreen", nullptr},
                                           ModeCase{"Windowed", "window_mode = \"Windowed\"\n"}),
                         vey_test::ByName{});

TEST_F(X11, ANoticeIsShownInTheBoxKorvaneUntilDismissed) {
  // A data folder under a file: the run cannot start, and start-up shows its notice.
  const ScratchFolder scratch("notice");
  const fs::path& outputs = scratch.path;
  { std::ofstream(outputs / "a-file") << "x"; }
  Layout layout;
  Started program(layout.program(), {"--data-dir", (outputs / "a-file" / "data").string()}, outputs);
  ASSERT_TRUE(dismiss_notice(program.pid())) << program.err();
  EXPECT_EQ(program.wait(), 1);
  EXPECT_THAT(program.err(), HasSubstr("The game can't write to "));
}

INSTANTIATE_TEST_SUITE_P(Signals, UnderX11,
                         ::testing::Values(SignalCase{SIGINT, "Interrupt"}, SignalCase{SIGTERM, "Terminate"}),
                         vey_test::ByName{});

}  // namespace
}  // namespace vey_client::testing
