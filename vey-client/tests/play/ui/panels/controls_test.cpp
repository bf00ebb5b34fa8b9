// The controls sheet through the panel pass on the recording context: nothing while the flag is
// off; the heading with the controls key, one line for the ship numbers, the Camera group ending
// with the pan keys, unbound commands with an empty key; natural widths on a wide screen, one
// factor and wrapped descriptions on a narrow one; the rows and the solid panel it reports.
#include "vey-client/src/play/ui/panels/controls.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "vey-client/tests/support/ui/panel_harness.hpp"

namespace vey_client::play::ui::panels::controls {
namespace {

using keys::ControlsGroup;
using pass::Vec2;
using Rec = pass::testing::RecordingUiContext;
using testing::PanelHarness;
using testing::PanelRun;

constexpr pass::Layer kControls{pass::Order::Foreground, "controls"};

std::vector<std::pair<std::string, std::string>> pairs(const Lines& lines) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Line& line : lines.view()) out.emplace_back(line.key(), line.description);
  return out;
}

// The texts drawn on the sheet's layer with their places.
std::vector<Rec::Text> sheet_texts(const PanelHarness& h) {
  std::vector<Rec::Text> out;
  for (const auto& call : h.context.on(kControls)) {
    if (const auto* t = std::get_if<Rec::Text>(&call)) out.push_back(*t);
  }
  return out;
}

std::optional<Rec::Text> sheet_text(const PanelHarness& h, std::string_view text) {
  for (const Rec::Text& t : sheet_texts(h)) {
    if (t.runs.at(0).text == text) return t;
  }
  return std::nullopt;
}

const PanelRows* controls_rows(const PanelRun& run) {
  for (const PanelRows& rows : run.out.rows) {
    if (rows.name == "controls") return &rows;
  }
  return nullptr;
}

TEST(ControlsSheet, NothingShowsWhileTheFlagIsOff) {
  PanelHarness h({1920, 1080});
  const PanelRun run = h.run_panels();
  EXPECT_TRUE(h.context.on(kControls).empty());
  EXPECT_EQ(controls_rows(run), nullptr);
}

TEST(ControlsSheet, TheHeadingNamesTheControlsKeyUpperCased) {
  PanelHarness h({1920, 1080});
  h.rig.ui.notices.controls_shown = true;
  (void)h.run_panels();
  const auto heading = sheet_text(h, "CONTROLS · F1 CLOSES");
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->runs[0].style.colour, (pass::Premul{126, 134, 141, 255}));
}

TEST(ControlsSheet, TheGroupsLinesFollowTheEntriesThenTheMouseAndCameraEndsWithThePanKeys) {
  const keys::Bindings wasd = keys::Bindings::of(keys::Preset::WasdFriendly, {});
  EXPECT_EQ(pairs(lines(ControlsGroup::Camera, wasd)),
            (std::vector<std::pair<std::string, std::string>>{
                {"Space", "Focus the selected ship"},
                {"E", "Focus the selected item"},
                {"MMB drag", "orbit the camera"},
                {"LMB drag in space", "pan"},
                {"Alt+LMB drag", "pan sideways and up or down"},
                {"wheel", "zoom"},
                {"double-click", "select and focus"},
                {"↑, ↓, ←, →, PgUp, PgDn", "pan"},
            }));
  const auto select = pairs(lines(ControlsGroup::SelectAndTarget, wasd));
  ASSERT_EQ(select.size(), 7u + 5u);
  EXPECT_EQ(select[4], (std::pair<std::string, std::string>{"1-9, 0", "Select a ship by its number"}));
  EXPECT_EQ(select[5], (std::pair<std::string, std::string>{"Esc", "Cancel, then clear"}));
  EXPECT_EQ(select[6], (std::pair<std::string, std::string>{"F1", "Show or hide the controls"}));
  EXPECT_EQ(select.back(), (std::pair<std::string, std::string>{"A target card", "make it the active target"}));
  const auto weapons = pairs(lines(ControlsGroup::Weapons, wasd));
  ASSERT_EQ(weapons.size(), 4u + 3u);
  EXPECT_EQ(weapons[0].second, "Lasers on the active target, again to cease");
  EXPECT_EQ(weapons[6].second, "fires on its own");
  // Every group fits its room.
  for (const ControlsGroup g : keys::kControlsGroups) EXPECT_LE(lines(g, wasd).count, kMostLines);
}

