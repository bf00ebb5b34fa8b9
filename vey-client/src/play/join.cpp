/*
 * Takes the joins asked for from the menu and from the bare entry. Each ask becomes a login that
 * take_asks passes to join, which either ignores it or leaves it in parts.wanted to start later.
 * Only a taken join switches the bare lobby, off for the menu and on for the bare entry, so an
 * ignored ask disturbs nothing.
 */
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/join.hpp"

#include "vey-client/src/play/play.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play");

namespace vey_client::play {

std::expected<join::JoinAsked, InnerAppFailure> Play::join(PlayParts& parts,
                                                           const vey_common::isolation::tree::SpawnTreeNode& node,
                                                           const vey_render::quality::Quality& quality,
                                                           session::Login login) {
  const bool playing = std::holds_alternative<state::Joining>(state) || std::holds_alternative<state::Linked>(state) ||
                       std::holds_alternative<state::Welcomed>(state);
  if (parts.wanted || playing) return join::JoinAsked::AlreadyPlaying;
  // Assets already held are reused by later joins. A failed start returns here, before
  // parts.wanted is set, so no join is left waiting.
  if (!parts.assets) {
    parts.assets.emplace(VEY_TRY(assets::Assets::start(node, parts.assets_folder), [&](assets::LoadFailure failure) {
      return assets::into_failure(std::move(failure), parts.data_folder, quality);
    }));
  }
  // Reset for every taken join; take_asks sets it to true afterwards for a menu ask.
  parts.screens.from_menu = false;
  parts.wanted = session::Join{std::move(login), std::chrono::nanoseconds{0}};
  return join::JoinAsked::Waiting;
}

std::expected<void, InnerAppFailure> Play::take_asks(PlayParts& parts,
                                                     const vey_common::isolation::tree::SpawnTreeNode& node,
                                                     const vey_render::quality::Quality& quality, UiAsks asks) {
  if (asks.menu) {
    const join::JoinAsked asked = VEY_TRY(join(parts, node, quality, session::Login{parts.spoke, std::move(*asks.menu)}));
    VEY_INFO(kMenuAsked, "asked"_f = join::name(asked));
    if (asked == join::JoinAsked::Waiting) {
      parts.lobby.turn_off();
      parts.screens.from_menu = true;
    }
  }
  // Handled after the menu ask: if both come at once, parts.wanted or a running session already
  // blocks this one, and the lobby stays as the menu ask left it.
  if (asks.bare) {
    const join::JoinAsked asked = VEY_TRY(join(parts, node, quality, session::Login{parts.spoke, std::move(*asks.bare)}));
    VEY_INFO(kBareAsked, "asked"_f = join::name(asked));
    if (asked == join::JoinAsked::Waiting) parts.lobby.turn_on();
  }
  return {};
}

}  // namespace vey_client::play
