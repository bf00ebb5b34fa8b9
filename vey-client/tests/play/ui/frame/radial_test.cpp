// The radial menu: the entries offered per item and selection, where a menu opens, the hot entry
// by direction and dead zone, and the painted menu as the facade's recorded calls.
#include "vey-client/src/play/ui/radial.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "vey-client/tests/support/ui/ui_rig.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;
using pass::Premul;
using pass::Vec2;
using pass::testing::RecordingUiContext;

// Takes the radial menu from its entry list to its painted shapes. A menu comes either from
// open_radial, which can change the selection as well as hover.radial, or from a hand-built list
// at a known centre for the direction and paint checks. Entry order ties the parts together: with
// four entries, the index counts clockwise from the top, and it fixes both the box's place and the
// result of hot. Expected places are worked out by hand in screen pixels, with y pointing down.
std::vector<std::string> radial_labels(const std::vector<Entry>& entries) {
  std::vector<std::string> words;
  for (const Entry& entry : entries) words.push_back(entry.label);
  return words;
}

// The default centre (400, 300) is the origin for the offsets and box places in the hot and paint
// tests, so moving it breaks both. The entries carry no act, since those tests use only labels and
// order.
Radial radial_menu_of(std::vector<std::string> words, Vec2 centre = {400, 300}) {
  Radial radial{{}, Item{item::Rock{0}}, std::nullopt, centre};
  for (std::string& word : words) radial.entries.push_back({std::move(word), std::nullopt});
  return radial;
}

TEST(RadialMenu, EntriesFollowTheItemAndTheSelection) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> selected;
    Item item;
    std::vector<std::string> want;
  };
  const Item enemy{item::Ship{ship(5)}};
  // Without a selected ship the list is "Focus" alone, whatever the item. With ship 1 selected it
  // depends on whether the target is an enemy, a team ship, another own ship or ship 1 itself.
  const Case cases[] = {
      {"no selected ship, a ship", std::nullopt, enemy, {"Focus"}},
      {"no selected ship, a rock", std::nullopt, Item{item::Rock{0}}, {"Focus"}},
      {"no selected ship, a volley", std::nullopt, Item{item::Volley{picture::testing::missile(9)}}, {"Focus"}},
      {"an enemy ship", 1, enemy, {"Lock target", "Lasers", "Missiles", "Approach", "Orbit", "Point to", "Focus"}},
      {"a ship of the team the viewer doesn't own", 1, Item{item::Ship{ship(4)}}, {"Follow", "Orbit", "Point to", "Focus"}},
      {"another own ship", 1, Item{item::Ship{ship(2)}},
       {"Select", "Join formation", "Follow", "Orbit", "Point to", "Focus"}},
      {"the selected ship itself", 1, Item{item::Ship{ship(1)}}, {"Focus"}},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps one case's selected ship out of the next.
    UiRig rig{command_match()};
    if (c.selected) rig.ui.selection.ship = ship(*c.selected);
    EXPECT_EQ(radial_labels(radial::entries(c.item, rig.ui, rig.view)), c.want) << c.what;
  }

  UiRig rig{command_match()};
  rig.ui.selection.ship = ship(1);
  const std::vector<Entry> own = radial::entries(Item{item::Ship{ship(2)}}, rig.ui, rig.view);
  // Stops the test here if the list is short, because the checks below index up to 5.
  ASSERT_EQ(own.size(), 6u);
  EXPECT_EQ(own[0].act, Act{act::SelectOwn{ship(2)}});
  EXPECT_EQ(own[1].act, Act{act::Lead{ship(2)}});
  // Labels and acts don't share names: the entry labelled "Follow" carries ApproachShip, while
  // "Focus" at index 5 carries FollowItem.
  EXPECT_EQ(own[2].act, Act{act::ApproachShip{ship(2)}});
  EXPECT_EQ(own[5].act, Act{act::FollowItem{Item{item::Ship{ship(2)}}}});
}

