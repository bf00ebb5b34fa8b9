/*
 * Maps the player's graphics level to and from its name, and to one quality level per knob.
 */
#include "vey-client/src/play/graphics/level.hpp"

namespace vey_client::play::graphics {

using vey_render::quality::kAllKnobs;
using vey_render::quality::Level;
using vey_render::quality::Quality;

std::optional<Graphics> graphics_named(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kGraphicsNames.size(); ++i) {
    // The position in the name list is the enum's value, so both must share one order.
    if (kGraphicsNames[i] == text) return static_cast<Graphics>(i);
  }
  return std::nullopt;
}

Quality quality(Graphics g) {
  // Knob order: RenderScale, Anisotropy, Residency, MeshDistance, Ribbons, ShieldHits, LightCount,
  // SmokeDetail.
  static constexpr std::uint8_t kLevels[4][8] = {
      {3, 0, 1, 3, 1, 1, 1, 0},
      {6, 1, 2, 4, 2, 1, 1, 1},
      {8, 2, 3, 5, 3, 1, 2, 2},
      {8, 3, 3, 5, 3, 1, 3, 2},
  };
  Quality q = Quality::highest();
  // Columns follow `kAllKnobs`: Medium's fourth entry sets MeshDistance to 4. A new knob needs a
  // column in each row.
  for (std::size_t k = 0; k < kAllKnobs.size(); ++k) q[kAllKnobs[k]] = Level{kLevels[static_cast<std::size_t>(g)][k]};
  return q;
}

}  // namespace vey_client::play::graphics
