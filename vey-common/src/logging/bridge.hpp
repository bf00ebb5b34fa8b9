#pragma once
// Plain log calls: a level, a target known only at run time, and a text. For code that cannot use
// the macros (messages handed over by libraries, by other languages' callbacks).
//
// They reach the layers through one callsite per level (target "log", fields "message" and
// "log.target"), flagged as bridged so that layers show the given target. Until `install_bridge`
// has run, plain calls go nowhere.
#include <string_view>

#include "vey-common/src/logging/callsite.hpp"
#include "vey-common/src/logging/level.hpp"

namespace vey_common::logging {

// Routes plain calls into the structured facility from now on; false when that was done already.
[[nodiscard]] bool install_bridge() noexcept;

void plain_log(Level level, std::string_view target, std::string_view message);

// The callsite through which bridged records of `level` arrive.
[[nodiscard]] const Callsite& bridge_callsite(Level level) noexcept;

}  // namespace vey_common::logging
