#pragma once
// The quality governor: after each drawn frame it may lower or raise the quality of the views and
// ask the spoke for another bit rate.
// FIXME: built switched off and nothing switches it on; its judging comes with its own work.
#include <cstdint>
#include <optional>

#include "vey-render/src/quality/quality.hpp"

namespace vey_client::play::governor {

inline constexpr std::uint32_t kTargetFps = 60;

// The governor's output: the bit rate to ask the spoke for and the quality to draw at.
struct Verdict {
  std::optional<std::uint32_t> requested_bps;
  vey_render::quality::Quality quality;
};

class Governor {
 public:
  // Starts at `starting` with a target of 60 frames a second and no history; off.
  [[nodiscard]] static Governor off(vey_render::quality::Quality starting) { return Governor(starting); }
  [[nodiscard]] bool is_on() const { return false; }
  [[nodiscard]] const vey_render::quality::Quality& starting() const { return starting_; }

 private:
  explicit Governor(vey_render::quality::Quality starting) : starting_(starting) {}
  vey_render::quality::Quality starting_;
};

}  // namespace vey_client::play::governor
