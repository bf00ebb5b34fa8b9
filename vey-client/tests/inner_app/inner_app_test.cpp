// The window app's decisions without a window: the event table, the order in which the window is
// shown, the CPU-time count, and how GPU build and frame failures end the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "vey-client/src/inner_app/cpu_time.hpp"
#include "vey-client/src/inner_app/event_table.hpp"
#include "vey-client/src/inner_app/failures.hpp"
#include "vey-client/src/inner_app/opening.hpp"
#include "vey-client/src/preset/preset.hpp"
#include "vey-client/tests/support/data_dir.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/tests/helpers/case_name.hpp"
#include <fmt/format.h>

namespace vey_client::inner_app {
namespace {

namespace gpu = vey_render::gpu;
namespace we = os::event_loop::window_event;
using ::testing::ElementsAreArray;
using Calls = std::vector<std::string>;

// What a scripted frame gives.
enum class Drew : std::uint8_t { Drawn, Kept, SkippedRetry, SkippedNoRetry, Failed };

// Builds the frame result a table row asks for. The switch has no default, so a compiler can warn
// when a new `Drew` value is left out; `Failed` breaks out to the lost device below, which arrives
// as a `failure::Gpu`.
std::expected<gpu::Frame, InnerAppFailure> scripted_frame(Drew drew) {
  switch (drew) {
    case Drew::Drawn: return gpu::Frame{gpu::Drawn{}};
    case Drew::Kept: return gpu::Frame{gpu::Drawn{.kept = true}};
    case Drew::SkippedRetry: return gpu::Frame{gpu::Skipped{true}};
    case Drew::SkippedNoRetry: return gpu::Frame{gpu::Skipped{false}};
    case Drew::Failed: break;
  }
  return std::unexpected(failure::Gpu{gpu::DeviceLost{gpu::LostReason::Unknown, "scripted"}});
}

// One window event with the step and the exact sequence of side calls it must cause. `drew` and
// `quit_in_frame` matter only to the redraw rows: the other rows expect no "frame" call, so their
// values there are fillers.
struct EventCase {
  const char* name;
  os::event_loop::WindowEvent event;
  Drew drew;
  bool quit_in_frame;
  std::optional<Step> step;  // none: the frame's failure comes back
  Calls calls;
  friend void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }
};

class EventTable : public ::testing::TestWithParam<EventCase> {};

// Runs one event through `on_window_event` with sides that only write down their calls, then
// checks the result and the calls, order included. A call too many fails as surely as a missing
// one.
TEST_P(EventTable, EachEventHasItsEffectAndResult) {
  const EventCase& c = GetParam();
  Calls calls;
  // `frame` records itself before giving its result, so a failing frame still shows in the list.
  // `quit_asked` records nothing, so the table cannot tell whether or how often it was consulted.
  const EventSides sides{
      .configure = [&](std::uint32_t w, std::uint32_t h) { calls.push_back(fmt::format("configure {}x{}", w, h)); },
      .request_redraw = [&] { calls.push_back("redraw"); },
      .image_lost = [&] { calls.push_back("image lost"); },
      .paced_redraw = [&] { calls.push_back("paced redraw"); },
      .frame = [&] { calls.push_back("frame"); return scripted_frame(c.drew); },
      .quit_asked = [&] { return c.quit_in_frame; },
  };
  const auto step = on_window_event(c.event, sides);
  if (c.step) {
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(*step, *c.step);
  } else {
    ASSERT_FALSE(step.has_value());
    // Only the kind of failure is checked; the scripted reason and text are not compared.
    EXPECT_TRUE(std::holds_alternative<failure::Gpu>(step.error()));
  }
  EXPECT_THAT(calls, ElementsAreArray(c.calls));
}

// The rows pin a few rules that are easy to break. A resize is always passed on to configure, but
// a zero width or height asks no redraw. A redraw goes on to a paced redraw after a drawn or kept
// frame, and after a skipped one only if it asks again. A quit asked during the frame ends with
// Quit and no further redraw, and a failed frame comes back as the error.
INSTANTIATE_TEST_SUITE_P(
    Events, EventTable,
    ::testing::Values(
        EventCase{"Resized", we::Resized{800, 600}, Drew::Drawn, false, Step::Continue, {"configure 800x600", "redraw"}},
        EventCase{"ResizedToZeroWidth", we::Resized{0, 600}, Drew::Drawn, false, Step::Continue, {"configure 0x600"}},
        EventCase{"ResizedToZeroHeight", we::Resized{800, 0}, Drew::Drawn, false, Step::Continue, {"configure 800x0"}},
        EventCase{"CloseRequested", we::CloseRequested{}, Drew::Drawn, false, Step::Quit, {}},
        EventCase{"Unoccluded", we::Occluded{false}, Drew::Drawn, false, Step::Continue, {"image lost", "redraw"}},
        EventCase{"Occluded", we::Occluded{true}, Drew::Drawn, false, Step::Continue, {}},
        EventCase{"Focused", we::Focused{true}, Drew::Drawn, false, Step::Continue, {}},
        EventCase{"RedrawDrawn", we::RedrawRequested{}, Drew::Drawn, false, Step::Continue, {"frame", "paced redraw"}},
        EventCase{"RedrawKept", we::RedrawRequested{}, Drew::Kept, false, Step::Continue, {"frame", "paced redraw"}},
        EventCase{"RedrawSkippedAskingAgain", we::RedrawRequested{}, Drew::SkippedRetry, false, Step::Continue,
                  {"frame", "paced redraw"}},
        EventCase{"RedrawSkippedNotAsking", we::RedrawRequested{}, Drew::SkippedNoRetry, false, Step::Continue, {"frame"}},
        EventCase{"RedrawDrawnWhileQuitting", we::RedrawRequested{}, Drew::Drawn, true, Step::Quit, {"frame"}},
        EventCase{"RedrawFailed", we::RedrawRequested{}, Drew::Failed, false, std::nullopt, {"frame"}}),
    vey_test::ByName{});

// One start of the window: which attempt it is, whether it is in the foreground, and what its
// frames give. `opened` is false only where a scripted frame fails; a window whose frames were all
// skipped still counts as opened.
struct OpeningCase {
  const char* name;
  std::uint32_t attempt;
  bool foreground;
  std::vector<Drew> frames;  // in the order they are drawn
  bool opened;
  Calls calls;
  friend void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }
};

