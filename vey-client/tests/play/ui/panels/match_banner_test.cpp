// The match banner: the forfeit countdown while running, and none where no banner belongs.
#include "vey-client/src/play/ui/panels/match_banner.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/panel_harness.hpp"

namespace vey_client::play::ui::panels::match_banner {
namespace {

using testing::PanelHarness;
namespace status = vey_protocol::match_status;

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
              (Banner{"TEAM BRAVO HAS NO PLAYER CONNECTED", kAmber, {{c.line, kInk}}}));
  }
}

TEST(MatchBanner, NoBannerBeforeTheMatchOrWhileItRunsWithoutAForfeit) {
  for (const vey_protocol::MatchStatus& s : {vey_protocol::MatchStatus{status::NotStarted{}}, vey_protocol::MatchStatus{status::Starting{90}},
                                       vey_protocol::MatchStatus{status::Running{0, 5000, {}, std::nullopt}}}) {
    PanelHarness h;
    h.rig.h.c().status = s;
    h.rig.h.c().ended.result = vey_protocol::match_result::BothDestroyed{};
    if (std::holds_alternative<status::NotStarted>(s)) h.rig.h.c().ended = {};
    EXPECT_FALSE(match_banner(h.rig.view, {20, 0.0f})) << s.index();
  }
}

}  // namespace
}  // namespace vey_client::play::ui::panels::match_banner
