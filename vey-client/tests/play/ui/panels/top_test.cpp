// The top bar's network lines: each problem's words with its figure and the threshold it crossed,
// and the one-decimal figures they are written with.
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/top.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "vey-client/tests/support/ui/panel_harness.hpp"

namespace vey_client::play::ui::panels::top {
namespace {

using pass::testing::RecordingUiContext;
using testing::PanelHarness;
namespace status = vey_protocol::match_status;

namespace problem = session::watch::problem;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(TopBarNumber, KeepsOneDecimalAndDropsATrailingZero) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {10.0f, "10"}, {12.5f, "12.5"}, {0.0f, "0"}, {0.8f, "0.8"},
      {9.96f, "10"},    // rounds up into a whole number, whose ".0" goes too
      {100.04f, "100"}, {0.05f, "0.1"},  // the float just above 0.05 rounds up
      {1234567.0f, "1234567"},
  };
  for (const auto& c : cases) EXPECT_EQ(number(c.value), c.text) << c.value;
}

TEST(TopBarProblemLine, NamesTheFigureAndTheThresholdOfEachProblem) {
  const struct {
    session::watch::Problem problem;
    const char* line;
  } cases[] = {
      {problem::Loss{0.125f}, "Loss 12.5% (over 10%). At a furball's peak some missiles may go missing."},
      {problem::Bitrate{800'000}, "Connection 0.8 Mbit/s (under 1 Mbit/s). Vov ships update less often."},
      {problem::Bitrate{0}, "Connection 0 Mbit/s (under 1 Mbit/s). Vov ships update less often."},
      // Whole milliseconds, rounded down, in both places.
      {problem::RoundTrip{microseconds(123'999)},
       "Round trip 123 ms (ideal under 100 ms). Your orders apply and answer about 123 ms after you give them."},
      {problem::RoundTrip{milliseconds(2'500)},
       "Round trip 2500 ms (ideal under 100 ms). Your orders apply and answer about 2500 ms after you give them."},
  };
  for (const auto& c : cases) EXPECT_EQ(problem_line(c.problem), c.line);
}

// The bar's elements for the harness's frame, with the room their texts are kept in.
struct BarParts {
  explicit BarParts(const PanelsIn& in) { parts(in, text, bar); }
  KeptText text;
  std::vector<Part> bar;
};

// The texts of the bar's elements that are texts, in order.
std::vector<std::string> texts_of(const BarParts& parts) {
  std::vector<std::string> found;
  for (const Part& element : parts.bar) {
    if (const auto* t = std::get_if<part::Text>(&element)) found.emplace_back(t->text);
    if (const auto* w = std::get_if<part::Warning>(&element)) found.emplace_back(w->text);
    if (const auto* b = std::get_if<part::Bars>(&element)) found.emplace_back(b->tip);
  }
  return found;
}

void running(PanelHarness& h, vey_protocol::Tick ends) {
  h.rig.h.c().status = status::Running{0, ends, {{1000, 500}, {1000, 500}}, std::nullopt};
}

TEST(TopBar, WithASideTheBarListsTheObjectiveClockAndBothStationsCentredAtTheTop) {
  // Fixed metrics: the bar is 708 wide. At 1920 it and the corner's 300 after it fit between the
  // side columns (316 from the left, 324 from the right), the bar moved left of the centre just
  // enough; at 1280 they do not, so the two are centred together and the columns start under them.
  PanelHarness wide({1920, 1080});
  running(wide, 20 + 1318);
  wide.rig.ui.watch.stations.alpha = StationRecord{0, 1000, 500, 250, 800, StationRecord::State::Live};
  PanelsOut wide_out;
  EXPECT_EQ(show(wide.pen(), wide_out, wide.in()), (Rect{{1920 - 324 - 300 - 708, 10}, {1920 - 324 - 300, 44}}));

  PanelHarness h;
  running(h, 20 + 1318);  // 65.9 s left
  h.rig.ui.watch.stations.alpha = StationRecord{0, 1000, 500, 250, 800, StationRecord::State::Live};
  PanelsOut out;
  const float left = 640 - (708 + 300) / 2;
  EXPECT_EQ(show(h.pen(), out, h.in()), (Rect{{left, 10}, {left + 708, 44}}));
  EXPECT_EQ(texts_of(BarParts(h.in())), (std::vector<std::string>{"DESTROY THE ENEMY STATION", "1:05", "your station",
                                                               "250/500 · 800/1000", "enemy station", "not seen"}));
  // Fixed metrics: the objective is 25 × (6 + 2.64) = 216 wide, the clock at least 62, the labels
  // 72 and 78, the bars 120, "not seen" 48; each with 16 after it, and 16 before the first.
  const Rect bar{{left, 10}, {left + 708, 44}};
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0].name, "top");
  EXPECT_EQ(out.rows[0].rect, bar);
  EXPECT_EQ(out.solid, (std::vector<Rect>{bar}));
  EXPECT_EQ(out.rows[0].rows.at(1).second, (Rect{{left + 16 + 216 + 16, 15.125f}, {left + 16 + 216 + 16 + 62, 38.875f}}))
      << "the clock, at least 62 wide, centred on the bar";
  std::vector<std::string> tips;
  for (const auto& [rect, text] : out.tips) tips.emplace_back(text);
  EXPECT_EQ(tips, (std::vector<std::string>{"Time left in the match", "Your station's shield (top) and hull (bottom)",
                                            "250/500 · 800/1000",
                                            "The enemy station's shield (top) and hull (bottom)"}));
  std::vector<RecordingUiContext::RectFill> fills;
  for (const auto& call : h.context.on(kPanelsLayer)) {
    if (const auto* f = std::get_if<RecordingUiContext::RectFill>(&call)) fills.push_back(*f);
  }
  ASSERT_EQ(fills.size(), 4u) << "two tracks and two bars";
  EXPECT_EQ(fills[1].colour, palette::kShield);
  EXPECT_EQ(fills[1].rect.max.x - fills[1].rect.min.x, 60.0f) << "half the shield";
  EXPECT_EQ(fills[3].colour, palette::kText);
  EXPECT_EQ(fills[3].rect.max.x - fills[3].rect.min.x, 96.0f);
}

TEST(TopBar, TheClockCountsByTheMatchState) {
  const struct {
    vey_protocol::MatchStatus match;
    const char* text;
    const char* tip;
  } cases[] = {
      {status::NotStarted{}, "", "The match hasn't started"},
      {status::Starting{20 + 84}, "5", "Seconds until the match starts"},  // 4.2 s
      {status::Starting{20 + 60}, "3", "Seconds until the match starts"},
      {status::Starting{10}, "0", "Seconds until the match starts"},
      {status::Running{0, 20 + 1318, {}, std::nullopt}, "1:05", "Time left in the match"},  // 65.9 s
      {status::Running{0, 10, {}, std::nullopt}, "0:00", "Time left in the match"},
      {status::Ended{30, vey_protocol::match_result::BothDestroyed{}}, "0:00", "The match is over"},
  };
  for (const auto& c : cases) {
    PanelHarness h;
    h.rig.h.c().status = c.match;
    const BarParts bar(h.in());
    const auto clock = std::get<part::Text>(bar.bar.at(1));
    EXPECT_EQ(clock.text, c.text) << c.text;
    EXPECT_EQ(clock.tip, c.tip) << c.text;
    EXPECT_EQ(clock.min_width, 62.0f);
  }
}

TEST(TopBar, WithoutASideTheStationsAreNamedByTeamAndLastSeenNumbersLookStale) {
  PanelHarness h({1280, 720}, 9);
  h.rig.ui.watch.stations.bravo = StationRecord{0, 1000, 0, 0, 400, StationRecord::State::LastKnown};
  EXPECT_EQ(shown_stations()[0], (ShownStation{vey_protocol::Team::Alpha, "Alpha station", "Alpha station"}));
  EXPECT_EQ(texts_of(BarParts(h.in())), (std::vector<std::string>{"", "Alpha station", "not seen", "Bravo station",
                                                               "0/0 · 400/1000 (last seen)"}))
      << "no objective without a side";
  PanelsOut out;
  (void)show(h.pen(), out, h.in());
  EXPECT_EQ(out.tips.at(1).second, "Alpha station's shield (top) and hull (bottom)");
  std::vector<RecordingUiContext::RectFill> fills;
  for (const auto& call : h.context.on(kPanelsLayer)) {
    if (const auto* f = std::get_if<RecordingUiContext::RectFill>(&call)) fills.push_back(*f);
  }
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[1].colour, kStaleShieldBar);
  EXPECT_EQ(fills[1].rect.max.x, fills[1].rect.min.x) << "a maximum shield of 0 fills nothing";
  EXPECT_EQ(fills[3].colour, kStaleHullBar);
}

TEST(TopBar, NetworkProblemsAddTheFramedWarningWithOneTipLineEach) {
  PanelHarness h;
  PanelsOut quiet;
  const Rect narrow = show(h.pen(), quiet, h.in());
  h.problems = {problem::Loss{0.125f}, problem::Bitrate{800'000}};
  h.context.clear();
  PanelsOut out;
  const Rect wide = show(h.pen(), out, h.in());
  // "⚠ network" is 9 characters of 5.5 points; the warning is 12 wider, then a gap of 16.
  EXPECT_FLOAT_EQ((wide.max.x - wide.min.x) - (narrow.max.x - narrow.min.x), 49.5f + 12 + 16);
  const std::string lines = "Loss 12.5% (over 10%). At a furball's peak some missiles may go missing.\n"
                            "Connection 0.8 Mbit/s (under 1 Mbit/s). Vov ships update less often.";
  EXPECT_EQ(out.tips.back().second, lines);
  const auto& rows = out.rows.at(0).rows;
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[rows.size() - 3].first, "⚠ network");
  EXPECT_EQ(rows[rows.size() - 1].first, "Connection 0.8 Mbit/s (under 1 Mbit/s). Vov ships update less often.");
  EXPECT_EQ(rows[rows.size() - 1].second, rows[rows.size() - 3].second);
  const Rect frame = rows.back().second;
  EXPECT_EQ(frame.max.y - frame.min.y, 18.0f);
  EXPECT_EQ(frame.max.x, wide.max.x - 16);
  bool framed = false;
  for (const auto& call : h.context.on(kPanelsLayer)) {
    if (const auto* s = std::get_if<RecordingUiContext::RectStroke>(&call)) {
      framed = framed || (s->rect == frame && s->stroke == pass::Stroke{1.0f, palette::kAmber});
    }
  }
  EXPECT_TRUE(framed);
}

}  // namespace
}  // namespace vey_client::play::ui::panels::top
