#include "protocol/src/lobby.hpp"

#include "protocol/src/codec/overloaded.hpp"

namespace vey_protocol {

namespace {

codec::Decoded<std::optional<Team>> optional_team(codec::BitReader& reader) noexcept {
  return codec::option(reader, &decode_team);
}

}  // namespace

codec::Decoded<Seat> decode_seat(codec::BitReader& reader) noexcept {
  switch (PROTOCOL_TRY(reader.bits(2))) {
    case 0: return seat::Lobby{PROTOCOL_TRY(optional_team(reader))};
    case 1: return seat::Playing{PROTOCOL_TRY(decode_team(reader))};
    case 2: return seat::Respawning{PROTOCOL_TRY(decode_team(reader)), PROTOCOL_TRY(codec::tick(reader))};
    default: return seat::NextMatch{PROTOCOL_TRY(optional_team(reader))};
  }
}

codec::Decoded<LobbyPlayer> LobbyPlayer::decode(codec::BitReader& reader) {
  const PlayerId player = PROTOCOL_TRY(PlayerId::decode(reader));
  PlayerName name = PROTOCOL_TRY(PlayerName::decode(reader));
  const bool ready = PROTOCOL_TRY(codec::boolean(reader));
  FleetCounts fleet = PROTOCOL_TRY(decode_fleet(reader));
  const Seat seat = PROTOCOL_TRY(decode_seat(reader));
  const bool connected = PROTOCOL_TRY(codec::boolean(reader));
  return LobbyPlayer{player, std::move(name), ready, std::move(fleet), seat, connected};
}

codec::Decoded<Score> Score::decode(codec::BitReader& reader) noexcept {
  return Score{PROTOCOL_TRY(codec::u32(reader)), PROTOCOL_TRY(codec::u32(reader)),
               PROTOCOL_TRY(codec::u64(reader)), PROTOCOL_TRY(codec::u32(reader))};
}

void encode(codec::BitWriter& writer, const LobbyAction& action) {
  writer.bits(action.index(), 2);
  std::visit(codec::Overloaded{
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
