#pragma once
// The shown match's judge of the network: stepped with every step of the play root while a match
// is shown.
// FIXME: judges nothing yet; the round trips, losses and bit rates it watches come with its own
// work, which replaces this stand-in behind the same calls.
#include <chrono>

namespace vey_client::play::session::watch {

class NetworkWatch {
 public:
  void step(std::chrono::steady_clock::time_point /*now*/) {}
};

}  // namespace vey_client::play::session::watch
