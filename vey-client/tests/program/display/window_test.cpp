// The program under X11 (Xvfb in the test script): its window, its threads, its frames, and a signal
// as the player's quit. The window system's view
// comes from xdotool and xwininfo; the process's from /proc.
#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "vey-client/tests/program/process.hpp"

namespace vey_client::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string shell_output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program started in the background, its outputs going to files.
class Started {
 public:
  Started(const fs::path& program, const std::vector<std::string>& args, const fs::path& outputs) : outputs_(outputs) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (outputs / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (outputs / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "posix_spawn: " << spawned;
      pid_ = -1;
    }
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] pid_t pid() const { return pid_; }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  [[nodiscard]] std::string err() const { return read_file(outputs_ / "err"); }

 private:
  fs::path outputs_;
  pid_t pid_ = -1;
};

// The window of process `pid` titled exactly "Korvane" once the window system maps it (other
// tests' programs may show theirs on the same display); none after 30 s.
std::optional<std::string> mapped_window(pid_t pid) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    const std::string found = shell_output("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                                           " --name '^Korvane$' 2>/dev/null");
    if (!found.empty()) return found.substr(0, found.find('\n'));
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

std::set<std::string> thread_names(pid_t pid) {
  std::set<std::string> names;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::string name = read_file(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    names.insert(name);
  }
  return names;
}

std::string newest_log(const fs::path& data) {
  std::string all;
  for (const auto& entry : fs::directory_iterator(data / "logs")) all += read_file(entry.path());
  return all;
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
  const fs::path data = scratch() / ("data-" + std::to_string(::getpid()));
  const fs::path outputs = scratch() / ("outputs-" + std::to_string(::getpid()));
  fs::create_directories(outputs);
  Started program(layout.program(), {"--data-dir", data.string()}, outputs);

  const auto window = mapped_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  EXPECT_THAT(shell_output("xwininfo -id " + *window), HasSubstr("Map State: IsViewable"));

  const auto names = thread_names(program.pid());
  EXPECT_TRUE(names.contains("stuck-sweeper")) << ::testing::PrintToString(names);
  EXPECT_TRUE(names.contains("report-writer")) << ::testing::PrintToString(names);


  ASSERT_EQ(::kill(program.pid(), GetParam().number), 0);
  EXPECT_EQ(program.wait(), 0) << program.err();
  const std::string log = newest_log(data);
  EXPECT_THAT(log, HasSubstr(R"("message":"a signal ends the run as the player's quit","signal":")" +
                             std::string(GetParam().name) + "\""));
  EXPECT_EQ(program.err(), "");
}

// The distinct colours at a 3 × 3 grid inside the rectangle, read from the XWD screen file: "r,g,b"
// each, sorted; or Python's complaint.
std::string colours_inside(const fs::path& screen, const std::string& rect, const fs::path& scratch_dir) {
  const std::string script = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header, width, height, order, bpp, line = h[0], h[4], h[5], h[7], h[11], h[12]
masks, ncolors = h[14:17], h[19]
start = header + 12 * ncolors
x, y, w, hh = map(int, sys.argv[2].split())
seen = set()
for fx in (0.25, 0.5, 0.75):
    for fy in (0.25, 0.5, 0.75):
        px, py = x + int(w * fx), y + int(hh * fy)
        at = start + py * line + px * (bpp // 8)
        v = int.from_bytes(data[at:at + bpp // 8], 'little' if order == 0 else 'big')
        c = []
        for m in masks:
            shift = (m & -m).bit_length() - 1
            c.append(str((v & m) >> shift))
        seen.add(','.join(c))
print(' '.join(sorted(seen)))
)";
  const fs::path reader = scratch_dir / "read_screen.py";
  std::ofstream(reader) << script;
  return shell_output("/usr/bin/python3 '" + reader.string() + "' '" + screen.string() + "' '" + rect + "' 2>&1");
}

// "x y width height" of the window from xwininfo.
std::string rectangle(const std::string& display, const std::string& window) {
  const std::string info = shell_output("DISPLAY=" + display + " xwininfo -id " + window);
  const auto number_after = [&](const std::string& label) {
    const auto at = info.find(label);
    return at == std::string::npos ? std::string("0") : std::to_string(std::stol(info.substr(at + label.size())));
  };
  return number_after("Absolute upper-left X:") + " " + number_after("Absolute upper-left Y:") + " " +
         number_after("Width:") + " " + number_after("Height:");
}

// The program on an X server of the test's own, whose screen is a file (Xvfb's -fbdir): the pixels
// inside the window's rectangle are read from that file by Python, not through the program or
// the GPU layer.
TEST_F(X11, TheProgramPresentsTheClearColourWithoutValidationMessagesAndQuitsOnSigterm) {
  const fs::path dir = scratch() / ("frame-" + std::to_string(::getpid()));
  fs::create_directories(dir / "fb");
  fs::create_directories(dir / "server");
  // Xvfb picks a free display itself and writes its number to its standard output once it accepts
  // connections: no guessed number that another server may hold, no connection before it listens.
  Started server("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-fbdir", (dir / "fb").string(),
                                   "-nolisten", "tcp"},
                 dir / "server");
  ASSERT_GT(server.pid(), 0);
  std::string number;
  for (int i = 0; i < 300; ++i) {
    number = read_file(dir / "server" / "out");
    if (number.find('\n') != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(number.find('\n'), std::string::npos) << server.err();
  const std::string display = ":" + number.substr(0, number.find('\n'));

  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("VEY_GPU_MARKERS", "1", 1);
  Layout layout;
  Started program(layout.program(), {"--data-dir", (dir / "data").string()}, dir);
  const auto window = mapped_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  const std::string rect = rectangle(display, *window);

  // The window is shown after its first frame; the presented image reaches the screen file soon after.
  const std::string cleared = "39,39,63\n";
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    seen = colours_inside(dir / "fb" / "Xvfb_screen0", rect, dir);
    if (seen == cleared) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(seen, cleared) << "inside " << rect;

  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.wait(), 0) << program.err();
  std::string log;
  for (const auto& entry : fs::directory_iterator(dir / "data" / "logs")) log += read_file(entry.path());
  EXPECT_THAT(log, HasSubstr("the renderer fit at this ceiling"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Validation")));
  EXPECT_EQ(program.err(), "");
}

TEST_F(X11, ANoticeIsShownInTheBoxKorvaneUntilDismissed) {
  // A data folder under a file: the run cannot start, and start-up shows its notice.
  const fs::path outputs = scratch() / ("notice-" + std::to_string(::getpid()));
  fs::create_directories(outputs);
  { std::ofstream(outputs / "a-file") << "x"; }
  Layout layout;
  Started program(layout.program(), {"--data-dir", (outputs / "a-file" / "data").string()}, outputs);
  // The box's name is UTF-8, which `xdotool search --name` misses: the tree lists it.
  std::string box;
  for (int attempt = 0; attempt < 300 && box.empty(); ++attempt) {
    std::istringstream tree(shell_output("xwininfo -root -tree"));
    for (std::string line; std::getline(tree, line);) {
      if (line.find("\"Korvane\"") == std::string::npos) continue;
      std::istringstream words(line);
      std::string id;
      words >> id;
      // Other tests' programs may show their windows "Korvane" on the same display.
      const std::string owner = shell_output("xprop -id " + id + " _NET_WM_PID");
      const auto equals = owner.find(" = ");
      if (equals != std::string::npos && std::stol(owner.substr(equals + 3)) != program.pid()) continue;
      box = id;
      break;
    }
    if (box.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(box.empty()) << program.err();
  // The box may be listed before the window system maps it, and cannot take the focus until then.
  bool dismissed = false;
  for (int attempt = 0; attempt < 100 && !dismissed; ++attempt) {
    dismissed = shell_output("xwininfo -id " + box).find("Map State: IsViewable") != std::string::npos &&
                std::system(("xdotool windowfocus " + box + " key Return 2>/dev/null").c_str()) == 0;
    if (!dismissed) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(dismissed);
  EXPECT_EQ(program.wait(), 1);
  EXPECT_THAT(program.err(), HasSubstr("The game can't write to "));
}

INSTANTIATE_TEST_SUITE_P(Signals, UnderX11,
                         ::testing::Values(SignalCase{SIGINT, "Interrupt"}, SignalCase{SIGTERM, "Terminate"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vey_client::testing
