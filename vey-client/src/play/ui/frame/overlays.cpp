// "ui.overlays": the parts of the overlays that follow the viewer and the settings: who the viewer
// is and on which team, the three relation styles, the velocity leaders and the switches.
#include "vey-client/src/play/ui/frame/steps.hpp"

namespace vey_client::play::ui::frame::steps {

namespace {

// Packed RGBA, red in the low byte, as the overlay takes colours.
constexpr std::uint32_t packed(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

constexpr float kRelationWidth = 1.5f;
constexpr std::uint32_t kOwn = packed(120, 184, 255, 255);
constexpr std::uint32_t kFriendly = packed(143, 224, 138, 255);
constexpr std::uint32_t kEnemy = packed(255, 90, 74, 255);
// Every other player's ship, for a viewer on no team.
constexpr std::uint32_t kNeutral = packed(236, 239, 241, 255);
constexpr float kLeaderSeconds = 10.0f;

}  // namespace

void viewer_overlays(const Ui& ui, const FrameIn& in, vey_render::overlay::Overlays& overlays) {
  const auto team = in.view.team();
  overlays.viewer = in.view.contents().viewer;
  overlays.team = team.value_or(vey_protocol::Team::Bravo);
  overlays.own = {kOwn, kRelationWidth};
  overlays.friendly = {team ? kFriendly : kNeutral, kRelationWidth};
  overlays.enemy = {team ? kEnemy : kNeutral, kRelationWidth};
  overlays.leader_s = in.settings.velocity_leaders ? std::optional<float>(kLeaderSeconds) : std::nullopt;
  overlays.class_icons = in.settings.class_icons;
  overlays.drop_lines = in.settings.drop_lines;
  overlays.path_editing = std::holds_alternative<drafting::Path>(ui.drafting) || ui.move.has_value();
}

}  // namespace vey_client::play::ui::frame::steps
