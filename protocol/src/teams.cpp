/*
 * Turns a single kind bit into an owner; a player id follows only on 0.
 */
#include "protocol/src/teams.hpp"

namespace vey_protocol {

codec::Decoded<Owner> decode_owner(codec::BitReader& reader) noexcept {
  if (VEY_TRY(reader.bits(1)) == 1) return owner::Station{};
  return owner::Player{VEY_TRY(PlayerId::decode(reader))};
}

}  // namespace vey_protocol
