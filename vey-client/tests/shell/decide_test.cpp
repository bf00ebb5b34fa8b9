// The end's decision, a stuck path found first, and the loop's sleep while a session is under way.
#include "vey-client/src/decide/decide.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/command_line/command_line.hpp"
#include "vey-client/src/command_line/launch.hpp"
#include "vey-client/src/supervisor/supervisor.hpp"
#include "vey-common/src/error/json_text.hpp"

namespace vey_client::decide {
namespace {

using namespace std::chrono_literals;

// Two calls with the same path give equal values, which lets the tests below compare a whole Stuck
// with a newly made one.
Stuck stuck_at(std::string path) { return Stuck::sorted({{std::move(path), 3s}}); }

// A panic with the message "boom" and, in place of a capture, the reason why there is none.
vey_common::isolation::Panicked a_panic() {
  return vey_common::isolation::Panicked{
      "boom", std::unexpected(vey_common::isolation::MissingCapture(vey_common::isolation::NoMatch{}))};
}

// The circumstances after `lasted` of a run whose window saw `focus` in that order.
Circumstances after(std::uint32_t attempt, std::chrono::nanoseconds lasted, std::initializer_list<bool> focus = {},
                    bool foreground_flag = false) {
  // The focus events are replayed in the order given, and now() is read only after the last of
  // them, as at the moment of a decision.
  Foreground foreground(attempt, foreground_flag);
  for (const bool f : focus) foreground.focused(f);
  return Circumstances{attempt, lasted, foreground.now()};
}

TEST(Decide, QuitIsCleanAndAnExitKeepsItsNoticeWhateverTheAttempt) {
  EXPECT_TRUE(std::holds_alternative<decision::CleanQuit>(decide(ending::Quit{}, after(1, 1s))));
  // The third attempt is included because a failure that early would no longer be relaunched; an
  // Exit must give the same result for each attempt.
  for (const std::uint32_t attempt : {1u, 2u, 3u}) {
    auto exit = decide(ending::Exit{ErrorExit{notice::player_notice::MissingInstall{}, std::nullopt}}, after(attempt, 1s));
    ASSERT_TRUE(std::holds_alternative<ErrorExit>(exit));
    EXPECT_TRUE(std::holds_alternative<notice::player_notice::MissingInstall>(std::get<ErrorExit>(exit).notice));
    // The ErrorExit was made with nullopt for its error, so there is nothing to point to.
    EXPECT_EQ(decided_error(exit), nullptr);
  }
}

// The limit belongs to the later side: attempt 3 ending at exactly 300 s starts the count again
// with successor 2, while at 299.9 s it gets the notice. Attempt 2 one nanosecond short of 300 s
// still counts on to 3.
TEST(Decide, FailuresRelaunchUntilTheThirdAttemptOfTheFirst300Seconds) {
  const struct {
    std::uint32_t attempt;
    std::chrono::nanoseconds lasted;
    std::optional<std::uint32_t> successor;  // absent: the error-exit notice
  } cases[] = {
      {1, 10s, 2},
      {2, 10s, 3},
      {3, 10s, std::nullopt},
      {3, 300s, 2},
      {3, 299900ms, std::nullopt},
      {7, 300s + 1ns, 2},
      {2, 299999999999ns, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "attempt " << c.attempt << " after " << c.lasted.count() << " ns");
    auto decided = decide(ending::Panicked{a_panic()}, after(c.attempt, c.lasted));
    // Checked before the branch, because the panic must be carried by the notice as well as by a
    // relaunch.
    ASSERT_NE(decided_error(decided), nullptr);
    EXPECT_EQ(decided_error(decided)->type_name(), "vey_common::isolation::Panicked");
    if (!c.successor) {
      ASSERT_TRUE(std::holds_alternative<ErrorExit>(decided));
      EXPECT_TRUE(std::holds_alternative<notice::player_notice::ErrorExit>(std::get<ErrorExit>(decided).notice));
      // A case without a successor holds an ErrorExit, so reading a Relaunch from it below would
      // throw.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Relaunch>(decided));
    EXPECT_EQ(std::get<Relaunch>(decided).attempt, *c.successor);
  }
}

TEST(Decide, EveryFailureKindRelaunchesCarryingItsErrorAndOnlyALostDeviceSaysSo) {
  struct Case {
    Ending ending;
    std::string_view type;
    bool after_device_lost;
  };
  // A lost device and exhausted memory share the type name GpuFailure, so `after_device_lost` has
  // to come from the variant inside and cannot be told from the name.
  Case cases[] = {
      {ending::Panicked{a_panic()}, "vey_common::isolation::Panicked", false},
      {ending::Gpu{vey_render::gpu::DeviceLost{vey_render::gpu::LostReason::Unknown, "gone"}},
       "vey_render::gpu::GpuFailure", true},
      {ending::Gpu{vey_render::gpu::OutOfMemory{"heap"}}, "vey_render::gpu::GpuFailure", false},
      {ending::Stuck{stuck_at("a/b")}, "vey_common::isolation::record::Stuck", false},
      {ending::Poisoned{{"open link"}}, "vey_common::isolation::Poisoned", false},
  };
  // A non-const reference, because each ending is moved into decide(); only `type` and the flag
  // are read from the case afterwards.
  for (auto& c : cases) {
    auto decided = decide(std::move(c.ending), after(1, 1s));
    ASSERT_TRUE(std::holds_alternative<Relaunch>(decided)) << c.type;
    const auto& relaunch = std::get<Relaunch>(decided);
    EXPECT_EQ(relaunch.error.type_name(), c.type);
    EXPECT_EQ(relaunch.after_device_lost, c.after_device_lost) << c.type;
    // Compares addresses: decided_error() points into the decision itself and makes no copy, so
    // the pointer is good only as long as `decided` lives.
    EXPECT_EQ(decided_error(decided), &relaunch.error);
  }
}

// Until the window first gains the focus, a first start or the flag counts as foreground, and a
// loss in that time changes nothing. After that the latest event decides: {true, false} gives
// false even for a first start.
TEST(Decide, TheSuccessorIsForegroundAsTheWindowStoodAtTheDecision) {
  const struct {
    const char* name;
    Circumstances circumstances;
    bool foreground;
  } cases[] = {
      {"a first start whose window never had the focus", after(1, 1s), true},
      {"a first start that lost the focus before it ever had it", after(1, 1s, {false}), true},
      {"a successor without --foreground whose window never had the focus", after(2, 1s), false},
      {"a successor without --foreground whose window has the focus", after(2, 1s, {true}), true},
      {"a successor with --foreground whose window never had the focus", after(2, 1s, {}, true), true},
      {"a first start whose window had the focus and lost it", after(1, 1s, {true, false}), false},
      {"a first start whose window lost the focus and has it again", after(1, 1s, {true, false, true}), true},
  };
  for (const auto& c : cases) {
    // Poisoned stands for any failure that relaunches here; only the circumstances differ between
    // the cases.
    auto decided = decide(ending::Poisoned{{"x"}}, c.circumstances);
    ASSERT_TRUE(std::holds_alternative<Relaunch>(decided)) << c.name;
    EXPECT_EQ(std::get<Relaunch>(decided).foreground, c.foreground) << c.name;
  }
}

TEST(Successor, TheArgumentsParseBackToTheSameLaunch) {
  const struct {
    std::filesystem::path data_dir;
    std::uint32_t attempt;
    bool foreground;
    // The folders are chosen to be awkward: bytes that are not valid UTF-8, and a name that looks
    // like an option. 4294967295 is the greatest unsigned 32-bit attempt.
    bool after_device_lost;
  } cases[] = {
      {"/home/p/.local/share/vey-client", 2, true, false},
      {"/data/\xff\xfe not UTF-8", 3, false, true},
      {"--attempt", 4294967295u, true, true},
      {std::filesystem::path(std::string("/d/\xc3(")), 2, false, false},
  };
  for (const auto& c : cases) {
    // The launch's own attempt is 1, which no case uses, so a successor() that passed on its own
    // number instead of its argument would fail.
    command_line::Launch launch{.data_dir = c.data_dir, .assets_dir = "/a", .attempt = 1};
    const auto args = launch.successor(c.attempt, c.foreground, c.after_device_lost);
    EXPECT_EQ(args[0], "--data-dir");
    // native() compares the raw bytes, so a conversion that replaced \xff or a lone \xc3 would
    // show here.
    EXPECT_EQ(args[1], c.data_dir.native()) << "the folder's bytes as they are";
    const auto line = command_line::CommandLine::parse(args);
    // An assertion, since `*line` below may be read only when the parse succeeded.
    ASSERT_TRUE(line.has_value()) << c.data_dir;
    EXPECT_EQ(*line, (command_line::CommandLine{c.data_dir, c.attempt, c.foreground, c.after_device_lost}));
  }
}

TEST(BesideEarly, AStuckPathFirstSupersedesAllButAQuit) {
  // With no stuck path the ending passes through unchanged and nothing is put beside it.
  auto none = beside_early(std::nullopt, ending::Poisoned{{"x"}});
  EXPECT_TRUE(std::holds_alternative<ending::Poisoned>(none.ending));
  EXPECT_FALSE(none.beside);

  auto quit = beside_early(stuck_at("inner-app/t"), ending::Quit{});
  EXPECT_TRUE(std::holds_alternative<ending::Quit>(quit.ending));
  // The quit stays the ending, but the stuck path is not lost: it is handed back in `beside`.
  EXPECT_EQ(quit.beside, stuck_at("inner-app/t"));

  auto poisoned = beside_early(stuck_at("inner-app/t"), ending::Poisoned{{"x"}});
  ASSERT_TRUE(std::holds_alternative<ending::Stuck>(poisoned.ending));
  EXPECT_EQ(std::get<ending::Stuck>(poisoned.ending).stuck, stuck_at("inner-app/t"));
  // The stuck path has become the ending itself, so it must not be given a second time beside it.
  EXPECT_FALSE(poisoned.beside);

  // An Exit that carries an unexpected error gives way to the stuck path just as Poisoned does.
  auto exit = beside_early(stuck_at("p"), ending::Exit{ErrorExit::unexpected(vey_common::error::escalate(
                                                   vey_common::isolation::Poisoned{"y"}))});
  EXPECT_TRUE(std::holds_alternative<ending::Stuck>(exit.ending));
}

TEST(WakePlan, WaitsUntilTheLatestWakePlus50MsOnlyWhileASessionIsUnderWay) {
  using os::event_loop::control_flow::Wait;
  using os::event_loop::control_flow::WaitUntil;
  // A fixed instant will do, because the plan is worked out from the given wake alone: 1000 s
  // gives exactly 1000.05 s.
  const supervisor::Instant wake{std::chrono::seconds(1000)};
  EXPECT_EQ(supervisor::wake_plan(true, wake), os::event_loop::ControlFlow(WaitUntil{wake + 50ms}));
  EXPECT_EQ(supervisor::wake_plan(false, wake), os::event_loop::ControlFlow(Wait{}));
  // An instant 50 ms cannot be added to: until events.
  EXPECT_EQ(supervisor::wake_plan(true, supervisor::Instant::max() - 49ms), os::event_loop::ControlFlow(Wait{}));
  // The last wake that still fits: adding 50 ms lands on max() itself, whereas the case above
  // would pass it by 1 ms.
  EXPECT_EQ(supervisor::wake_plan(true, supervisor::Instant::max() - 50ms),
            os::event_loop::ControlFlow(WaitUntil{supervisor::Instant::max()}));
}

}  // namespace
}  // namespace vey_client::decide
