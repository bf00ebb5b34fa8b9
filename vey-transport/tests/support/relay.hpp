#pragma once
// A UDP relay for tests, on 127.0.0.1, between one client and one server: each datagram that it
// passes on, either way, it may lose, hold back for a while (so that datagrams overtake each other)
// or pass on twice, each by a draw from one generator seeded by the test; during a blackout it loses
// everything. It records every datagram with what it did to it, and the order in which the copies
// left it, so that a test can tell exactly what the other side was given.
//
//   LossyRelay relay(spoke.endpoint(), {.seed = seed, .loss = 0.1, .duplication = 0.1,
//                                       .jitter = std::chrono::milliseconds(50)});
//   SCOPED_TRACE(relay.describe());        // the seed goes with every failure's message
//   join(transport, relay.endpoint(), opening);
//   relay.black_out(std::chrono::milliseconds(1500));
//
// The draws are made in the order the datagrams reach the relay, four per datagram whatever their
// fate, so a seed replays the same decisions for the same sequence of datagrams.
#include <asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace vey_transport::testing {

using RelayClock = std::chrono::steady_clock;

struct RelayOptions {
  std::uint64_t seed = 0;
  double loss = 0;         // the chance that a datagram is lost
  double duplication = 0;  // the chance that a datagram not lost is passed on twice
  // Each copy is held back for a time drawn evenly from zero to this.
  std::chrono::milliseconds jitter{0};
  // Datagrams that are never lost by chance (a blackout still loses them); none when empty.
  std::function<bool(std::span<const std::uint8_t>)> spared;
};

enum class Way { ToServer, ToClient };
enum class Fate { Lost, BlackedOut, Passed, Doubled };

struct Relayed {
  Way way;
  Fate fate;
  RelayClock::time_point arrival;
  std::vector<std::uint8_t> bytes;
};

class LossyRelay {
 public:
  LossyRelay(asio::ip::udp::endpoint server, RelayOptions options);
  ~LossyRelay();
  LossyRelay(const LossyRelay&) = delete;
  LossyRelay& operator=(const LossyRelay&) = delete;

  // Where the client sends: the relay answers it from here with what the server sends.
  [[nodiscard]] asio::ip::udp::endpoint endpoint() const;
  // Loses every datagram that reaches the relay, either way, for `how_long` from now.
  void black_out(RelayClock::duration how_long);

  // Every datagram that reached the relay, in the order it did.
  [[nodiscard]] std::vector<Relayed> relayed() const;
  // The copies passed on, as indices into `relayed()`, in the order they left the relay (a doubled
  // datagram's index comes twice).
  [[nodiscard]] std::vector<std::size_t> passed_on() const;
  // The seed and the settings, for a failure's message.
  [[nodiscard]] std::string describe() const;

 private:
  struct Held {
    RelayClock::time_point due;
    std::uint64_t order;  // keeps copies due at the same instant in the order they were drawn
    std::size_t index;
  };

  void run();
  void take(int fd, Way way, RelayClock::time_point now);
  void pass_due(RelayClock::time_point now);

  RelayOptions options_;
  int front_;  // the client's side
  int back_;   // the server's side
  std::uint16_t port_;
  std::vector<std::uint8_t> server_;                // sockaddr bytes of the server
  std::vector<std::uint8_t> client_;                // sockaddr bytes of the client, once it sent
  std::mt19937_64 draws_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Relayed> relayed_;
  std::vector<std::size_t> passed_on_;
  std::vector<Held> held_;  // a heap on `due`, then `order`
  std::uint64_t next_order_ = 0;
  RelayClock::time_point dark_until_{};
  std::thread thread_;
};

}  // namespace vey_transport::testing
