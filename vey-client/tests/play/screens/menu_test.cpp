// The main menu, the connecting screen and the reconnecting panel on the recording context: the
// name's refusals, Enter and the play button, the note and "try again", the tries line and cancel,
// and the fixed places.
#include "vey-client/src/play/screens/paint/menu.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::screens::paint {
namespace {

using namespace std::chrono_literals;
using Rec = ui::pass::testing::RecordingUiContext;
using ui::pass::Layer;
using ui::pass::Order;
using ui::pass::Vec2;

// Menu frames are painted at this fixed time, so no result depends on the real clock.
const Instant kT0 = Instant{} + 1000h;

// n counts copies, not bytes: 24 copies of a four-byte UTF-8 character give 96 bytes.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(MainMenu, TheNameIsCheckedByTheRulesAndTheWiresBytes) {
  struct Case {
    std::string name;
    // Empty means that the name is accepted.
    std::optional<std::string_view> refusal;
  };
  // The limit counts characters, not bytes: 25 letters are refused at 25 bytes, while 24 rockets
  // pass at 96. U+0085 is a control character above the ASCII range, so a check for bytes below
  // 0x20 would miss it. In "\x01ga" the escape ends before the g, which is no hex digit.
  const Case cases[] = {
      {"", "Type a name"},
      {"Vega", std::nullopt},
      {repeat("a", 24), std::nullopt},
      {repeat("a", 25), "At most 24 characters"},
      {" Vega", "No space at either end"},
      {"Vega ", "No space at either end"},
      {"Ve\x01ga", "No control characters"},
      {"Ve\u0085ga", "No control characters"},
      {repeat("\U0001F680", 24), std::nullopt},  // 96 bytes: the wire's most
      {repeat("\U0001F680", 24) + "a", "At most 24 characters"},  // 97 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(name_refusal_text(c.name), c.refusal) << c.name;
}

struct Menu {
  Rec ui{Vec2{1600, 1000}};
  // Kept between frames: it holds the name, the refusal and the open overlay, which the tests read
  // after run().
  PaintState paint;
  FrameContext frame;
  view::MenuView view{"example.net:4000", std::nullopt, std::nullopt, false};
  ScreenActs acts;

  Menu() { paint.now = kT0; }
  void run(bool interactable = true) {
    // Forgets the last frame's calls but not the pointer, clicks or field state, so input set
    // before run() reaches the frame.
    ui.clear();
    menu(ui, paint, frame, view, interactable, acts);
  }
  // The texts painted on the menu's layer.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& call : ui.on(Layer{Order::Foreground, "screens menu"})) {
      if (const auto* text = std::get_if<Rec::Text>(&call)) {
        // The runs of one text are joined, so shows() compares complete lines, whatever their
        // colouring or split.
        std::string joined;
        for (const auto& run : text->runs) joined += run.text;
        out.push_back(joined);
      }
    }
    return out;
  }
  bool shows(std::string_view text) const {
    const auto all = texts();
    return std::ranges::find(all, text) != all.end();
  }
};

TEST(MainMenu, FeedbackOpensTheFeedbackForm) {
  Menu m;
  m.run();
  // A local copy of the calls. The iterator and the label reference below point into it, so it
  // must outlive both, and the second run() can't disturb it.
  const auto calls = m.ui.on(Layer{Order::Foreground, "screens menu"});
  const auto button = std::ranges::find_if(calls, [](const auto& call) {
    const auto* text = std::get_if<Rec::Text>(&call);
    return text != nullptr && text->runs.at(0).text == "FEEDBACK";
  });
  ASSERT_NE(button, calls.end());
  const auto& label = std::get<Rec::Text>(*button);
  // The middle of the label is used as the click point, found from the text's position and
  // laid-out size; it needs no knowledge of the button's outline.
  m.ui.pointer_at = Vec2{label.at.x + label.galley.size.x / 2, label.at.y + label.galley.size.y / 2};
  m.ui.clicks[static_cast<std::size_t>(ui::pass::Button::Primary)] = true;
  m.run();
  // Opening the form changes paint state alone: the overlay and its focus flag are set, and no act
  // goes out.
  EXPECT_EQ(m.paint.overlay, Overlay::Feedback);
  EXPECT_TRUE(m.paint.focus_feedback);
  EXPECT_TRUE(m.acts.empty());
}

