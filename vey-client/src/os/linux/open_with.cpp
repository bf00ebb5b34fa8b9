#include "vey-client/src/os/linux/open_with.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <string>

extern char** environ;

namespace vey_client::os::linux {

namespace {

using vey_common::error::IoFailure;

// Owns the spawn's attribute and file-action objects.
struct OpenerSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  bool attributes_made = false;
  bool actions_made = false;

  ~OpenerSetup() {
    if (actions_made) posix_spawn_file_actions_destroy(&actions);
    if (attributes_made) posix_spawnattr_destroy(&attributes);
  }

  // 0 or the error number of the first call that failed.
  int make() {
    if (const int e = posix_spawnattr_init(&attributes)) return e;
    attributes_made = true;
    if (const int e = posix_spawn_file_actions_init(&actions)) return e;
    actions_made = true;
    sigset_t none;
    sigemptyset(&none);
    if (const int e = posix_spawnattr_setsigmask(&attributes, &none)) return e;
    if (const int e = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID)) return e;
    if (const int e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0)) return e;
    // The instance lock and every descriptor a library left open stay ours.
    return posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
};

}  // namespace

std::expected<void, IoFailure> Openers::start(std::string_view opener, std::string_view link) {
  reap();
  OpenerSetup setup;
  if (const int e = setup.make()) return std::unexpected(IoFailure::os(e));
  std::string program(opener);
  std::string argument(link);
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (const int e = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ)) {
    return std::unexpected(IoFailure::os(e));
  }
  children_.push_back(pid);
  return {};
}

std::size_t Openers::reap() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    // ECHILD: someone else reaped it; nothing is left to wait for either way.
    return got == pid || (got < 0 && errno == ECHILD);
  });
  return children_.size();
}

}  // namespace vey_client::os::linux
