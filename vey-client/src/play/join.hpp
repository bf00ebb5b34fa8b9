#pragma once
// The answer to a join the player asked for (`Play::join`, in step.cpp).
#include <cstdint>
#include <string_view>

#include "vey-common/src/error/describe.hpp"

namespace vey_client::play::join {

enum class JoinAsked : std::uint8_t {
  Waiting,         // taken: it starts once every asset is installed
  AlreadyPlaying,  // a join is wanted, a join task runs or a session runs: the ask is ignored
};

[[nodiscard]] constexpr std::string_view name(JoinAsked asked) {
  return asked == JoinAsked::Waiting ? "Waiting" : "AlreadyPlaying";
}
[[nodiscard]] inline auto describe(JoinAsked asked) { return vey_common::error::describing::unit_variant(name(asked)); }

}  // namespace vey_client::play::join