TEST(MainMenu, EnterInTheFieldJoinsWithTheNameButNotUnderAnOverlay) {
  Menu m;
  // The recording field puts this text into the name in the same frame as Enter, so the act must
  // use the name as it stands after the field has run, not before.
  m.ui.typed = "Vega";
  m.ui.field_state.entered = true;
  m.run();
  ASSERT_EQ(m.acts.size(), 1u);
  EXPECT_EQ(std::get<act::Play>(m.acts[0]).name, "Vega");
  EXPECT_EQ(m.paint.name, "Vega");

  Menu covered;
  // The name is valid and Enter is set, so the overlay is the one thing that can hold the join
  // back.
  covered.paint.name = "Vega";
  covered.ui.field_state.entered = true;
  covered.run(false);
  EXPECT_TRUE(covered.acts.empty());
  // Under an overlay the field is not offered, so nothing types into it.
  for (const auto& call : covered.ui.calls()) EXPECT_FALSE(std::holds_alternative<Rec::TextField>(call.call));
}

TEST(MainMenu, ARefusedNameShakesThePlayButtonAndShowsWhyUnderTheField) {
  Menu m;
  // The name is still empty, so Enter takes the refusal path.
  m.ui.field_state.entered = true;
  m.run();
  EXPECT_TRUE(m.acts.empty());
  ASSERT_TRUE(m.paint.refusal.has_value());
  EXPECT_EQ(m.paint.refusal->text, "Type a name");
  // The reason is visible in the very frame that refused, without another run().
  EXPECT_TRUE(m.shows("Type a name"));
  EXPECT_TRUE(m.shows("PLAY"));
  // The play button: 20 in from the menu's left at 120, 380 wide, 40 high.
  EXPECT_EQ(m.paint.refusal->rect.min.x, 140.0f);
  EXPECT_EQ(m.paint.refusal->rect.max.x, 520.0f);
  EXPECT_EQ(m.paint.refusal->rect.max.y - m.paint.refusal->rect.min.y, 40.0f);
}

TEST(MainMenu, ANoteTurnsPlayIntoTryAgainAndNamesTheServer) {
  Menu m;
  m.paint.name = "Vega";
  // The note decides both the button's label and the message; the message takes the address from
  // the view.
  m.view.note = view::note::NoAnswer{};
  m.run();
  EXPECT_TRUE(m.shows("TRY AGAIN"));
  EXPECT_TRUE(m.shows("No answer from example.net:4000. It may be down: try again in a while."));
  EXPECT_TRUE(m.shows("Server example.net:4000"));
  EXPECT_TRUE(m.shows("KORVANE"));
  EXPECT_TRUE(m.shows("PLAYTEST"));
}

TEST(MainMenu, TheFieldAsksForFocusOnlyWhenNothingHoldsIt) {
  Menu m;
  m.run();
  // Returns the first text field of the latest frame by value, so calling it again after the next
  // run() gives the new one.
  const auto field = [&] {
    for (const auto& call : m.ui.calls()) {
      if (const auto* f = std::get_if<Rec::TextField>(&call.call)) return *f;
    }
    return Rec::TextField{};
  };
  EXPECT_TRUE(field().take_focus);
  EXPECT_EQ(field().rect.min.x, 140.0f);
  EXPECT_EQ(field().rect.max.x, 520.0f);
  EXPECT_EQ(field().rect.max.y - field().rect.min.y, 34.0f);
  // Something else now holds the focus. Asking for it again in each frame would take the keyboard
  // away from that field.
  m.ui.text_field_active = true;
  m.run();
  EXPECT_FALSE(field().take_focus);
}

TEST(MainMenu, AWideWindowKeepsTheMenuAt120AndTheFooter20AboveTheBottom) {
  Menu m;
  // The screen's size is given on construction, so the whole context is replaced before the first
  // frame.
  m.ui = Rec{Vec2{5000, 1000}};
  m.run();
  // These flags prove that both texts were met; without them a missing title would skip its
  // position check and the test would pass.
  bool title = false;
  bool footer = false;
  for (const auto& call : m.ui.on(Layer{Order::Foreground, "screens menu"})) {
    const auto* text = std::get_if<Rec::Text>(&call);
    if (text == nullptr) continue;
    if (text->runs[0].text == "KORVANE") {
      title = true;
      EXPECT_EQ(text->at.x, 120.0f);
    }
    if (text->runs[0].text == "Server example.net:4000") {
      footer = true;
      EXPECT_EQ(text->at.x, 20.0f);
      // The text's bottom edge is its top plus its height: 1000 − 20 = 980.
      EXPECT_EQ(text->at.y + text->galley.size.y, 980.0f);
    }
  }
  EXPECT_TRUE(title) << "the title is drawn on the menu's layer";
  EXPECT_TRUE(footer) << "the server line is drawn on the menu's layer";
}

