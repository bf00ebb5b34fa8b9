/*
 * Paints the main menu, the connecting screen and the reconnecting panel anew on each call. The
 * first two hand a lambda to `frame_with`, which paints the title, calls the lambda for the
 * panel's content, then uses the bottom it returns to size the panel and place the button row
 * below it. The typed name and the open overlay live in `PaintState`, while joining, cancelling
 * and quitting leave as entries pushed to `acts`. `reconnecting` does without that frame and
 * measures its text first, because its box is sized from it.
 */
#include "vey-client/src/play/screens/paint/menu.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include <fmt/format.h>

#include "protocol/src/names.hpp"
#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/note_words.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::screens::paint {

namespace {

using namespace kit;
using ui::pass::Stroke;

constexpr Layer kGround{Order::Background, "screens ground"};
// The panel's ground has its own layer, between the black ground and the text: `frame_with` paints
// it after the body, once the height is known, and on the text's layer it would cover the body.
constexpr Layer kPanel{Order::Middle, "screens menu ground"};
constexpr Layer kMenu{Order::Foreground, "screens menu"};
constexpr Layer kReconnectingLayer{Order::Foreground, "screens reconnecting"};
constexpr float kWidth = 420;
constexpr std::array<std::string_view, 4> kRow = {"settings", "credits", "feedback", "quit"};

constexpr float kCancelWidth = 160;
constexpr float kCancelHeight = 40;

// The button that gives up the join under way, at `rect`. `escape`: whether Escape was pressed this
// frame, for a button that Escape presses too; none for one that only a click presses.
void cancel_join(UiContext& ui, PaintState& paint, Layer layer, Rect rect, std::optional<bool> escape,
                 bool interactable, ScreenActs& acts) {
  // An `escape` that holds false still shows the ESC hint, so the hint stays put between presses;
  // only true presses the button.
  const std::optional<std::string_view> hint = escape ? std::optional<std::string_view>("ESC") : std::nullopt;
  const ButtonSpec cancel{widget_id("screens cancel"), "cancel", rect, hint, 15, ButtonStyle::Plain};
  if (button(paint, ui, layer, cancel, std::nullopt, escape.value_or(false), interactable)) {
    acts.push_back(act::CancelJoin{});
  }
}

// The frame shared by the menu and the connecting screen; `body` paints from its top-left and
// gives its bottom.
template <class Body>
void frame_with(UiContext& ui, PaintState& paint, const FrameContext& frame, bool restarted,
                const std::optional<std::string>& settings_problem, std::string_view address, bool interactable,
                ScreenActs& acts, Body&& body) {
  const Rect screen = content(ui);
  ui.rect_fill(kGround, screen, 0, palette::kBlack);
  ui.begin_area("screens menu", screen);
  const float left = screen.min.x + 120;
  const float centre = (screen.min.y + screen.max.y) / 2;
  const Rect title = Pen::on_screen(ui, kMenu).say_tracked(Anchor::kTopLeft, kTitle, TextStyle{Family::Rajdhani700, 44, palette::kText, 0}, 0.18f, {left, centre - 170});
  const Rect sub = Pen::on_screen(ui, kMenu).heading("playtest", palette::kMuted, {left + 2, title.max.y + 4});
  float y = sub.max.y + 24;
  if (restarted) {
    y = Pen::on_screen(ui, kMenu).wrapped(kRestarted, TextStyle{Family::Rajdhani600, 14, palette::kAmber, 0}, {left, y}, kWidth).max.y + 12;
  }
  const float top = y;
  // The body gives the bottom of its last element, without padding; the 20 added to it below
  // matches the 20 the bodies leave at the top.
  const float bottom = body(left, top);
  ui::look::paint_panel_on(ui, kPanel, Rect{{left, top}, {left + kWidth, bottom + 20}}, palette::kPanelFill);

  const float row = bottom + 20 + 12;
  std::array<float, kRow.size()> widths{};
  float sum = 0;
  for (std::size_t i = 0; i < kRow.size(); ++i) sum += widths[i] = button_width(ui, std::nullopt, kRow[i], 12) + 20;
  // The 24 is the three gaps of 8 between four buttons; what remains of the panel's width is
  // shared equally. With a sum of 300, each button gains (420 - 24 - 300) / 4 = 24 and the row
  // ends flush with the panel. A sum above 396 gives zero, so the buttons keep their widths and
  // the row runs past the panel.
  const float extra = std::max((kWidth - 24 - sum) / 4, 0.0f);
  float x = left;
  for (std::size_t i = 0; i < kRow.size(); ++i) {
    const ButtonSpec spec{widget_id("screens menu", kRow[i]), kRow[i], Rect{{x, row}, {x + widths[i] + extra, row + 28}},
                          std::nullopt, 12, ButtonStyle::Plain};
    if (button(paint, ui, kMenu, spec, std::nullopt, false, interactable)) {
      // The indices follow the order of `kRow`, so a change there must be made here too. Without
      // live settings to copy, a click on settings opens nothing. Credits and feedback pass
      // `paint.settings` only to fill the parameter: `open` copies it for the settings overlay
      // alone.
      if (i == 0 && frame.settings != nullptr) paint.open(Overlay::Settings, *frame.settings);
      if (i == 1) paint.open(Overlay::Credits, paint.settings);
      if (i == 2) paint.open(Overlay::Feedback, paint.settings);
      if (i == 3) acts.push_back(act::Quit{});
    }
    x += widths[i] + extra + 8;
  }
  y = row + 28 + 12;
  if (settings_problem) Pen::on_screen(ui, kMenu).wrapped(kSettingsProblem, TextStyle{Family::Rajdhani500, 13, palette::kMuted, 0}, {left, y}, kWidth);
  ui.end_area();
  // On the stack: an idle menu frame allocates nothing.
  fmt::memory_buffer server;
  fmt::format_to(std::back_inserter(server), "Server {}", address);
  const std::string_view server_text(server.data(), server.size());
  const Rect notice = Pen::on_screen(ui, kMenu).say(Anchor::kBottom, kFooter, {Family::Rajdhani500, 12}, palette::kMuted, {(screen.min.x + screen.max.x) / 2, screen.max.y - 20});
  // The two footer lines share a baseline; where the content is too narrow for both side by side,
  // the server's line stands above the notice instead of running into it.
  const ui::pass::TextRun server_run{server_text, TextStyle{Family::PlexMono400, 11, palette::kMuted, 0}};
  const float server_right = screen.min.x + 20 + ui.lay_out({&server_run, 1}, std::nullopt).size.x;
  // The 8 is the least gap between the two lines. With the server's line ending at 220 and the
  // notice starting at 225, 228 > 225 lifts the server's line to 4 above the notice; with the
  // notice starting at 240, both stay 20 above the bottom.
  const float server_bottom = server_right + 8 > notice.min.x ? notice.min.y - 4 : screen.max.y - 20;
  Pen::on_screen(ui, kMenu).say(Anchor::kBottomLeft, server_text, {Family::PlexMono400, 11}, palette::kMuted, {screen.min.x + 20, server_bottom});
}

}  // namespace

