// The settings rows on the recording context: the level and mode acts from the values in force,
// the preset segments and their rebinds, the refused "Custom", the toggles and the choice rows, one
// settings act a frame, and the note that only promises a save the run can make.
#include "vey-client/src/play/screens/overlays/settings.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/screens/overlays/look.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::screens::overlays {
namespace {

using namespace std::chrono_literals;
using Rec = ui::pass::testing::RecordingUiContext;
using ui::pass::Button;
using ui::pass::Vec2;
using ui::settings::UiSettings;

const Instant kRowsT0 = Instant{} + 1000h;
const Rect kRowsRect{{100, 100}, {700, 100}};

struct Settings {
  Rec ui{Vec2{1600, 1000}};
  PaintState paint;
  FrameContext frame;
  ScreenActs acts;

  Settings() {
    paint.now = kRowsT0;
    frame.now = kRowsT0;
    frame.graphics = graphics::Graphics::Medium;
    frame.saves_settings = true;
  }
  float run() {
    ui.clear();
    return settings_rows(ui, paint, frame, kRowsRect, acts);
  }
  [[nodiscard]] std::optional<Rec::Text> text(std::string_view shown) const {
    for (const auto& call : ui.on(kLayer)) {
      const auto* t = std::get_if<Rec::Text>(&call);
      if (t != nullptr && t->runs.at(0).text == shown) return *t;
    }
    return std::nullopt;
  }
  // Clicks, in a frame of its own, at the middle of the text shown as `shown` (a segment's label is
  // upper-cased and centred in it; a toggle's lies in its cell).
  void click(std::string_view shown) {
    acts.clear();
    run();
    const auto t = text(shown);
    ASSERT_TRUE(t) << shown;
    ui.pointer_at = Vec2{t->at.x + t->galley.size.x / 2, t->at.y + t->galley.size.y / 2};
    ui.clicks[static_cast<std::size_t>(Button::Primary)] = true;
    run();
    ui.clicks = {};
  }
  // The outline of the segment whose label is `shown`.
  [[nodiscard]] Premul outline_of(std::string_view shown) const {
    const auto t = text(shown);
    const Vec2 c{t->at.x + t->galley.size.x / 2, t->at.y + t->galley.size.y / 2};
    for (const auto& call : ui.on(kLayer)) {
      const auto* s = std::get_if<Rec::RectStroke>(&call);
      if (s != nullptr && s->rect.contains(c) && s->rect.max.y - s->rect.min.y == 26) return s->stroke.colour;
    }
    ADD_FAILURE() << "no segment " << shown;
    return {};
  }
  [[nodiscard]] std::vector<UiSettings> sent() const {
    std::vector<UiSettings> out;
    for (const auto& a : acts) {
      if (const auto* p = std::get_if<act::PlayerSettings>(&a)) out.push_back(p->settings);
    }
    return out;
  }
};

constexpr Premul kLit{255, 255, 255, 255};
constexpr Premul kUnlitOutline{56, 56, 56, 56};

ui::keys::Rebind rebind(std::string_view command, std::string_view key) {
  ui::keys::Rebind r;
  r.command = std::string(command);
  r.key = std::string(key);
  return r;
}

TEST(SettingsRows, TheLitGraphicsSegmentStillSendsItsLevelAndTheModeItsMode) {
  Settings s;
  s.run();
  EXPECT_EQ(s.outline_of("MEDIUM"), kLit);
  EXPECT_EQ(s.outline_of("HIGH"), kUnlitOutline);
  s.click("MEDIUM");
  ASSERT_EQ(s.acts.size(), 1u);
  EXPECT_EQ(std::get<act::SetGraphics>(s.acts[0]).level, graphics::Graphics::Medium);
  s.click("FULLSCREEN");
  ASSERT_EQ(s.acts.size(), 1u);
  EXPECT_EQ(std::get<act::SetWindowMode>(s.acts[0]).mode, window_mode::WindowMode::Fullscreen);
}

TEST(SettingsRows, TwoRebindsLightCustomAndAPresetDropsThemInTheSameFrame) {
  Settings s;
  s.paint.settings.bindings = {rebind("Stop", "KeyK"), rebind("Lock", "KeyJ")};
  s.run();
  EXPECT_EQ(s.outline_of("CUSTOM"), kLit);
  EXPECT_EQ(s.outline_of("WASD FRIENDLY"), kUnlitOutline);
  EXPECT_EQ(s.outline_of("MNEMONIC"), kUnlitOutline);
  s.click("MNEMONIC");
  ASSERT_EQ(s.sent().size(), 1u);
  EXPECT_EQ(s.sent()[0].preset, ui::keys::Preset::Mnemonic);
  EXPECT_TRUE(s.sent()[0].bindings.empty());
  s.run();
  EXPECT_EQ(s.outline_of("MNEMONIC"), kLit);
}

TEST(SettingsRows, CustomWithoutRebindsRefusesAndSendsNothing) {
  Settings s;
  s.click("CUSTOM");
  EXPECT_TRUE(s.acts.empty());
  ASSERT_TRUE(s.paint.refusal);
  EXPECT_EQ(s.paint.refusal->text, "Click a key below to change it");
}

TEST(SettingsRows, AToggleFlipsOnlyItsOwnFlag) {
  Settings s;
  const UiSettings before = s.paint.settings;
  s.click("Velocity leaders");
  ASSERT_EQ(s.sent().size(), 1u);
  UiSettings want = before;
  want.velocity_leaders = !before.velocity_leaders;
  EXPECT_EQ(s.sent()[0], want);
}

TEST(SettingsRows, LitSegmentsOfTheChoiceRowsStillSendTheSettingsUnchanged) {
  for (const std::string_view lit : {"WASD FRIENDLY", "LIKE A MOVE", "ALWAYS", "30°"}) {
    Settings s;
    const UiSettings before = s.paint.settings;
    s.run();
    EXPECT_EQ(s.outline_of(lit), kLit) << lit;
    s.click(lit);
    ASSERT_EQ(s.sent().size(), 1u) << lit;
    EXPECT_EQ(s.sent()[0], before) << lit;
  }
}

TEST(SettingsRows, TheChoiceRowsSetTheirValues) {
  Settings s;
  s.click("SPHERE");
  s.click("ON HOVER");
  s.click("10°");
  EXPECT_EQ(s.paint.settings.facing_picker, ui::settings::FacingPicker::Sphere);
  EXPECT_EQ(s.paint.settings.locker_lines, ui::settings::LockerLines::OnHover);
  EXPECT_EQ(s.paint.settings.bearing_labels, ui::settings::BearingLabels::Every10);
  ASSERT_EQ(s.sent().size(), 1u);
  EXPECT_EQ(s.sent()[0], s.paint.settings);
}

TEST(SettingsRows, TheNotePromisesASaveOnlyWhenTheRunCanMakeIt) {
  Settings s;
  s.run();
  EXPECT_TRUE(s.text("Applies at once. Saved beside the game."));
  s.frame.saves_settings = false;  // no file to write, or its last write failed
  s.run();
  EXPECT_FALSE(s.text("Applies at once. Saved beside the game."));
  EXPECT_TRUE(s.text("Applies at once."));
}

TEST(SettingsRows, TheRowsEndAtTheBearingSegmentsAndTheLabelsAreCapitalised) {
  Settings s;
  const float bottom = s.run();
  const auto bearing = s.text("Bearing labels");
  ASSERT_TRUE(bearing);
  EXPECT_FLOAT_EQ(bearing->at.y + bearing->galley.size.y / 2 + 13, bottom);
  for (const std::string_view label : {"Keys", "Facing", "Locker lines"}) EXPECT_TRUE(s.text(label)) << label;
  // The segments fill the row: the last ends at the rectangle's right edge.
  const auto ten = s.text("10°");
  const auto off = s.text("OFF");
  ASSERT_TRUE(ten && off);
  EXPECT_FLOAT_EQ(ten->at.x + ten->galley.size.x / 2, 700 - (600.0f - 170) / 12);
  EXPECT_FLOAT_EQ(off->at.x + off->galley.size.x / 2, 250 + (600.0f - 170) / 12);
}

TEST(SettingsRows, TheBodyScrollsAndARowScrolledOutOfItTakesNoClick) {
  Settings s;
  const Rect body{{100, 100}, {700, 300}};  // shorter than the rows
  s.ui.scrolled = 40;
  settings(s.ui, s.paint, s.frame, body, s.acts);
  const auto& region = std::get<Rec::BeginScroll>(s.ui.calls().at(0).call);
  EXPECT_EQ(region, (Rec::BeginScroll{"screens settings", body}));
  const auto graphics = s.text("GRAPHICS");
  ASSERT_TRUE(graphics);
  EXPECT_EQ(graphics->at, (Vec2{100, 60}));
  const auto bearing = s.text("Bearing labels");
  const float bottom = bearing->at.y + bearing->galley.size.y / 2 + 13;
  EXPECT_FLOAT_EQ(std::get<Rec::EndScroll>(s.ui.calls().back().call).content_height, bottom - 60);
  // The segments end 14 short of the body's right edge, room for the scroll bar.
  const auto ultra = s.text("ULTRA");
  EXPECT_FLOAT_EQ(ultra->at.x + ultra->galley.size.x / 2, 686 - (586.0f - 12) / 8);

  // "Medium" now lies above the body, under the panel's title: a click there is not a row's.
  const auto medium = s.text("MEDIUM");
  ASSERT_LT(medium->at.y, body.min.y);
  s.ui.clear();
  s.ui.pointer_at = Vec2{medium->at.x + 1, medium->at.y + 1};
  s.ui.clicks[static_cast<std::size_t>(Button::Primary)] = true;
  settings(s.ui, s.paint, s.frame, body, s.acts);
  EXPECT_TRUE(s.acts.empty());
}

}  // namespace
}  // namespace vey_client::play::screens::overlays
