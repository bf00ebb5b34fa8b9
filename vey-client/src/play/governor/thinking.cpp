/*
 * Turns governor turns into log records, giving each kind its name and writing the turn beside the
 * measures of all three resources.
 */
#include "vey-client/src/play/governor/thinking.hpp"

#include <array>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_client::play::governor::thinking {

VEY_LOG_TARGET("vey_client::play::governor");

std::string_view name(TurnKind kind) {
  // Indexed by the enum's value, so names and enumerators must keep the same order.
  constexpr std::array<std::string_view, 6> kNames{"Down", "Panic", "Up", "Undo", "Kept", "Unjudged"};
  return kNames[static_cast<std::size_t>(kind)];
}

void log_turn(const Turn& turn, const std::array<Measures, kResourceCount>& measures) {
  using vey_common::error::json;
  VEY_INFO(kTurned, "turn"_f = json(turn), "cpu"_f = json(measures[0]), "gpu"_f = json(measures[1]),
           "memory"_f = json(measures[2]));
}

}  // namespace vey_client::play::governor::thinking
