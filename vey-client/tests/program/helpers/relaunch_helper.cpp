// The client program whose window app panics at every build, so each run ends by starting its
// successor until the attempts run out. For the tests it also:
//   VEY_TEST_ENTRIES=<file>   appends, at entry, {"pid","cmdline","fds"} as a JSON line, and at the
//                             end {"pid","exit"};
//   VEY_TEST_LEAK_FD=1        raises the soft open-file limit to the hard one and opens a
//                             descriptor without close-on-exec at the top of it;
//   VEY_TEST_UNLINK_SELF=1    removes its own program file before the run (no successor can start).
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vey-client/src/run.hpp"
#include "vey-common/src/isolation/panic.hpp"

namespace {

void append(const char* file, const nlohmann::json& line) {
  const std::string text = line.dump() + "\n";
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  ::close(fd);
}

nlohmann::json entry() {
  std::vector<std::string> cmdline(1);
  {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    for (char c; in.get(c);) {
      if (c == '\0') {
        cmdline.emplace_back();
      } else {
        cmdline.back() += c;
      }
    }
  }
  cmdline.pop_back();
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) std::abort();
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != ::dirfd(dir)) fds.push_back(fd);
  }
  ::closedir(dir);
  std::sort(fds.begin(), fds.end());
  return {{"pid", ::getpid()}, {"cmdline", cmdline}, {"fds", fds}};
}

void leak_a_descriptor() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) std::abort();
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::abort();
  const int fd = ::open("/dev/null", O_RDONLY);  // no close-on-exec, as a library might
  const rlim_t top = limit.rlim_cur == RLIM_INFINITY ? 1048575 : limit.rlim_cur - 1;
  if (fd < 0 || ::dup2(fd, static_cast<int>(top)) < 0) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const char* entries = std::getenv("VEY_TEST_ENTRIES");
  if (entries != nullptr) append(entries, entry());
  if (std::getenv("VEY_TEST_LEAK_FD") != nullptr) leak_a_descriptor();
  if (std::getenv("VEY_TEST_UNLINK_SELF") != nullptr) {
    std::filesystem::remove(std::filesystem::read_symlink("/proc/self/exe"));
  }

  vey_client::RunSeams seams = vey_client::program_run_seams();
  seams.supervisor.build_app = [](const vey_client::inner_app::BuildContext&)
      -> std::expected<std::unique_ptr<vey_client::inner_app::InnerApp>, vey_client::inner_app::InnerAppFailure> {
    vey_common::isolation::panic("the helper's build panics");
  };
  seams.supervisor.show_notice = [](const vey_client::notice::PlayerNotice& notice, bool) {
    const std::string line = vey_client::notice::text(notice) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  };
  seams.supervisor.leave = [entries](std::uint8_t code) {
    if (entries != nullptr) append(entries, {{"pid", ::getpid()}, {"exit", code}});
    std::fflush(nullptr);
    std::_Exit(code);
  };
  const std::vector<std::string> args(argv + 1, argv + argc);
  const vey_client::Ran ran = vey_client::run(args, std::move(seams));
  if (entries != nullptr) append(entries, {{"pid", ::getpid()}, {"exit", ran.exit_code}});
  std::fflush(nullptr);
  std::_Exit(ran.exit_code);
}