class Opening : public ::testing::TestWithParam<OpeningCase> {};

// Checks the order of opening. One frame is tried before the window is shown, and a second follows
// only if the first was not drawn; the redraw request comes last.
TEST_P(Opening, TheWindowIsShownAfterTheFirstFrameAndFocusedOrFlaggedPerAttempt) {
  const OpeningCase& c = GetParam();
  Calls calls;
  std::size_t next = 0;
  const WindowSides sides{
      .show = [&] { calls.push_back("show"); },
      .focus = [&] { calls.push_back("focus"); },
      .request_attention = [&] { calls.push_back("attention"); },
      .request_redraw = [&] { calls.push_back("redraw"); },
  };
  // The frame callback answers true only for a drawn frame, and a failure passes through it to
  // `open_window`. Asking for more frames than the row scripts makes `at` throw, which fails the
  // test; asking for fewer is caught by the count at the end.
  const auto opened = open_window(c.attempt, c.foreground, sides, [&]() -> std::expected<bool, InnerAppFailure> {
    calls.push_back("frame");
    const auto frame = VEY_TRY(scripted_frame(c.frames.at(next++)));
    return std::holds_alternative<gpu::Drawn>(frame);
  });
  EXPECT_EQ(opened.has_value(), c.opened);
  EXPECT_THAT(calls, ElementsAreArray(c.calls));
  EXPECT_EQ(next, c.frames.size()) << "every scripted frame is drawn";
}