TEST(MainMenu, OnANarrowWindowTheServerLineStandsAboveTheNoticeInsteadOfOverIt) {
  // 800 is too narrow for both lines side by side, and 5000 has ample room, so both layouts are
  // covered.
  for (const float width : {800.0f, 5000.0f}) {
    Menu m;
    m.ui = Rec{Vec2{width, 1000}};
    m.run();
    std::optional<Rect> server;
    std::optional<Rect> notice;
    for (const auto& call : m.ui.on(Layer{Order::Foreground, "screens menu"})) {
      const auto* text = std::get_if<Rec::Text>(&call);
      if (text == nullptr) continue;
      const Rect box{text->at, {text->at.x + text->galley.size.x, text->at.y + text->galley.size.y}};
      if (text->runs[0].text == "Server example.net:4000") server = box;
      if (text->runs[0].text.starts_with("If the game fails")) notice = box;
    }
    // Both boxes must have been found before they are dereferenced below.
    ASSERT_TRUE(server && notice) << width;
    // Enough that the server line ends left of the notice or above it; either one rules out an
    // overlap.
    const bool apart = server->max.x <= notice->min.x || server->max.y <= notice->min.y;
    EXPECT_TRUE(apart) << "the footer lines overlap at width " << width;
    if (width > 4000) {
      EXPECT_EQ(server->max.y, notice->max.y) << "side by side on one baseline when they fit";
    }
  }
}

TEST(MainMenu, TheConnectingScreenCountsTriesAndEscapeCancels) {
  Rec ui{Vec2{1600, 1000}};
  PaintState paint;
  FrameContext frame;
  ScreenActs acts;
  // The 2 is the number of tries that went unanswered, so the line names the next one, try 3.
  connecting(ui, paint, frame, view::ConnectingView{"example.net:4000", "Vega", 2}, true, acts);
  std::vector<std::string> texts;
  for (const auto& call : ui.on(Layer{Order::Foreground, "screens menu"})) {
    if (const auto* text = std::get_if<Rec::Text>(&call)) texts.push_back(std::string(text->runs.back().text));
  }
  EXPECT_NE(std::ranges::find(texts, "Joining example.net:4000 as Vega..."), texts.end());
  EXPECT_NE(std::ranges::find(texts, "No answer yet. Trying again (try 3)."), texts.end());
  EXPECT_TRUE(acts.empty());
  frame.keys.escape = true;
  connecting(ui, paint, frame, view::ConnectingView{"example.net:4000", "Vega", 0}, true, acts);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<act::CancelJoin>(acts[0]));
  // Escape is still held from the call before, so the flag for interaction is the one difference,
  // and the count must stay at 1.
  connecting(ui, paint, frame, view::ConnectingView{"example.net:4000", "Vega", 0}, false, acts);
  EXPECT_EQ(acts.size(), 1u) << "Escape under an overlay belongs to the overlay";
}

TEST(MainMenu, TheReconnectingPanelCancelsTheRejoinOnAClickButNotOnEscape) {
  constexpr Layer kPanel{Order::Foreground, "screens reconnecting"};
  Rec ui{Vec2{1600, 1000}};
  PaintState paint;
  ScreenActs acts;
  // Unlike connecting(), this call takes no FrameContext, so no key state reaches the panel and
  // Escape can't cancel the rejoin.
  reconnecting(ui, paint, true, acts);
  std::vector<std::string> texts;
  std::optional<Rect> outline;
  std::optional<Rect> cancel;
  for (const auto& call : ui.on(kPanel)) {
    if (const auto* s = std::get_if<Rec::RectStroke>(&call)) outline = s->rect;
    if (const auto* text = std::get_if<Rec::Text>(&call)) {
      texts.push_back(std::string(text->runs.back().text));
      // The latest outline before the label is the button's own, so this keeps the place to click.
      if (texts.back() == "CANCEL") cancel = outline;
    }
  }
  EXPECT_NE(std::ranges::find(texts, kReconnecting), texts.end());
  EXPECT_NE(std::ranges::find(texts, kOrdersKept), texts.end());
  ASSERT_TRUE(cancel.has_value()) << "the player can back out of a rejoin";
  EXPECT_TRUE(acts.empty());

  ui.pointer_at = Vec2{(cancel->min.x + cancel->max.x) / 2, (cancel->min.y + cancel->max.y) / 2};
  // The click stays set for both frames below, and clear() drops only the recorded calls. The same
  // press is thus tried first under an overlay and then without one.
  ui.clicks[0] = true;
  ui.clear();
  reconnecting(ui, paint, false, acts);
  EXPECT_TRUE(acts.empty()) << "not under an overlay";
  ui.clear();
  reconnecting(ui, paint, true, acts);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<act::CancelJoin>(acts[0]));
}

}  // namespace
}  // namespace vey_client::play::screens::paint
