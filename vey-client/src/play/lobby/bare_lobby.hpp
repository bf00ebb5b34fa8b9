#pragma once
// The bare entry's lobby requests: while on, the client asks the spoke for a team and a fleet.
// FIXME: turned on and off by the joins the UI asks for, but its step asks nothing yet; the
// requests come with their own work, which replaces this stand-in behind the same calls.
#include <chrono>

namespace vey_client::play::lobby {

class BareLobby {
 public:
  [[nodiscard]] bool is_on() const { return on_; }
  void turn_on() { on_ = true; }
  void turn_off() { on_ = false; }
  template <class State>
  void step(const State& /*play*/, std::chrono::steady_clock::time_point /*now*/) {}

 private:
  bool on_ = false;
};

}  // namespace vey_client::play::lobby
