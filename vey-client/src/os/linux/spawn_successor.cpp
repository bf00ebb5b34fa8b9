/*
 * Starts the running executable again: `current_exe` supplies the path, `SpawnSetup` the child's
 * signals and descriptors, and each failure is wrapped with the step it belongs to.
 */
#include "vey-client/src/os/linux/spawn_successor.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "vey-client/src/os/linux/folders.hpp"
#include "vey-client/src/os/linux/spawn_setup.hpp"
#include "vey-common/src/error/try.hpp"

extern char** environ;

namespace vey_client::os::linux {

using os::linux::RelaunchError;
using os::linux::RelaunchStep;
using vey_common::error::IoFailure;

std::expected<std::uint32_t, RelaunchError> spawn_successor(const std::vector<std::string>& args) {
  const auto exe = VEY_TRY(current_exe(), [](auto&& error) { return RelaunchError{RelaunchStep::CurrentExe, std::move(error)}; });
  const std::string program = exe.native();

  std::vector<char*> argv;
  // Two more than `args`: the program's name in front and the closing null, so two arguments make
  // four entries.
  argv.reserve(args.size() + 2);
  // The pointers borrow from `program` and `args`, which both outlive the spawn call; posix_spawn
  // does not write through them.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  // A failed setup is reported as `Spawn` too, since no process was started.
  if (const int e = setup.make({.default_int_and_term = true})) {
    return std::unexpected(RelaunchError{RelaunchStep::Spawn, IoFailure::os(e)});
  }
  pid_t pid = 0;
  if (const int e = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ)) {
    return std::unexpected(RelaunchError{RelaunchStep::Spawn, IoFailure::os(e)});
  }
  return static_cast<std::uint32_t>(pid);
}

}  // namespace vey_client::os::linux