// Each returned view points at a string literal, so it stays valid after the call and doesn't
// depend on `name`.
std::optional<std::string_view> name_refusal_text(std::string_view name) {
  if (auto refusal = vey_protocol::name_refusal(name)) {
    switch (*refusal) {
      case vey_protocol::NameRefusal::Empty: return "Type a name";
      case vey_protocol::NameRefusal::TooLong: return "At most 24 characters";
      case vey_protocol::NameRefusal::Control: return "No control characters";
      case vey_protocol::NameRefusal::Spaces: return "No space at either end";
    }
  }
  // 24 characters may still pass the wire's 96 bytes only when each takes at most four.
  if (name.size() > vey_protocol::PlayerName::kMaxBytes) return "At most 24 characters";
  return std::nullopt;
}

void menu(UiContext& ui, PaintState& paint, const FrameContext& frame, const view::MenuView& view, bool interactable,
          ScreenActs& acts) {
  frame_with(ui, paint, frame, view.restarted, view.settings_problem, view.address, interactable, acts,
             [&](float left, float top) {
               const Rect head = Pen::on_screen(ui, kMenu).heading("your name", palette::kMuted, {left + 20, top + 20});
               const Rect field{{left + 20, head.max.y + 8}, {left + 400, head.max.y + 8 + 34}};
               ui::pass::TextFieldLook look{TextStyle{Family::PlexMono400, 16, palette::kText, 0}, kNameHint, palette::kMuted};
               bool enter = false;
               bool focused = false;
               // While an overlay has the input the field isn't run at all: the name can't change,
               // `enter` stays false and the outline takes its unfocused colour.
               if (interactable) {
                 // The field asks for the focus only while no widget wants the keyboard, so it
                 // doesn't pull it from one that does.
                 look.take_focus = !ui.wants_keyboard();
                 const ui::pass::TextFieldState state = ui.text_field("screens name", field, paint.name, look);
                 enter = state.entered;
                 focused = state.focused;
               }
               ui.rect_stroke(kMenu, field, 0, Stroke{1, focused ? palette::kWhite : palette::kOutline});
               // Judged after the field has run, so the refusal fits the text as typed this frame,
               // also when Enter arrives in the same frame.
               const std::optional<std::string_view> refusal = name_refusal_text(paint.name);
               float y = field.max.y + 8;
               // Declared outside the branch because `text` below is only a view into it.
               std::string note;
               if (view.note) note = view::note_words(*view.note, view.address);
               if (refusal || view.note) {
                 // A refused name goes before the note from the last join, since it is what stands
                 // in the way now; it is muted, the note in the alarm colour.
                 const std::string_view text = refusal ? *refusal : std::string_view(note);
                 const Rect said = Pen::on_screen(ui, kMenu).wrapped(text, TextStyle{Family::Rajdhani500, 14, refusal ? palette::kMuted : palette::kAlarm, 0}, {left + 20, y}, 380);
                 // A single line takes at least 18 + 12 = 30, the same as the empty branch, so
                 // Play doesn't jump when a short message comes or goes. A text 36 high takes 48
                 // and pushes Play and the panel's bottom down.
                 y += std::max(said.max.y - said.min.y, 18.0f) + 12;
               } else {
                 y += 30;
               }
               const ButtonSpec play{widget_id("screens play"), view.note ? "try again" : "play",
                                     Rect{{left + 20, y}, {left + 400, y + 40}}, "ENTER", 15, ButtonStyle::Plain};
               // The button gets the refusal as well as the Enter press, so a name that can't join
               // is turned down the same way for a click and for the key.
               if (button(paint, ui, kMenu, play, refusal, enter, interactable)) acts.push_back(act::Play{paint.name});
               return y + 40;
             });
}

