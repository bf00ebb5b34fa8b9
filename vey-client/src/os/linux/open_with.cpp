/*
 * Starts opener programs and keeps each child's pid in `children_` until `waitpid` has collected
 * it; `start` reaps first, so the list shrinks even between separate calls to `reap`.
 */
#include "vey-client/src/os/linux/open_with.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "vey-client/src/os/linux/spawn_setup.hpp"

extern char** environ;

namespace vey_client::os::linux {

using vey_common::error::IoFailure;

std::expected<void, IoFailure> Openers::start(std::string_view opener, std::string_view link) {
  reap();
  SpawnSetup setup;
  if (const int e = setup.make({.own_session = true, .stdin_null = true})) return std::unexpected(IoFailure::os(e));
  // posix_spawnp wants null-terminated, mutable strings, and a string_view promises neither, hence
  // the owned copies.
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
    // WNOHANG gives 0 for a child still running, which keeps its pid in the list.
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    // ECHILD: someone else reaped it; nothing is left to wait for either way.
    return got == pid || (got < 0 && errno == ECHILD);
  });
  return children_.size();
}

}  // namespace vey_client::os::linux