TEST(RadialMenu, AShipThatAlreadyFollowsTheSelectedShipOffersNoJoin) {
  UiRig rig{command_match()};
  rig.ui.selection.ship = ship(1);
  // Builds the chain 3 → 2 → 1, so ship 3 follows the selected ship only by way of ship 2.
  rig.stands(2, proto::movement::Formation{ship(1), proto::Slot{0, 0, 800}});
  rig.stands(3, proto::movement::Formation{ship(2), proto::Slot{0, 0, 800}});
  // Index 1 is where "Join formation" stands for another own ship; finding "Follow" there shows
  // that the join entry was left out and the rest moved up.
  EXPECT_EQ(radial_labels(radial::entries(Item{item::Ship{ship(2)}}, rig.ui, rig.view))[1], "Follow") << "directly";
  EXPECT_EQ(radial_labels(radial::entries(Item{item::Ship{ship(3)}}, rig.ui, rig.view))[1], "Follow") << "through ship 2";
}

TEST(RadialMenu, OpeningPlacesTheHubAndDecidesTheSelection) {
  struct Case {
    const char* what;
    std::uint64_t ship;
    bool from_panel;
    Vec2 pointer;
    ScreenSize screen;
    Vec2 centre;
    std::optional<Item> to_select;
    std::optional<Item> selected_after;
  };
  const Item enemy{item::Ship{ship(5)}};
  const Item before{item::Rock{0}};
  // From a panel the hub keeps 140 px from the left and right edges and 95 px from the top and
  // bottom: at 1280 × 800 the far limit is (1140, 705). At 200 × 150 that limit is (60, 55), below
  // the near one, and it must win. From the picture the hub stays at the pointer, even at (0, 0).
  const Case cases[] = {
      {"a panel row at the top-left corner", 5, true, {0, 0}, {1280, 800}, {140, 95}, enemy, before},
      {"a panel row at the bottom-right corner", 5, true, {1280, 800}, {1280, 800}, {1140, 705}, enemy, before},
      {"a panel row on a small screen: the upper bound wins", 5, true, {0, 0}, {200, 150}, {60, 55}, enemy, before},
      {"a panel row of an own ship", 2, true, {0, 0}, {1280, 800}, {140, 95}, std::nullopt, before},
      {"the picture at the corner", 5, false, {0, 0}, {1280, 800}, {0, 0}, std::nullopt, enemy},
      {"the picture on an own ship", 2, false, {10, 20}, {1280, 800}, {10, 20}, std::nullopt, before},
  };
  for (const Case& c : cases) {
    UiRig rig{command_match()};
    rig.ui.selection.item = before;
    // A waypoint is selected beforehand so that the last check can tell whether opening the menu
    // dropped it.
    rig.ui.selection.waypoint = SelectedWaypoint{ship(1), proto::WaypointId{3}};
    FrameIn in = rig.in();
    in.size = c.screen;
    const Item item{item::Ship{ship(c.ship)}};
    rig.ui.open_radial(item, c.from_panel, in, c.pointer.x, c.pointer.y);
    ASSERT_TRUE(rig.ui.hover.radial.has_value()) << c.what;
    EXPECT_EQ(rig.ui.hover.radial->centre, c.centre) << c.what;
    EXPECT_EQ(rig.ui.hover.radial->item, item) << c.what;
    // An enemy picked from a panel is only noted in the menu and the selection stays; picked in
    // the picture it is selected at once. An own ship does neither.
    EXPECT_EQ(rig.ui.hover.radial->item_to_select, c.to_select) << c.what;
    EXPECT_EQ(rig.ui.selection.item, c.selected_after) << c.what;
    // The waypoint goes exactly when the selected item changes.
    EXPECT_EQ(rig.ui.selection.waypoint.has_value(), c.selected_after == before) << c.what;
  }
}

