// The notes display: toasts that fade at 3.5 s stacked over the hint, banners under the cards,
// the refusal tip's 1.6 s, the hover tip's rest of 250 ms with its place at the screen's edges, and
// the pick mode's glow.
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/notes_display.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/panel_harness.hpp"
#include "vey-client/tests/support/ui/panel_rows.hpp"

namespace vey_client::play::ui::panels::notes_display {
namespace {

using namespace std::chrono_literals;
using notes::ToastKind;
using pass::testing::RecordingUiContext;
using testing::PanelHarness;
using testing::owned;

// The toasts take their place from this rectangle: they are centred on its middle, x 640, and
// stack upwards from its top, y 600.
const Rect kHint{{540, 600}, {740, 620}};

// Picks the recorded calls of one shape and keeps them in drawing order, so the tests can tell by
// index what was painted first.
template <class Shape>
std::vector<Shape> shapes(const std::vector<RecordingUiContext::Call>& calls) {
  std::vector<Shape> found;
  for (const auto& call : calls) {
    if (const auto* s = std::get_if<Shape>(&call)) found.push_back(*s);
  }
  return found;
}

// "gone" is 3.5 s old when "newest" is added, so it is already dropped from the notes by then;
// "older", at 3.499 s, is held and must still be drawn.
TEST(NotesDisplay, ToastsStackNewestLowestAndVanishAtThreeAndAHalfSeconds) {
  PanelHarness h;
  h.rig.ui.notices.notes.toast("gone", ToastKind::Plain, h.rig.now - 3500ms);
  h.rig.ui.notices.notes.toast("older", ToastKind::Plain, h.rig.now - 3499ms);
  h.rig.ui.notices.notes.toast("newest", ToastKind::Flagged, h.rig.now);
  PanelsOut out;
  notes(h.pen(), h.in(), std::nullopt, kHint, std::nullopt, out);
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0].name, "toasts");
  // 13-point text: 6.5 a character; each box its text plus 16 wide and 20 tall, 6 apart.
  const Rect newest{{640 - 27.5f, 574}, {640 + 27.5f, 594}};
  // Five characters give 5 × 6.5 + 16 = 48.5, half of it on either side of 640. The newest box
  // ends at 600 - 6 = 594 and starts at 574, so this one ends 6 higher, at 568.
  const Rect older{{640 - 24.25f, 548}, {640 + 24.25f, 568}};
  // The rows are reported from top to bottom, oldest first, although the boxes are drawn in the
  // opposite order, as the outlines below show.
  EXPECT_EQ(owned(out.rows[0].rows), (std::vector<std::pair<std::string, Rect>>{{"older", older}, {"newest", newest}}));
  EXPECT_EQ(out.rows[0].rect, (Rect{{newest.min.x, older.min.y}, newest.max})) << "round both boxes";
  const auto outlines = shapes<RecordingUiContext::RectStroke>(h.context.on(kPanelsLayer));
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0].stroke.colour, palette::kAlarm) << "the newest, a warning, drawn first";
  EXPECT_EQ(outlines[1].stroke.colour, palette::kOutline);
  EXPECT_TRUE(out.solid.empty()) << "clicks pass through toasts";
}

