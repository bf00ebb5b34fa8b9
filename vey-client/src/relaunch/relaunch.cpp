/*
 * Derives the successor's launch from this one and hands it to the spawner, whose process id or
 * error comes back unchanged.
 */
#include "vey-client/src/relaunch/relaunch.hpp"

#include "vey-client/src/os/linux/spawn_successor.hpp"

namespace vey_client::relaunch {

std::expected<std::uint32_t, os::linux::RelaunchError> relaunch(const command_line::Launch& launch, std::uint32_t attempt,
                                                     bool foreground, bool after_device_lost) {
  return os::linux::spawn_successor(launch.successor(attempt, foreground, after_device_lost));
}

}  // namespace vey_client::relaunch