void connecting(UiContext& ui, PaintState& paint, const FrameContext& frame, const view::ConnectingView& view,
                bool interactable, ScreenActs& acts) {
  frame_with(ui, paint, frame, false, std::nullopt, view.address, interactable, acts, [&](float left, float top) {
    const Rect head = Pen::on_screen(ui, kMenu).heading("connecting", palette::kMuted, {left + 20, top + 20});
    const std::string joining = fmt::format("Joining {} as {}...", view.address, view.name);
    float y = Pen::on_screen(ui, kMenu).wrapped(joining, TextStyle{Family::Rajdhani500, 16, palette::kText, 0}, {left + 20, head.max.y + 10}, 380)
                  .max.y + 6;
    if (view.tries != 0) {
      // `tries` counts the attempts before the current one: 0 leaves the line out, and 1 reads
      // "try 2".
      const std::string tries = fmt::format("No answer yet. Trying again (try {}).", view.tries + 1);
      y = Pen::on_screen(ui, kMenu).wrapped(tries, TextStyle{Family::Rajdhani500, 14, palette::kAmber, 0}, {left + 20, y}, 380).max.y;
    }
    // The bool becomes an optional that always holds a value, so the ESC hint is always shown
    // here. Masking it with `interactable` keeps an Escape meant for an open overlay from also
    // giving up the join.
    cancel_join(ui, paint, kMenu, Rect{{left + 20, y + 14}, {left + 400, y + 54}}, interactable && frame.keys.escape,
                interactable, acts);
    return y + 54;
  });
}

void reconnecting(UiContext& ui, PaintState& paint, bool interactable, ScreenActs& acts) {
  const Rect screen = content(ui);
  const TextRun one{kReconnecting, TextStyle{Family::Rajdhani600, 16, palette::kText, 0}};
  const TextRun two{kOrdersKept, TextStyle{Family::Rajdhani500, 13, palette::kMuted, 0}};
  const Vec2 a = ui.lay_out({&one, 1}, std::nullopt).size;
  const Vec2 b = ui.lay_out({&two, 1}, std::nullopt).size;
  // The cancel button's width is a floor: the box is 40 wider than this and the button is inset 20
  // on each side, so it never gets narrower than 160.
  const float widest = std::max({a.x, b.x, kCancelWidth});
  const float w = (std::isnan(widest) ? a.x : widest) + 40;
  const float h = a.y + b.y + 32 + kCancelHeight + 14;
  const float cx = (screen.min.x + screen.max.x) / 2;
  const Rect box{{cx - w / 2, screen.min.y + 56}, {cx + w / 2, screen.min.y + 56 + h}};
  ui.begin_area("screens reconnecting", box);
  ui::look::paint_panel_on(ui, kReconnectingLayer, box, palette::kBlack);
  const Rect first = Pen::on_screen(ui, kReconnectingLayer).write(Anchor::kTop, {&one, 1}, {cx, box.min.y + 14});
  const Rect second = Pen::on_screen(ui, kReconnectingLayer).write(Anchor::kTop, {&two, 1}, {cx, first.max.y + 4});
  const float top = second.max.y + 14;
  cancel_join(ui, paint, kReconnectingLayer, Rect{{box.min.x + 20, top}, {box.max.x - 20, top + kCancelHeight}},
              std::nullopt, interactable, acts);
  ui.end_area();
}

}  // namespace vey_client::play::screens::paint
