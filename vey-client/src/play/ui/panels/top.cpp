/*
 * Builds the top bar anew each frame in two stages. `parts` lists what the bar holds (objective,
 * clock, stations, network warning) with the texts written into the pass's kept text; `show` then
 * measures every part, places the bar clear of the side columns where it can, and draws the parts
 * from left to right. The widths measured first are also the steps taken while drawing, so both
 * loops must agree on each part's size. Hover tips and rows are reported along the way, and the
 * bar's rectangle is returned for the panels that lay themselves out around it.
 */
#include "vey-client/src/play/ui/panels/top.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

#include <fmt/format.h>

#include "vey-client/src/play/ui/columns.hpp"
#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/room.hpp"
#include "vey-common/src/overloaded.hpp"

namespace vey_client::play::ui::panels::top {

namespace {

using vey_common::Overloaded;
namespace problem = session::watch::problem;

// The first and last numbers are the same mean round trip; the middle one is the watch's
// threshold.
constexpr std::string_view kRoundTripLine =
    "Round trip {} ms (ideal under {} ms). Your orders apply and answer about {} ms after you give them.";
constexpr std::string_view kLossLine = "Loss {}% (over {}%). At a furball's peak some missiles may go missing.";
constexpr std::string_view kBitrateLine = "Connection {} Mbit/s (under {} Mbit/s). Vov ships update less often.";

constexpr float kBitsPerMbit = 1'000'000.0f;

// Each line names the threshold that the watch judges by.
long long whole_ms(session::watch::Clock::duration d) { return std::chrono::floor<std::chrono::milliseconds>(d).count(); }

constexpr pass::TextStyle kObjectiveStyle{pass::Family::Rajdhani600, 12.0f, palette::kText, 2.64f};
constexpr pass::TextStyle kClockStyle{pass::Family::PlexMono500, 19.0f, palette::kText, 0.0f};
constexpr pass::TextStyle kLabelStyle{pass::Family::Rajdhani500, 12.0f, palette::kText, 0.0f};
constexpr pass::TextStyle kNotSeenStyle{pass::Family::Rajdhani500, 12.0f, palette::kMuted, 0.0f};
constexpr pass::TextStyle kWarningStyle{pass::Family::Rajdhani600, 11.0f, palette::kAmber, 0.0f};
// A least width, not a fixed one: the parts after the clock stay put as its digits change, unless
// the text grows wider than this.
constexpr float kClockWidth = 62.0f;
constexpr float kBarsHeight = 8.0f;  // two bars 2 thick, 4 apart, centred on the bar
constexpr float kBarsGap = 4.0f;

using std::chrono::nanoseconds;

// Whole seconds, any part of one counting one more.
long long seconds_up(nanoseconds left) { return std::chrono::ceil<std::chrono::seconds>(left).count(); }

// Every status gives a text part of the same style and least width, so the clock keeps its place
// in the bar even before the match, when its text is empty.
part::Text clock(const PanelsIn& in, KeptText& text) {
  namespace status = vey_protocol::match_status;
  return std::visit(
      Overloaded{
          [](const status::NotStarted&) {
            return part::Text{"", kClockStyle, kClockWidth, std::string_view("The match hasn't started")};
          },
          [&](const status::Starting& s) {
            // Rounded up, so 2.1 s left reads "3" and "0" appears only once the start time is
            // reached.
            return part::Text{text.format("{}", seconds_up(figures::until(s.at, in.time))), kClockStyle, kClockWidth,
                              std::string_view("Seconds until the match starts")};
          },
          [&](const status::Running& r) {
            // Rounded down, unlike the countdown to the start: 125.9 s becomes 125, shown as
            // "2:05". During the last second it already reads "0:00", the same as after the end.
            const auto left = std::chrono::floor<std::chrono::seconds>(figures::until(r.ends, in.time)).count();
            return part::Text{text.format("{}:{:02}", left / 60, left % 60), kClockStyle, kClockWidth,
                              std::string_view("Time left in the match")};
          },
          [](const status::Ended&) {
            return part::Text{"0:00", kClockStyle, kClockWidth, std::string_view("The match is over")};
          },
      },
      in.view.contents().status);
}

// Adds two parts for a station: its label, then either its bars or the words for a station not
// seen.
void station(std::vector<Part>& parts, const PanelsIn& in, KeptText& text, vey_protocol::Team team,
             std::string_view label, std::string_view subject) {
  // The label goes through `text.keep` because it may view a string that dies with the loop in
  // `parts`, while the part is read later, when the bar is measured and drawn.
  parts.emplace_back(part::Text{text.keep(label), kLabelStyle, 0.0f,
                                text.format("{}'s shield (top) and hull (bottom)", subject)});
  const std::optional<StationRecord>& record = in.ui.watch.stations[team];
  if (!record) {
    parts.emplace_back(part::Text{kNotSeen, kNotSeenStyle, 0.0f, std::nullopt});
    return;
  }
  // A record that is not live still shows its last figures, but with a note after them in the tip
  // and with the stale colours in the bars.
  const bool current = record->state == StationRecord::State::Live;
  text.open();
  // The figures are the bars' tip and their reported row alike: shield 300 of 500 and hull 800 of
  // 800 read "300/500 · 800/800".
  text.add_format("{}/{} · {}/{}", record->shield, record->shield_max, record->hull, record->hull_max);
  if (!current) text.add_format(" {}", kLastSeen);
  parts.emplace_back(part::Bars{text.close(), record->shield, record->shield_max, record->hull, record->hull_max,
                                current});
}

float share(std::uint32_t value, std::uint32_t max) {
  // A maximum of 0 gives an empty bar instead of a division by zero. Nothing is clamped here, so a
  // value above its maximum gives a share above 1.
  return max == 0 ? 0.0f : static_cast<float>(value) / static_cast<float>(max);
}

// The style has to be the one the text is later written in, or the part's slot would not fit it.
float text_width(const Pen& pen, std::string_view text, const pass::TextStyle& style) {
  const TextRun run{text, style};
  return pen.context->lay_out({&run, 1}, std::nullopt).size.x;
}

}  // namespace

std::array<ShownStation, 2> shown_stations() {
  std::array<ShownStation, 2> shown;
  for (const vey_protocol::Team team : {vey_protocol::Team::Alpha, vey_protocol::Team::Bravo}) {
    // The array is indexed by the team's own value, so the two teams must be numbered 0 and 1.
    // Label and tip subject are the same words here.
    const std::string label = fmt::format("{} station", vey_protocol::name(team));
    shown[static_cast<std::size_t>(team)] = ShownStation{team, label, label};
  }
  return shown;
}

void parts(const PanelsIn& in, KeptText& text, std::vector<Part>& parts) {
  parts.clear();
  // A viewer without a team gets no objective and sees both stations under their teams' names, in
  // place of "your" and "enemy".
  const auto side = in.view.team();
  if (side) parts.emplace_back(part::Text{kObjective, kObjectiveStyle, 0.0f, std::nullopt});
  parts.emplace_back(clock(in, text));
  if (side) {
    const vey_protocol::Team enemy = *side == vey_protocol::Team::Alpha ? vey_protocol::Team::Bravo : vey_protocol::Team::Alpha;
    station(parts, in, text, *side, "your station", "Your station");
    station(parts, in, text, enemy, "enemy station", "The enemy station");
  } else {
    for (const ShownStation& shown : shown_stations()) station(parts, in, text, shown.team, shown.label, shown.tip);
  }
  if (!in.problems.empty()) {
    text.open();
    for (const session::watch::Problem& problem : in.problems) {
      // The break goes before every line but the first, so the tip has no empty line at either
      // end.
      if (!text.written().empty()) text.add("\n");
      text.add(problem_line(problem));
    }
    parts.emplace_back(part::Warning{kNetwork, kWarningStyle, text.close()});
  }
}

Rect show(const Pen& pen, PanelsOut& out, const PanelsIn& in) {
  TopRoom& room = out.room().top;
  parts(in, out.text(), room.parts);
  const std::vector<Part>& bar_parts = room.parts;
  std::vector<float>& widths = room.widths;
  widths.clear();
  // Starts with one gap, and each part adds its width and another, so n parts have n + 1 gaps: one
  // at both ends and one between neighbours.
  float width = kGap;
  for (const Part& element : bar_parts) {
    const float w = std::visit(Overloaded{
                                   [&](const part::Text& t) { return std::max(text_width(pen, t.text, t.style), t.min_width); },
                                   [](const part::Bars&) { return kBarsWidth; },
                                   [&](const part::Warning& w) { return text_width(pen, w.text, w.style) + 12.0f; },
                               },
                               element);
    widths.push_back(w);
    width += w + kGap;
  }
  const float centre_x = (pen.clip.min.x + pen.clip.max.x) / 2;
  Rect bar{{centre_x - width / 2, pen.clip.min.y + 10}, {centre_x + width / 2, pen.clip.min.y + 10 + kHeight}};
  // The bar and the corner's room after it keep between the side columns, moving off the centre
  // as little as they must; where they cannot, the pair is centred and the columns start under it.
  if (columns::columns_under(pen.clip, bar)) {
    const float least = pen.clip.min.x + columns::kLeftColumn;
    const float most = pen.clip.max.x - columns::kRightColumn - columns::kCornerRoom - width;
    // The test comes first because `std::clamp` needs its lower bound not above its upper. With
    // bounds 320 and 700 a bar starting at 250 moves to 320. When they cross, the bar and the
    // corner's room are centred together, but never nearer than 10 to the clip's left edge.
    bar.min.x = least <= most ? std::clamp(bar.min.x, least, most)
                              : std::max(pen.clip.min.x + 10, centre_x - (width + columns::kCornerRoom) / 2);
    bar.max.x = bar.min.x + width;
  }
  look::paint_panel_on(pen.painter(), pen.layer, bar, palette::kPanelFill);
  const float middle = bar.min.y + kHeight / 2;
  float x = bar.min.x + kGap;
  for (std::size_t i = 0; i < bar_parts.size(); ++i) {
    std::visit(Overloaded{
                   [&](const part::Text& t) {
                     const TextRun run{t.text, t.style};
                     Rect r = pen.write(Anchor::kLeft, {&run, 1}, {x, middle});
                     // Stretches the rectangle to the whole slot, so a clock text shorter than its
                     // least width, even an empty one, still answers the pointer across it.
                     r.max.x = std::max(r.max.x, x + widths[i]);
                     if (t.tip) pen.tip(out, r, *t.tip);
                     out.row(t.text, r);
                   },
                   [&](const part::Bars& b) {
                     const Rect r{{x, middle - kBarsHeight / 2}, {x + kBarsWidth, middle + kBarsHeight / 2}};
                     look::two_bars(pen.painter(), pen.layer, r, kBarsGap,
                                    {share(b.shield, b.shield_max), b.current ? palette::kShield : kStaleShieldBar},
                                    {share(b.hull, b.hull_max), b.current ? palette::kText : kStaleHullBar});
                     pen.tip(out, r, b.tip);
                     out.row(b.tip, r);
                   },
                   [&](const part::Warning& w) {
                     const TextRun run{w.text, w.style};
                     const Rect text = pen.write(Anchor::kLeft, {&run, 1}, {x + 6, middle});
                     // Takes back the 6 that the text was moved in by, so the frame starts at `x`
                     // and spans the measured width.
                     const Rect r{{text.min.x - 6, middle - 9}, {text.max.x + 6, middle + 9}};
                     pen.painter().rect_stroke(pen.layer, r, 0.0f, pass::Stroke{1.0f, palette::kAmber});
                     pen.tip(out, r, w.tip);
                     out.row(w.text, r);
                     // Besides the label, each problem's line is reported as a row over the same
                     // rectangle.
                     for (const session::watch::Problem& problem : in.problems) out.row(problem_line(problem), r);
                   },
               },
               bar_parts[i]);
    // The same width and gap as in the measuring loop; a difference would push the last parts off
    // the bar's end.
    x += widths[i] + kGap;
  }
  // Comes after the drawing loop, since it cuts the waiting rows to the bar and files them under
  // "top".
  out.see_through("top", bar);
  out.solid.push_back(bar);
  return bar;
}

std::string number(float value) {
  // Only a trailing ".0" is dropped: 2.0 reads "2", 10.0 reads "10" and 2.5 stays "2.5". Rounding
  // comes first, so 0.04 reads "0".
  std::string text = fmt::format("{:.1f}", value);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::string problem_line(const session::watch::Problem& problem) {
  return std::visit(
      Overloaded{
          [](const problem::RoundTrip& p) {
            const long long ms = whole_ms(p.mean);
            return fmt::format(fmt::runtime(kRoundTripLine), ms, whole_ms(session::watch::kSlowRoundTrip), ms);
          },
          [](const problem::Loss& p) {
            // Fractions become percentages before rounding: 0.025 reads "2.5".
            return fmt::format(fmt::runtime(kLossLine), number(p.fraction * 100.0f), number(session::watch::kLossyFraction * 100.0f));
          },
          [](const problem::Bitrate& p) {
            return fmt::format(fmt::runtime(kBitrateLine), number(static_cast<float>(p.bits_per_second) / kBitsPerMbit),
                               number(static_cast<float>(session::watch::kLowBitrate) / kBitsPerMbit));
          },
      },
      problem);
}

}  // namespace vey_client::play::ui::panels::top
