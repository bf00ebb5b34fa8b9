/*
 * Reads the lobby's players, seats and scores from the bit stream and writes the client's lobby
 * actions to it. Fields carry no tags, so the order of the reads is the format. Braced
 * initialisers keep that order, as C++ evaluates them from left to right; parentheses would not.
 */
#include "protocol/src/lobby.hpp"

#include "vey-common/src/overloaded.hpp"

namespace vey_protocol {

namespace {

codec::Decoded<std::optional<Team>> optional_team(codec::BitReader& reader) noexcept {
  return codec::option(reader, &decode_team);
}

}  // namespace

codec::Decoded<Seat> decode_seat(codec::BitReader& reader) noexcept {
  // Two bits hold only 0 to 3, so default is exactly kind 3 and no unknown kind can occur.
  switch (VEY_TRY(reader.bits(2))) {
    case 0: return seat::Lobby{VEY_TRY(optional_team(reader))};
    case 1: return seat::Playing{VEY_TRY(decode_team(reader))};
    case 2: return seat::Respawning{VEY_TRY(decode_team(reader)), VEY_TRY(codec::tick(reader))};
    default: return seat::NextMatch{VEY_TRY(optional_team(reader))};
  }
}

codec::Decoded<LobbyPlayer> LobbyPlayer::decode(codec::BitReader& reader) {
  // Named locals fix the order of the reads, one statement each.
  const PlayerId player = VEY_TRY(PlayerId::decode(reader));
  PlayerName name = VEY_TRY(PlayerName::decode(reader));
  const bool ready = VEY_TRY(codec::boolean(reader));
  FleetCounts fleet = VEY_TRY(decode_fleet(reader));
  const Seat seat = VEY_TRY(decode_seat(reader));
  const bool connected = VEY_TRY(codec::boolean(reader));
  return LobbyPlayer{player, std::move(name), ready, std::move(fleet), seat, connected};
}

codec::Decoded<Score> Score::decode(codec::BitReader& reader) noexcept {
  return Score{VEY_TRY(codec::u32(reader)), VEY_TRY(codec::u32(reader)),
               VEY_TRY(codec::u64(reader)), VEY_TRY(codec::u32(reader))};
}

void encode(codec::BitWriter& writer, const LobbyAction& action) {
  // The variant's index is the kind on the wire, so reordering LobbyAction's alternatives changes
  // the format: Ready must stay at index 2. A fifth alternative would not fit in two bits.
  writer.bits(action.index(), 2);
  std::visit(vey_common::Overloaded{
                 [&](const lobby_action::ChooseTeam& a) { encode(writer, a.team); },
                 [&](const lobby_action::ChooseFleet& a) {
                   a.fleet.encode(writer, [](codec::BitWriter& w, NonZeroU16 n) { n.encode(w); });
                 },
                 [&](const lobby_action::Ready& a) { writer.boolean(a.ready); },
                 [&](const lobby_action::Leave&) {},
             },
             action);
}

}  // namespace vey_protocol
