// The program's frames on an X server of the test's own, whose screen is a file (Xvfb's -fbdir):
// the pixels inside the window's rectangle are read from that file by Python, not through the
// program or the GPU layer.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "vey-client/tests/program/process.hpp"

namespace vey_client::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Runs the command through the shell and returns its standard output. The exit status is dropped,
// and a pipe that can't be opened gives an empty text, so callers judge by the text alone.
std::string shell_output(const std::string& command) {
  // The deleter waits for the shell on every return, and a unique_ptr doesn't call it for a null
  // pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

// A file that can't be opened reads as empty, the same as an empty one.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts args[0], looked up on PATH, with no input and both outputs in `out`. Returns -1 if it
// can't start. The child gets this process's environment as it is at the call.
pid_t spawn(const std::vector<std::string>& args, const fs::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in order, so standard output is already the file when standard error is made a
  // copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv;
  // The pointers reach into `args`, which outlives the spawn call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // After a failure the process id is unspecified, so it is set back to the value that Killed
  // ignores.
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Blocks until the child ends. It clears the caller's id, so that Killed doesn't later signal a
// number the system may have given to another process. A child ended by a signal gives -1, not an
// exit code.
int wait_exit(pid_t& pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends and reaps a child however the test returns, a failed ASSERT included. The check for a
// positive id matters: kill with -1 would signal every process this user may signal.
struct Killed {
  pid_t pid = -1;
  ~Killed() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// The distinct colours at a 3 × 3 grid inside the rectangle, read from the XWD screen file: "r,g,b"
// each, sorted; or Python's complaint.
std::string colours_inside(const fs::path& screen, const std::string& rect, const fs::path& scratch_dir) {
  // The header is read as 25 big-endian words, and the pixels start after it and 12 bytes per
  // colour map entry. For a rectangle "0 0 800 600" the samples lie at x 200, 400, 600 and y 150,
  // 300, 450. Each mask is shifted down by its lowest set bit, so 0xff00 by 8.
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
  // The temporary stream closes at the end of this statement, so the script is wholly on disk
  // before Python opens it.
  std::ofstream(reader) << script;
  // The rectangle is quoted to stay one argument, which the script splits itself.
  return shell_output("/usr/bin/python3 '" + reader.string() + "' '" + screen.string() + "' '" + rect + "' 2>&1");
}

// "x y width height" of the window from xwininfo.
std::string rectangle(const std::string& display, const std::string& window) {
  const std::string info = shell_output("DISPLAY=" + display + " xwininfo -id " + window);
  const auto number_after = [&](const std::string& label) {
    const auto at = info.find(label);
    // A label that isn't found gives 0, so a failed xwininfo yields "0 0 0 0". stol skips the
    // blanks before the number and stops at the line's end.
    return at == std::string::npos ? std::string("0") : std::to_string(std::stol(info.substr(at + label.size())));
  };
  return number_after("Absolute upper-left X:") + " " + number_after("Absolute upper-left Y:") + " " +
         number_after("Width:") + " " + number_after("Height:");
}

// Starts a server, then the program on it, waits for the window and its colour, and ends the
// program by signal before reading its logs.
TEST(OwnXServer, TheProgramPresentsTheClearColourWithoutValidationMessagesAndQuitsOnSigterm) {
  const fs::path dir = scratch() / ("frame-" + std::to_string(::getpid()));
  fs::create_directories(dir / "fb");
  // Numbers from 100 to 899, so that runs side by side rarely meet: process 1234 gets ":534".
  const std::string display = ":" + std::to_string(100 + ::getpid() % 800);
  // Declared before the program's guard and so destroyed after it: the server outlives its client.
  Killed server{spawn({"Xvfb", display, "-screen", "0", "800x600x24", "-fbdir", (dir / "fb").string(), "-nolisten",
                       "tcp"},
                      dir / "xvfb-out")};
  ASSERT_GT(server.pid, 0);
  const fs::path socket = "/tmp/.X11-unix/X" + display.substr(1);
  // Waits about 30 seconds at most. A program started before the socket exists would find no
  // display.
  for (int i = 0; i < 300 && !fs::exists(socket); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(fs::exists(socket)) << read_file(dir / "xvfb-out");

  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("VEY_GPU_MARKERS", "1", 1);
  Layout layout;
  // Must come after the setenv calls, as spawn hands on the environment of that moment.
  Killed program{spawn({layout.program().string(), "--data-dir", (dir / "data").string()}, dir / "program-out")};
  ASSERT_GT(program.pid, 0);

  std::string window;
  for (int i = 0; i < 300 && window.empty(); ++i) {
    // With --all a window has to match both the process and the whole title, not just one of them.
    const std::string found = shell_output("DISPLAY=" + display + " xdotool search --all --onlyvisible --pid " +
                                           std::to_string(program.pid) + " --name '^Korvane$' 2>/dev/null");
    if (!found.empty()) {
      // xdotool prints one id per line, and the first is taken.
      window = found.substr(0, found.find('\n'));
    } else {
      std::this_thread::sleep_for(100ms);
    }
  }
  ASSERT_FALSE(window.empty()) << read_file(dir / "program-out");
  const std::string rect = rectangle(display, window);
  EXPECT_NE(rect.find(" 0 0"), 0u);

  // The window is shown after its first frame; the presented image reaches the screen file soon after.
  const std::string cleared = "39,39,63\n";
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    seen = colours_inside(dir / "fb" / "Xvfb_screen0", rect, dir);
    // Equal only if all nine samples share the one colour, since a second colour would add another
    // triple to the line.
    if (seen == cleared) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(seen, cleared) << "inside " << rect;

  ASSERT_EQ(::kill(program.pid, SIGTERM), 0);
  // Zero shows that the program handled SIGTERM and quit by itself; death by the signal would give
  // -1.
  EXPECT_EQ(wait_exit(program.pid), 0) << read_file(dir / "program-out");
  std::string log;
  // Read after the exit, so the log also covers the shutdown.
  for (const auto& entry : fs::directory_iterator(dir / "data" / "logs")) log += read_file(entry.path());
  EXPECT_THAT(log, HasSubstr("the renderer fit at this ceiling"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Validation")));
  // Both output streams went to this file, so the program must have printed on neither.
  EXPECT_EQ(read_file(dir / "program-out"), "");
}

}  // namespace
}  // namespace vey_client::testing
