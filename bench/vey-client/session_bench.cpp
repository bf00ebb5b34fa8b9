// Datagrams decoded a second by the session's body, beside the bare loop over the same plaintext's
// groups and records (which keeps the records as the body does). The body adds the link's event,
// the batch and its channel; the goal is at least 0.8 of the bare loop, and 100,000 datagrams a
// second on one core. Each datagram is a full one: about 1,100 bytes of plaintext (a 1,200-byte
// datagram on the wire) with a mix of ship, missile and weapon records.
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/server_datagram.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/session/groups.hpp"
#include "vey-client/src/play/session/session.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"

namespace {

namespace session = vey_client::play::session;
namespace client = vey_transport::client;

// Datagrams that wait on the link per round: a few, as with a main thread that keeps up. (A round of
// hundreds left waiting costs several times more a datagram: their fresh record storage is faulted in
// page by page, and handed back to the system when the round is dropped.)
constexpr std::size_t kRound = 4;

void BM_BareGroupsAndDecode(benchmark::State& state) {
  std::size_t records = 0;
  const std::vector<std::uint8_t> plaintext = vey_bench::server_datagram(records);
  session::Records kept;
  for (auto _ : state) {
    kept.clear();
    auto split = vey_protocol::session::groups(plaintext);
    while (auto group = split->second.next()) {
      vey_protocol::codec::BitReader reader = (**group).reader();
      while (!reader.is_empty()) kept.emplace_back((**group).tick, *vey_protocol::codec::decode(reader));
    }
    if (kept.size() != records) state.SkipWithError("a record did not decode");
    benchmark::DoNotOptimize(kept.data());
  }
  state.counters["bytes"] = static_cast<double>(plaintext.size());
  state.counters["records"] = static_cast<double>(records);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BareGroupsAndDecode);

void BM_DecodeLink(benchmark::State& state) {
  std::size_t records = 0;
  const std::vector<std::uint8_t> plaintext = vey_bench::server_datagram(records);
  // Read once, as the transport reads each datagram's head before it hands the datagram on.
  const auto split = vey_protocol::session::groups(plaintext).value();
  const vey_common::isolation::testing::RootTree tree("bench");
  std::size_t datagrams = 0;
  for (auto _ : state) {
    // The round's datagrams and the link's end wait on the link, as the receive task leaves them.
    state.PauseTiming();
    auto [link, end] = client::make_link(nullptr);
    for (std::size_t i = 0; i < kRound; ++i) {
      static_cast<void>(end.events.try_send(client::link_event::Payload{
          client::PayloadBytes(plaintext), i, std::chrono::steady_clock::now(), {}, split.first, split.second.offset()}));
    }
    static_cast<void>(end.events.try_send(client::link_event::Finished{client::link_ended::Backlog{}}));
    auto [sender, receiver] = vey_common::runtime::channel<session::SessionEvent>(session::kSessionEventCapacity);
    state.ResumeTiming();

    benchmark::DoNotOptimize(session::decode_link(tree.root(), link.events, sender));

    // The main thread's side: taking and dropping the batches is not the session's work.
    state.PauseTiming();
    std::size_t batches = 0;
    while (auto event = receiver.try_recv()) {
      if (const auto* batch = std::get_if<session::session_event::Batch>(&*event)) {
        if (batch->batch.records.size() != records) state.SkipWithError("a record did not decode");
        ++batches;
      }
    }
    if (batches != kRound) state.SkipWithError("a datagram went missing");
    datagrams += batches;
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(plaintext.size());
  state.counters["records"] = static_cast<double>(records);
  state.SetItemsProcessed(static_cast<std::int64_t>(datagrams));
}
BENCHMARK(BM_DecodeLink)->Unit(benchmark::kMillisecond);

}  // namespace
