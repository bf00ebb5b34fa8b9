/*
 * Works out a salvo member's first flight state from the launcher's class, the launch cell of its
 * body and its kept motion, looked up in that order. When several of them are missing, the first
 * failed check decides the answer.
 */
#include "vey-client/src/play/picture/flight.hpp"

#include "vey-client/src/play/picture/kept.hpp"

namespace vey_client::play::picture::flight {

float fuel_of(const vey_protocol::LaunchChain& chain) {
  return chain.fuel ? static_cast<float>(*chain.fuel) : kUnlimitedFuel;
}

std::expected<std::optional<Launched>, Unflown> launch_state(const Salvo& salvo, std::uint32_t k,
                                                            const FlightContext& context) {
  if (!salvo.chain) return std::nullopt;
  const vey_protocol::Launch& launch = salvo.chain->launch;
  const vey_protocol::ShipClass* ship_class =
      context.classes == nullptr ? nullptr : context.classes->find(salvo.class_id);
  if (ship_class == nullptr || !ship_class->launcher) return std::unexpected(Unflown::NoFlight);
  const vey_shader_common::MissileFlight& figures = ship_class->launcher->flight;

  if (context.bodies == nullptr) return std::unexpected(Unflown::NoCells);
  const auto body = context.bodies->find(ship_class->asset);
  if (body == context.bodies->end() || body->second == nullptr) return std::unexpected(Unflown::NoCells);
  // A member number past the end of the salvo is no launch, not an error.
  if (k >= members(launch)) return std::nullopt;
  const auto cell = body->second->cell_launch(launch, k);
  if (!cell) {
    // Only a body without cells is reported; any other refusal by the cell lookup means this
    // member has no launch.
    if (cell.error() == vey_asset::body::NoLaunch::NoCells) return std::unexpected(Unflown::NoCells);
    return std::nullopt;
  }

  const KeptShip* launcher = context.kept == nullptr ? nullptr : context.kept->ship(launch.ship);
  if (launcher == nullptr || launcher->motions.empty()) return std::unexpected(Unflown::NoLauncher);
  const ShipMotion* motion = motion_in_force(launcher->motions, cell->tick);
  // A launcher that left at tick 100 still launches a member of tick 100, but not one of tick 101.
  if (launcher->left && launcher->left->tick < cell->tick) return std::nullopt;

  const auto first = cell->launch(motion->tick, motion->segment, figures, fuel_of(*salvo.chain));
  if (!first) return std::unexpected(Unflown::OffGrid);
  return Launched{first->first, first->second, *MissileId::make(cell->missile), cell->tick, figures};
}

}  // namespace vey_client::play::picture::flight
