// The match banner: the forfeit countdown while running, the last result once ended and back in
// the lobby after it, and none where no banner belongs.
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/match_banner.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/panel_harness.hpp"

namespace vey_client::play::ui::panels::match_banner {
namespace {

using testing::PanelHarness;
namespace status = vey_protocol::match_status;

// The seconds left are rounded up, at 20 ticks a second. From tick 19.8 to the forfeit at tick 80
// there are 60.2 ticks, or 3.01 s, which reads 4; from tick 20 there are 60 ticks, exactly 3. Half
// a tick before the end still reads 1, and a tick already passed is held at 0 instead of going
// negative.
TEST(MatchBanner, AForfeitDueCountsWholeSecondsUpToItsTick) {
  const struct {
    vey_render::view::RenderTime time;
    const char* line;
  } cases[] = {
      {{19, 0.8f}, "It forfeits in 4 s"},  // 3.01 s ahead
      {{20, 0.0f}, "It forfeits in 3 s"},  // exactly 3 s
      {{79, 0.5f}, "It forfeits in 1 s"},
      {{100, 0.0f}, "It forfeits in 0 s"},  // passed
  };
  for (const auto& c : cases) {
    PanelHarness h;
    h.rig.h.c().status = status::Running{0, 5000, {}, vey_protocol::ForfeitDue{vey_protocol::Team::Bravo, 80}};
    EXPECT_EQ(match_banner(h.rig.view, c.time),
              (Banner{"TEAM BRAVO HAS NO PLAYER CONNECTED", palette::kAmber, {{c.line, palette::kText}}}));
  }
}

TEST(MatchBanner, NoBannerBeforeTheMatchOrWhileItRunsWithoutAForfeit) {
  for (const vey_protocol::MatchStatus& s : {vey_protocol::MatchStatus{status::NotStarted{}}, vey_protocol::MatchStatus{status::Starting{90}},
                                       vey_protocol::MatchStatus{status::Running{0, 5000, {}, std::nullopt}}}) {
    PanelHarness h;
    h.rig.h.c().status = s;
    // With a result on record, the starting and running cases prove that a record alone raises no
    // banner: the status decides.
    h.rig.h.c().ended.result = vey_protocol::match_result::BothDestroyed{};
    // Before the match the record has to be empty, because a not-started status with a result on
    // record is the lobby case, which does show a banner.
    if (std::holds_alternative<status::NotStarted>(s)) h.rig.h.c().ended = {};
    EXPECT_FALSE(match_banner(h.rig.view, {20, 0.0f})) << s.index();
  }
}

// The title depends on the viewer's team and the reason on the result alone. StationDestroyed and
// Forfeited carry the losing team, while TimeUp carries the winning one, or none for a draw, so
// the same team value can mean either outcome.
TEST(MatchBanner, TheResultBannerNamesTheOutcomeAndItsReason) {
  namespace result = vey_protocol::match_result;
  using vey_protocol::Team;
  using picture::EndTeam;
  const struct {
    EndTeam viewer;
    vey_protocol::MatchResult result;
    const char* title;
    const char* reason;
  } cases[] = {
      {EndTeam::Alpha, result::StationDestroyed{Team::Bravo}, "VICTORY", "Team Alpha wins: it destroyed team Bravo's station"},
      {EndTeam::Bravo, result::StationDestroyed{Team::Bravo}, "DEFEAT", "Team Alpha wins: it destroyed team Bravo's station"},
      {EndTeam::Alpha, result::BothDestroyed{}, "DRAW", "A draw: both stations fell on the same tick"},
      {EndTeam::Bravo, result::TimeUp{Team::Bravo}, "VICTORY",
       "Team Bravo wins: its station kept more of its hull when the time ran out"},
      {EndTeam::Alpha, result::TimeUp{std::nullopt}, "DRAW", "A draw: both stations kept the same share of their hull"},
      {EndTeam::Alpha, result::Forfeited{Team::Alpha}, "DEFEAT",
       "Team Bravo wins: team Alpha forfeited, with no player connected"},
      {EndTeam::NoTeam, result::Forfeited{Team::Alpha}, "MATCH OVER",
       "Team Bravo wins: team Alpha forfeited, with no player connected"},
  };
  for (const auto& c : cases) {
    PanelHarness h;
    // The viewer's team goes in through this record and not through the status, so the title can
    // be told from the record even after the status has moved on.
    h.rig.h.c().ended = picture::MatchEnd{7, c.result, c.viewer};
    h.rig.h.c().status = status::Ended{900, c.result};
    EXPECT_EQ(match_banner(h.rig.view, {20, 0.0f}), (Banner{c.title, palette::kText, {{c.reason, palette::kText}}})) << c.reason;
    // Back in the lobby the same result stays up, with a grey line saying so.
    h.rig.h.c().status = status::NotStarted{};
    EXPECT_EQ(match_banner(h.rig.view, {20, 0.0f}),
              (Banner{c.title, palette::kText, {{c.reason, palette::kText}, {"Back in the lobby", palette::kMuted}}}))
        << c.reason;
  }
  PanelHarness h;
  // The title needs the record, so an ended status that carries a result is still not enough for a
  // banner.
  h.rig.h.c().status = status::Ended{900, result::BothDestroyed{}};
  EXPECT_FALSE(match_banner(h.rig.view, {20, 0.0f})) << "an ended match without a record of it";
}

}  // namespace
}  // namespace vey_client::play::ui::panels::match_banner
