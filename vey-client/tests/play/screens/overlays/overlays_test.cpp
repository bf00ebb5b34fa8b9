// The overlay frame on the recording context: its preferred sizes and the panel on small windows,
// Escape and the veil with and without a key capture, "✕", the title and the dimmed screen; and
// the capitalised row labels.
#include "vey-client/src/play/screens/overlays/show.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "vey-client/src/play/screens/overlays/look.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::screens::overlays {
namespace {

using namespace std::chrono_literals;
using Rec = ui::pass::testing::RecordingUiContext;
using ui::pass::Button;
using ui::pass::Premul;
using ui::pass::Vec2;

const Instant kOverlayT0 = Instant{} + 1000h;

// The works are all alike, because only their number matters to the panel's height.
store::Credits works(std::size_t n) {
  store::Credits c;
  for (std::size_t i = 0; i < n; ++i) c.works.push_back(store::Credit{"Rock", "Ana", "rock.glb", {}, ""});
  return c;
}

// Holds one overlay over several frames. The frame's context points at this object's own credits,
// so a copied or moved Frame would still point into the old one.
struct Frame {
  Rec ui;
  PaintState paint;
  store::Credits credits = works(3);
  FrameContext frame;
  ScreenActs acts;

  explicit Frame(Overlay open, Vec2 screen = {1600, 1000}) : ui(screen) {
    paint.now = kOverlayT0;
    // Set directly and not through open(), so the first frame already treats a click outside the
    // panel as one on the veil.
    paint.overlay = open;
    frame.now = kOverlayT0;
    frame.credits = &credits;
  }
  void run() {
    ui.clear();
    show(ui, paint, frame, acts);
  }
  // Only sets the click and leaves the run to the caller. Nothing takes it back, so each later run
  // sees a new click at the same place, and several tests below rely on that.
  void click(Vec2 at) {
    ui.pointer_at = at;
    ui.clicks[static_cast<std::size_t>(Button::Primary)] = true;
  }
  // Reads the open overlay, so it has to be called before a run that closes it.
  [[nodiscard]] Rect panel() const {
    return panel_of(Rect{{0, 0}, ui.screen()}, preferred(*paint.overlay, credits.works.size()));
  }
  [[nodiscard]] std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& call : ui.on(kLayer)) {
      if (const auto* t = std::get_if<Rec::Text>(&call)) out.push_back(t->runs.at(0).text);
    }
    return out;
  }
  [[nodiscard]] int count(std::string_view text) const {
    return static_cast<int>(std::ranges::count(texts(), std::string(text)));
  }
};

TEST(Overlays, PreferredSizesAndTheCreditsGrowingWithTheirWorks) {
  EXPECT_EQ(preferred(Overlay::Settings, 9), (Vec2{600, 720}));
  EXPECT_EQ(preferred(Overlay::Feedback, 9), (Vec2{560, 450}));
  // The height is 220 plus 86 for each work, up to 640. Three works give 220 + 258 = 478, and five
  // would give 650, so the limit applies from there on.
  const std::map<std::size_t, float> heights = {{0, 220}, {1, 306}, {3, 478}, {4, 564}, {5, 640}, {40, 640}};
  for (const auto& [n, h] : heights) EXPECT_EQ(preferred(Overlay::Credits, n), (Vec2{720, h})) << n << " works";
}

TEST(Overlays, ThePanelIsCentredAndShrinksToTheWindowLess80ButNeverBelowNothing) {
  struct Case {
    Vec2 screen;
    Vec2 want;
    Rect panel;
  };
  // The first panel fits and keeps its size around the centre (800, 500). The second is cut to 500
  // - 80 = 420 by 300 - 80 = 220. In the third, 60 - 80 is below nought, so both sides become
  // nought and the panel shrinks to the window's centre.
  const Case cases[] = {
      {{1600, 1000}, {720, 478}, {{440, 261}, {1160, 739}}},
      {{500, 300}, {600, 720}, {{40, 40}, {460, 260}}},
      {{60, 40}, {600, 720}, {{30, 20}, {30, 20}}},  // smaller than the margin: an empty panel
  };
  for (const Case& c : cases) {
    const Rect p = panel_of(Rect{{0, 0}, c.screen}, c.want);
    EXPECT_EQ(p, c.panel) << c.screen.x << " x " << c.screen.y;
    EXPECT_LE(p.min.x, p.max.x);
    EXPECT_LE(p.min.y, p.max.y);
  }
}