TEST(RadialMenu, ANewMenuReplacesTheOpenOne) {
  UiRig rig{command_match()};
  // With ship 1 selected, the first menu on an enemy ship has a long list, so the lone "Focus"
  // found later shows that its entries were replaced and not added to.
  rig.ui.selection.ship = ship(1);
  rig.ui.open_radial(Item{item::Ship{ship(5)}}, false, rig.in(), 300, 300);
  rig.ui.open_radial(Item{item::Rock{0}}, false, rig.in(), 500, 400);
  ASSERT_TRUE(rig.ui.hover.radial.has_value());
  EXPECT_EQ(rig.ui.hover.radial->item, (Item{item::Rock{0}}));
  EXPECT_EQ(radial_labels(rig.ui.hover.radial->entries), std::vector<std::string>{"Focus"});
  EXPECT_EQ(rig.ui.selection.item, (Item{item::Rock{0}}));
  EXPECT_TRUE(rig.ui.holds_pointer()) << "no toolkit widget takes the pointer while the menu is open";
  rig.ui.hover.radial.reset();
  EXPECT_FALSE(rig.ui.holds_pointer());
}

TEST(RadialMenu, APressWhileAButtonIsHeldOpensNothing) {
  UiRig rig{command_match()};
  rig.ui.hover.modifiers.held_buttons = 1;  // the left button
  rig.ui.open_radial(Item{item::Ship{ship(5)}}, false, rig.in(), 300, 300);
  EXPECT_FALSE(rig.ui.hover.radial.has_value());
  // A refused press must leave the selection alone too; the same press with no button held would
  // have selected ship 5.
  EXPECT_FALSE(rig.ui.selection.item.has_value());
}

