#pragma once
// Test support for the program under X11: the program started in the background with its outputs
// in files, an X server of the test's own whose screen is a file, and the window system's view of
// the program's windows (xdotool, xwininfo, xprop) and of the screen's pixels (Python on the file).
//
//   OwnXServer server(dir);                          // vey-client/tests/support/x_server.hpp
//   const EnvironmentVariable display("DISPLAY", server.display());
//   Started program(layout.program(), {"--data-dir", data}, dir);
//   auto window = mapped_window(program.pid());
//   colours_inside(server.screen(), rectangle(server.display(), *window), dir);   // "39,39,63\n"
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vey-client/tests/program/process.hpp"
#include "vey-client/tests/support/x_server.hpp"

namespace vey_client::testing {

inline std::string shell_output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

// The ErrorExit notice as the player reads it.
inline constexpr std::string_view kErrorExitText =
    "Something unexpected happened, and the game had to close. A report goes out the next time you start the game.\n";

// Every run log in the data folder, one after the other.
inline std::string all_logs(const fs::path& data) {
  std::string all;
  if (!fs::exists(data / "logs")) return all;
  for (const auto& entry : fs::directory_iterator(data / "logs")) all += read_file(entry.path());
  return all;
}

// The program started in the background, its outputs going to the files "out" and "err" in
// `outputs`; killed when dropped unless it was waited for.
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
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] pid_t pid() const { return pid_; }
  // The exit code, or -1 when a signal ended it.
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

