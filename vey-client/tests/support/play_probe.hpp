#pragma once
// The tests' way into the play root: its state, and the join asks that a frame's UI makes, taken
// without a frame. The window's app never needs them, so they stay off `Play`'s public face.
//
//   EXPECT_TRUE(std::holds_alternative<play::state::Joining>(PlayProbe::state(play)));
//   EXPECT_EQ(PlayProbe::join(play, {parts, node, gpu, now}, login), join::JoinAsked::Waiting);
#include <expected>

#include "vey-client/src/play/play.hpp"

namespace vey_client::play {

struct PlayProbe {
  [[nodiscard]] static PlayState& state(Play& play) { return play.state_; }
  [[nodiscard]] static const PlayState& state(const Play& play) { return play.state_; }
  [[nodiscard]] static Shown* shown(Play& play) { return play.shown(); }
  [[nodiscard]] static std::expected<join::JoinAsked, InnerAppFailure> join(Play& play, const StepContext& context,
                                                                            session::Login login) {
    return play.join(context, std::move(login));
  }
  [[nodiscard]] static std::expected<void, InnerAppFailure> take_asks(Play& play, const StepContext& context,
                                                                      UiAsks asks) {
    return play.take_asks(context, std::move(asks));
  }
};

}  // namespace vey_client::play