TEST(RadialMenu, TheHotEntryIsTheOneThePointerPointsAtOutsideTheDeadZone) {
  const Radial four = radial_menu_of({"Up", "Right", "Down", "Left"});
  struct Case {
    const char* what;
    float dx;
    float dy;
    std::optional<std::size_t> want;
  };
  // The dead zone has a radius of 24 px and its edge counts as outside, so exactly 24 is hot. The
  // offset (30, 29) points about 44° below right, just short of the 45° line between entries 1 and
  // 2.
  const Case cases[] = {
      {"above", 0, -30, 0},          {"right", 30, 0, 1},           {"below", 0, 30, 2},
      {"left", -30, 0, 3},           {"23.9 px right", 23.9f, 0, std::nullopt},
      {"24.1 px right", 24.1f, 0, 1}, {"exactly 24 px up", 0, -24, 0}, {"the centre", 0, 0, std::nullopt},
      {"nearer right than down", 30, 29, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(four.hot(400 + c.dx, 300 + c.dy), c.want) << c.what;
  }
  // The pointer is 40 px below the centre, away from the top where the first entry sits, yet index
  // 0 is still hot.
  EXPECT_EQ(radial_menu_of({"Focus"}).hot(400, 340), 0u) << "one entry is hot in every direction";
  EXPECT_EQ(radial_menu_of({}).hot(400, 340), std::nullopt);
}

// Two places within a thousandth of a pixel.
void radial_expect_near(Vec2 got, Vec2 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}

TEST(RadialMenu, PaintsTheHubThenEachEntrysBoxLabelAndTheHotLine) {
  const Radial four = radial_menu_of({"Up", "Right", "Down", "Left"});
  const pass::Layer layer{pass::Order::Foreground, "radial"};
  // The recording context's text: 6.5 px a character at 13 points, rows 16.25 px high.
  const auto width = [](std::string_view word) { return 6.5f * float(word.size()); };
  // Box centres for entries 0 to 3, each 66 px from the hub's centre.
  const Vec2 places[] = {{400, 234}, {466, 300}, {400, 366}, {334, 300}};

  // The two pointers lie on either side of the 24 px dead zone, so one menu is painted first
  // without a hot entry and then with "Right" hot.
  for (const float dx : {23.9f, 24.1f}) {
    RecordingUiContext ui;
    four.paint(ui, 400 + dx, 300);
    const bool hot = dx > 24;
    const auto calls = ui.on(layer);
    ASSERT_EQ(calls.size(), ui.calls().size()) << "every shape on the radial layer";
    // Two calls for the hub and three for each of four entries make 14, and the hot line makes 15.
    ASSERT_EQ(calls.size(), 2u + 3u * 4u + (hot ? 1u : 0u));

    EXPECT_EQ(std::get<RecordingUiContext::CircleFill>(calls[0]),
              (RecordingUiContext::CircleFill{{400, 300}, 22.0f, Premul{0, 0, 0, 217}}));
    const auto rim = std::get<RecordingUiContext::CircleStroke>(calls[1]);
    EXPECT_EQ(rim, (RecordingUiContext::CircleStroke{{400, 300}, 22.0f, {1.0f, Premul{89, 89, 89, 89}}}));
    // Premultiplied white at alpha 89 has 89 in each channel; turned back to straight colour it is
    // full white with alpha 0x59.
    EXPECT_EQ(pass::straight(rim.stroke.colour), 0x59FFFFFFu) << "drawn as straight (255, 255, 255, 89)";

    // Index of the next unread call, starting after the hub's two. Each read moves it on, so the
    // reads must keep the paint order.
    std::size_t at = 2;
    for (std::size_t k = 0; k < 4; ++k) {
      const bool is_hot = hot && k == 1;
      const std::string& word = four.entries[k].label;
      // Half the box's width: the text plus 16 px of padding. "Right" has 5 characters, so (32.5 +
      // 16) / 2 = 24.25, and its box runs from x 441.75 to 490.25.
      const float hw = (width(word) + 16.0f) / 2.0f;
      const auto fill = std::get<RecordingUiContext::RectFill>(calls[at++]);
      const auto stroke = std::get<RecordingUiContext::RectStroke>(calls[at++]);
      const auto text = std::get<RecordingUiContext::Text>(calls[at++]);
      radial_expect_near(fill.rect.min, {places[k].x - hw, places[k].y - 11}, word.c_str());
      radial_expect_near(fill.rect.max, {places[k].x + hw, places[k].y + 11}, word.c_str());
      EXPECT_EQ(stroke.rect, fill.rect) << word;
      EXPECT_EQ(fill.rounding, 0.0f) << word;
      // A hot entry swaps its colours: white box here, black text below.
      EXPECT_EQ(fill.colour, is_hot ? (Premul{255, 255, 255, 255}) : (Premul{0, 0, 0, 217})) << word;
      EXPECT_EQ(stroke.stroke, (pass::Stroke{1.0f, is_hot ? Premul{255, 255, 255, 255} : Premul{77, 77, 77, 77}}))
          << word;
      ASSERT_EQ(text.runs.size(), 1u);
      EXPECT_EQ(text.runs[0].text, word);
      EXPECT_EQ(text.runs[0].style, (pass::TextStyle{pass::Family::Rajdhani600, 13.0f,
                                                     is_hot ? Premul{0, 0, 0, 255} : Premul{236, 239, 241, 255}}))
          << word;
      EXPECT_FALSE(text.wrap.has_value());
      // The text is placed by its top-left corner, so half its width and half a row are taken off
      // the box's centre: "Right" starts at (449.75, 291.875).
      radial_expect_near(text.at, {places[k].x - width(word) / 2, places[k].y - 16.25f / 2}, word.c_str());
      // The line is painted straight after the hot entry's own label, before the next entry's box,
      // so it has to be read inside the loop.
      if (!is_hot) continue;
      const auto line = std::get<RecordingUiContext::Line>(calls[at++]);
      radial_expect_near(line.from, {422, 300}, "the line leaves the hub's rim");
      // For "Right" that side is 466 - 24.25 = 441.75, and the line starts at 400 + 22 = 422.
      radial_expect_near(line.to, {466 - hw, 300}, "and ends at the box's left side");
      EXPECT_EQ(line.stroke, (pass::Stroke{1.0f, Premul{255, 255, 255, 255}}));
    }
  }
}

}  // namespace
}  // namespace vey_client::play::ui
