/*
 * Draws the feedback form and turns its two buttons into acts for the caller to carry out. The
 * text, the focus request, the time of the last send and the failed-link flag live in
 * `PaintState`, so they last between frames, while the layout is worked out afresh from the body's
 * top. `blank` decides whether "send" is refused by decoding the text one code point at a time
 * through `front` and `white`.
 */
#include "vey-client/src/play/screens/overlays/feedback.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/overlays/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::screens::overlays {

namespace {

using namespace kit;

// The characters of Unicode's White_Space property.
bool white(char32_t c) {
  // U+200B, the zero width space, lies just past the 0x2000 to 0x200A range, so a note holding it
  // isn't blank.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at the front of `text` and its length in bytes; none for a malformed sequence.
std::optional<std::pair<char32_t, std::size_t>> front(std::string_view text) {
  // `text` must not be empty: the first byte is read unchecked, and the loop in `blank` sees to
  // that.
  const auto b0 = static_cast<unsigned char>(text[0]);
  std::size_t n = 0;
  char32_t c = 0;
  if (b0 < 0x80) return std::pair{static_cast<char32_t>(b0), std::size_t{1}};
  // The lead byte's high bits give the length and its low bits start the value; each following
  // byte adds six bits. For E3 80 80, n is 3 and c goes from 0x03 to 0xC0 to 0x3000, the
  // ideographic space.
  if ((b0 & 0xE0) == 0xC0) { n = 2; c = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { n = 3; c = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { n = 4; c = b0 & 0x07; }
  else return std::nullopt;
  // Tested before the loop, which would otherwise read past the end of a sequence cut short.
  if (text.size() < n) return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  return std::pair{c, n};
}

}  // namespace

// Stops at the first code point that isn't white space, so a long note costs little. Empty text
// skips the loop and is blank.
bool blank(std::string_view text) {
  while (!text.empty()) {
    const auto c = front(text);
    if (!c || !white(c->first)) return false;
    // The length is at least 1, so the loop always ends.
    text.remove_prefix(c->second);
  }
  return true;
}

void feedback(UiContext& ui, PaintState& paint, Rect body, ScreenActs& acts) {
  const float x0 = body.min.x;
  const float x1 = body.max.x;
  const float w = x1 - x0;
  float y = body.min.y;
  const TextStyle text{Family::Rajdhani500, 13, palette::kText, 0};
  const TextStyle muted{Family::Rajdhani500, 13, palette::kMuted, 0};
  y = Pen::on_screen(ui, kLayer).wrapped(kAsk, text, {x0, y}, w).max.y + 4;
  y = Pen::on_screen(ui, kLayer).wrapped(kReports, muted, {x0, y}, w).max.y + 4;
  y = Pen::on_screen(ui, kLayer).wrapped(kSavedWith, muted, {x0, y}, w).max.y + 4;

  const Rect box{{x0, y + 6}, {x1, y + 206}};
  const ui::pass::TextFieldLook look{.style = TextStyle{Family::Rajdhani500, 15, palette::kText, 0},
                                     .hint = {},
                                     .hint_colour = palette::kMuted,
                                     .padding = {10, 6},
                                     .take_focus = paint.focus_feedback};
  const ui::pass::TextFieldState state = ui.text_box("screens feedback text", box, paint.feedback, look);
  // The request repeats each frame until the box has the focus.
  if (state.focused) paint.focus_feedback = false;
  ui.rect_stroke(kLayer, box, 0, ui::pass::Stroke{1, state.focused ? palette::kWhite : palette::kOutline});

  const ButtonSpec send{widget_id("screens feedback send"), "send",
                        Rect{{x0, box.max.y + 14}, {x0 + 160, box.max.y + 50}}, std::nullopt, 13, ButtonStyle::Plain};
  // Worked out anew each frame, so the refusal goes once the note holds something other than white
  // space.
  const std::optional<std::string_view> refusal =
      blank(paint.feedback) ? std::optional<std::string_view>(kWriteFirst) : std::nullopt;
  if (button(paint, ui, kLayer, send, refusal, false, true)) {
    // Sent as typed, spaces and all; the editor is empty from now on.
    acts.push_back(act::SaveFeedback{std::exchange(paint.feedback, std::string{})});
    // Stamped before the test below, so the thanks can show in the frame of the press. A second
    // send starts the time again.
    paint.sent_at = paint.now;
  }
  // With a send at 10 s the thanks shows until just before 14 s; at 14 s exactly it is gone.
  if (paint.sent_at && paint.now - *paint.sent_at < kThanksFor) {
    Pen::on_screen(ui, kLayer).say(Anchor::kLeft, kThanks, {Family::Rajdhani500, 14}, palette::kText, {send.rect.max.x + 14, (send.rect.min.y + send.rect.max.y) / 2});
  }

  // The feedback channel, for those who would rather talk: at the send row's right end, with the
  // note under both when the browser did not open.
  const float link_width = button_width(ui, std::nullopt, kLinkLabel, 13) + 20;
  // Sized from its label and set back from the right edge, on the same row as "send".
  const ButtonSpec link{widget_id("screens feedback link"), kLinkLabel,
                        Rect{{x1 - link_width, send.rect.min.y}, {x1, send.rect.max.y}}, std::nullopt, 13,
                        ButtonStyle::Plain};
  if (button(paint, ui, kLayer, link, std::nullopt, false, true)) acts.push_back(act::OpenLink{std::string(kFeedbackLink)});
  if (paint.link_failed) {
    // `out.size` is the length of the whole message, even when it didn't fit, so it is capped to
    // the buffer: a message of 200 characters would show its first 160. Nothing ends the text with
    // a zero, hence the view with an explicit length.
    std::array<char, 160> room{};
    const auto out = fmt::format_to_n(room.data(), room.size(), fmt::runtime(kLinkFailed), kFeedbackLink);
    Pen::on_screen(ui, kLayer).wrapped(std::string_view(room.data(), std::min(out.size, room.size())), TextStyle{Family::Rajdhani500, 13, palette::kAmber, 0}, {x0, send.rect.max.y + 10}, w);
  }
}

}  // namespace vey_client::play::screens::overlays
