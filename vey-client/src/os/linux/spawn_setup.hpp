#pragma once
// The attribute and file-action objects of one posix_spawn, owned and made in one place. Every
// child this program starts gets an empty signal mask and none of our descriptors from 3 on: the
// instance lock and whatever a library (SDL, X11, a driver) opened without close-on-exec stay ours.
//
//   SpawnSetup setup;
//   if (const int e = setup.make({.own_session = true, .stdin_null = true})) … IoFailure::os(e)
//   posix_spawnp(&pid, program, &setup.actions, &setup.attributes, argv, environ);
#include <spawn.h>

namespace vey_client::os::linux {

struct SpawnOptions {
  bool default_int_and_term = false;  // SIGINT and SIGTERM back to their default actions
  bool own_session = false;           // the child leads a session of its own
  bool stdin_null = false;            // standard input reads /dev/null
};

class SpawnSetup {
 public:
  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup();

  // 0, or the error number of the first call that failed.
  [[nodiscard]] int make(const SpawnOptions& options);

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;

 private:
  bool attributes_made_ = false;
  bool actions_made_ = false;
};

}  // namespace vey_client::os::linux
