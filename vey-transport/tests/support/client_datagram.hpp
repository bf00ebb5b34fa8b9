#pragma once
// Test support: reads back a client datagram's plaintext (byte-string records only), as the spoke
// would, to see what the client sent.
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/src/class_map.hpp"
#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/lobby.hpp"
#include "protocol/src/session/client.hpp"

namespace vey_transport::testing {

struct ReadDatagram {
  std::optional<vey_protocol::session::ArrivalReport> report;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> records;  // sequence, bytes
  std::vector<std::pair<std::uint64_t, vey_protocol::LobbyAction>> lobby;     // sequence, action
  bool camera = false;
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
    default:
      return action::Leave{};
  }
}

// Empty when the plaintext holds orders (or no camera is expected and one is present: cameras are
// only flagged).
[[nodiscard]] inline std::optional<ReadDatagram> read_client_datagram(std::span<const std::uint8_t> plaintext) {
  vey_protocol::codec::BitReader reader(plaintext);
  ReadDatagram out;
  auto has_report = reader.bits(1);
  if (!has_report) return std::nullopt;
  if (*has_report) {
    auto newest = reader.varint();
    auto earlier = reader.bits(64);
    auto bytes = reader.varint();
    auto delay = reader.varint();
    if (!newest || !earlier || !bytes || !delay) return std::nullopt;
    out.report = vey_protocol::session::ArrivalReport{*newest, *earlier, *bytes, static_cast<std::uint32_t>(*delay)};
  }
  auto count = reader.varint();
  if (!count) return std::nullopt;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto sequence = reader.varint();
    auto kind = reader.bits(2);
    if (!sequence || !kind || *kind == 0) return std::nullopt;
    if (*kind == 1) {
      auto action = read_lobby_action(reader);
      if (!action) return std::nullopt;
      out.lobby.emplace_back(*sequence, std::move(*action));
      continue;
    }
    if (*kind != 2) return std::nullopt;
    auto length = reader.varint();
    if (!length || *length > plaintext.size()) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::uint64_t j = 0; j < *length; ++j) {
      auto byte = reader.bits(8);
      if (!byte) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    out.records.emplace_back(*sequence, std::move(bytes));
  }
  auto camera = reader.bits(1);
  if (!camera) return std::nullopt;
  out.camera = *camera == 1;
  if (out.camera) {
    for (int axis = 0; axis < 3; ++axis)
      if (!reader.signed_varint()) return std::nullopt;
    if (!reader.bits(32) || !reader.varint()) return std::nullopt;
  }
  auto has_bps = reader.bits(1);
  if (!has_bps) return std::nullopt;
  if (*has_bps) {
    auto bps = reader.varint();
    if (!bps) return std::nullopt;
    out.requested_bps = *bps;
  }
  return out;
}

[[nodiscard]] inline vey_protocol::session::ClientRecord bytes_record(std::size_t length, std::uint8_t fill = 0x5a) {
  return vey_protocol::session::client_record::Bytes{std::vector<std::uint8_t>(length, fill)};
}

}  // namespace vey_transport::testing