// The first banner starts at 140 or 8 below the cards, whichever is lower on the screen. Cards
// ending at 100 would allow 108, so 140 holds; cards ending at 200 push it to 208. A pick mode's
// banner goes ahead of the match banner.
TEST(NotesDisplay, BannersStartUnderTheCardsAndFollowEachOther) {
  PanelHarness h;
  h.rig.h.c().status = vey_protocol::match_status::Running{0, 5000, {}, vey_protocol::ForfeitDue{vey_protocol::Team::Alpha, 80}};
  const std::optional<PickLook> pick = PickLook{"Orbit", "help", "", {}, Premul{255, 210, 74, 255}};
  // Runs the step with its own output and returns the name and rectangle of what it reported, in
  // order, so that one layout can be compared with another.
  const auto tops = [&](const std::optional<PickLook>& banner, std::optional<Rect> cards) {
    PanelsOut out;
    notes(h.pen(), h.in(), banner, kHint, cards, out);
    std::vector<std::pair<std::string, Rect>> found;
    for (const PanelRows& rows : out.rows) found.emplace_back(rows.name, rows.rect);
    return found;
  };
  const auto alone = tops(std::nullopt, std::nullopt);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].first, "match");
  EXPECT_EQ(alone[0].second.min.y, 140.0f) << "the match banner takes the first place";
  EXPECT_EQ(tops(std::nullopt, Rect{{0, 50}, {100, 100}})[0].second.min.y, 140.0f);
  EXPECT_EQ(tops(std::nullopt, Rect{{0, 50}, {100, 200}})[0].second.min.y, 208.0f);

  const auto both = tops(pick, std::nullopt);
  // The box is centred on 640 and 59.5 + 36 = 95.5 wide. Its height is 6 + 21.25 + 2 + 16.25 + 6 =
  // 51.5, so it ends at 191.5 and the match banner follows 8 lower, at 199.5.
  ASSERT_EQ(both.size(), 2u);
  // "ORBIT" at 17 points with 3.4 between letters is 59.5 wide and 21.25 high; "help" 26 by 16.25.
  EXPECT_EQ(both[0], (std::pair<std::string, Rect>{"banner", Rect{{592.25f, 140}, {687.75f, 191.5f}}}));
  EXPECT_EQ(both[1].first, "match");
  EXPECT_EQ(both[1].second.min.y, 199.5f);
}

// The title is painted in capitals, but the reported row keeps the text as it was passed in.
// Whoever looks a banner up by its rows has to use the given spelling.
TEST(NotesDisplay, TheBannerReportsItsTitleAsGivenAndItsLines) {
  PanelHarness h;
  PanelsOut out;
  const std::vector<std::pair<std::string, Premul>> lines{{"It forfeits in 3 s", palette::kText}};
  const Rect box = banner(h.pen(), "Team Alpha", Premul{255, 210, 74, 255}, lines, 140, "match", out);
  ASSERT_EQ(out.rows.at(0).rows.size(), 2u);
  EXPECT_EQ(out.rows[0].rows[0].first, "Team Alpha");
  // The title sits 6 below the top of the box, and the line under it starts 2 below the title's
  // row.
  EXPECT_EQ(out.rows[0].rows[0].second.min.y, box.min.y + 6);
  EXPECT_EQ(out.rows[0].rows[1].second.min.y, out.rows[0].rows[0].second.max.y + 2);
  const auto texts = shapes<RecordingUiContext::Text>(h.context.on(kPanelsLayer));
  EXPECT_EQ(texts.at(0).runs.at(0).text, "TEAM ALPHA");
  EXPECT_EQ(texts.at(0).runs.at(0).style.spacing, 3.4f);
}

// The age limit is exclusive: at 1.6 s to the nanosecond the tip is gone. It is placed by the
// pointer, so without one there is nowhere to show it and even a fresh refusal gives no row.
TEST(NotesDisplay, TheRefusalTipShowsForJustUnderOneAndSixTenthsSeconds) {
  const struct {
    std::chrono::nanoseconds age;
    bool pointer;
    bool shown;
  } cases[] = {
      {0ns, true, true}, {1'599'999'999ns, true, true}, {1'600'000'000ns, true, false}, {0ns, false, false},
  };
  for (const auto& c : cases) {
    PanelHarness h;
    h.rig.ui.notices.notes.refuse("Locks full (2)", keys::Command{keys::CommandKind::Lock}, h.rig.now - c.age);
    if (c.pointer) h.point({100, 100});
    PanelsOut out;
    tips(h.pen(), h.in(), out);
    EXPECT_EQ(out.rows.size(), c.shown ? 1u : 0u) << c.age.count();
    if (!c.shown) continue;
    // 14 characters of 6.5 points: 91 by 16.25, the box 16 and 4 larger at the pointer plus (14, 10).
    const Rect box{{114, 110}, {221, 130.25f}};
    EXPECT_EQ(out.rows[0].name, "tip");
    EXPECT_EQ(out.rows[0].rect, box);
    EXPECT_EQ(owned(out.rows[0].rows), (std::vector<std::pair<std::string, Rect>>{{"Locks full (2)", box}}));
    EXPECT_TRUE(out.seen.empty());
    // Tips go on their own layer, apart from the panels, so their shapes have to be looked for
    // there.
    const auto on_tips = h.context.on(kTipsLayer);
    EXPECT_EQ(shapes<RecordingUiContext::RectStroke>(on_tips).at(0).stroke, (pass::Stroke{1.0f, palette::kAlarm}));
    // The text starts (8, 2) inside the box, half of the 16 and 4 by which the box is larger than
    // its text.
    EXPECT_EQ(shapes<RecordingUiContext::Text>(on_tips).at(0).at, (Vec2{122, 112}));
  }
}

