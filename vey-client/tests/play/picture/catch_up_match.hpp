#pragma once
// Test support for the catch-up: data-parallel pools made once per size, and a busy match of
// 2,000 missiles that the digest test and the catch-up benchmark both fly.
//
//   static const CatchUpMatch match;
//   catch_up::catch_up(match.salvos, Waiting{}, match.context(), CatchUpMatch::kNow, pool_of(3));
#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "vey-client/src/play/picture/catch_up.hpp"
#include "vey-client/src/play/picture/kept.hpp"
#include "vey-client/tests/support/picture/fixture.hpp"

namespace vey_client::play::picture::testing {

// A pool of `threads` workers on detached threads; it lives for the rest of the process, so each
// size is made once. Not for concurrent callers.
inline vey_common::parallel::Pool* pool_of(std::size_t threads) {
  static std::map<std::size_t, vey_common::parallel::Pool*> pools;
  vey_common::parallel::Pool*& pool = pools[threads];
  if (pool != nullptr) return pool;
  vey_common::parallel::Pool::Builder builder{.threads = threads, .spawn = [](std::size_t, std::function<void()> loop, std::function<void()>) {
                                                std::thread(std::move(loop)).detach();
                                                return true;
                                              }};
  pool = vey_common::parallel::Pool::make(std::move(builder)).value();
  return pool;
}

// 50 salvos of 40 members from ten launchers at ten targets, launched 60 ticks before now. Ten
// launchers and ten targets each have a motion before the launches and one at now (the keep window
// holds the older one while it is still in force at the keep point).
struct CatchUpMatch {
  static constexpr Tick kNow = 10'000;
  static constexpr Tick kTicksBack = 60;
  static constexpr std::uint64_t kSalvos = 50;
  static constexpr std::uint64_t kMembers = 40;

  vey_protocol::ShownClasses classes = shown_classes();
  BodyFiles bodies = testing::bodies();
  KeptSecond kept;
  std::vector<Salvo> salvos;

  CatchUpMatch() {
    for (std::uint64_t s = 1; s <= 10; ++s) {
      for (const Tick t : {kNow - kTicksBack - 40, kNow}) {
        const int x = static_cast<int>(s) * 100'000;
        kept.push(ship(s), ShipMotion{t, segment(x, 0, 0, 640, 20)});
        kept.push(ship(100 + s), ShipMotion{t, segment(x, 640'000, 0, -640)});
      }
    }
    for (std::uint64_t i = 0; i < kSalvos; ++i) {
      const auto chain = launch(ship(1 + i % 10), 1'000 + i * kMembers, kMembers, ship(101 + i % 10), kNow - kTicksBack, 0);
      salvos.push_back(salvo(chain, kNow - kTicksBack));
    }
  }
  [[nodiscard]] FlightContext context() const { return FlightContext{&classes, &bodies, &kept}; }
};

}  // namespace vey_client::play::picture::testing