TEST(Overlays, ATinyWindowPaintsAPanelAndABodyThatAreNotTurnedInsideOut) {
  // Both sides are less than the margin of 80, so subtracting it without a lower limit would put
  // the right edge left of the left one.
  Frame f(Overlay::Credits, {50, 30});
  f.run();
  for (const auto& call : f.ui.calls()) {
    const Rect* r = nullptr;
    if (const auto* fill = std::get_if<Rec::RectFill>(&call.call)) r = &fill->rect;
    if (const auto* region = std::get_if<Rec::BeginScroll>(&call.call)) r = &region->rect;
    // Only fills and scroll regions are checked, and the other calls are passed over.
    if (r == nullptr) continue;
    EXPECT_LE(r->min.x, r->max.x);
    EXPECT_LE(r->min.y, r->max.y);
  }
}

TEST(Overlays, TheFrameDimsTheScreenAndTitlesThePanelInAFrontArea) {
  Frame f(Overlay::Feedback);
  f.run();
  const Rect panel = f.panel();
  ASSERT_EQ(panel, (Rect{{520, 275}, {1080, 725}}));
  const auto& area = std::get<Rec::BeginArea>(f.ui.calls().at(0).call);
  // The area covers the whole window and not just the panel, since the veil around the panel
  // belongs to the overlay too.
  EXPECT_EQ(area, (Rec::BeginArea{"screens overlay", Rect{{0, 0}, {1600, 1000}}, true}));
  const auto on = f.ui.on(kLayer);
  // The veil has to be painted first, or it would dim the panel as well. An alpha of 128 out of
  // 255 is about half.
  EXPECT_EQ(std::get<Rec::RectFill>(on.at(0)), (Rec::RectFill{Rect{{0, 0}, {1600, 1000}}, 0, Premul{0, 0, 0, 128}}));
  bool titled = false;
  for (const auto& call : on) {
    const auto* t = std::get_if<Rec::Text>(&call);
    if (t == nullptr || t->runs.at(0).text != "FEEDBACK") continue;
    titled = true;
    // The title stands 20 in from the panel's left edge at 520 and 18 down from its top at 275.
    EXPECT_EQ(t->at, (Vec2{540, 293}));
    EXPECT_EQ(t->runs.at(0).style, (ui::pass::TextStyle{ui::pass::Family::Rajdhani700, 18, Premul{236, 239, 241, 255},
                                                        0.18f * 18}));
  }
  EXPECT_TRUE(titled);
  // "✕": 24 square, 14 in from the panel's right and top edges.
  EXPECT_TRUE(std::ranges::any_of(on, [](const auto& call) {
    const auto* s = std::get_if<Rec::RectStroke>(&call);
    // From the panel's right edge, 1080 - 14 = 1066 and 1066 - 24 = 1042. From its top, 275 + 14 =
    // 289.
    return s != nullptr && s->rect == Rect{{1042, 289}, {1066, 313}};
  }));
}

TEST(Overlays, EscapeClosesUnlessAKeyIsCaptured) {
  Frame f(Overlay::Settings);
  // Escape stays set for both runs, so the capture is the only thing that differs between them.
  f.frame.keys.escape = true;
  f.paint.capture = Capture{3, 0};
  f.run();
  EXPECT_EQ(f.paint.overlay, Overlay::Settings);
  EXPECT_TRUE(f.paint.capture.active());

  f.paint.capture = Capture{};
  f.run();
  EXPECT_EQ(f.paint.overlay, std::nullopt);
}

TEST(Overlays, AVeilClickWhileCapturingEndsOnlyTheCaptureAndTheNextCloses) {
  Frame f(Overlay::Settings);
  f.paint.capture = Capture{3, 0};
  // The settings panel spans 500 to 1100 across and 140 to 860 down in this window, so this point
  // is on the veil.
  f.click({10, 10});
  f.run();
  EXPECT_EQ(f.paint.overlay, Overlay::Settings);
  EXPECT_FALSE(f.paint.capture.active());

  // The click is still set. With the capture gone, the same click on the veil now closes the
  // overlay.
  f.run();
  EXPECT_EQ(f.paint.overlay, std::nullopt);
  // Closed by the veil, the overlay paints nothing of itself that frame.
  EXPECT_TRUE(f.ui.on(kLayer).empty());
}

TEST(Overlays, TheClickThatOpensAnOverlayFromOutsideItsPanelDoesNotCloseIt) {
  Frame f(Overlay::Credits);
  f.paint.overlay.reset();
  // Opening through open() matters here: the overlay then ignores the click of its first frame,
  // which is the one that opened it. Otherwise it would close at once, as (165, 609) lies outside
  // the panel.
  f.paint.open(Overlay::Settings, ui::settings::UiSettings{});  // as the main menu's "settings" does
  f.click({165, 609});
  f.run();
  EXPECT_EQ(f.paint.overlay, Overlay::Settings);
  // The widget that held the keyboard focus (the menu's name field) lost it.
  EXPECT_TRUE(std::ranges::any_of(f.ui.calls(), [](const Rec::Recorded& r) {
    return std::holds_alternative<Rec::DropFocus>(r.call);
  }));
  f.run();  // the same place clicked in a later frame is the veil's
  EXPECT_EQ(f.paint.overlay, std::nullopt);
}