// A frame of the tips step with the given panel tips and the pointer at `at`, `after` the start.
struct HoverRig {
  // The hover tip's rows, kept beyond the frame's record.
  struct Shown {
    std::vector<std::pair<std::string, Rect>> rows;
  };
  // The time is counted from the start and not from the frame before. The resting moment is kept
  // in the harness between calls, so frames have to be run in rising order of time.
  std::optional<Shown> frame(Vec2 at, std::chrono::milliseconds after) {
    h.rig.now = start + after;
    h.point(at);
    PanelsOut out;
    // The tips hold views of their texts. The strings belong to panel_tips, which outlives this
    // frame's output.
    for (const auto& [rect, text] : panel_tips) out.tips.emplace_back(rect, text);
    tips(h.pen(), h.in(), out);
    for (const PanelRows& rows : out.rows) {
      // The refusal tip reports under another name, so it can't be mistaken for a hover tip here.
      if (rows.name == "hover") return Shown{owned(rows.rows)};
    }
    return std::nullopt;
  }
  PanelHarness h;
  // Members are initialised in the order they are declared, so this has to stay below the harness
  // it reads its time from.
  Instant start = h.rig.now;
  // The two overlap from (200, 200) to (400, 400). There the one added later wins, so a point such
  // as (300, 300) tells them apart.
  std::vector<std::pair<Rect, std::string>> panel_tips{{Rect{{0, 0}, {400, 400}}, "first"},
                                                        {Rect{{200, 200}, {1280, 720}}, "later"}};
};

// The wait of 250 ms belongs to resting on tips in general and not to one tip. Once it is over,
// moving straight to another tip shows that one at once, while a frame off the tips clears the
// moment and the full wait starts again: from 400 ms, the next tip comes at 650 ms.
TEST(NotesDisplay, TheHoverTipWaitsForARestOnTipsAndKeepsItMovingBetweenThem) {
  HoverRig r;
  EXPECT_FALSE(r.frame({100, 100}, 0ms));
  EXPECT_FALSE(r.frame({100, 100}, 249ms));
  const auto first = r.frame({100, 100}, 250ms);
  ASSERT_TRUE(first);
  // 5 characters of 6 points at 12 points: 30 by 15; the box 46 by 19 at the pointer plus (14, 20).
  EXPECT_EQ(first->rows.at(0), (std::pair<std::string, Rect>{"first", Rect{{114, 120}, {160, 139}}}));
  const auto later = r.frame({300, 300}, 260ms);
  ASSERT_TRUE(later) << "moving onto the later, overlapping tip shows it at once";
  EXPECT_EQ(later->rows.at(0).first, "later");
  EXPECT_FALSE(r.frame({500, 100}, 300ms)) << "off the tips: the moment is cleared";
  EXPECT_FALSE(r.frame({300, 300}, 400ms)) << "a new rest starts";
  EXPECT_TRUE(r.frame({300, 300}, 650ms));

  // At 700 ms the rest begun at 400 ms is long enough for a tip, so the open radial menu alone
  // holds it back. It also clears the moment, which is why closing the menu brings no tip at 710
  // ms.
  r.h.rig.ui.hover.radial = Radial{{}, Item{ui::item::Rock{0}}, std::nullopt, {640, 360}};
  EXPECT_FALSE(r.frame({300, 300}, 700ms));
  r.h.rig.ui.hover.radial.reset();
  EXPECT_FALSE(r.frame({300, 300}, 710ms)) << "the radial menu cleared the moment";
}