TEST(ControlsSheet, UnboundCommandsKeepTheirLinesWithAnEmptyKey) {
  const keys::Bindings none{};  // only the first row's command has a chord
  const auto weapons = pairs(lines(ControlsGroup::Weapons, none));
  ASSERT_EQ(weapons.size(), 7u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(weapons[i].first, "") << weapons[i].second;
  EXPECT_EQ(pairs(lines(ControlsGroup::SelectAndTarget, none))[4].first, "-, ") << "the ship numbers' line";

  PanelHarness h({1920, 1080});
  h.keys = none;
  h.rig.ui.notices.controls_shown = true;
  (void)h.run_panels();
  EXPECT_TRUE(sheet_text(h, "CONTROLS ·  CLOSES")) << "an unbound Controls leaves the placeholder empty";
}

// The ship numbers' line of three long chords is more than its room holds: it is cut before the
// character that would not fit, whole, and ends in an ellipsis.
TEST(ControlsSheet, AKeyTooLongForItsRoomIsCutAtACharacterWithAnEllipsis) {
  const struct {
    const char* ninth_key;
    std::string_view shown;
  } cases[] = {
      // The cut falls on the ", " before the last chord, whose "⇧" straddles the room's end.
      {"NumpadMultiply", "Ctrl+⇧NumpadSubtract-Ctrl+⇧NumpadMultiply…"},
      // The cut falls inside the last chord's "⇧": the whole character goes.
      {"NumpadEqual", "Ctrl+⇧NumpadSubtract-Ctrl+⇧NumpadEqual, …"},
  };
  for (const auto& c : cases) {
    const std::vector<keys::Rebind> rebinds{{"SelectShip(1)", "NumpadSubtract", true, true},
                                            {"SelectShip(9)", c.ninth_key, true, true},
                                            {"SelectShip(10)", "NumpadAdd", true, false}};
    const Lines group = lines(ControlsGroup::SelectAndTarget, keys::Bindings::of(keys::Preset::WasdFriendly, rebinds));
    const Line& ships = group.view()[4];
    ASSERT_EQ(ships.description, "Select a ship by its number");
    EXPECT_EQ(ships.key(), c.shown) << c.ninth_key;
    EXPECT_LE(ships.key().size(), ships.key_room.size());
  }
}

struct Laid {
  float left = 0;
  float width = 0;
  std::array<float, 3> column_x{};
  bool wrapped = false;
};

Laid lay(Vec2 screen) {
  PanelHarness h(screen);
  h.rig.ui.notices.controls_shown = true;
  const PanelRun run = h.run_panels();
  Laid laid;
  const PanelRows* rows = controls_rows(run);
  EXPECT_TRUE(rows);
  if (rows == nullptr) return laid;
  laid.left = rows->rect.min.x;
  laid.width = rows->rect.max.x - rows->rect.min.x;
  EXPECT_FLOAT_EQ(rows->rect.min.y, 70);
  EXPECT_FLOAT_EQ((rows->rect.min.x + rows->rect.max.x) / 2, screen.x / 2);
  EXPECT_TRUE(std::ranges::find(run.out.solid, rows->rect) != run.out.solid.end());
  const std::array<std::string_view, 3> firsts{"Camera", "Move", "Facing, orbit and formation"};
  for (std::size_t c = 0; c < 3; ++c) {
    const auto title = sheet_text(h, firsts[c]);
    EXPECT_TRUE(title) << firsts[c];
    if (title) laid.column_x[c] = title->at.x;
  }
  for (const Rec::Text& t : sheet_texts(h)) laid.wrapped = laid.wrapped || t.wrap.has_value();
  return laid;
}

TEST(ControlsSheet, AWideScreenKeepsNaturalWidthsAndANarrowOneShrinksEveryColumnByOneFactor) {
  const Laid wide = lay({1920, 1080});
  EXPECT_FALSE(wide.wrapped);
  EXPECT_FLOAT_EQ(wide.column_x[0], wide.left + 10);
  const std::array<float, 3> natural{wide.column_x[1] - wide.column_x[0] - 24, wide.column_x[2] - wide.column_x[1] - 24,
                                     wide.left + wide.width - 10 - wide.column_x[2]};
  const float sum = natural[0] + natural[1] + natural[2];
  EXPECT_FLOAT_EQ(wide.width, sum + 48 + 20);

  const float narrow_width = 700;
  ASSERT_LT(narrow_width - 52 - 48, sum) << "the narrow screen must be too narrow";
  const Laid narrow = lay({narrow_width, 1080});
  EXPECT_TRUE(narrow.wrapped);
  const float s = (narrow_width - 52 - 48) / sum;
  EXPECT_NEAR(narrow.column_x[1] - narrow.column_x[0] - 24, natural[0] * s, 1e-3);
  EXPECT_NEAR(narrow.column_x[2] - narrow.column_x[1] - 24, natural[1] * s, 1e-3);
  EXPECT_NEAR(narrow.width, std::min(sum * s + 48 + 20, narrow_width - 32), 1e-3);
}

TEST(ControlsSheet, AWrapWidthOfNothingStillLaysEveryCharacterAndEnds) {
  Rec ui({200, 200});
  const keys::Bindings wasd = keys::Bindings::of(keys::Preset::WasdFriendly, {});
  const auto laid = Column::laid(ui, kColumns[0], wasd, 0.0f);
  const LaidLine first = laid[0].at(0);
  EXPECT_EQ(first.line->description, "Focus the selected ship");
  EXPECT_EQ(first.description.rows, first.line->description.size());
  // A screen narrower than the margins gives a wrap of 0 and a panel that is still drawn.
  PanelHarness h({60, 400});
  h.rig.ui.notices.controls_shown = true;
  const PanelRun run = h.run_panels();
  EXPECT_TRUE(controls_rows(run));
}

TEST(ControlsSheet, TheRowsAreTheTitlesAndTheKeyAndDescriptionOfEachLine) {
  PanelHarness h({1920, 1080});
  h.rig.ui.notices.controls_shown = true;
  const PanelRun run = h.run_panels();
  const PanelRows* rows = controls_rows(run);
  ASSERT_TRUE(rows);
  std::vector<std::string> texts;
  for (const auto& [text, rect] : rows->rows) texts.emplace_back(text);
  EXPECT_EQ(texts.at(0), "Camera");
  EXPECT_EQ(texts.at(1), "Space Focus the selected ship");
  EXPECT_EQ(texts.at(8), "↑, ↓, ←, →, PgUp, PgDn pan");
  EXPECT_EQ(texts.at(9), "Select and target");
  // A line's rectangle spans its key and its description.
  const auto key = sheet_text(h, "Space");
  const auto description = sheet_text(h, "Focus the selected ship");
  ASSERT_TRUE(key && description);
  EXPECT_FLOAT_EQ(rows->rows.at(1).second.min.x, key->at.x);
  EXPECT_FLOAT_EQ(rows->rows.at(1).second.max.x, description->at.x + description->galley.size.x);
}

}  // namespace
}  // namespace vey_client::play::ui::panels::controls
