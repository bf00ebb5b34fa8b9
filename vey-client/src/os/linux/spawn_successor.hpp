// The successor process: this executable again, with the standard streams and nothing else.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "vey-client/src/os/linux/relaunch_error.hpp"

namespace vey_client::os::linux {

// Starts "/proc/self/exe" with `args` (after the program's name) and gives its process id without
// waiting. In the child: descriptors 0, 1 and 2 are inherited, every other one is closed whatever
// the open-file limit and whoever opened it; no signal is blocked and SIGINT and SIGTERM have their
// default actions. Fails at `CurrentExe` or `Spawn`.
[[nodiscard]] std::expected<std::uint32_t, os::linux::RelaunchError> spawn_successor(const std::vector<std::string>& args);

}  // namespace vey_client::os::linux