// Labels are searched after the panel tips, and among them the first match wins, whereas among
// overlapping panel tips the later one does. The pointer stays over some tip from the first frame
// until the last, so each move after the first wait shows its text at once.
TEST(NotesDisplay, LabelTipsAreFoundAfterThePanelTipsAndLabelsWithoutATipAreSkipped) {
  HoverRig r;
  r.panel_tips = {{Rect{{0, 0}, {100, 100}}, "panel"}};
  // "bare" comes first and covers most of the points tried. A search that stopped at it would
  // never reach the labels behind it, so a label without a tip has to be passed over.
  r.h.rig.ui.labels.boxes = {
      LabelBox{"bare", std::monostate{}, Rect{{0, 0}, {600, 600}}},
      LabelBox{"fixed", std::string_view("a fixed tip"), Rect{{50, 50}, {400, 400}}},
      LabelBox{"made", std::string_view("a tip of its own"), Rect{{300, 300}, {600, 600}}},
  };
  const auto shown = [&](Vec2 at, std::chrono::milliseconds after) {
    const auto rows = r.frame(at, after);
    return rows ? rows->rows.at(0).first : std::string();
  };
  (void)r.frame({60, 60}, 0ms);
  EXPECT_EQ(shown({60, 60}, 300ms), "panel") << "a panel tip over a label comes first";
  EXPECT_EQ(shown({200, 200}, 310ms), "a fixed tip") << "the first label with a tip, in their order";
  EXPECT_EQ(shown({350, 350}, 320ms), "a fixed tip");
  EXPECT_EQ(shown({500, 500}, 330ms), "a tip of its own");
  EXPECT_EQ(shown({590, 20}, 340ms), "") << "a label without a tip gives none";
}

TEST(NotesDisplay, OwnShipsOutsideThePlayAreaGetAWarningBetweenTheBanners) {
  PanelHarness h;
  h.rig.h.c().status = vey_protocol::match_status::Running{0, 5000, {}, vey_protocol::ForfeitDue{vey_protocol::Team::Alpha, 80}};
  // Turns metres into grid units of 1/128 m along x. The largest value here, 101234 × 128 =
  // 12,957,952, fits easily in 32 bits.
  const auto past = [](float x_m) {
    return vey_shader_common::GridPos{static_cast<std::int32_t>(std::lround(x_m * 128.0f)), 0, 0};
  };
  // Listed out of order: the lines follow the ship ids.
  h.rig.ui.watch.edge_runs.emplace(ui::testing::ship(2), EdgeRun{10, past(101234)});
  // Negative x lies past the 270° edge and positive x past the 090° edge. Ship 1, added second,
  // must still get the first line.
  h.rig.ui.watch.edge_runs.emplace(ui::testing::ship(1), EdgeRun{10, past(-101234)});
  const std::optional<PickLook> pick = PickLook{"Orbit", "help", "", {}, Premul{255, 210, 74, 255}};
  PanelsOut out;
  notes(h.pen(), h.in(), pick, kHint, std::nullopt, out);
  ASSERT_EQ(out.rows.size(), 3u);
  EXPECT_EQ(out.rows[0].name, "banner");
  EXPECT_EQ(out.rows[1].name, "edge");
  EXPECT_EQ(out.rows[2].name, "match");
  EXPECT_EQ(out.rows[1].rect.min.y, out.rows[0].rect.max.y + 8);
  EXPECT_EQ(out.rows[2].rect.min.y, out.rows[1].rect.max.y + 8);
  const auto& lines = out.rows[1].rows;
  // One title and a line for each of the two ships.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].first, "OUTSIDE THE PLAY AREA");
  EXPECT_TRUE(lines[1].first.starts_with("Frigate 1: past the 270° edge")) << lines[1].first;
  EXPECT_TRUE(lines[2].first.starts_with("Corvette 1: past the 090° edge")) << lines[2].first;
  const auto outlines = shapes<RecordingUiContext::RectStroke>(h.context.on(kPanelsLayer));
  ASSERT_EQ(outlines.size(), 3u);
  // The outlines come in the order of the banners, so index 1 is the edge warning.
  EXPECT_EQ(outlines[1].stroke.colour, palette::kAmber);

  // With the pick banner gone as well, the match banner is left alone, which shows that the
  // warning depends on the recorded runs and not on the match.
  h.rig.ui.watch.edge_runs.clear();
  PanelsOut none;
  notes(h.pen(), h.in(), std::nullopt, kHint, std::nullopt, none);
  ASSERT_EQ(none.rows.size(), 1u) << "no ship outside: no warning";
  EXPECT_EQ(none.rows[0].name, "match");
}

