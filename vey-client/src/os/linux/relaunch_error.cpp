/*
 * Maps each `RelaunchStep` to its enumerator's spelling, which `describe` puts into error records.
 */
#include "vey-client/src/os/linux/relaunch_error.hpp"

namespace vey_client::os::linux {

std::string_view name(RelaunchStep step) noexcept {
  switch (step) {
    case RelaunchStep::CurrentExe: return "CurrentExe";
    case RelaunchStep::OpenFileLimit: return "OpenFileLimit";
    case RelaunchStep::Inherit: return "Inherit";
    case RelaunchStep::AttributeList: return "AttributeList";
    case RelaunchStep::Spawn: return "Spawn";
  }
  // Reached only by a value outside the enumerators.
  return "Spawn";
}

}  // namespace vey_client::os::linux
