// The screen a frame shows, from the root's state and the open match's status, and where the
// in-match UI runs.
#include "vey-client/src/play/ui_step/screen.hpp"

#include <gtest/gtest.h>

namespace vey_client::play::ui_step {
namespace {

namespace proto = vey_protocol;

// Pins two linked choices: which screen a set of facts leads to, and under which screens the
// in-match UI keeps running. Without a match status, the join and the kept match decide; with one,
// the status decides together with the seat.
TEST(ScreenChoice, FollowsTheJoinTheKeptMatchAndTheMatchStatus) {
  // The rows hold pointers to these four statuses, so they must outlive the table.
  const proto::MatchStatus waiting = proto::match_status::NotStarted{};
  const proto::MatchStatus counting = proto::match_status::Starting{100};
  const proto::MatchStatus running = proto::match_status::Running{100, 2000, {{1, 1}, {1, 1}}, std::nullopt};
  const proto::MatchStatus over = proto::match_status::Ended{3000, proto::match_result::TimeUp{}};
  struct Case {
    const char* what;
    ScreenFacts facts;
    ScreenKind want;
  };
  // Facts a row leaves out keep their defaults, so a row names only what matters to it. The two
  // running rows differ in the seat alone, and that moves the screen from Match to Lobby.
  const Case cases[] = {
      {"no session, no join", {}, ScreenKind::Menu},
      {"rejoining stopped, the lost match kept", {.match_kept = true}, ScreenKind::Menu},
      {"a join waiting for its backoff", {.join = true}, ScreenKind::Connecting},
      {"a join with the lost match kept", {.join = true, .match_kept = true}, ScreenKind::Reconnecting},
      {"waiting to start", {.status = &waiting, .seated = true}, ScreenKind::Lobby},
      {"counting down", {.status = &counting, .seated = true}, ScreenKind::Lobby},
      {"running, seated", {.status = &running, .seated = true}, ScreenKind::Match},
      {"running, no seat on a team", {.status = &running}, ScreenKind::Lobby},
      {"over", {.status = &over, .seated = true}, ScreenKind::End},
  };
  for (const Case& c : cases) EXPECT_EQ(screen_kind(c.facts), c.want) << c.what;
}

TEST(ScreenChoice, TheInMatchUiRunsUnderTheMatchAndTheReconnectingPanelOnly) {
  EXPECT_TRUE(match_ui_runs(ScreenKind::Match));
  EXPECT_TRUE(match_ui_runs(ScreenKind::Reconnecting));
  // Goes through the other screens one by one; the number in the message tells which of them
  // failed.
  for (const ScreenKind hides : {ScreenKind::Menu, ScreenKind::Connecting, ScreenKind::Lobby, ScreenKind::End}) {
    EXPECT_FALSE(match_ui_runs(hides)) << int(hides);
  }
}

}  // namespace
}  // namespace vey_client::play::ui_step
