// The feedback body on the recording context: the text box under the paragraphs, its focus and
// outline, "send" refusing a blank note, the note sent as typed and the editor emptied, the thanks
// for 4 whole seconds, and a failed save giving the note back without thanks.
#include "vey-client/src/play/screens/overlays/feedback.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/screens/overlays/look.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::screens::overlays {
namespace {

using namespace std::chrono_literals;
using Rec = ui::pass::testing::RecordingUiContext;
using ui::pass::Button;
using ui::pass::Premul;
using ui::pass::Vec2;

// A fixed time that the tests move by hand, so the thanks can be checked to the nanosecond without
// waiting.
const Instant kFormT0 = Instant{} + 1000h;
// It is 540 wide, the same number the paragraphs' wrap is checked against.
const Rect kFormBody{{520, 329}, {1060, 705}};

// Keeps the paint state, and with it the note being written, from one frame to the next. The
// recording is cleared before each run but the acts are not, so acts gathers over all frames until
// a test clears it.
struct Form {
  Rec ui{Vec2{1600, 1000}};
  PaintState paint;
  ScreenActs acts;

  Form() { paint.now = kFormT0; }
  void run() {
    ui.clear();
    feedback(ui, paint, kFormBody, acts);
  }
  // Reads the last frame, so run() has to come first. Without a box the test is marked as failed
  // and goes on with an empty field.
  [[nodiscard]] Rec::TextField box() const {
    for (const auto& call : ui.calls()) {
      if (const auto* f = std::get_if<Rec::TextField>(&call.call)) return *f;
    }
    ADD_FAILURE() << "no text box";
    return {};
  }
  // Clicks "send" in the next run (laid 14 under the box, 160 × 36).
  void click_send() {
    // The first run only lays out the box, whose place the button's depends on. The pointer then
    // goes to the button's middle: 80 is half of 160, and 32 is the gap of 14 plus half of 36. The
    // clicks are dropped afterwards so that a later run does not send again.
    run();
    const Rect b = box().rect;
    ui.pointer_at = Vec2{b.min.x + 80, b.max.y + 32};
    ui.clicks[static_cast<std::size_t>(Button::Primary)] = true;
    run();
    ui.clicks = {};
  }
  [[nodiscard]] bool thanks() const {
    return std::ranges::any_of(ui.on(kLayer), [](const auto& call) {
      const auto* t = std::get_if<Rec::Text>(&call);
      return t != nullptr && t->runs.at(0).text == "Saved. Thank you.";
    });
  }
  [[nodiscard]] std::vector<std::string> sent() const {
    std::vector<std::string> out;
    // std::get throws on another kind of act, so this also checks that nothing but feedback was
    // sent.
    for (const auto& a : acts) out.push_back(std::get<act::SaveFeedback>(a).text);
    return out;
  }
};

TEST(FeedbackForm, BlankIsUnicodeWhiteSpaceOnly) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {" \n\t\r\n  ", true},
      {"\u00a0", true},
      {"\u3000\u3000", true},
      {" \u2028\u205f\u0085 ", true},
      {" word ", false},
      {"\u200b", false},  // a zero-width space is no white space
      {"\xff", false},    // a malformed byte is something
      {"\xe3\x80", false},  // U+3000 cut short
  };
  // The table's last three cases show that only real white space counts as blank. Bytes that do
  // not decode count as content, so such a note is not refused.
  for (const auto& [text, is_blank] : cases) EXPECT_EQ(blank(text), is_blank) << text;
}

TEST(FeedbackForm, ABlankNoteIsRefusedAndSendsNothing) {
  for (const std::string note : {"", "  \n \n", "\u00a0\u3000", "\t"}) {
    Form f;
    f.paint.feedback = note;
    f.click_send();
    EXPECT_TRUE(f.acts.empty()) << note;
    ASSERT_TRUE(f.paint.refusal) << note;
    EXPECT_EQ(f.paint.refusal->text, "Write something first");
    // A refusal leaves the editor as it was, white space included.
    EXPECT_EQ(f.paint.feedback, note);
    EXPECT_FALSE(f.thanks());
  }
}

TEST(FeedbackForm, TheNoteIsSentAsTypedTheEditorEmptiesAndASecondSendIsRefused) {
  Form f;
  f.ui.typed = " word ";
  f.run();
  // The typed text is taken back before the click, whose two runs would otherwise be offered it
  // again.
  f.ui.typed.reset();
  f.click_send();
  // The spaces around the word survive: the blank check decides only whether a note may go, and
  // does not trim it.
  EXPECT_EQ(f.sent(), std::vector<std::string>{" word "});
  EXPECT_EQ(f.paint.feedback, "");
  EXPECT_EQ(f.paint.sent_at, kFormT0);
  // The box is looked at in a fresh frame, as the one recorded in the click's frame can still show
  // the note from before the send.
  f.run();
  EXPECT_EQ(f.box().text, "");

  f.paint.now = kFormT0 + 1s;
  f.click_send();
  // The acts were not cleared since the first send, so a count of 1 means the second click added
  // nothing.
  EXPECT_EQ(f.sent().size(), 1u);
  ASSERT_TRUE(f.paint.refusal);
  EXPECT_EQ(f.paint.refusal->text, "Write something first");
}

TEST(FeedbackForm, TheThanksShowForFourWholeSeconds) {
  Form f;
  f.paint.feedback = "the radar";
  f.click_send();
  EXPECT_TRUE(f.thanks());
  // The end is exclusive: the thanks still show one nanosecond before 4 s and are gone at 4 s
  // exactly.
  f.paint.now = kFormT0 + 4s - 1ns;
  f.run();
  EXPECT_TRUE(f.thanks());
  f.paint.now = kFormT0 + 4s;
  f.run();
  EXPECT_FALSE(f.thanks());
}