// The tip "later" is 46 by 19. Placed as usual it would reach 1270 + 14 + 46 = 1330 across and 710
// + 20 + 19 = 749 down, past both edges. It is pushed left to end at 1276 and flipped to end at
// 702.
TEST(NotesDisplay, TheHoverTipFlipsAboveNearTheBottomAndIsPushedInAtTheRight) {
  HoverRig r;
  (void)r.frame({1270, 710}, 0ms);
  const auto tip = r.frame({1270, 710}, 300ms);
  ASSERT_TRUE(tip);
  const Rect box = tip->rows.at(0).second;
  EXPECT_EQ(box.max.x, 1280 - 4.0f) << "kept 4 points inside the right edge";
  EXPECT_EQ(box.max.y, 710 - 8.0f) << "above the pointer, 8 clear of it";
  const auto left = r.frame({-50, 300}, 310ms);
  ASSERT_FALSE(left) << "no tip holds a pointer off the screen";
}

TEST(NotesDisplay, TheGlowFadesInwardFromTheEdgesInTheBannersColour) {
  PanelHarness h;
  // The four channels shrink alike, to about 0.35 of their value, alpha included. Premultiplied
  // colour needs this to keep its hue: 210 becomes 74 and 255 becomes 89.
  EXPECT_EQ(glow_colour(Premul{255, 210, 74, 255}), (Premul{89, 74, 26, 89}));
  glow(h.pen(), std::nullopt);
  EXPECT_TRUE(h.context.on(kPanelsLayer).empty());
  const std::optional<PickLook> pick = PickLook{"Orbit", "", "", {}, Premul{255, 210, 74, 255}};
  glow(h.pen(), pick);
  const auto calls = h.context.on(kPanelsLayer);
  const auto mesh = shapes<RecordingUiContext::Mesh>(calls).at(0);
  // Vertices 0 to 3 are the screen's corners in the glow's colour. Vertices 4 to 7 are the
  // matching corners 110 points further in, with no alpha, so blending between them makes the
  // fade.
  ASSERT_EQ(mesh.vertices.size(), 8u);
  ASSERT_EQ(mesh.indices.size(), 24u) << "four trapezoids of two triangles";
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(mesh.vertices[i].colour, (Premul{89, 74, 26, 89}));
    EXPECT_EQ(mesh.vertices[i + 4].colour.a, 0);
  }
  EXPECT_EQ(mesh.vertices[4].at, (Vec2{110, 110}));
  EXPECT_EQ(mesh.vertices[6].at, (Vec2{1170, 610}));
  // Each trapezoid's two triangles cover its outer edge and its inner edge.
  for (std::size_t edge = 0; edge < 4; ++edge) {
    // A corner used twice lies on the diagonal that the two triangles share. For edge 3 the next
    // corner wraps round to 0: corners 3 and 4 form the diagonal and occur twice, 0 and 7 once.
    // Without the wrap the last trapezoid would not close the ring.
    const std::span<const std::uint16_t> two(mesh.indices.data() + edge * 6, 6);
    EXPECT_EQ(std::ranges::count(two, edge), 2);
    EXPECT_EQ(std::ranges::count(two, (edge + 1) % 4), 1);
    EXPECT_EQ(std::ranges::count(two, edge + 4), 1);
    EXPECT_EQ(std::ranges::count(two, (edge + 1) % 4 + 4), 2);
  }
  // The line round the screen keeps the banner's full colour; only the mesh uses the weakened one.
  EXPECT_EQ(shapes<RecordingUiContext::RectStroke>(calls).at(0),
            (RecordingUiContext::RectStroke{Rect{{0, 0}, {1280, 720}}, 0.0f, {3.0f, Premul{255, 210, 74, 255}}}));
}

}  // namespace
}  // namespace vey_client::play::ui::panels::notes_display
