// Starting the successor process after a failure that a new process may cure.
//
//   auto pid = relaunch(launch, relaunch.attempt, relaunch.foreground, relaunch.after_device_lost);
//
// The successor starts while this process still holds the instance lock; its own start waits for
// it. It runs on by itself: nobody waits for it.
#pragma once

#include <cstdint>
#include <expected>

#include "vey-client/src/command_line/launch.hpp"
#include "vey-client/src/os/linux/relaunch_error.hpp"

namespace vey_client::relaunch {

// The successor's process id.
[[nodiscard]] std::expected<std::uint32_t, os::linux::RelaunchError> relaunch(const command_line::Launch& launch,
                                                                   std::uint32_t attempt, bool foreground,
                                                                   bool after_device_lost);

}  // namespace vey_client::relaunch
