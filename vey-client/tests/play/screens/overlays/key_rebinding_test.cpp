// The settings' key rows on the recording context: a click captures, the next key press binds (with
// its shift and ctrl), Escape gives up, a key the toolkit does not know is refused, the keypad's
// keys are stored as the main keys', clashes show red, the ship numbers' row is fixed, and "reset
// keys"; the rebind as the settings file stores it, read back by Python's tomllib.
#include "vey-client/src/play/screens/overlays/keys.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "vey-client/src/play/graphics/graphics.hpp"
#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/overlays/look.hpp"
#include "vey-client/src/play/screens/overlays/settings.hpp"
#include "vey-client/src/play/ui/keys/controls.hpp"
#include "vey-client/tests/support/data_dir.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::screens::overlays {
namespace {

using namespace std::chrono_literals;
using Rec = ui::pass::testing::RecordingUiContext;
using ui::keys::KeyCode;
using ui::keys::Rebind;
using ui::pass::Button;
using ui::pass::KeyPress;
using ui::pass::Premul;
using ui::pass::Vec2;

const Instant kKeysT0 = Instant{} + 3000h;
// The rectangle has no height: the rows start at its top and run down as far as they need. Its
// right edge at 700 is where the key boxes end.
const Rect kKeysRect{{100, 100}, {700, 100}};
// Red marks a clash or a refused key, white the box being captured, and grey a box at rest.
constexpr Premul kRed{255, 90, 74, 255};
constexpr Premul kWhite{255, 255, 255, 255};
constexpr Premul kGrey{56, 56, 56, 56};

Rebind rebound(std::string_view command, std::string_view key, bool shift = false, bool ctrl = false) {
  return Rebind{std::string(command), std::string(key), shift, ctrl};
}

// Drives the settings rows one frame at a time. The paint state, with the rebinds and the capture,
// lasts between frames, while run() clears both the recording and the acts. sent() and the lookups
// therefore speak of the latest frame only.
struct Keys {
  Rec ui{Vec2{1600, 2000}};  // tall enough that every row lies on it
  PaintState paint;
  FrameContext frame;
  ScreenActs acts;