// Attempt 1 is neither focused nor flagged, even in the foreground. From attempt 2 on, the
// foreground rows expect focus and the background rows attention, straight after the show and
// before any second frame. A first frame that fails leaves the window unshown, while a second one
// fails with the window already up and no redraw asked.
INSTANTIATE_TEST_SUITE_P(
    Attempts, Opening,
    ::testing::Values(
        OpeningCase{"FirstStart", 1, true, {Drew::Drawn}, true, {"frame", "show", "redraw"}},
        OpeningCase{"SuccessorInForeground", 2, true, {Drew::Drawn}, true, {"frame", "show", "focus", "redraw"}},
        OpeningCase{"SuccessorInBackground", 2, false, {Drew::Drawn}, true, {"frame", "show", "attention", "redraw"}},
        OpeningCase{"FirstNotDrawn", 1, false, {Drew::SkippedRetry, Drew::Drawn}, true,
                    {"frame", "show", "frame", "redraw"}},
        OpeningCase{"NeitherDrawn", 3, false, {Drew::SkippedNoRetry, Drew::SkippedNoRetry}, true,
                    {"frame", "show", "attention", "frame", "redraw"}},
        OpeningCase{"FirstFailed", 2, true, {Drew::Failed}, false, {"frame"}},
        OpeningCase{"SecondFailed", 1, false, {Drew::SkippedRetry, Drew::Failed}, false, {"frame", "show", "frame"}}),
    vey_test::ByName{});

// Two clock readings, each in seconds and then nanoseconds, and the microseconds expected between
// them.
struct CpuCase {
  const char* name;
  CpuReading before;
  CpuReading after;
  std::uint64_t micros;
  friend void PrintTo(const CpuCase& c, std::ostream* os) { *os << c.name; }
};

class CpuTime : public ::testing::TestWithParam<CpuCase> {};

// The difference is cut down to whole microseconds, never rounded up. It is 0 when the second
// reading is the earlier one, and stays at the largest 64-bit value when it would overflow.
TEST_P(CpuTime, CountsWholeMicroseconds) {
  const CpuCase& c = GetParam();
  EXPECT_EQ(cpu_micros(c.before, c.after), c.micros);
}

constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max();
// BorrowsASecond: 3 s + 1,000 ns less 1 s + 999,999,000 ns is 1,000,002,000 ns, so 1,000,002 µs,
// though the nanoseconds alone would go negative. LargestThatFits reaches the 64-bit maximum
// exactly, with its last 999 ns dropped, so it guards against a limit that cuts in too early.
// Overflow expects the same value from a sum far beyond it.
INSTANTIATE_TEST_SUITE_P(
    Readings, CpuTime,
    ::testing::Values(CpuCase{"Same", {5, 100}, {5, 100}, 0}, CpuCase{"UnderAMicrosecond", {5, 100}, {5, 1099}, 0},
                      CpuCase{"BorrowsASecond", {1, 999'999'000}, {3, 1'000}, 1'000'002},
                      CpuCase{"FailedFirstReadingIsZero", {0, 0}, {2, 500'000}, 2'000'500},
                      CpuCase{"EarlierSecondReading", {7, 0}, {6, 999'999'999}, 0},
                      CpuCase{"EarlierNanoseconds", {7, 10}, {7, 9}, 0},
                      CpuCase{"Overflow", {0, 0}, {kMaxSeconds, 0}, std::numeric_limits<std::uint64_t>::max()},
                      CpuCase{"LargestThatFits", {0, 0}, {18'446'744'073'709, 551'615'999}, 18'446'744'073'709'551'615u}),
    vey_test::ByName{});

TEST(CpuTime, TheThreadsClockMovesWithWork) {
  const CpuReading before = thread_cpu_now();
  // `volatile` keeps the compiler from removing the loop, which has to use at least a microsecond
  // of this thread's CPU time for the check to hold.
  volatile std::uint64_t sink = 0;
  for (std::uint64_t i = 0; i < 50'000'000; ++i) sink = sink + i;
  EXPECT_GT(cpu_micros(before, thread_cpu_now()), 0u);
}

using Failures = vey_client::testing::DataDir;

// The first text is read back below as `name` and the last as `driver_info`, so the logged adapter
// can be told from an empty one.
const gpu::AdapterSummary kAdapter{"llvmpipe", "Vulkan", "llvmpipe", "Mesa"};

// The notice of an `Exit` without an error (a refusal).
notice::PlayerNotice refusal_of(InnerAppFailure failure) {
  // EXPECT is used because ASSERT cannot leave a function that returns a value. When the failure
  // is no `Exit`, the stand-by ErrorExit notice makes the caller's own check for a specific notice
  // fail too.
  auto* exit = std::get_if<failure::Exit>(&failure);
  EXPECT_NE(exit, nullptr);
  if (exit == nullptr) return notice::player_notice::ErrorExit{};
  EXPECT_FALSE(exit->exit.error.has_value());
  return std::move(exit->exit.notice);
}

// Passes each kind of build error through `build_failure`, first checking the notices and then the
// events logged along the way. The events are matched by position, so the order of the calls here
// and the indexes below must change together.
TEST_F(Failures, EachGpuBuildFailureLogsItsEventAndGivesItsNotice) {
  using namespace notice::player_notice;
  const gpu::Missing missing{{"shaderFloat64"}, {}};
  const gpu::FitFailure fit = gpu::fit_failure::OverBudget{{vey_render::memory::Subsystem::Targets, {1024}}};

  // With no device there may be no adapter to name, so the notice must carry none. The missing
  // surface format below gives the same kind of notice but with its adapter, and that is all that
  // tells the two apart here.
  const auto none = refusal_of(build_failure(gpu::build_error::NoDevice{std::nullopt, "no adapter"}));
  ASSERT_TRUE(std::holds_alternative<NoGraphics>(none));
  EXPECT_EQ(std::get<NoGraphics>(none).adapter, std::nullopt);
  const auto unsupported = refusal_of(build_failure(gpu::build_error::Unsupported{kAdapter, missing}));
  ASSERT_TRUE(std::holds_alternative<Unsupported>(unsupported));
  EXPECT_EQ(std::get<Unsupported>(unsupported).missing, missing);
  const auto no_format = refusal_of(build_failure(gpu::build_error::NoSurfaceFormat{kAdapter}));
  ASSERT_TRUE(std::holds_alternative<NoGraphics>(no_format));
  EXPECT_EQ(std::get<NoGraphics>(no_format).adapter, kAdapter);
  const auto memory = refusal_of(build_failure(gpu::build_error::OutOfMemory{kAdapter, fit}));
  ASSERT_TRUE(std::holds_alternative<OutOfMemory>(memory));
  EXPECT_EQ(std::get<OutOfMemory>(memory).adapter, kAdapter);

  // This one is not a refusal: its exit carries an error, so it cannot go through `refusal_of`,
  // which expects none.
  auto spawn = build_failure(
      gpu::build_error::Spawn{vey_common::isolation::SpawnError{"pipeline-build", vey_common::isolation::refused::ParentEnded{}}});
  ASSERT_TRUE(std::holds_alternative<failure::Exit>(spawn));
  EXPECT_TRUE(std::holds_alternative<ErrorExit>(std::get<failure::Exit>(spawn).exit.notice));
  EXPECT_TRUE(std::get<failure::Exit>(spawn).exit.error.has_value()) << "a failed thread start is the run's error";

  const auto events = this->events();
  ASSERT_EQ(events.size(), 4u) << "the failed thread start logs nothing here";
  EXPECT_EQ(events[0]["fields"]["message"], kNoGpuDevice);
  // An adapter that was not set reads back as null.
  EXPECT_EQ(field(events[0], "adapter"), nullptr);
  EXPECT_EQ(events[0]["fields"]["error"], "no adapter");
  EXPECT_EQ(events[1]["fields"]["message"], kGpuLacks);
  EXPECT_EQ(field(events[1], "missing")["features"], nlohmann::json::array({"shaderFloat64"}));
  EXPECT_EQ(field(events[1], "adapter")["name"], "llvmpipe");
  EXPECT_EQ(events[2]["fields"]["message"], kNoSurfaceFormat);
  EXPECT_EQ(field(events[2], "adapter")["driver_info"], "Mesa");
  EXPECT_EQ(events[3]["fields"]["message"], kFirstResourcesOutOfMemory);
  EXPECT_TRUE(field(events[3], "failure").contains("OverBudget"));
  // Every refusal is logged at the same level and under the same target, whatever its cause.
  for (const auto& event : events) {
    EXPECT_EQ(event["level"], "ERROR");
    EXPECT_EQ(event["target"], "vey_client::inner_app");
  }
}

// Both ways of running out of memory, a failed allocation and an exceeded budget, must lower the
// saved ceiling. The step is taken from the fitted quality: render scale 6 is saved as 5.
TEST_F(Failures, AFrameOutOfMemorySavesThePresetOneStepBelowTheFittedCeiling) {
  using vey_render::quality::Knob;
  vey_render::quality::Quality fitted = vey_render::quality::Quality::highest();
  fitted[Knob::RenderScale] = vey_render::quality::Level{6};
  const gpu::GpuFailure memory_failures[] = {
      gpu::OutOfMemory{"allocation"}, gpu::OverBudget{{vey_render::memory::Subsystem::Targets, {1 << 20}}}};
  for (const auto& failed : memory_failures) {
    // Removes the file of the previous round, so that the second failure cannot pass on what the
    // first one saved.
    std::filesystem::remove(dir / "quality-preset.toml");
    auto ended = frame_failure(gpu::frame_error::Gpu{failed}, dir, fitted);
    ASSERT_TRUE(std::holds_alternative<failure::Gpu>(ended));
    // The failure itself must come back unchanged; saving the preset is only a side effect.
    EXPECT_EQ(std::get<failure::Gpu>(ended).failure, failed);
    // The value is checked twice, once in the file's own `ceiling` table and once through
    // `preset::ceiling`, so the writer and the reader are both held to the same key.
    EXPECT_EQ(python_toml(dir / "quality-preset.toml")["ceiling"]["RenderScale"], 5);
    EXPECT_EQ(preset::ceiling(dir)[Knob::RenderScale].value, 5);
  }
}

// A lost device, a broken pipeline, a surface error and a panic end the run in different ways, but
// none is a reason to lower the quality. The pipeline and surface errors become exits that keep a
// typed error, whose type name is pinned here.
TEST_F(Failures, OtherFrameFailuresSaveNothing) {
  const auto fitted = vey_render::quality::Quality::highest();
  auto lost = frame_failure(gpu::frame_error::Gpu{gpu::DeviceLost{gpu::LostReason::Unknown, "gone"}}, dir, fitted);
  EXPECT_TRUE(std::holds_alternative<failure::Gpu>(lost));
  auto pipeline = frame_failure(gpu::frame_error::Pipeline{{"Scene", "compile failed"}}, dir, fitted);
  ASSERT_TRUE(std::holds_alternative<failure::Exit>(pipeline));
  EXPECT_TRUE(std::holds_alternative<notice::player_notice::ErrorExit>(std::get<failure::Exit>(pipeline).exit.notice));
  ASSERT_TRUE(std::get<failure::Exit>(pipeline).exit.error.has_value());
  EXPECT_EQ(std::get<failure::Exit>(pipeline).exit.error->type_name(), "vey_render::pipeline::PipelineFailed");
  auto surface = frame_failure(gpu::frame_error::Surface{{"surface refused"}}, dir, fitted);
  ASSERT_TRUE(std::holds_alternative<failure::Exit>(surface));
  ASSERT_TRUE(std::get<failure::Exit>(surface).exit.error.has_value());
  EXPECT_EQ(std::get<failure::Exit>(surface).exit.error->type_name(), "vey_client::inner_app::SurfaceNotRepaired");
  // A panic keeps its own kind of failure instead of becoming an exit, and the message must
  // survive the conversion.
  auto panicked = frame_failure(gpu::frame_error::Panicked{{"pipeline thread", std::unexpected(vey_common::isolation::NoMatch{})}}, dir, fitted);
  ASSERT_TRUE(std::holds_alternative<failure::Panicked>(panicked));
  EXPECT_EQ(std::get<failure::Panicked>(panicked).panicked.message, "pipeline thread");
  // Checked once after all four failures, so it covers them together.
  EXPECT_THAT(names(), ::testing::IsEmpty());
}

// Sends three frames through `note_feature_off`: drawn with nothing off, skipped, and drawn with a
// feature off. Only the last may log, so the single event expected must carry its label and error.
TEST_F(Failures, OnlyADrawnFrameWithAFeatureOffIsWarnedAbout) {
  gpu::Drawn off;
  off.feature_off = vey_render::quality::FeatureOff{"Smoke", "compile failed"};
  note_feature_off(gpu::Drawn{});
  note_feature_off(gpu::Skipped{true});
  note_feature_off(off);
  const auto events = this->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["level"], "WARN");
  EXPECT_EQ(events[0]["target"], "vey_client::inner_app");
  EXPECT_EQ(events[0]["fields"]["message"], kFeatureOff);
  EXPECT_EQ(events[0]["fields"]["label"], "Smoke");
  EXPECT_EQ(events[0]["fields"]["error"], "compile failed");
}

}  // namespace
}  // namespace vey_client::inner_app
