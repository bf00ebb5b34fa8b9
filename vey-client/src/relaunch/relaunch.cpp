#include "vey-client/src/relaunch/relaunch.hpp"

#include "vey-client/src/os/imp/spawn_successor.hpp"

namespace vey_client::relaunch {

std::string_view name(RelaunchStep step) noexcept {
  switch (step) {
    case RelaunchStep::CurrentExe: return "CurrentExe";
    case RelaunchStep::OpenFileLimit: return "OpenFileLimit";
    case RelaunchStep::Inherit: return "Inherit";
    case RelaunchStep::AttributeList: return "AttributeList";
    case RelaunchStep::Spawn: return "Spawn";
  }
  return "Spawn";
}

std::expected<std::uint32_t, RelaunchError> relaunch(const command_line::Launch& launch, std::uint32_t attempt,
                                                     bool foreground, bool after_device_lost) {
  return os::imp::spawn_successor(launch.successor(attempt, foreground, after_device_lost));
}

}  // namespace vey_client::relaunch