  Keys() {
    paint.now = kKeysT0;
    frame.now = kKeysT0;
  }
  void run() {
    ui.clear();
    acts.clear();
    settings_rows(ui, paint, frame, kKeysRect, acts);
  }
  // Returns the first text that reads so, where box() takes the last one.
  [[nodiscard]] std::optional<Rec::Text> text(std::string_view shown) const {
    for (const auto& call : ui.on(kLayer)) {
      const auto* t = std::get_if<Rec::Text>(&call);
      if (t != nullptr && t->runs.at(0).text == shown) return *t;
    }
    return std::nullopt;
  }
  // The key box of the row that reads `description` (the last text that reads so: "Facing" is
  // also the label of a choice row above the keys).
  [[nodiscard]] Rect box(std::string_view description) {
    run();
    std::optional<Rec::Text> t;
    for (const auto& call : ui.on(kLayer)) {
      const auto* said = std::get_if<Rec::Text>(&call);
      if (said != nullptr && said->runs.at(0).text == description) t = *said;
    }
    EXPECT_TRUE(t) << description;
    if (!t) return {};
    const float top = t->at.y + t->galley.size.y / 2 - 12;
    return Rect{{700 - 120, top + 3}, {700, top + 23}};
  }
  // The click lasts one frame, and that frame stays recorded for the checks. The pointer is taken
  // away afterwards, so the next frame neither clicks nor hovers.
  void click(Rect r) {
    ui.pointer_at = Vec2{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    ui.clicks[static_cast<std::size_t>(Button::Primary)] = true;
    run();
    ui.clicks = {};
    ui.pointer_at.reset();
  }
  // The key arrives through the frame's first key press and not through the context. It is taken
  // back after the run so that the next frame does not bind it again. Ctrl travels as the command
  // modifier.
  void press(KeyCode key, bool shift = false, bool ctrl = false) {
    frame.keys.first = KeyPress{key, {.shift = shift, .command = ctrl}};
    run();
    frame.keys.first.reset();
  }
  // The box's outline and its label, as painted (no shake).
  [[nodiscard]] Premul outline(Rect r) const {
    for (const auto& call : ui.on(kLayer)) {
      const auto* s = std::get_if<Rec::RectStroke>(&call);
      if (s != nullptr && s->rect == r) return s->stroke.colour;
    }
    ADD_FAILURE() << "no box";
    return {};
  }
  // Finds the label by its place and not its words, as the words change with the binding. The
  // text's middle has to lie within 0.01 of the box's middle, which allows for rounding when the
  // text was centred.
  [[nodiscard]] std::optional<Rec::Text> label(Rect r) const {
    const Vec2 c{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    for (const auto& call : ui.on(kLayer)) {
      const auto* t = std::get_if<Rec::Text>(&call);
      if (t != nullptr && std::abs(t->at.x + t->galley.size.x / 2 - c.x) < 0.01f &&
          std::abs(t->at.y + t->galley.size.y / 2 - c.y) < 0.01f) {
        return *t;
      }
    }
    return std::nullopt;
  }
  [[nodiscard]] std::vector<ui::settings::UiSettings> sent() const {
    std::vector<ui::settings::UiSettings> out;
    for (const auto& a : acts) {
      if (const auto* p = std::get_if<act::PlayerSettings>(&a)) out.push_back(p->settings);
    }
    return out;
  }
};

TEST(KeyRebinding, ShiftKOnStopReplacesItsEarlierRebindAtTheEnd) {
  Keys k;
  // Stop comes first here, so the check below can tell replacing in place from removing the old
  // rebind and adding the new one at the end.
  k.paint.settings.bindings = {rebound("Stop", "KeyJ"), rebound("Lock", "KeyL")};
  const Rect stop = k.box("Stop and hold");
  k.click(stop);
  EXPECT_EQ(k.label(stop)->runs[0].text, "Press a key");
  EXPECT_EQ(k.outline(stop), kWhite);
  EXPECT_TRUE(k.ui.wants_keyboard());
  // Starting a capture changes no setting, so nothing is sent until a key arrives.
  EXPECT_TRUE(k.sent().empty());
  k.press(KeyCode::KeyK, true, false);
  ASSERT_EQ(k.sent().size(), 1u) << "one settings act in the frame of the key";
  EXPECT_EQ(k.paint.settings.bindings, (std::vector<Rebind>{rebound("Lock", "KeyL"), rebound("Stop", "KeyK", true, false)}));
  // The act carries the settings with the new rebind already in them, not those from before the
  // key.
  EXPECT_EQ(k.sent()[0].bindings, k.paint.settings.bindings);
  EXPECT_FALSE(k.paint.capture.active());
  EXPECT_FALSE(k.ui.wants_keyboard()) << "the capture let the keyboard go";
  k.run();
  // The expected label is derived from the preset and the rebinds, then also compared with the
  // written text, so the two cannot both be wrong in the same way unnoticed.
  const auto shown = ui::keys::Bindings::of(k.paint.settings.preset, k.paint.settings.bindings)
                         .label(ui::keys::Command{ui::keys::CommandKind::Stop});
  EXPECT_EQ(k.label(stop)->runs[0].text, *shown);
  EXPECT_EQ(*shown, "⇧K");
}

TEST(KeyRebinding, EscapeGivesUpAndTabBinds) {
  Keys k;
  const Rect stop = k.box("Stop and hold");
  k.click(stop);
  k.press(KeyCode::Escape);
  // Escape ends the capture and is not bound itself. The rebinds stay empty, so the preset's key
  // still holds.
  EXPECT_FALSE(k.paint.capture.active());
  EXPECT_TRUE(k.paint.settings.bindings.empty());
  EXPECT_TRUE(k.sent().empty());
  k.click(stop);
  // Tab is bound like any other key while a capture is on, though toolkits commonly use it to move
  // the focus.
  k.press(KeyCode::Tab);
  EXPECT_EQ(k.paint.settings.bindings, (std::vector<Rebind>{rebound("Stop", "Tab")}));
  // Ctrl is the command modifier.
  k.click(stop);
  k.press(KeyCode::KeyS, false, true);
  // The list still has one entry: the new chord replaced Tab, as each command keeps at most one
  // rebind.
  EXPECT_EQ(k.paint.settings.bindings, (std::vector<Rebind>{rebound("Stop", "KeyS", false, true)}));
}

TEST(KeyRebinding, TheKeypadsKeysAreStoredAsTheMainKeysAndPlusAsNumpadAdd) {
  // Each pair is the key pressed and the name it is stored under. The keypad's 7 is stored as
  // Digit7, so one binding answers to both keys, while its plus keeps a name of its own.
  const std::pair<KeyCode, std::string_view> cases[] = {
      {KeyCode::Numpad0, "Digit0"},       {KeyCode::Numpad7, "Digit7"},      {KeyCode::Numpad9, "Digit9"},
      {KeyCode::NumpadEnter, "Enter"},    {KeyCode::NumpadSubtract, "Minus"}, {KeyCode::NumpadDecimal, "Period"},
      {KeyCode::NumpadAdd, "NumpadAdd"},  {KeyCode::Minus, "Minus"},         {KeyCode::KeyQ, "KeyQ"},
      {KeyCode::F12, "F12"},              {KeyCode::Backquote, "Backquote"},
  };
  for (const auto& [pressed, stored] : cases) {
    const auto key = bindable(pressed);
    ASSERT_TRUE(key) << ui::keys::name(pressed);
    EXPECT_EQ(ui::keys::name(*key), stored) << ui::keys::name(pressed);
  }
  for (const KeyCode never : {KeyCode::F13, KeyCode::CapsLock, KeyCode::NumpadMultiply, KeyCode::PrintScreen}) {
    // For a key that cannot be bound there is no result, and this is what makes the capture refuse
    // it.
    EXPECT_FALSE(bindable(never)) << ui::keys::name(never);
  }
  // Through the capture too.
  Keys k;
  k.click(k.box("Lock or unlock the selected item"));
  k.press(KeyCode::Numpad4);
  EXPECT_EQ(k.paint.settings.bindings, (std::vector<Rebind>{rebound("Lock", "Digit4")}));
}

TEST(KeyRebinding, AKeyTheToolkitDoesNotKnowIsRefusedAndTheCaptureGoesOn) {
  Keys k;
  const Rect stop = k.box("Stop and hold");
  k.click(stop);
  k.press(KeyCode::F13);
  // A refused key does not end the capture, so the player can press another one without clicking
  // the box again.
  EXPECT_TRUE(k.paint.capture.active());
  EXPECT_TRUE(k.paint.settings.bindings.empty());
  ASSERT_TRUE(k.paint.refusal);
  EXPECT_EQ(k.paint.refusal->text, "That key can't be bound");
  // The refusal names the box it belongs to.
  EXPECT_EQ(k.paint.refusal->rect, stop);
  // It shakes: 0.0875 s in (a quarter of the shake), sin(1.5π) · 4 · 0.75 = 3 points left, red.
  k.paint.now = kKeysT0 + 87500us;
  k.run();
  // The shift is looked up by the refusal's id, and value() throws if nothing is shaking.
  // sin(1.5π) is -1, which makes the shift 3 points to the left.
  const float dx = kit::shake(k.paint, k.paint.refusal->id).value();
  EXPECT_NEAR(dx, -3.0f, 1e-4f);
  const Rect shaken{{stop.min.x + dx, stop.min.y}, {stop.max.x + dx, stop.max.y}};
  // The box is still being captured, yet the refusal's red wins over the capture's white while it
  // shakes.
  EXPECT_EQ(k.outline(shaken), kRed);
  k.press(KeyCode::KeyH);
  EXPECT_EQ(k.paint.settings.bindings, (std::vector<Rebind>{rebound("Stop", "KeyH")}));
}

TEST(KeyRebinding, TwoCommandsOnOneChordAreRedWithATipAndTheCapturedOneWhite) {
  Keys k;
  // Stop and Lock both on J.
  k.paint.settings.bindings = {rebound("Stop", "KeyJ"), rebound("Lock", "KeyJ")};
  const Rect stop = k.box("Stop and hold");
  const Rect lock = k.box("Lock or unlock the selected item");
  EXPECT_EQ(k.outline(stop), kRed);
  EXPECT_EQ(k.outline(lock), kRed);
  EXPECT_EQ(k.label(lock)->runs[0].style.colour, kRed);
  // Just inside the box's corner. The pointer has to rest on the box for the tip, so it is set by
  // hand here and not through click(), which also presses.
  k.ui.pointer_at = Vec2{lock.min.x + 5, lock.min.y + 5};
  k.run();
  bool tipped = false;
  // The tip is on a layer of its own, so a search of the rows' layer would not find it.
  for (const auto& call : k.ui.on(ui::kRefusalTipLayer)) {
    const auto* t = std::get_if<Rec::Text>(&call);
    tipped = tipped || (t != nullptr && t->runs[0].text == "Shares its key with another command");
  }
  EXPECT_TRUE(tipped);
  k.click(stop);
  EXPECT_EQ(k.outline(stop), kWhite);
  // The capture has not changed any binding yet, so Lock still clashes. Only the captured box
  // swaps its red for white.
  EXPECT_EQ(k.outline(lock), kRed);
  // The rolls answer only while aiming: the same chord as a command of any context is no clash.
  Keys rolls;
  rolls.paint.settings.bindings = {rebound("RollLeft", "KeyJ"), rebound("Stop", "KeyJ")};
  // box() paints the first frame here, and outline() then reads it.
  EXPECT_EQ(rolls.outline(rolls.box("Roll left, while aiming")), kGrey);
}

TEST(KeyRebinding, AClashAndALabelFollowARebindEditedInPlaceOnTheNextFrame) {
  Keys k;
  k.paint.settings.bindings = {rebound("Stop", "KeyJ"), rebound("Lock", "KeyL")};
  // Both boxes are located once and used for all the steps: a row's place does not depend on its
  // binding.
  const Rect stop = k.box("Stop and hold");
  const Rect lock = k.box("Lock or unlock the selected item");
  // The steps build on each other, with index 0 for Stop and 1 for Lock. The first three change
  // neither the number of rebinds nor the vector's storage, so clashes or labels remembered by
  // size or address would go stale. At the last step Stop falls back to its preset key, which
  // leaves Lock alone on ⇧J.
  const struct {
    const char* step;
    void (*edit)(std::vector<Rebind>&);
    Premul outline;  // both boxes'
    std::string_view lock_label;
  } steps[] = {
      {"Lock moved onto Stop's key", [](std::vector<Rebind>& r) { r[1].key = "KeyJ"; }, kRed, "J"},
      {"shift added to Lock's key", [](std::vector<Rebind>& r) { r[1].shift = true; }, kGrey, "⇧J"},
      {"shift added to Stop's key", [](std::vector<Rebind>& r) { r[0].shift = true; }, kRed, "⇧J"},
      {"Stop's rebind dropped", [](std::vector<Rebind>& r) { r.erase(r.begin()); }, kGrey, "⇧J"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.edit(k.paint.settings.bindings);
    // One frame has to be enough for the outlines and the label to follow the edit.
    k.run();
    EXPECT_EQ(k.outline(stop), s.outline);
    EXPECT_EQ(k.outline(lock), s.outline);
    EXPECT_EQ(k.label(lock)->runs[0].text, s.lock_label);
  }
  // The preset segment's click drops the rebinds: the next frame shows the preset's keys.
  k.paint.settings.bindings = {rebound("Lock", "KeyJ")};
  k.run();
  k.paint.settings.bindings.clear();
  // Both fields are changed directly, in place of a click on the segment. With its rebind gone,
  // Lock shows the key that the Mnemonic preset gives it.
  k.paint.settings.preset = ui::keys::Preset::Mnemonic;
  k.run();
  EXPECT_EQ(k.label(lock)->runs[0].text, "T");
}

TEST(KeyRebinding, TheShipNumbersHaveOneFixedRowThatIsNeverCaptured) {
  Keys k;
  k.run();
  // The ten ship commands share one description, so one row for each command would count ten.
  int rows = 0;
  for (const auto& call : k.ui.on(kLayer)) {
    const auto* t = std::get_if<Rec::Text>(&call);
    if (t != nullptr && t->runs[0].text == "Select a ship by its number") ++rows;
  }
  EXPECT_EQ(rows, 1);
  const Rect fixed = k.box("Select a ship by its number");
  EXPECT_EQ(k.label(fixed)->runs[0].text, "1-0");
  EXPECT_TRUE(k.text("fixed"));
  k.click(fixed);
  // A click on an ordinary row starts a capture in that same frame, so an inactive capture right
  // after the click shows that the row ignored it.
  EXPECT_FALSE(k.paint.capture.active());
}

TEST(KeyRebinding, ResetKeysRefusesWithoutRebindsAndOtherwiseDropsThemAndTheCapture) {
  Keys k;
  k.run();
  const auto reset = k.text("RESET KEYS");
  ASSERT_TRUE(reset);
  // The area of the words is enough, as click() aims at its middle. It is kept for the second
  // click too, which relies on the button staying in the same place.
  const Rect at{reset->at, {reset->at.x + reset->galley.size.x, reset->at.y + reset->galley.size.y}};
  k.click(at);
  ASSERT_TRUE(k.paint.refusal);
  EXPECT_EQ(k.paint.refusal->text, "The keys are the preset's already");
  EXPECT_TRUE(k.sent().empty());

  k.paint.settings.bindings = {rebound("Stop", "KeyJ")};
  // Starts a capture on another row, so the reset has both a rebind and a capture to drop.
  k.click(k.box("Formation"));
  ASSERT_TRUE(k.paint.capture.active());
  k.click(at);
  EXPECT_TRUE(k.paint.settings.bindings.empty());
  EXPECT_FALSE(k.paint.capture.active());
  // Dropping the rebinds and the capture together still sends the settings only once.
  ASSERT_EQ(k.sent().size(), 1u);
  EXPECT_TRUE(k.sent()[0].bindings.empty());
}

TEST(KeyRebinding, TheGroupsComeInOrderWithTheirRowsAndEveryRowShowsAKey) {
  Keys k;
  k.run();
  float last = 0;
  for (const std::string_view title :
       {"Camera", "Select and target", "Move", "Edit a path", "Facing, orbit and formation", "Weapons"}) {
    const auto t = k.text(title);
    ASSERT_TRUE(t) << title;
    // Each title has to stand lower than the one before, which checks the order on the screen and
    // not just the order of painting.
    EXPECT_GT(t->at.y, last) << title;
    last = t->at.y;
  }
  // 25 command rows (the ten ship numbers in one), each with a label or "-".
  for (const ui::keys::Command c : ui::keys::kFullSet) {
    // The ship numbers have no row for each command, and their fixed row is checked above.
    if (c.kind == ui::keys::CommandKind::SelectShip) continue;
    const Rect r = k.box(ui::keys::description(c.kind));
    // label() finds a text only at the box's middle, so this also checks that each row's box is
    // where box() works it out to be.
    const auto l = k.label(r);
    ASSERT_TRUE(l) << ui::keys::description(c.kind);
    EXPECT_FALSE(l->runs[0].text.empty()) << ui::keys::description(c.kind);
  }
}

// The fixture supplies dir, the folder the settings are written to.
class KeyRebindingFile : public testing::DataDir {};

TEST_F(KeyRebindingFile, TheRebindIsWrittenAsPythonsTomlReaderReadsIt) {
  Keys k;
  k.click(k.box("Stop and hold"));
  k.press(KeyCode::KeyK, true, false);
  ASSERT_EQ(k.sent().size(), 1u);
  graphics::GraphicsSetting setting;
  // The folder has to be set before the player's settings: set_player writes the file itself, and
  // there is no separate save call.
  setting.save_dir = dir;
  setting.set_player(k.sent()[0].player());
  // A reader other than the game's own is used, so a mistake shared by the game's writer and
  // reader cannot hide.
  const auto toml = python_toml(dir / "settings.toml");
  ASSERT_TRUE(toml.contains("player")) << toml.dump();
  const auto& bindings = toml["player"]["bindings"];
  ASSERT_FALSE(bindings.empty());
  // A new rebind goes to the end, so it is the last entry. Both modifiers are written out, even
  // the one that is false.
  EXPECT_EQ(bindings.back(), (nlohmann::json{{"command", "Stop"}, {"key", "KeyK"}, {"shift", true}, {"ctrl", false}}));
}

}  // namespace
}  // namespace vey_client::play::screens::overlays
