#include "vey-client/tests/first_picture/xvfb.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace vey_client::first_picture {

namespace {
// Xvfb writes its display number to this descriptor once it accepts connections.
constexpr int kDisplayFd = 3;
}  // namespace

XvfbScreen::XvfbScreen(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height)
    : folder_(folder) {
  std::filesystem::create_directories(folder_);
  std::array<int, 2> pipe_ends{};
  if (pipe(pipe_ends.data()) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], kDisplayFd);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string screen = fmt::format("{}x{}x24", width, height);
  const std::string fd = std::to_string(kDisplayFd);
  const std::string dir = folder_.string();
  // -noreset: a server that resets when its last client leaves drops a client that connected
  // meanwhile, before it was answered.
  std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-noreset", "-screen", "0", screen, "-fbdir", dir,
                                "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(pipe_ends[0]);
    return;
  }
  // Blocks until the server is ready (it writes "N\n") or ends (end of file).
  std::string number;
  char c = 0;
  while (read(pipe_ends[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(pipe_ends[0]);
  if (!number.empty()) display_ = ":" + number;
}

XvfbScreen::~XvfbScreen() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

bool XvfbScreen::snapshot(const std::filesystem::path& png) const {
  const std::string command =
      fmt::format("convert 'xwd:{}' 'png24:{}'", (folder_ / "Xvfb_screen0").string(), png.string());
  return std::system(command.c_str()) == 0 && std::filesystem::exists(png);
}

}  // namespace vey_client::first_picture
