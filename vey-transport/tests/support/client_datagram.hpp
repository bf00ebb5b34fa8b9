/*
 * Decodes a plaintext in one forward pass over a single bit reader: an optional arrival report, a
 * counted run of records, an optional camera and an optional bit rate. Nothing is skipped or
 * looked up, so the order of the reads is the format, and moving one would shift everything after
 * it. Record payloads go through read_command and read_lobby_action, which leave the shared reader
 * at the next record. The first failed read makes the whole result empty, so a test never sees
 * half a datagram.
 */
#pragma once
// Test support: reads back a client datagram's plaintext as the spoke would (its orders, lobby
// actions and byte strings, the camera and the asked bit rate), to see what the client sent.
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/src/class_map.hpp"
#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/lobby.hpp"
#include "protocol/src/orders.hpp"
#include "protocol/src/session/client.hpp"

namespace vey_transport::testing {

// One run of mixed records is split here into three lists by kind. Each list keeps the order of
// arrival within its kind; across kinds only the sequence numbers tell which record came first.
struct ReadDatagram {
  std::optional<vey_protocol::session::ArrivalReport> report;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> records;  // sequence, bytes
  std::vector<std::pair<std::uint64_t, vey_protocol::LobbyAction>> lobby;     // sequence, action
  std::vector<std::pair<std::uint64_t, vey_protocol::session::client_record::Order>> orders;  // sequence, order
  std::optional<vey_protocol::session::Camera> camera;
  std::optional<std::uint64_t> requested_bps;
};

// A lobby action as the server reads it: a 2-bit kind, then its payload.
[[nodiscard]] inline std::optional<vey_protocol::LobbyAction> read_lobby_action(vey_protocol::codec::BitReader& reader) {
  namespace action = vey_protocol::lobby_action;
  const auto kind = reader.bits(2);
  if (!kind) return std::nullopt;
  switch (*kind) {
    case 0: {
      const auto team = reader.bits(1);
      if (!team) return std::nullopt;
      return action::ChooseTeam{*team == 0 ? vey_protocol::Team::Alpha : vey_protocol::Team::Bravo};
    }
    case 1: {
      auto fleet = vey_protocol::decode_fleet(reader);
      if (!fleet) return std::nullopt;
      return action::ChooseFleet{std::move(*fleet)};
    }
    case 2: {
      const auto ready = reader.bits(1);
      if (!ready) return std::nullopt;
      return action::Ready{*ready == 1};
    }
    // Two bits hold 0 to 3, so this case is kind 3 alone, which has no payload to read.
    default:
      return action::Leave{};
  }
}

// An order's command as the server reads it: a 3-bit kind, then its payload.
[[nodiscard]] inline std::optional<vey_protocol::Command> read_command(vey_protocol::codec::BitReader& reader) {
  namespace proto = vey_protocol;
  namespace command = vey_protocol::command;
  const auto kind = reader.bits(3);
  if (!kind) return std::nullopt;
  // Turns the decoder's own result type into an optional, so that the two lock commands below can
  // share one check.
  const auto ship = [&]() -> std::optional<proto::ShipId> {
    auto id = proto::ShipId::decode(reader);
    return id ? std::optional(*id) : std::nullopt;
  };
  switch (*kind) {
    case 0: {
      auto movement = proto::decode_movement(reader);
      if (!movement) return std::nullopt;
      return command::Movement{std::move(*movement)};
    }
    case 1: {
      // The check below ends the read only when decoding failed; whatever the option held goes
      // into the command whole. The laser and missile cases work the same way.
      auto facing = proto::codec::option(reader, &proto::Facing::decode);
      if (!facing) return std::nullopt;
      return command::Facing{*facing};
    }
    case 2: {
      auto target = proto::codec::option(reader, &proto::ShipId::decode);
      if (!target) return std::nullopt;
      return command::Laser{*target};
    }
    case 3: {
      auto engagement = proto::codec::option(reader, &proto::MissileEngagement::decode);
      if (!engagement) return std::nullopt;
      return command::Missiles{*engagement};
    }
    case 4:
      if (auto target = ship()) return command::Lock{*target};
      return std::nullopt;
    case 5:
      if (auto target = ship()) return command::Unlock{*target};
      return std::nullopt;
    // Three bits reach 7, but commands end at 5. For 6 and 7 the payload's length is unknown, so
    // the reader could not find the next record and the whole datagram is refused.
    default:
      return std::nullopt;
  }
}

// Empty when the plaintext does not read as a client datagram.
[[nodiscard]] inline std::optional<ReadDatagram> read_client_datagram(std::span<const std::uint8_t> plaintext) {
  // A plaintext with no report, a count of zero, no camera and no bit rate still gives a
  // ReadDatagram, with all its fields empty. That differs from the empty optional, which means the
  // read failed.
  vey_protocol::codec::BitReader reader(plaintext);
  ReadDatagram out;
  auto has_report = reader.bits(1);
  if (!has_report) return std::nullopt;
  if (*has_report) {
    auto newest = reader.varint();
    auto earlier = reader.bits(64);
    auto bytes = reader.varint();
    auto delay = reader.varint();
    // All four values are read first and tested together, before any of them is used.
    if (!newest || !earlier || !bytes || !delay) return std::nullopt;
    out.report = vey_protocol::session::ArrivalReport{*newest, *earlier, *bytes, static_cast<std::uint32_t>(*delay)};
  }
  auto count = reader.varint();
  if (!count) return std::nullopt;
  // The count comes from the datagram, so nothing is reserved for it. A count larger than the
  // records present ends at the first read that fails.
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto sequence = reader.varint();
    auto kind = reader.bits(2);
    if (!sequence || !kind) return std::nullopt;
    if (*kind == 0) {
      auto number = reader.varint();
      if (!number) return std::nullopt;
      auto ship = vey_protocol::ShipId::decode(reader);
      if (!ship) return std::nullopt;
      auto command = read_command(reader);
      if (!command) return std::nullopt;
      // The sequence belongs to the record, while the number belongs to the order inside it; tests
      // can compare both.
      out.orders.emplace_back(*sequence, vey_protocol::session::client_record::Order{
                                             *number, vey_protocol::Order{*ship, std::move(*command)}});
      continue;
    }
    if (*kind == 1) {
      auto action = read_lobby_action(reader);
      if (!action) return std::nullopt;
      out.lobby.emplace_back(*sequence, std::move(*action));
      continue;
    }
    // Orders and lobby actions have already continued the loop, so this leaves byte strings and
    // refuses kind 3.
    if (*kind != 2) return std::nullopt;
    auto length = reader.varint();
    // Refuses an impossible length before looping over it: 101 in a plaintext of 100 bytes stops
    // here. The bound is the whole plaintext, not what is left, so 90 with 50 bytes left passes
    // and fails later, at the first byte that cannot be read.
    if (!length || *length > plaintext.size()) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::uint64_t j = 0; j < *length; ++j) {
      // Goes through the bit reader instead of copying from the plaintext, which keeps the
      // position right for the record that follows.
      auto byte = reader.bits(8);
      if (!byte) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    out.records.emplace_back(*sequence, std::move(bytes));
  }
  auto camera = reader.bits(1);
  if (!camera) return std::nullopt;
  if (*camera == 1) {
    auto position = vey_protocol::WirePosition::decode(reader);
    if (!position) return std::nullopt;
    auto direction = vey_protocol::Direction::decode(reader);
    if (!direction) return std::nullopt;
    auto scale = vey_protocol::NonZeroU16::decode(reader);
    if (!scale) return std::nullopt;
    out.camera = vey_protocol::session::Camera{*position, *direction, *scale};
  }
  auto has_bps = reader.bits(1);
  if (!has_bps) return std::nullopt;
  if (*has_bps) {
    auto bps = reader.varint();
    if (!bps) return std::nullopt;
    out.requested_bps = *bps;
  }
  // Bits left after the last field are not looked at, so padding at the end does not make the read
  // fail.
  return out;
}

// Builds the kind of record that read_client_datagram returns in records. A length of zero gives
// an empty byte string, and a different fill lets a test tell records apart.
[[nodiscard]] inline vey_protocol::session::ClientRecord bytes_record(std::size_t length, std::uint8_t fill = 0x5a) {
  return vey_protocol::session::client_record::Bytes{std::vector<std::uint8_t>(length, fill)};
}

}  // namespace vey_transport::testing