TEST(Overlays, AClickInsideThePanelKeepsItOpen) {
  Frame f(Overlay::Credits);
  const Rect panel = f.panel();
  f.click(panel.min);  // the panel's own edge counts as inside
  f.run();
  EXPECT_EQ(f.paint.overlay, Overlay::Credits);
}

TEST(Overlays, TheCloseButtonClosesAndTheBodyStillPaintsOnce) {
  Frame f(Overlay::Credits);
  f.paint.capture = Capture{3, 0};
  // The middle of "✕": 14 in from the edges plus half of its 24.
  f.click({f.panel().max.x - 26, f.panel().min.y + 26});
  f.run();
  EXPECT_EQ(f.paint.overlay, std::nullopt);
  EXPECT_FALSE(f.paint.capture.active());
  // Unlike a click on the veil, the button closes the overlay in a frame that still paints the
  // whole body, and paints it just once.
  EXPECT_EQ(f.count("MODELS"), 1);
  EXPECT_EQ(f.count("CODE"), 1);
}

TEST(Overlays, CapitalisedMapsTheFirstCharacterAsUnicodeDoesAndKeepsTheRest) {
  // The row labels it is given.
  EXPECT_EQ(capitalised("keys"), "Keys");
  EXPECT_EQ(capitalised("facing"), "Facing");
  EXPECT_EQ(capitalised("locker lines"), "Locker lines");
  EXPECT_EQ(capitalised("bearing labels"), "Bearing labels");
  EXPECT_EQ(capitalised(""), "");
  EXPECT_EQ(capitalised("Keys"), "Keys");
  EXPECT_EQ(capitalised("1-0 fixed"), "1-0 fixed");
  EXPECT_EQ(capitalised("\xC3"), "\xC3");  // a lone lead byte is kept

  // Every ASCII and Latin-1 character that has an upper case, as Python's str.upper() gives it.
  const std::map<std::string, std::string> upper = {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"e", "E"}, {"f", "F"}, {"g", "G"}, {"h", "H"}, {"i", "I"}, {"j", "J"}, {"k", "K"}, {"l", "L"}, {"m", "M"}, {"n", "N"}, {"o", "O"}, {"p", "P"}, {"q", "Q"}, {"r", "R"}, {"s", "S"}, {"t", "T"}, {"u", "U"}, {"v", "V"}, {"w", "W"}, {"x", "X"}, {"y", "Y"}, {"z", "Z"}, {"\u00b5", "\u039c"}, {"\u00df", "SS"}, {"\u00e0", "\u00c0"}, {"\u00e1", "\u00c1"}, {"\u00e2", "\u00c2"}, {"\u00e3", "\u00c3"}, {"\u00e4", "\u00c4"}, {"\u00e5", "\u00c5"}, {"\u00e6", "\u00c6"}, {"\u00e7", "\u00c7"}, {"\u00e8", "\u00c8"}, {"\u00e9", "\u00c9"}, {"\u00ea", "\u00ca"}, {"\u00eb", "\u00cb"}, {"\u00ec", "\u00cc"}, {"\u00ed", "\u00cd"}, {"\u00ee", "\u00ce"}, {"\u00ef", "\u00cf"}, {"\u00f0", "\u00d0"}, {"\u00f1", "\u00d1"}, {"\u00f2", "\u00d2"}, {"\u00f3", "\u00d3"}, {"\u00f4", "\u00d4"}, {"\u00f5", "\u00d5"}, {"\u00f6", "\u00d6"}, {"\u00f8", "\u00d8"}, {"\u00f9", "\u00d9"}, {"\u00fa", "\u00da"}, {"\u00fb", "\u00db"}, {"\u00fc", "\u00dc"}, {"\u00fd", "\u00dd"}, {"\u00fe", "\u00de"}, {"\u00ff", "\u0178"}};
  // Characters that are not in the table are expected back unchanged. "ß" becomes two letters, and
  // "µ" and "ÿ" get capitals outside Latin-1, so adding a fixed offset to the character would not
  // do.
  for (char32_t c = 0x20; c <= 0xFF; ++c) {
    if (c == 0x7F) continue;
    std::string one;
    if (c < 0x80) {
      one += static_cast<char>(c);
    } else {
      // Two-byte UTF-8, the top bits first. U+00E9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
      // 0xA9.
      one += static_cast<char>(0xC0 | (c >> 6));
      one += static_cast<char>(0x80 | (c & 0x3F));
    }
    const auto found = upper.find(one);
    const std::string want = found == upper.end() ? one : found->second;
    // The "ab" behind the character shows that the rest is kept in lower case, even where the
    // capital's length in bytes differs.
    EXPECT_EQ(capitalised(one + "ab"), want + "ab") << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace vey_client::play::screens::overlays
