// Decoding a full server datagram's records and encoding a client datagram. The "allocs" counter
// is the number of heap allocations per datagram (operator new is counted for the whole program).
#include <atomic>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/allocation_counter.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/session/client.hpp"
#include "protocol/src/session/groups.hpp"


namespace {

using vey_protocol::codec::BitWriter;

void fixed(BitWriter& w, unsigned width, std::int32_t x, std::int32_t y, std::int32_t z) {
  for (std::int32_t c : {x, y, z}) w.bits(static_cast<std::uint32_t>(c), width);
}
void position(BitWriter& w, std::int64_t x) {
  w.signed_varint(x);
  w.signed_varint(-x / 3);
  w.signed_varint(x / 7);
}
void motion(BitWriter& w, int i) {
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
void record(BitWriter& w, int i) {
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
std::vector<std::uint8_t> datagram(std::size_t& records) {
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

void BM_DecodeServerDatagram(benchmark::State& state) {
  std::size_t records = 0;
  const std::vector<std::uint8_t> plaintext = datagram(records);
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    auto split = vey_protocol::session::groups(plaintext);
    std::size_t decoded = 0;
    while (auto group = split->second.next()) {
      vey_protocol::codec::BitReader reader = (**group).reader();
      while (!reader.is_empty()) {
        auto r = vey_protocol::codec::decode(reader);
        benchmark::DoNotOptimize(r);
        ++decoded;
      }
    }
    if (decoded != records) state.SkipWithError("a record did not decode");
  }
  state.counters["bytes"] = static_cast<double>(plaintext.size());
  state.counters["records"] = static_cast<double>(records);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}
BENCHMARK(BM_DecodeServerDatagram);

void BM_EncodeClientDatagram(benchmark::State& state) {
  using namespace vey_protocol;
  std::vector<session::ReliableMessage> records;
  for (std::uint64_t i = 0; i < 4; ++i) {
    records.push_back({100 + i, session::client_record::Order{500 + i, Order{*ShipId::make(7 + i),
                                                                          command::Lock{*ShipId::make(300)}}}});
  }
  records.push_back({104, session::client_record::Order{504, Order{*ShipId::make(3),
                                                                     command::Missiles{MissileEngagement{*ShipId::make(9), NonZeroU16::make(4)}}}}});
  const session::Camera camera{*WirePosition::from_wire(1000, -2000, 3000), Direction{1000, -1000}, *NonZeroU16::make(900)};
  const session::ArrivalReport report{123456, 0xFFFF'0000'FFFF'0000ull, 9'000'000, 1500};
  std::vector<std::uint8_t> plaintext;
  plaintext.reserve(1172);
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    plaintext.clear();
    session::encode(plaintext, session::ClientDatagram{report, records, camera, 4'000'000});
    benchmark::DoNotOptimize(plaintext.data());
  }
  state.counters["bytes"] = static_cast<double>(plaintext.size());
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_EncodeClientDatagram);

}  // namespace
