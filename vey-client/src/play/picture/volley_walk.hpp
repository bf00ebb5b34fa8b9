#pragma once
// The volleys of a run of chains, looked up as `Missiles::volley` looks each one up. The frame asks
// for every read-back volley in the read-back's order, which mostly ascends: the walk moves on a
// few chains from the last one found before it searches the table.
//
//   VolleyWalk walk(contents.missiles);
//   for (const auto& read : read_back) if (const auto facts = walk.volley(read.id)) …
//
// The walk reads the table as it stands: it must not outlive a change of the missiles.
#include <map>
#include <optional>

#include "vey-client/src/play/picture/missiles.hpp"

namespace vey_client::play::picture {

// The volley of a held chain; none while none of its missiles is live.
[[nodiscard]] std::optional<Volley> volley_of(const HeldChain& held);

class VolleyWalk {
 public:
  explicit VolleyWalk(const Missiles& missiles) : chains_(missiles.chains()), at_(chains_.begin()) {}

  // What `Missiles::volley(chain)` gives.
  [[nodiscard]] std::optional<Volley> volley(MissileId chain);

 private:
  const std::map<MissileId, HeldChain>& chains_;
  std::map<MissileId, HeldChain>::const_iterator at_;
};

}  // namespace vey_client::play::picture
