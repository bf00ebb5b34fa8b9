// Why a successor process could not be started.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/io_failure.hpp"

namespace vey_client::os::linux {

// The step of the start that failed, written by its name.
enum class RelaunchStep : std::uint8_t {
  CurrentExe,     // the running executable's path could not be found
  OpenFileLimit,  // kept in the list; no step reads the open-file limit any more
  Inherit,        // kept in the list; never produced by this client
  AttributeList,  // kept in the list; never produced by this client
  Spawn,          // the operating system refused to start the process
};

[[nodiscard]] std::string_view name(RelaunchStep step) noexcept;
inline auto describe(RelaunchStep step) { return vey_common::error::describing::unit_variant(name(step)); }

struct RelaunchError {
  RelaunchStep step = RelaunchStep::Spawn;
  vey_common::error::IoFailure source;
  friend bool operator==(const RelaunchError&, const RelaunchError&) = default;
};

inline auto describe(const RelaunchError& e) {
  using namespace vey_common::error::describing;
  return record("RelaunchError", field("step", e.step), field("source", e.source));
}

constexpr std::string_view escalated_type_name(std::type_identity<RelaunchError>) {
  return "vey_client::os::linux::RelaunchError";
}

}  // namespace vey_client::os::linux