TEST(FeedbackForm, AFailedSaveGivesTheNoteBackToTheEditorWithoutThanks) {
  Form f;
  f.paint.feedback = "the radar";
  f.click_send();
  ASSERT_EQ(f.sent().size(), 1u);
  const store::FeedbackNotWritten failed{"/data/feedback/1.txt", std::make_error_code(std::errc::read_only_file_system)};
  // The send has already emptied the editor, so the note's text has to be handed back along with
  // the error. It also has to end the thanks, since the clock still stands at the moment of
  // sending.
  feedback_saved(f.paint, f.sent().at(0), std::unexpected(failed));
  f.run();
  EXPECT_FALSE(f.thanks());
  EXPECT_EQ(f.box().text, "the radar");

  // A later good send thanks as always.
  f.acts.clear();
  f.click_send();
  EXPECT_EQ(f.sent(), std::vector<std::string>{"the radar"});
  EXPECT_TRUE(f.thanks());
}

TEST(FeedbackForm, TheChannelsLinkOpensFromTheSendRowAndAFailedOpenIsNotedUnderIt) {
  Form f;
  f.run();
  // Searches the latest frame each time it is called, and returns a copy that stays valid after
  // the next run clears the recording.
  const auto label = [&](std::string_view shown) -> std::optional<Rec::Text> {
    for (const auto& call : f.ui.on(kLayer)) {
      const auto* t = std::get_if<Rec::Text>(&call);
      if (t != nullptr && t->runs.at(0).text == shown) return *t;
    }
    return std::nullopt;
  };
  const auto link = label("FEEDBACK ON DISCORD");
  ASSERT_TRUE(link);
  const Rect b = f.box().rect;
  // The send row begins 14 under the box and is 36 tall, so it ends at 50. The link's text has to
  // fit between the two.
  EXPECT_GT(link->at.y, b.max.y + 14) << "on the send row";
  EXPECT_LT(link->at.y + link->galley.size.y, b.max.y + 50);
  EXPECT_LE(link->at.x + link->galley.size.x, kFormBody.max.x);
  f.ui.pointer_at = Vec2{link->at.x + link->galley.size.x / 2, link->at.y + link->galley.size.y / 2};
  f.ui.clicks[static_cast<std::size_t>(Button::Primary)] = true;
  f.run();
  f.ui.clicks = {};
  // The earlier run without a click added no act, so the one found here is the link's.
  ASSERT_EQ(f.acts.size(), 1u);
  EXPECT_EQ(std::get<act::OpenLink>(f.acts[0]).link, "https://discord.gg/korvane-playtest");
  EXPECT_FALSE(label("Your browser didn't open. The channel is at https://discord.gg/korvane-playtest."));

  // Painting only asks for the link through an act. The test sets the flag a failed open would
  // leave, and the note follows from the flag alone.
  f.paint.link_failed = true;
  f.run();
  const auto note = label("Your browser didn't open. The channel is at https://discord.gg/korvane-playtest.");
  ASSERT_TRUE(note);
  EXPECT_GE(note->at.y, b.max.y + 50) << "under the buttons";
  EXPECT_EQ(note->wrap, kFormBody.max.x - kFormBody.min.x);
}

TEST(FeedbackForm, TheTextBoxLiesUnderTheParagraphsAndTakesTheFocusOnceAsked) {
  Form f;
  f.paint.focus_feedback = true;
  f.run();
  std::vector<Rec::Text> paragraphs;
  for (const auto& call : f.ui.on(kLayer)) {
    if (const auto* t = std::get_if<Rec::Text>(&call)) paragraphs.push_back(*t);
  }
  // Stops the test before the third paragraph is read below.
  ASSERT_GE(paragraphs.size(), 3u);
  EXPECT_EQ(paragraphs[0].runs.at(0).text, kAsk);
  EXPECT_EQ(paragraphs[0].wrap, 540);
  const float third_bottom = paragraphs[2].at.y + paragraphs[2].galley.size.y;
  const Rec::TextField box = f.box();
  EXPECT_TRUE(box.multi_line);
  // The box starts 10 under the third paragraph and is 200 tall. Its place is worked out from the
  // measured text, so it moves if the paragraphs wrap differently.
  EXPECT_EQ(box.rect, (Rect{{520, third_bottom + 10}, {1060, third_bottom + 210}}));
  EXPECT_EQ(box.style, (ui::pass::TextStyle{ui::pass::Family::Rajdhani500, 15, Premul{236, 239, 241, 255}, 0}));
  EXPECT_EQ(box.padding, (Vec2{10, 6}));
  EXPECT_TRUE(box.take_focus);
  EXPECT_TRUE(f.paint.focus_feedback);  // asked again until the box has it

  // The recording context reports this state for the field. The request for focus is dropped only
  // once the field says it has the focus.
  f.ui.field_state.focused = true;
  f.run();
  EXPECT_FALSE(f.paint.focus_feedback);
  // Compares with the box's rectangle from the first frame, so it also fails if gaining or losing
  // the focus moves the box.
  const auto outlined = [&](Premul colour) {
    return std::ranges::any_of(f.ui.on(kLayer), [&](const auto& call) {
      const auto* s = std::get_if<Rec::RectStroke>(&call);
      return s != nullptr && s->rect == box.rect && s->stroke == ui::pass::Stroke{1, colour};
    });
  };
  EXPECT_TRUE(outlined(Premul{255, 255, 255, 255}));
  f.ui.field_state.focused = false;
  f.run();
  EXPECT_TRUE(outlined(Premul{56, 56, 56, 56}));
}

}  // namespace
}  // namespace vey_client::play::screens::overlays
