/*
 * Fills the attribute and file-action objects for one spawn, stopping at the first call that
 * fails. The two `_made_` flags record which object was initialised, so the destructor also cleans
 * up correctly after a `make` that stopped halfway. Call `make` once per object: a second call
 * would initialise over live objects.
 */
#include "vey-client/src/os/linux/spawn_setup.hpp"

#include <fcntl.h>
#include <signal.h>

namespace vey_client::os::linux {

SpawnSetup::~SpawnSetup() {
  if (actions_made_) posix_spawn_file_actions_destroy(&actions);
  if (attributes_made_) posix_spawnattr_destroy(&attributes);
}

int SpawnSetup::make(const SpawnOptions& options) {
  if (const int e = posix_spawnattr_init(&attributes)) return e;
  attributes_made_ = true;
  if (const int e = posix_spawn_file_actions_init(&actions)) return e;
  actions_made_ = true;
  sigset_t none;
  sigemptyset(&none);
  if (const int e = posix_spawnattr_setsigmask(&attributes, &none)) return e;
  // The mask and the default signals take effect only through their flags, gathered here and set
  // once.
  short flags = POSIX_SPAWN_SETSIGMASK;
  if (options.default_int_and_term) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    if (const int e = posix_spawnattr_setsigdefault(&attributes, &defaults)) return e;
    flags |= POSIX_SPAWN_SETSIGDEF;
  }
  if (options.own_session) flags |= POSIX_SPAWN_SETSID;
  if (const int e = posix_spawnattr_setflags(&attributes, flags)) return e;
  if (options.stdin_null) {
    // Opens onto descriptor 0, which the closing from 3 upwards leaves alone.
    if (const int e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0)) return e;
  }
  // One close_range in the child: constant work whatever the open-file limit.
  return posix_spawn_file_actions_addclosefrom_np(&actions, 3);
}

}  // namespace vey_client::os::linux
