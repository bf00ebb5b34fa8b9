#pragma once
// The burial cache of the drawn path legs: which stretches of a leg run inside rocks or stations,
// kept from one frame to the next under the leg's exact ends. Burial tests are costly (a leg
// against every rock and both stations), so a frame takes over every unchanged leg's stretches
// from the frame before, tests only new or moved legs, and tests a leg that occurs twice once.
//
//   legs.begin();                                        // the last frame's entries may move over
//   for (const Leg& leg : frame_legs) {
//     for (const Buried& stretch : legs.of(leg, [&](GridPos a, GridPos b) { return test(a, b); })) …
//   }
//   legs.end();                                          // entries of legs gone this frame drop
//
// Entries move between the two frames' maps as nodes, so a steady frame allocates nothing.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shader-common/src/units.hpp"

namespace vey_client::play::ui::buried {

using vey_shader_common::GridPos;

// One stretch of a leg inside a rock or a station, as fractions of the leg (0 at from, 1 at to).
struct Buried {
  float start = 0.0f;
  float end = 0.0f;
  friend bool operator==(const Buried&, const Buried&) = default;
};

// A leg by its exact ends.
using LegEnds = std::pair<GridPos, GridPos>;

struct LegHash {
  [[nodiscard]] std::size_t operator()(const LegEnds& leg) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h](std::int32_t v) {
      h ^= static_cast<std::uint32_t>(v);
      h *= 0x100000001b3ull;
      h ^= h >> 29;
    };
    mix(leg.first.x), mix(leg.first.y), mix(leg.first.z);
    mix(leg.second.x), mix(leg.second.y), mix(leg.second.z);
    return static_cast<std::size_t>(h);
  }
};

class BuriedLegs {
 public:
  using Map = std::unordered_map<LegEnds, std::vector<Buried>, LegHash>;

  // Starts a frame: the entries kept so far become those a leg of this frame may take over.
  void begin() {
    previous_.swap(current_);
    current_.clear();
  }
  // The leg's buried stretches: this frame's entry when the leg came earlier in the frame, else
  // the last frame's entry (moved over), else `burial(from, to)`, which enters the cache. The
  // reference holds until the next `begin`.
  template <class Burial>
  const std::vector<Buried>& of(const LegEnds& leg, Burial&& burial) {
    if (const auto here = current_.find(leg); here != current_.end()) return here->second;
    if (auto node = previous_.extract(leg); !node.empty()) return current_.insert(std::move(node)).position->second;
    ++tested_;
    return current_.emplace(leg, std::invoke(burial, leg.first, leg.second)).first->second;
  }
  // Ends the frame: the last frame's entries that no leg took over are dropped.
  void end() { previous_.clear(); }
  // Drops everything: a new field's first frame tests every leg.
  void clear() {
    previous_.clear();
    current_.clear();
    ++clears_;
  }
  // How many times the cache was cleared: stretches taken from it before the last clear are stale.
  [[nodiscard]] std::uint64_t clears() const { return clears_; }

  // The legs this frame holds, and how many burial tests were run since the cache was made.
  [[nodiscard]] std::size_t size() const { return current_.size(); }
  [[nodiscard]] std::uint64_t tested() const { return tested_; }

 private:
  Map current_;
  Map previous_;
  std::uint64_t tested_ = 0;
  std::uint64_t clears_ = 0;
};

}  // namespace vey_client::play::ui::buried