// The window of process `pid` titled exactly "Korvane" when the window system has mapped it (other
// tests' programs may show theirs on the same display); none otherwise.
inline std::optional<std::string> visible_window(pid_t pid) {
  const std::string found = shell_output("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                                         " --name '^Korvane$' 2>/dev/null");
  if (found.empty()) return std::nullopt;
  return found.substr(0, found.find('\n'));
}

// That window once mapped; none after 30 s.
inline std::optional<std::string> mapped_window(pid_t pid) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    if (auto found = visible_window(pid)) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// "x y width height" of the window from xwininfo.
inline std::string rectangle(const std::string& display, const std::string& window) {
  const std::string info = shell_output("DISPLAY=" + display + " xwininfo -id " + window);
  const auto number_after = [&](const std::string& label) {
    const auto at = info.find(label);
    return at == std::string::npos ? std::string("0") : std::to_string(std::stol(info.substr(at + label.size())));
  };
  return number_after("Absolute upper-left X:") + " " + number_after("Absolute upper-left Y:") + " " +
         number_after("Width:") + " " + number_after("Height:");
}

// The part of the rectangle "x y width height" that starts `left`, `top` in from its corner and
// is `width` × `height`, in the same form.
inline std::string part_of(const std::string& rect, int left, int top, int width, int height) {
  std::istringstream read(rect);
  int x = 0;
  int y = 0;
  read >> x >> y;
  return std::to_string(x + left) + " " + std::to_string(y + top) + " " + std::to_string(width) + " " +
         std::to_string(height);
}

// Runs `body` (Python) with `colour(px, py)` reading "r,g,b" at a screen pixel of the XWD screen
// file argv[1], and `x, y, w, hh` the rectangle argv[2]; gives what it prints, or Python's complaint.
// A rectangle that leaves the screen gives a complaint, not pixels: the file holds the screen row
// by row, so a read past its right edge would take the next row's pixels for the window's.
inline std::string read_screen(const fs::path& screen, const std::string& rect, const fs::path& scratch_dir,
                               std::string_view name, std::string_view body) {
  const std::string script = std::string(R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header, width, height, order, bpp, line = h[0], h[4], h[5], h[7], h[11], h[12]
masks, ncolors = h[14:17], h[19]
start = header + 12 * ncolors
x, y, w, hh = map(int, sys.argv[2].split())
if x < 0 or y < 0 or x + w > width or y + hh > height:
    print('the rectangle', sys.argv[2], 'leaves the screen of', width, 'x', height)
    sys.exit()
def colour(px, py):
    at = start + py * line + px * (bpp // 8)
    v = int.from_bytes(data[at:at + bpp // 8], 'little' if order == 0 else 'big')
    return ','.join(str((v & m) >> ((m & -m).bit_length() - 1)) for m in masks)
)") + std::string(body);
  const fs::path reader = scratch_dir / (std::string(name) + ".py");
  std::ofstream(reader) << script;
  return shell_output("/usr/bin/python3 '" + reader.string() + "' '" + screen.string() + "' '" + rect + "' 2>&1");
}

// The distinct colours at a 3 × 3 grid inside the rectangle but its middle, which the bare entry's
// window covers: "r,g,b" each, sorted.
inline std::string colours_inside(const fs::path& screen, const std::string& rect, const fs::path& scratch_dir) {
  return read_screen(screen, rect, scratch_dir, "colours_inside", R"(
seen = set()
for fx in (0.25, 0.5, 0.75):
    for fy in (0.25, 0.5, 0.75):
        if fx == fy == 0.5:
            continue
        seen.add(colour(x + int(w * fx), y + int(hh * fy)))
print(' '.join(sorted(seen)))
)");
}

// The clear colour of an empty frame as the screen shows it.
inline constexpr std::string_view kClearedScreen = "39,39,63\n";
// The screens' opaque ground under the menu as the screen shows it.
inline constexpr std::string_view kMenuGround = "0,0,0\n";

// The middle of what is drawn inside the rectangle over the ground (the clear colour unless told),
// relative to the rectangle's own middle: "dx dy\n" in pixels; "nothing\n" while only the ground shows.
inline std::string drawn_offset(const fs::path& screen, const std::string& rect, const fs::path& scratch_dir,
                                std::string_view ground = kClearedScreen) {
  const std::string_view clear = ground.substr(0, ground.find('\n'));
  return read_screen(screen, rect, scratch_dir, "drawn_offset", "clear = '" + std::string(clear) + "'" + R"(
xs, ys = [], []
for py in range(y, y + hh):
    for px in range(x, x + w):
        if colour(px, py) != clear:
            xs.append(px)
            ys.append(py)
if not xs:
    print('nothing')
else:
    print((min(xs) + max(xs) + 1) / 2 - (x + w / 2), (min(ys) + max(ys) + 1) / 2 - (y + hh / 2))
)");
}

// Reads the screen with `read` every 100 ms, for up to 30 s, until `done` holds for what it gives;
// gives the last reading.
template <typename Read, typename Done>
std::string poll_screen(Read read, Done done) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    seen = read();
    if (done(seen)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return seen;
}

// Waits up to 30 s until something is drawn inside the rectangle over the ground; gives the last
// `drawn_offset`.
inline std::string await_drawn_offset(const fs::path& screen, const std::string& rect, const fs::path& scratch_dir,
                                      std::string_view ground = kClearedScreen) {
  return poll_screen([&] { return drawn_offset(screen, rect, scratch_dir, ground); },
                     [](const std::string& offset) { return offset != "nothing\n"; });
}

// Waits up to 30 s until the screen file shows `expected` inside the window; gives what it saw last.
inline std::string await_colours(const fs::path& screen, const std::string& rect, const fs::path& scratch_dir,
                                 std::string_view expected) {
  return poll_screen([&] { return colours_inside(screen, rect, scratch_dir); },
                     [&](const std::string& seen) { return seen == expected; });
}

// Dismisses the notice's alert box of process `pid` (a viewable dialog named "Korvane") with the
// Return key; false when none was dismissed within 30 s.
inline bool dismiss_notice(pid_t pid) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    // The box's name is UTF-8, which `xdotool search --name` misses: the tree lists it.
    std::istringstream tree(shell_output("xwininfo -root -tree"));
    for (std::string line; std::getline(tree, line);) {
      if (line.find("\"Korvane\"") == std::string::npos) continue;
      std::istringstream words(line);
      std::string id;
      words >> id;
      // Other tests' programs may show their windows "Korvane" on the same display; the program's
      // own window of that name is a normal one, the box a dialog.
      const std::string owner = shell_output("xprop -id " + id + " _NET_WM_PID _NET_WM_WINDOW_TYPE");
      const auto equals = owner.find("_NET_WM_PID(CARDINAL) = ");
      if (equals != std::string::npos && std::stol(owner.substr(equals + 24)) != pid) continue;
      if (owner.find("_NET_WM_WINDOW_TYPE_DIALOG") == std::string::npos) continue;
      // The box may be listed before the window system maps it, and cannot take the focus until then.
      if (shell_output("xwininfo -id " + id).find("Map State: IsViewable") == std::string::npos) continue;
      if (std::system(("xdotool windowfocus " + id + " key Return 2>/dev/null").c_str()) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace vey_client::testing
