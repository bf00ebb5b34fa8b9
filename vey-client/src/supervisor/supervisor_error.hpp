#pragma once
// The supervisor's own failure: the event loop returned to `run` while the run was going on.
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "vey-common/src/error/describe.hpp"

namespace vey_client::supervisor {

namespace supervisor_error {
// The loop failed; `error` is the loop error's debug text.
struct EventLoop {
  std::string error;
};
// The loop returned without an error, although only the run's end may stop it.
struct LoopEnded {};

inline auto describe(const EventLoop& e) {
  using namespace vey_common::error::describing;
  return variant("EventLoop", field("error", e.error));
}
inline auto describe(const LoopEnded&) { return vey_common::error::describing::unit_variant("LoopEnded"); }
}  // namespace supervisor_error

using SupervisorError = std::variant<supervisor_error::EventLoop, supervisor_error::LoopEnded>;

namespace supervisor_error {
constexpr std::string_view escalated_type_name(std::type_identity<SupervisorError>) {
  return "vey_client::supervisor::SupervisorError";
}
}  // namespace supervisor_error

}  // namespace vey_client::supervisor
