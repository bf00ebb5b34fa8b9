// Decoding a full server datagram's records and encoding a client datagram. The "allocs" counter
// is the number of heap allocations per datagram (operator new is counted for the whole program).
#include <atomic>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/allocation_counter.hpp"
#include "bench/support/server_datagram.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/session/client.hpp"
#include "protocol/src/session/groups.hpp"


namespace {

using vey_bench::server_datagram;

void BM_DecodeServerDatagram(benchmark::State& state) {
  // The record count the datagram was built with; each iteration must reach it again.
  std::size_t records = 0;
  const std::vector<std::uint8_t> plaintext = server_datagram(records);
  // Taken after the plaintext is built, so building the input does not count towards allocs.
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    auto split = vey_protocol::session::groups(plaintext);
    std::size_t decoded = 0;
    // Groups are drawn until next() yields nothing, and each gets a bit reader of its own, which
    // decode has to move forward for the inner loop to end.
    while (auto group = split->second.next()) {
      vey_protocol::codec::BitReader reader = (**group).reader();
      while (!reader.is_empty()) {
        auto r = vey_protocol::codec::decode(reader);
        benchmark::DoNotOptimize(r);
        ++decoded;
      }
    }
    // Compares this iteration's number of decode calls with the expected count, so a run that
    // stops short or goes past it is reported as an error instead of a timing.
    if (decoded != records) state.SkipWithError("a record did not decode");
  }
  state.counters["bytes"] = static_cast<double>(plaintext.size());
  state.counters["records"] = static_cast<double>(records);
  // kAvgIterations divides the total by the iteration count: 3000 allocations over 1000 iterations
  // show as 3.
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}
BENCHMARK(BM_DecodeServerDatagram);

void BM_EncodeClientDatagram(benchmark::State& state) {
  using namespace vey_protocol;
  std::vector<session::ReliableMessage> records;
  // Gives 100 to 103 and 500 to 503, which the missile record below continues with 104 and 504.
  for (std::uint64_t i = 0; i < 4; ++i) {
    records.push_back({100 + i, session::client_record::Order{500 + i, Order{*ShipId::make(7 + i),
                                                                          command::Lock{*ShipId::make(300)}}}});
  }
  records.push_back({104, session::client_record::Order{504, Order{*ShipId::make(3),
                                                                     command::Missiles{MissileEngagement{*ShipId::make(9), NonZeroU16::make(4)}}}}});
  const session::Camera camera{*WirePosition::from_wire(1000, -2000, 3000), Direction{1000, -1000}, *NonZeroU16::make(900)};
  const session::ArrivalReport report{123456, 0xFFFF'0000'FFFF'0000ull, 9'000'000, 1500};
  std::vector<std::uint8_t> plaintext;
  // Reserved before the count is read, and clear() keeps the capacity, so the buffer adds no
  // allocations while the datagram fits in 1172 bytes.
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
  // An item here is one datagram, whereas the decode benchmark counts records.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_EncodeClientDatagram);

}  // namespace
