#include "vey-client/src/os/linux/spawn_successor.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "vey-client/src/os/linux/folders.hpp"
#include "vey-common/src/error/try.hpp"

extern char** environ;

namespace vey_client::os::linux {

namespace {

using os::linux::RelaunchError;
using os::linux::RelaunchStep;
using vey_common::error::IoFailure;

// Owns the spawn's attribute and file-action objects.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  bool attributes_made = false;
  bool actions_made = false;

  ~SpawnSetup() {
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
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    if (const int e = posix_spawnattr_setsigmask(&attributes, &none)) return e;
    if (const int e = posix_spawnattr_setsigdefault(&attributes, &defaults)) return e;
    if (const int e = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) return e;
    // One close_range in the child: constant work whatever the open-file limit, and descriptors
    // opened without close-on-exec by libraries (SDL, X11, a driver) never reach the successor.
    return posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
};

}  // namespace

std::expected<std::uint32_t, RelaunchError> spawn_successor(const std::vector<std::string>& args) {
  const auto exe = VEY_TRY(current_exe(), [](auto&& error) { return RelaunchError{RelaunchStep::CurrentExe, std::move(error)}; });
  const std::string program = exe.native();

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  if (const int e = setup.make()) return std::unexpected(RelaunchError{RelaunchStep::Spawn, IoFailure::os(e)});
  pid_t pid = 0;
  if (const int e = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ)) {
    return std::unexpected(RelaunchError{RelaunchStep::Spawn, IoFailure::os(e)});
  }
  return static_cast<std::uint32_t>(pid);
}

}  // namespace vey_client::os::linux
