// The end's decision, a stuck path found first, and the loop's sleep while a session is under way.
#include "vey-client/src/decide/decide.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/supervisor/supervisor.hpp"
#include "vey-common/src/error/json_text.hpp"

namespace vey_client::decide {
namespace {

using namespace std::chrono_literals;

Stuck stuck_at(std::string path) { return Stuck::sorted({{std::move(path), 3s}}); }

TEST(Decide, QuitIsCleanAnExitKeepsItsNoticeAndFailuresShowTheErrorExit) {
  EXPECT_TRUE(std::holds_alternative<decision::CleanQuit>(decide(ending::Quit{})));

  auto exit = decide(ending::Exit{ErrorExit{notice::player_notice::MissingInstall{}, std::nullopt}});
  ASSERT_TRUE(std::holds_alternative<ErrorExit>(exit));
  EXPECT_TRUE(std::holds_alternative<notice::player_notice::MissingInstall>(std::get<ErrorExit>(exit).notice));
  EXPECT_EQ(decided_error(exit), nullptr);

  struct Case {
    Ending ending;
    std::string_view type;
  };
  Case cases[] = {
      {ending::Panicked{vey_common::isolation::Panicked{"boom", std::unexpected(vey_common::isolation::MissingCapture(
                                                                     vey_common::isolation::NoMatch{}))}},
       "vey_common::isolation::Panicked"},
      {ending::Gpu{vey_render::gpu::OutOfMemory{"heap"}}, "vey_render::gpu::GpuFailure"},
      {ending::Stuck{stuck_at("a/b")}, "vey_common::isolation::record::Stuck"},
      {ending::Poisoned{{"open link"}}, "vey_common::isolation::Poisoned"},
  };
  for (auto& c : cases) {
    auto decided = decide(std::move(c.ending));
    ASSERT_TRUE(std::holds_alternative<ErrorExit>(decided)) << c.type;
    EXPECT_TRUE(std::holds_alternative<notice::player_notice::ErrorExit>(std::get<ErrorExit>(decided).notice));
    ASSERT_NE(decided_error(decided), nullptr);
    EXPECT_EQ(decided_error(decided)->type_name(), c.type);
  }
}

TEST(BesideEarly, AStuckPathFirstSupersedesAllButAQuit) {
  auto none = beside_early(std::nullopt, ending::Poisoned{{"x"}});
  EXPECT_TRUE(std::holds_alternative<ending::Poisoned>(none.ending));
  EXPECT_FALSE(none.beside);

  auto quit = beside_early(stuck_at("inner-app/t"), ending::Quit{});
  EXPECT_TRUE(std::holds_alternative<ending::Quit>(quit.ending));
  EXPECT_EQ(quit.beside, stuck_at("inner-app/t"));

  auto poisoned = beside_early(stuck_at("inner-app/t"), ending::Poisoned{{"x"}});
  ASSERT_TRUE(std::holds_alternative<ending::Stuck>(poisoned.ending));
  EXPECT_EQ(std::get<ending::Stuck>(poisoned.ending).stuck, stuck_at("inner-app/t"));
  EXPECT_FALSE(poisoned.beside);

  auto exit = beside_early(stuck_at("p"), ending::Exit{ErrorExit::unexpected(vey_common::error::escalate(
                                                   vey_common::isolation::Poisoned{"y"}))});
  EXPECT_TRUE(std::holds_alternative<ending::Stuck>(exit.ending));
}

TEST(WakePlan, WaitsUntilTheLatestWakePlus50MsOnlyWhileASessionIsUnderWay) {
  using os::event_loop::control_flow::Wait;
  using os::event_loop::control_flow::WaitUntil;
  const supervisor::Instant wake{std::chrono::seconds(1000)};
  EXPECT_EQ(supervisor::wake_plan(true, wake), os::event_loop::ControlFlow(WaitUntil{wake + 50ms}));
  EXPECT_EQ(supervisor::wake_plan(false, wake), os::event_loop::ControlFlow(Wait{}));
  // An instant 50 ms cannot be added to: until events.
  EXPECT_EQ(supervisor::wake_plan(true, supervisor::Instant::max() - 49ms), os::event_loop::ControlFlow(Wait{}));
  EXPECT_EQ(supervisor::wake_plan(true, supervisor::Instant::max() - 50ms),
            os::event_loop::ControlFlow(WaitUntil{supervisor::Instant::max()}));
}

}  // namespace
}  // namespace vey_client::decide
