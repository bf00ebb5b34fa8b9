// The side a menu join is put on when its lobby first shows.
#include "vey-client/src/play/ui_step/auto_side.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::ui_step {
namespace {

namespace proto = vey_protocol;
namespace pt = picture::testing;

// A lobby of the viewer (player 1, in `own` seat) and others seated on Alpha and Bravo.
picture::Lobby lobby_of(proto::Seat own, int alpha, int bravo) {
  picture::Lobby lobby{{pt::player(1), pt::lobby_player(1, own)}};
  std::uint64_t next = 2;
  for (int i = 0; i < alpha; ++i, ++next) lobby.insert({pt::player(next), pt::lobby_player(next, proto::seat::Playing{proto::Team::Alpha})});
  for (int i = 0; i < bravo; ++i, ++next) {
    lobby.insert({pt::player(next), pt::lobby_player(next, proto::seat::Respawning{proto::Team::Bravo, 50})});
  }
  return lobby;
}

TEST(AutoSide, TheTeamWithFewerPlayersBravoOnATieNoneForASeatedViewer) {
  struct Case {
    const char* what;
    proto::Seat own;
    int alpha, bravo;
    std::optional<proto::Team> want;
  };
  const Case cases[] = {
      {"three and three", proto::seat::Lobby{}, 3, 3, proto::Team::Bravo},
      {"an empty lobby", proto::seat::Lobby{}, 0, 0, proto::Team::Bravo},
      {"Alpha short", proto::seat::Lobby{}, 1, 2, proto::Team::Alpha},
      {"Bravo short", proto::seat::Lobby{}, 2, 1, proto::Team::Bravo},
      {"waiting for the next match without a team", proto::seat::NextMatch{std::nullopt}, 1, 2, proto::Team::Alpha},
      {"already on a team", proto::seat::Playing{proto::Team::Alpha}, 0, 3, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(auto_side(lobby_of(c.own, c.alpha, c.bravo), pt::player(1)), c.want) << c.what;
}

}  // namespace
}  // namespace vey_client::play::ui_step
