#pragma once
// An X server of the test's own, whose screen is also a file (Xvfb's -fbdir), so that what the
// window system shows can be read back.
//
//   OwnXServer server(dir, "1280x720x24");       // returns once the server accepts connections
//   const EnvironmentVariable display("DISPLAY", server.display());   // vey-common/tests/helpers/environment_variable.hpp
//   … server.screen() is the screen as an XWD file …
//
// Xvfb picks a free display itself and writes its number once it accepts connections: no guessed
// number that another server may hold, no connection before it listens.
// It never resets (-noreset): an X server resets when its last client leaves, and the reset drops a
// client whose connection it has not yet answered, whose XOpenDisplay then fails. In the tests the
// last client leaves all the time (each xdotool and xwininfo, a first run as its successor starts).
// The server is stopped, and waited for, when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace vey_client::testing {

// The whole of a text file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OwnXServer {
 public:
  // `size` is Xvfb's "WIDTHxHEIGHTxDEPTH". The screen file and the server's own output go under `dir`.
  explicit OwnXServer(const std::filesystem::path& dir, const std::string& size = "800x600x24") : dir_(dir) {
    std::filesystem::create_directories(dir / "fb");
    std::filesystem::create_directories(dir / "server");
    std::array<int, 2> ready{};
    if (::pipe(ready.data()) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", "1",    "-noreset", "-screen", "0",
                                  size,            "-fbdir",     (dir / "fb").string(), "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (spawned != 0) pid_ = -1;
    // Waits until the server is ready (it writes "N\n"), ends (end of file) or gives no word for 30 s.
    std::string number;
    char c = 0;
    pollfd word{.fd = ready[0], .events = POLLIN, .revents = 0};
    while (pid_ > 0 && ::poll(&word, 1, 30'000) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(ready[0]);
    if (c == '\n' && !number.empty()) display_ = ":" + number;
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  ~OwnXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  // ":N", or empty when the server did not start (`err()` then says why).
  [[nodiscard]] const std::string& display() const { return display_; }
  // The screen as an XWD file, rewritten as the server draws.
  [[nodiscard]] std::filesystem::path screen() const { return dir_ / "fb" / "Xvfb_screen0"; }
  // What the server wrote to its standard error: why it refused a client or ended.
  [[nodiscard]] std::string err() const { return read_file(err_path()); }

 private:
  [[nodiscard]] std::filesystem::path err_path() const { return dir_ / "server" / "err"; }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace vey_client::testing
