#pragma once
// A server datagram's plaintext of about 1000 to 1200 bytes with a realistic mix of records, for the
// benchmarks that decode what the spoke sends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/src/codec/bit_writer.hpp"

namespace vey_bench {

using vey_protocol::codec::BitWriter;

inline void fixed(BitWriter& w, unsigned width, std::int32_t x, std::int32_t y, std::int32_t z) {
  for (std::int32_t c : {x, y, z}) w.bits(static_cast<std::uint32_t>(c), width);
}
inline void position(BitWriter& w, std::int64_t x) {
  w.signed_varint(x);
  w.signed_varint(-x / 3);
  w.signed_varint(x / 7);
}
inline void motion(BitWriter& w, int i) {
  w.signed_varint(-i);
  position(w, 100000 + i * 977);
  fixed(w, 17, 3000 + i, -200, 45);
  w.bits(1, 1);
  fixed(w, 17, 10, 0, -3);
  w.bits(1, 1);
  fixed(w, 13, 0, 40, 0);
  w.bits(0, 1);
  w.bits(3, 2);
  fixed(w, 12, 300, -20, 1000);
}

// One record of a realistic mix: mostly motion and state changes, some missiles and weapons.
inline void record(BitWriter& w, int i) {
  switch (i % 8) {
    case 0:
    case 1:
      w.bits(8, 5);  // ShipWhole
      w.varint(100 + i);
      motion(w, i);
      break;
    case 2:
      w.bits(9, 5);  // ShipChange
      w.varint(100 + i);
      fixed(w, 17, 500, -3, 0);
      fixed(w, 16, 0, 12, 0);
      break;
    case 3:
      w.bits(11, 5);  // Health
      w.varint(100 + i);
      w.varint(4000);
      w.varint(1200);
      w.signed_varint(-30);
      break;
    case 4:
      w.bits(13, 5);  // MissileWhole with a target motion
      w.varint(5000 + i);
      w.varint(2);
      w.varint(1);
      w.varint(100 + i);
      position(w, 200000 + i);
      fixed(w, 19, 60000, -1000, 20);
      w.bits(2, 3);
      w.signed_varint(-40);
      w.signed_varint(560);
      w.bits(1, 1);
      w.varint(3500);
      w.bits(0, 1);
      w.bits(1, 1);
      motion(w, i);
      break;
    case 5:
      w.bits(18, 5);  // PdFire
      w.varint(100 + i);
      w.varint(3);
      w.bits(1, 1);
      w.varint(5000 + i);
      w.signed_varint(-2);
      break;
    case 6:
      w.bits(17, 5);  // LockChange
      w.varint(100 + i);
      w.varint(200 + i);
      w.bits(1, 1);
      w.bits(0, 1);
      w.signed_varint(15);
      break;
    default:
      w.bits(19, 5);  // BeamShot
      w.varint(100 + i);
      w.varint(1);
      w.varint(200 + i);
      w.bits(1, 1);
      break;
  }
  w.finish();
}

// A server plaintext below 1172 bytes: a head with an ack, then groups of records.
inline std::vector<std::uint8_t> server_datagram(std::size_t& records) {
  std::vector<std::uint8_t> out;
  BitWriter head(out);
  head.bits(1, 1);
  head.varint(123456);
  head.varint(800);
  head.bits(0, 1);
  head.finish();
  records = 0;
  for (int g = 0; out.size() < 1000; ++g) {
    std::vector<std::uint8_t> body;
    for (int i = 0; i < 6; ++i, ++records) {
      BitWriter w(body);
      record(w, g * 6 + i);
    }
    BitWriter w(out);
    w.varint(900000 + g);
    w.varint(body.size());
    w.finish();
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace vey_bench
