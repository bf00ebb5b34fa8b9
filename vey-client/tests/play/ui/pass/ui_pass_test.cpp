// The UI pass with a real toolkit and no window: what the toolkit takes of each input and what
// reaches the in-match UI, the facade's answers about layers, the fonts and their atlas.
#include "vey-client/src/play/ui/pass/ui_pass.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/pass/key_table.hpp"

namespace vey_client::play::ui {
namespace {

using keys::KeyCode;
using pass::Button;
using pass::ButtonChanged;
using pass::Family;
using pass::Galley;
using pass::KeyChanged;
using pass::Modifiers;
using pass::Order;
using pass::PointerMoved;
using pass::RawMotion;
using pass::Rect;
using pass::Scrolled;
using pass::TextRun;
using pass::ToolkitKey;
using pass::Typed;
using pass::UiContext;
using pass::UiInput;
using pass::Vec2;
using pass::straight;

// Runs a UI pass on the real toolkit and checks both its ends: what take() answers for an input,
// and what the drawn frame holds. Inputs go in between frames; the next frame applies them, runs
// the test's layout and replaces last_, whose vertices, commands and textures the tests read.
// Whether a press or key is taken depends on panels, windows and focus from earlier frames, so
// tests draw before they press. Fonts lag likewise: a size asked for in one frame is baked for the
// next, hence the repeated draws.
constexpr Rect kPanel{{10, 10}, {110, 60}};
constexpr Vec2 kOnPanel{50, 30};
constexpr Vec2 kAway{600, 400};

// The suite's fixture: a pass of its own and the frame it last drew.
class UiPass : public ::testing::Test {
 protected:
  // One frame of 800 × 600 points laid out by `layout` (none: an empty frame), `seconds` after
  // the last.
  void frame(const std::function<void(UiContext&)>& layout = {}, float seconds = 1.0f / 60.0f,
             float scale = 1.0f) {
    // The toolkit's clock moves by the seconds given here and not by real time, so double-click
    // gaps are exact.
    pass_.run({.width = 800, .height = 600, .pixels_per_point = scale, .seconds = seconds}, last_,
              [&](UiContext& ui) {
                // Calling an empty std::function would throw, so a frame without a layout skips
                // the call.
                if (layout) layout(ui);
              });
  }
  // A frame that keeps the one panel.
  void panel_frame() {
    // Panels are told from inside a frame, so this has to run before a press can be tested against
    // them.
    frame([](UiContext& ui) { ui.keep_panels({&kPanel, 1}); });
  }
  // The second argument says whether the match holds the pointer.
  bool take(UiInput input, bool held = false) { return pass_.take(input, held); }
  // Button 0 feeds the primary record and button 1 the secondary one.
  bool press(std::uint8_t button, bool held = false) { return take(ButtonChanged{.button = button, .down = true}, held); }
  bool release(std::uint8_t button) { return take(ButtonChanged{.button = button, .down = false}); }
  bool move(Vec2 to) { return take(PointerMoved{to.x, to.y}); }

  pass::UiPass pass_;
  vey_render::ui::UiFrame last_;
};

// A pass made while another pass's toolkit context is current sets up its own context, not the
// other's: no layout file written into the working folder, the renderer's vertex offsets, its name.
TEST_F(UiPass, ASecondPassSetsUpItsOwnToolkitContext) {
  // Leaves the fixture's context current, which is the state the second pass has to be made in.
  frame();
  pass::UiPass second;
  vey_render::ui::UiFrame out;
  // Without this flag the expectations in the layout would pass unnoticed if the layout never ran.
  bool ran = false;
  second.run({.width = 800, .height = 600, .pixels_per_point = 1.0f, .seconds = 1.0f / 60.0f}, out, [&](UiContext&) {
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.IniFilename, nullptr);
    EXPECT_NE(io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset, 0);
    EXPECT_STREQ(io.BackendPlatformName, "vey-client");
    ran = true;
  });
  EXPECT_TRUE(ran);
}

TEST_F(UiPass, APressBeforeAnyPointerMoveQueuesNothingAndIsNotTaken) {
  panel_frame();
  const std::size_t before = pass_.inputs().waiting();
  EXPECT_FALSE(press(0));
  EXPECT_EQ(pass_.inputs().waiting(), before);
  EXPECT_FALSE(pass_.primary_taken());
}

TEST_F(UiPass, APressOverAPanelIsTakenAndItsReleaseReachesTheMatch) {
  panel_frame();
  EXPECT_FALSE(move(kOnPanel)) << "a pointer move is never taken";
  EXPECT_TRUE(press(0));
  EXPECT_TRUE(pass_.primary_taken());
  EXPECT_FALSE(release(0)) << "a release is never taken";
  EXPECT_TRUE(pass_.primary_taken()) << "a release leaves the record";
  EXPECT_TRUE(take(Scrolled{1}));
  EXPECT_FALSE(move(kAway));
  // Writes the secondary record alone; the primary one still tells of the earlier press on the
  // panel.
  EXPECT_FALSE(press(1)) << "off the panel";
  EXPECT_FALSE(pass_.secondary_taken());
  // The same wheel turn as above, now refused because the pointer has left the panel.
  EXPECT_FALSE(take(Scrolled{1}));
  EXPECT_TRUE(pass_.primary_taken()) << "the other button's press keeps the primary record";
}

TEST_F(UiPass, ThePanelEdgesCount) {
  panel_frame();
  // The corner (110, 60) itself is on the panel, as both limits are inclusive.
  move(kPanel.max);
  EXPECT_TRUE(press(0));
  // Half a point past the right edge with y still on the bottom edge, so x alone decides.
  move({kPanel.max.x + 0.5f, kPanel.max.y});
  EXPECT_FALSE(press(0));
}

TEST_F(UiPass, WhileTheMatchHoldsThePointerScrollsAndPressesAreNeverTaken) {
  panel_frame();
  move(kOnPanel);
  // Sets the secondary record to taken first, so that the held press below is seen to overwrite it
  // and not merely to leave it at its start value.
  EXPECT_TRUE(press(1));
  EXPECT_TRUE(pass_.secondary_taken());
  EXPECT_FALSE(press(0, true));
  EXPECT_FALSE(take(Scrolled{-2}, true));
  EXPECT_FALSE(press(1, true));
  EXPECT_FALSE(pass_.primary_taken()) << "a press while held records not taken";
  EXPECT_FALSE(pass_.secondary_taken());
}

TEST_F(UiPass, RawMotionIsNeverTheToolkits) {
  panel_frame();
  move(kOnPanel);
  // The count, not the answer alone, shows that nothing was queued: an input can be refused and
  // still reach the toolkit, as a release does.
  const std::size_t before = pass_.inputs().waiting();
  EXPECT_FALSE(take(RawMotion{3, 4}));
  EXPECT_EQ(pass_.inputs().waiting(), before);
}

TEST_F(UiPass, TypingIntoAFocusedFieldTakesPressesButNotReleases) {
  // The field edits this buffer in place from frame to frame, so it has to outlive the frames.
  char text[64] = {};
  bool focus = true;
  const auto field = [&](UiContext& ui) {
    ui.begin_area("form", {{0, 0}, {300, 100}});
    // The exchange asks for the focus once, in the first frame; later frames find the flag already
    // cleared.
    if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("name", text, sizeof text);
    ui.end_area();
  };
  // The focus moves in the frame after the request, and the toolkit tells in the frame after that.
  for (int i = 0; i < 3; ++i) frame(field);
  EXPECT_TRUE(pass_.context().wants_keyboard());
  EXPECT_TRUE(take(KeyChanged{KeyCode::KeyA, true}));
  EXPECT_TRUE(take(Typed{U'a'}));
  // A release goes on to the match even while a field has the focus, so a key pressed before the
  // typing began cannot stay held there.
  EXPECT_FALSE(take(KeyChanged{KeyCode::KeyA, false}));
  EXPECT_TRUE(take(KeyChanged{KeyCode::F13, true})) << "a key the toolkit lacks is taken by the same rule";
  // Two frames, because the release of A is a second change of the same key and waits for the
  // frame after its press and text.
  frame(field);
  frame(field);
  EXPECT_STREQ(text, "a");
}

TEST_F(UiPass, ATextBoxTakesLineBreaksAndKeepsAllItsText) {
  std::string text;
  // One request for the focus; the box must then keep it by itself through the line break.
  bool focus = true;
  pass::TextFieldState state;
  const auto box = [&](UiContext& ui) {
    ui.begin_front_area("form", {{0, 0}, {400, 300}});
    state = ui.text_box("note", {{10, 10}, {390, 210}}, text,
                        pass::TextFieldLook{.style = {}, .hint = {}, .hint_colour = {}, .padding = {10, 6},
                                            .take_focus = std::exchange(focus, false)});
    ui.end_area();
  };
  // The focus takes more than one frame to arrive, so the box is drawn three times before it is
  // read.
  for (int i = 0; i < 3; ++i) frame(box);
  EXPECT_TRUE(state.focused);
  EXPECT_TRUE(pass_.context().wants_keyboard());
  take(Typed{U'a'});
  frame(box);
  // Sent as a key with no character beside it: the line break in the text comes from the key
  // press.
  take(KeyChanged{KeyCode::Enter, true});
  frame(box);
  // The release and the next letter can share a frame, since the key changes once in it.
  take(KeyChanged{KeyCode::Enter, false});
  take(Typed{U'b'});
  frame(box);
  EXPECT_EQ(text, "a\nb");
  EXPECT_TRUE(state.focused) << "Return breaks the line and keeps the focus";
  // Return in a text box is part of the text and is not reported as an entry.
  EXPECT_FALSE(state.entered);
}

TEST_F(UiPass, AKeyCaptureTakesTheFocusFromATextBoxAndKeepsItUntilReleased) {
  std::string text;
  bool focus = true;
  bool capture = false;
  bool asks_while_free = false;  // the box asks for the focus whenever nothing wants the keyboard
  pass::TextFieldState state;
  bool wanted_early = false;  // what a painter before the capture row saw
  const auto form = [&](UiContext& ui) {
    // Read before the form is drawn and before the capture call at its end, so a true here can
    // come from the pass before.
    wanted_early = ui.wants_keyboard();
    ui.begin_front_area("form", {{0, 0}, {400, 300}});
    // Asks once at the start, and later whenever the keyboard looks free. A capture that did not
    // show in wants_keyboard() would lose the focus to the box again.
    const bool ask = std::exchange(focus, false) || (asks_while_free && !ui.wants_keyboard());
    state = ui.text_box("note", {{10, 10}, {390, 210}}, text,
                        pass::TextFieldLook{.style = {}, .hint = {}, .hint_colour = {}, .padding = {10, 6},
                                            .take_focus = ask});
    ui.end_area();
    // Comes after the box, as a row further down the screen would, so the box learns of the
    // capture in the next pass.
    if (capture) ui.capture_keyboard();
  };
  for (int i = 0; i < 3; ++i) frame(form);
  ASSERT_TRUE(state.focused);
  capture = true;
  asks_while_free = true;
  // The first frame makes the capture at its end; the second is the first one that begins with it
  // held.
  frame(form);
  frame(form);
  EXPECT_FALSE(state.focused) << "the capture took the focus and the box did not ask for it again";
  EXPECT_TRUE(wanted_early) << "a capture of the last pass holds the keyboard from the pass's start";
  EXPECT_TRUE(take(KeyChanged{KeyCode::KeyK, true}));
  // Offered while the capture holds the keyboard, so the box must not receive it in the next
  // frame.
  take(Typed{U'k'});
  frame(form);
  EXPECT_EQ(text, "") << "the key was the capture's, not the box's";

  capture = false;
  // The box still does not ask for the focus here: the last pass's capture holds while the form
  // runs, and the release comes after it.
  frame([&](UiContext& ui) {
    form(ui);
    ui.release_keyboard();
    EXPECT_FALSE(ui.wants_keyboard());
  });
  EXPECT_FALSE(take(KeyChanged{KeyCode::KeyJ, true})) << "released: the next key goes to the match";
}

TEST_F(UiPass, TextRowsWhollyOutsideTheLayersClipMakeNoQuadsButKeepTheirGalley) {
  const pass::Layer layer{pass::Order::Foreground, "clipped"};
  // Three rows of 20 points drawn from y 100: they cover 100 to 120, 120 to 140 and 140 to 160.
  const pass::TextRun run{"ab\ncd\nef", pass::TextStyle{pass::Family::Rajdhani500, 20, {255, 255, 255, 255}, 0}};
  std::size_t shown = 0;
  pass::Galley laid;
  const auto draw = [&](float clip_top, float clip_bottom) {
    frame([&](UiContext& ui) {
      // Has to come before the text, because a clip cuts what its layer paints afterwards.
      ui.clip(layer, {{0, clip_top}, {800, clip_bottom}});
      // Laid out beside the painting to show that the galley counts all rows whatever the clip
      // hides.
      laid = ui.lay_out({&run, 1}, std::nullopt);
      ui.text(layer, {10, 100}, {&run, 1}, std::nullopt);
    });
    shown = last_.primitives.vertices().size();
  };
  draw(0, 600);
  const std::size_t all = shown;
  EXPECT_EQ(laid.rows, 3u);
  // Only the middle row (120 to 140) meets a clip from 125 to 130.
  draw(125, 130);
  // Two letters in each of three rows make 6 quads, or 24 vertices; the middle row alone makes 8,
  // and 8 times 3 is 24.
  EXPECT_EQ(shown * 3, all);
  EXPECT_EQ(laid.rows, 3u);
  // The last row ends at 160, well above a clip that begins at 300.
  draw(300, 600);
  EXPECT_EQ(shown, 0u);
}

TEST_F(UiPass, TextIsPaintedAsTheToolkitsOwnGlyphsWouldBeWhereverItsAnchorPlacesIt) {
  // Letters, symbols from the fallback fonts, a space and a second run, at a point between pixels.
  const std::array<TextRun, 2> runs{
      TextRun{"Fleet ✶ ⇡12 ·", pass::TextStyle{Family::Rajdhani600, 13, {255, 255, 255, 255}, 0.5f}},
      TextRun{" → Ab", pass::TextStyle{Family::PlexMono400, 11, {60, 60, 0, 120}, 0}}};
  const pass::Layer layer{Order::Middle, "words"};
  // Fractions of a pixel on both axes, so a different rounding in the facade than in the toolkit
  // would show up in the positions.
  const Vec2 at{100.6f, 50.3f};
  Galley laid;
  pass::PlacedText centred;
  const auto draw = [&](UiContext& ui) {
    laid = ui.lay_out(runs, std::nullopt);
    // An anchor of one half on both axes puts the middle of the text on the point, so the corner
    // lies half the galley's size up and to the left.
    centred = ui.text_anchored(layer, at, {0.5f, 0.5f}, runs, std::nullopt);
  };
  frame(draw);  // bakes the two sizes
  frame(draw);
  // A copy, since the next frame overwrites the vertices of this one.
  const std::vector<ImDrawVert> facade = last_.primitives.vertices();
  EXPECT_EQ(centred.galley, laid);
  EXPECT_EQ(centred.corner, (Vec2{at.x - 0.5f * laid.size.x, at.y - 0.5f * laid.size.y}));

  // The same glyphs drawn one by one by the toolkit at the same pen positions.
  frame([&](UiContext&) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    // The pen starts at the facade's corner, unrounded, and is not reset between runs: the second
    // run goes on where the first ended.
    float x = centred.corner.x;
    for (const TextRun& run : runs) {
      ImFont* font = pass_.fonts().font(run.style.family, run.style.size);
      const char* c = run.text.data();
      const char* end = c + run.text.size();
      while (c < end) {
        unsigned int code = 0;
        // Moves on by the bytes the character takes, as the symbols in these runs are longer than
        // one byte.
        c += ImTextCharFromUtf8(&code, c, end);
        font->RenderChar(list, run.style.size, {x, centred.corner.y}, straight(run.style.colour), static_cast<ImWchar>(code));
        // The advance is stored at the baked size, so it is scaled to the run's size before the
        // spacing is added. At one pixel per point a baked 13-point run has a ratio of 13 / 13,
        // which is 1.
        x += font->GetCharAdvance(static_cast<ImWchar>(code)) * run.style.size / font->FontSize + run.style.spacing;
      }
    }
  });
  const std::vector<ImDrawVert>& toolkit = last_.primitives.vertices();
  ASSERT_EQ(facade.size(), toolkit.size());
  ASSERT_FALSE(facade.empty());
  // Compared exactly, without a tolerance: the facade must do the same arithmetic as the toolkit,
  // not something close to it.
  for (std::size_t i = 0; i < facade.size(); ++i) {
    EXPECT_EQ(facade[i].pos.x, toolkit[i].pos.x) << i;
    EXPECT_EQ(facade[i].pos.y, toolkit[i].pos.y) << i;
    EXPECT_EQ(facade[i].uv.x, toolkit[i].uv.x) << i;
    EXPECT_EQ(facade[i].uv.y, toolkit[i].uv.y) << i;
    EXPECT_EQ(facade[i].col, toolkit[i].col) << i;
  }
}

// Texts are kept laid out from frame to frame. A text painted once its size is baked paints as one
// laid out afresh with the baked font (not as the nearest size it was first laid out with), and the
// same words in another colour paint in that colour.
TEST_F(UiPass, AKeptTextPaintsAsOneLaidOutAfreshOnceBakedAndInItsOwnColour) {
  const pass::Layer layer{Order::Middle, "kept"};
  // Returns a copy of the vertices, so frames painted by either pass can be compared after later
  // frames were drawn.
  const auto paint = [&](pass::UiPass& into, vey_render::ui::UiFrame& out, std::string_view words, pass::Premul colour) {
    into.run({.width = 800, .height = 600, .pixels_per_point = 1.0f, .seconds = 1.0f / 60.0f}, out, [&](UiContext& ui) {
      const TextRun run{words, pass::TextStyle{Family::Rajdhani700, 17, colour, 0}};
      ui.text(layer, {20.5f, 30.25f}, {&run, 1}, std::nullopt);
    });
    return out.primitives.vertices();
  };
  const pass::Premul white{255, 255, 255, 255};
  const auto unbaked = paint(pass_, last_, "Kept 12 km", white);  // the nearest size, scaled
  const auto kept = paint(pass_, last_, "Kept 12 km", white);
  // The reference: this pass bakes the size with other words, so it lays out the tested words for
  // the first time with the right font.
  pass::UiPass fresh;
  vey_render::ui::UiFrame fresh_last;
  (void)paint(fresh, fresh_last, "bakes 17", white);
  const auto afresh = paint(fresh, fresh_last, "Kept 12 km", white);
  ASSERT_EQ(kept.size(), afresh.size());
  ASSERT_FALSE(kept.empty());
  // Guards the comparison itself. If the scaled and the baked glyphs came out alike, a stale
  // layout would pass all the checks in the loop.
  bool moved = false;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].pos.x, afresh[i].pos.x) << i;
    EXPECT_EQ(kept[i].pos.y, afresh[i].pos.y) << i;
    EXPECT_EQ(kept[i].uv.x, afresh[i].uv.x) << i;
    EXPECT_EQ(kept[i].uv.y, afresh[i].uv.y) << i;
    moved = moved || unbaked[i].pos.x != kept[i].pos.x || unbaked[i].uv.x != kept[i].uv.x;
  }
  EXPECT_TRUE(moved) << "the baked size paints otherwise than the nearest one scaled";

  const pass::Premul red{200, 0, 0, 200};
  // The words were last laid out in white; a kept layout that carried its colour along would paint
  // white again.
  const auto reds = paint(pass_, last_, "Kept 12 km", red);
  ASSERT_EQ(reds.size(), kept.size());
  for (const ImDrawVert& v : reds) EXPECT_EQ(v.col, straight(red));
}

// Read from the glyphs painted: each row break, seen as the next glyph starting left of the last,
// comes after a space or a "/", and no row passes the wrap.
TEST_F(UiPass, WrappedRowsBreakAfterASpaceOrASlashNeverInsideAWordOrLink) {
  struct Case {
    std::string_view text;
    float wrap;
  };
  const Case cases[] = {
      {"Your browser didn't open. The channel is at https://discord.gg/korvane-playtest.", 320},
      {"Your browser didn't open. The channel is at https://discord.gg/korvane-playtest.", 250},
      {"https://discord.gg/korvane-playtest", 100},
      {"Alt or wheel, dragging", 60},
  };
  const pass::Layer layer{Order::Middle, "note"};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " at " << c.wrap);
    const TextRun run{c.text, pass::TextStyle{Family::Rajdhani500, 13, {255, 210, 74, 255}, 0}};
    Galley laid;
    const auto draw = [&](UiContext& ui) {
      laid = ui.lay_out({&run, 1}, c.wrap);
      ui.text(layer, {20, 20}, {&run, 1}, c.wrap);
    };
    frame(draw);  // bakes the size
    frame(draw);
    // A case that fits on one row would not test any break.
    EXPECT_GT(laid.rows, 1u);
    EXPECT_LE(laid.size.x, c.wrap);
    const auto& vertices = last_.primitives.vertices();
    // Counts quads, not characters: spaces paint nothing, so the two run apart.
    std::size_t quad = 0;
    // Starts far enough left that the first glyph, at about x 20, is not taken for a row break.
    float last_x = -1;
    char before = '\0';  // the character before this one, spaces included
    std::uint32_t breaks = 0;
    for (const char ch : c.text) {
      if (ch != ' ') {
        ASSERT_LT(quad * 4, vertices.size());
        // The first of a quad's four vertices gives the glyph's left edge.
        const float x = vertices[quad * 4].pos.x;
        // The slack of 10 points keeps small steps back between neighbouring glyphs from counting.
        // From 250 back to 20 is a break, as 20 is less than 240; from 30 on to 36 is not.
        if (x < last_x - 10) {
          ++breaks;
          EXPECT_TRUE(before == ' ' || before == '/') << "a row starts at \"" << ch << "\" after \"" << before << "\"";
        }
        last_x = x;
        ++quad;
      }
      // Set for spaces as well, although they have no quad, because a space is one of the two
      // characters a break may follow.
      before = ch;
    }
    // Ties the breaks seen in the vertices to the galley's own count: two breaks make three rows.
    EXPECT_EQ(breaks + 1, laid.rows);
  }
}

TEST_F(UiPass, AScrollingRegionScrollsOnlyWhenItsContentIsTallerThanItself) {
  // A value the region is not expected to give, so the zero checked below must have come from
  // begin_scroll().
  float scrolled = -1;
  float height = 1000;
  const auto region = [&](UiContext& ui) {
    ui.begin_area("list", {{0, 0}, {300, 200}});
    scrolled = ui.begin_scroll("rows", {{0, 0}, {300, 200}});
    // The content's height is told when the region ends, after its offset was read, so a new
    // height counts from a later frame.
    ui.end_scroll(height);
    ui.end_area();
  };
  frame(region);
  // The wheel acts on what lies under the pointer, so the pointer goes over the region first.
  move({100, 100});
  frame(region);
  EXPECT_EQ(scrolled, 0);
  take(Scrolled{-3});
  // Two frames, so that the offset is read again after the wheel turn was applied.
  frame(region);
  frame(region);
  EXPECT_GT(scrolled, 0);
  // The farthest offset is the content less the region: 1000 - 200 = 800.
  EXPECT_LE(scrolled, 800);

  height = 150;  // now shorter than the region: nothing to scroll
  // Lets the old offset fall back before the next wheel turn, which then has to leave it at zero.
  for (int i = 0; i < 3; ++i) frame(region);
  take(Scrolled{-3});
  frame(region);
  frame(region);
  EXPECT_EQ(scrolled, 0);
}

TEST_F(UiPass, WithoutAFieldKeysAndTextGoToTheMatch) {
  frame();
  EXPECT_FALSE(pass_.context().wants_keyboard());
  EXPECT_FALSE(take(KeyChanged{KeyCode::KeyW, true}));
  EXPECT_FALSE(take(Typed{U'w'}));
}

TEST_F(UiPass, AKeyCaptureWantsTheKeyboardForTheNextPass) {
  frame([](UiContext& ui) { ui.capture_keyboard(); });
  EXPECT_TRUE(take(KeyChanged{KeyCode::KeyW, true}));
  // An empty frame drops the capture, so a screen that wants the keyboard has to ask in each of
  // its frames.
  frame();
  EXPECT_FALSE(take(KeyChanged{KeyCode::KeyW, true})) << "a frame that did not capture lets go";
}

TEST_F(UiPass, CommandHeldWithALetterSendsTheKeyButNoText) {
  frame();
  const std::size_t before = pass_.inputs().waiting();
  // Must come first: the character below is dropped because command is known to be held by then.
  take(Modifiers{.command = true});
  take(KeyChanged{KeyCode::KeyC, true});
  take(Typed{U'c'});
  EXPECT_EQ(pass_.inputs().waiting(), before + 2) << "the modifiers and the key, no text";
  // The queue reaches the toolkit's state when a frame runs, so the state is read after it.
  frame();
  EXPECT_TRUE(ImGui::GetIO().KeyCtrl) << "command is the toolkit's Ctrl";
  EXPECT_FALSE(ImGui::GetIO().KeySuper);
  EXPECT_TRUE(ImGui::IsKeyDown(static_cast<int>(ToolkitKey::C)));
  // Looks the key up through the toolkit's own mapping, which its built-in shortcuts use; the line
  // above checks our index.
  EXPECT_TRUE(ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_C))) << "the toolkit's own C is ours";
}

TEST_F(UiPass, TheNumpadsKeysAreTheMainKeys) {
  frame();
  take(KeyChanged{KeyCode::NumpadEnter, true});
  take(KeyChanged{KeyCode::Numpad7, true});
  take(KeyChanged{KeyCode::NumpadSubtract, true});
  frame();
  // Asked through the toolkit's mapping, since this is the key its text fields act on.
  EXPECT_TRUE(ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Enter)));
  EXPECT_TRUE(ImGui::IsKeyDown(static_cast<int>(ToolkitKey::Num7)));
  EXPECT_TRUE(ImGui::IsKeyDown(static_cast<int>(ToolkitKey::Minus)));
}

TEST_F(UiPass, TheKeyTableHoldsEightyEightKeysOnSeventyFiveToolkitKeys) {
  const auto table = pass::key_table();
  EXPECT_EQ(table.size(), 88u);
  std::vector<ToolkitKey> used;
  for (const auto& [key, toolkit] : table) used.push_back(toolkit);
  // Sorted because unique() drops neighbouring duplicates only.
  std::ranges::sort(used);
  // unique() returns the leftover tail, so its start marks the end of the distinct keys. With 88
  // entries on 75 keys, 13 entries land on a key that another one already uses, as the numpad's
  // do.
  EXPECT_EQ(std::ranges::distance(used.begin(), std::ranges::unique(used).begin()), 75);
  EXPECT_FALSE(pass::toolkit_key(KeyCode::ShiftLeft)) << "modifiers come as modifiers";
  EXPECT_FALSE(pass::toolkit_key(KeyCode::F13));
  EXPECT_EQ(pass::toolkit_key(KeyCode::NumpadAdd), ToolkitKey::Plus);
}

TEST_F(UiPass, TheFramesKeyPressesAreLoggedForTheScreens) {
  frame();
  take(KeyChanged{KeyCode::KeyQ, true});
  // Releases are left out of the log, so Q appears once.
  take(KeyChanged{KeyCode::KeyQ, false});
  // Sent after Q and before F13, so the two logged presses must differ in the modifiers they
  // carry.
  take(pass::Modifiers{.shift = true, .command = true});
  take(KeyChanged{KeyCode::F13, true});
  std::vector<pass::KeyPress> seen;
  // Copied inside the frame, because the log is that frame's and is empty again in the next one.
  frame([&](UiContext&) { seen.assign(pass_.key_presses().begin(), pass_.key_presses().end()); });
  EXPECT_EQ(seen, (std::vector<pass::KeyPress>{{KeyCode::KeyQ, {}}, {KeyCode::F13, {.shift = true, .command = true}}}));
  frame();
  EXPECT_TRUE(pass_.key_presses().empty());
}

TEST_F(UiPass, TwoClicksWithinFourTenthsOfASecondAreADoubleClick) {
  bool double_click = false;
  // Once true it stays true for the round, so it does not matter which of the frames reports the
  // double click.
  const auto watch = [&](UiContext& ui) { double_click = double_click || ui.double_clicked(Button::Primary); };
  frame();
  move(kAway);
  // One gap on each side of the limit; the flag is cleared for each round.
  for (const float gap : {0.3f, 0.5f}) {
    double_click = false;
    press(0);
    release(0);
    // The press and its release are two changes of one button, so they take two frames.
    frame(watch);
    frame(watch);
    // From press to press the clock runs the release's frame, this gap and the next press's frame:
    // 0.3 + 2/60 is about 0.33 seconds, and 0.5 + 2/60 about 0.53.
    frame(watch, gap);
    press(0);
    release(0);
    frame(watch);
    // Applies the last release and lets a second pass, so the next round's first press is not
    // paired with this one's.
    frame(watch, 1.0f);
    EXPECT_EQ(double_click, gap < pass::kDoubleClickSeconds) << gap;
  }
}

TEST_F(UiPass, AClickCountsInTheFrameOfItsReleaseAndNeverAfterADrag) {
  pass::Released read;
  const auto watch = [&](UiContext& ui) { read = ui.released(); };
  frame();
  move(kAway);
  frame(watch);
  EXPECT_EQ(read.pointer, kAway);
  press(0);
  frame(watch);
  EXPECT_FALSE(read.primary) << "the press alone is no click";
  release(0);
  frame(watch);
  EXPECT_TRUE(read.primary);
  EXPECT_FALSE(read.primary_double);
  press(0);
  // A tenth of a second after the first click, so this press counts as the second of a pair.
  frame(watch, 0.1f);
  release(0);
  frame(watch);
  EXPECT_TRUE(read.primary && read.primary_double) << "the release ending the second press";
  // Lets the double-click time run out before the drag is tried.
  frame(watch, 1.0f);
  press(1);
  frame(watch);
  // Moves 40 points with the button down, far beyond the toolkit's drag distance.
  move(Vec2{kAway.x + 40, kAway.y});
  // Gives the move a frame of its own before the release, so the toolkit sees the button held
  // while the pointer travels.
  frame(watch);
  release(1);
  frame(watch);
  EXPECT_FALSE(read.secondary) << "a drag released is no click";
}

TEST_F(UiPass, LayerUnderFindsWindowsAndPopupsButNotPainters) {
  const auto layout = [](UiContext& ui) {
    ui.begin_area("panel", kPanel);
    ImGui::TextUnformatted("panel");
    // Applies to the next window begun, which is the popup, so nothing may begin a window in
    // between.
    ImGui::SetNextWindowPos({400, 100});
    // Opened once and then left alone; opening it in each frame would start it afresh.
    if (!ImGui::IsPopupOpen("menu")) ImGui::OpenPopup("menu");
    if (ImGui::BeginPopup("menu")) {
      ImGui::TextUnformatted("a popup's line");
      // Belongs inside the condition: the toolkit allows EndPopup() only after a BeginPopup() that
      // returned true.
      ImGui::EndPopup();
    }
    ui.end_area();
    const TextRun label{"a label", {Family::Rajdhani600, 12.0f, {255, 255, 255, 255}}};
    ui.text({Order::Background, "labels"}, {300, 300}, {&label, 1}, std::nullopt);
  };
  // The toolkit needs more than one frame to size and show a new popup, so the layout is repeated
  // before the layers are asked about.
  for (int i = 0; i < 3; ++i) frame(layout);
  const UiContext& ui = pass_.context();
  EXPECT_TRUE(ui.layer_under(kOnPanel)) << "a window";
  // Five points inside the popup's corner, and well outside the panel that opened it.
  EXPECT_TRUE(ui.layer_under({405, 105})) << "a popup";
  EXPECT_FALSE(ui.layer_under({305, 305})) << "a painter's label";
  EXPECT_FALSE(ui.layer_under(kAway));
  move({305, 305});
  // The same answer as layer_under() gave, now by way of a real press.
  EXPECT_FALSE(press(0)) << "a press on a label goes to the match";
  move({405, 105});
  EXPECT_TRUE(press(0));
}

TEST_F(UiPass, PainterLayersPaintInTheirOrdersAroundTheWindows) {
  // Painted nearly in reverse, so the order found below must come from the layers and not from the
  // calls.
  frame([](UiContext& ui) {
    ui.rect_fill({Order::Tooltip, "tip"}, {{0, 0}, {4, 4}}, 0, {0, 0, 4, 4});
    ui.rect_fill({Order::Foreground, "radial"}, {{0, 0}, {4, 4}}, 0, {0, 3, 0, 3});
    ui.begin_area("panel", kPanel);
    ImGui::Button("press");
    ui.end_area();
    ui.rect_fill({Order::Background, "labels"}, {{0, 0}, {4, 4}}, 0, {2, 0, 0, 2});
    ui.rect_fill({Order::Middle, "marks"}, {{0, 0}, {4, 4}}, 0, {1, 1, 1, 1});
  });
  // Each painter's first vertex, in paint order: the layers' colours are unlike any of the toolkit's.
  std::vector<std::uint32_t> painted;
  for (const auto& v : last_.primitives.vertices()) {
    for (const std::uint32_t c : {straight({2, 0, 0, 2}), straight({1, 1, 1, 1}), straight({0, 3, 0, 3}),
                                  straight({0, 0, 4, 4})}) {
      // Adds a colour when it differs from the last one added. A layer painted in two separate
      // places would appear twice and fail the comparison.
      if (v.col == c && (painted.empty() || painted.back() != c)) painted.push_back(c);
    }
  }
  EXPECT_EQ(painted, (std::vector<std::uint32_t>{straight({2, 0, 0, 2}), straight({1, 1, 1, 1}),
                                                 straight({0, 3, 0, 3}), straight({0, 0, 4, 4})}));
  const auto& commands = last_.primitives.commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(last_.primitives.vertices()[commands.front().base_vertex].col, straight({2, 0, 0, 2}))
      << "the background layer first";
}

TEST_F(UiPass, AFrontAreasWidgetsPaintAboveTheForegroundPaintersAndAPlainAreasBelow) {
  frame([](UiContext& ui) {
    ui.rect_fill({Order::Foreground, "ground"}, {{0, 0}, {4, 4}}, 0, {0, 3, 0, 3});
    ui.begin_area("plain", kPanel);
    // Draws straight into the window's own list, which is where its widgets draw, in a colour that
    // can be found again.
    ImGui::GetWindowDrawList()->AddRectFilled({20, 20}, {24, 24}, straight({1, 1, 1, 1}));
    ui.end_area();
    ui.begin_front_area("front", {{200, 200}, {300, 300}});
    (void)ui.begin_scroll("inner", {{200, 200}, {300, 300}});  // a window inside the front area goes with it
    ImGui::GetWindowDrawList()->AddRectFilled({210, 210}, {214, 214}, straight({2, 0, 0, 2}));
    ui.end_scroll(50);
    ImGui::GetWindowDrawList()->AddRectFilled({220, 220}, {224, 224}, straight({0, 0, 4, 4}));
    ui.end_area();
    ui.rect_fill({Order::Tooltip, "tip"}, {{0, 0}, {4, 4}}, 0, {5, 5, 5, 5});
  });
  std::vector<std::uint32_t> painted;
  for (const auto& v : last_.primitives.vertices()) {
    for (const std::uint32_t c : {straight({1, 1, 1, 1}), straight({0, 3, 0, 3}), straight({2, 0, 0, 2}),
                                  straight({0, 0, 4, 4}), straight({5, 5, 5, 5})}) {
      // Keeps the first appearance of a colour, whatever is painted between its vertices.
      if (v.col == c && std::ranges::find(painted, c) == painted.end()) painted.push_back(c);
    }
  }
  ASSERT_EQ(painted.size(), 5u);
  EXPECT_EQ(painted[0], straight({1, 1, 1, 1})) << "the plain area under the foreground";
  EXPECT_EQ(painted[1], straight({0, 3, 0, 3}));
  // Both orders are accepted: what matters is that the pair lies between the foreground painter
  // and the tip.
  EXPECT_TRUE((painted[2] == straight({2, 0, 0, 2}) && painted[3] == straight({0, 0, 4, 4})) ||
              (painted[2] == straight({0, 0, 4, 4}) && painted[3] == straight({2, 0, 0, 2})))
      << "the front area and its inner window above it";
  EXPECT_EQ(painted[4], straight({5, 5, 5, 5})) << "tips above all";
}

TEST_F(UiPass, AClipCutsALayersLaterPaintingUntilTheNextClip) {
  const pass::Layer layer{Order::Middle, "panels"};
  frame([&](UiContext& ui) {
    // Painted before any clip is set, so its command shows the clip a layer starts with.
    ui.rect_fill(layer, {{0, 0}, {400, 400}}, 0, {1, 1, 1, 1});
    ui.clip(layer, {{10, 20}, {110, 60}});
    ui.rect_fill(layer, {{0, 0}, {400, 400}}, 0, {2, 2, 2, 2});
    // A clip replaces the one before and is not cut by it, so the whole screen can be given back.
    ui.clip(layer, {{0, 0}, {800, 600}});
    ui.rect_fill(layer, {{0, 0}, {400, 400}}, 0, {3, 3, 3, 3});
  });
  // Each command's colour (of its first vertex) and clip rectangle.
  std::vector<std::pair<std::uint32_t, std::array<float, 4>>> clips;
  const auto& p = last_.primitives;
  for (const auto& command : p.commands()) {
    // Indices count from the command's base vertex, so the two are added to reach its first
    // vertex.
    const auto first = p.vertices()[std::size_t(command.base_vertex) + p.indices()[command.first_index]];
    clips.emplace_back(first.col, std::array{command.clip.left, command.clip.top, command.clip.right, command.clip.bottom});
  }
  // The three rectangles share a layer, but a change of clip needs a draw command of its own.
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0].first, straight({1, 1, 1, 1}));
  EXPECT_EQ(clips[1].first, straight({2, 2, 2, 2}));
  EXPECT_EQ(clips[1].second, (std::array<float, 4>{10, 20, 110, 60}));
  EXPECT_EQ(clips[2].first, straight({3, 3, 3, 3}));
  // Compared with the clip the layer started with, so the test need not know its numbers.
  EXPECT_EQ(clips[2].second, clips[0].second) << "the screen again";
}

// The facade finds a layer again by where its name lies: a name spelled in another place is still
// the same layer, which keeps the place of its first use among the others.
TEST_F(UiPass, ALayerNamedByTwoCopiesOfItsNameIsOneLayer) {
  // Two string objects with equal words: their characters lie at different addresses, unlike two
  // equal literals, which a compiler may merge.
  const std::string first_copy = "panels";
  const std::string second_copy = "panels";
  frame([&](UiContext& ui) {
    ui.rect_fill({Order::Middle, first_copy}, {{0, 0}, {4, 4}}, 0, {1, 1, 1, 1});
    ui.rect_fill({Order::Middle, "marks"}, {{0, 0}, {4, 4}}, 0, {2, 2, 2, 2});
    ui.rect_fill({Order::Middle, second_copy}, {{0, 0}, {4, 4}}, 0, {3, 3, 3, 3});
    // The same spelling in another order, to show that the order is part of what makes a layer.
    ui.rect_fill({Order::Foreground, second_copy}, {{0, 0}, {4, 4}}, 0, {4, 4, 4, 4});
  });
  const std::array<std::uint32_t, 4> colours{straight({1, 1, 1, 1}), straight({2, 2, 2, 2}), straight({3, 3, 3, 3}),
                                              straight({4, 4, 4, 4})};
  std::vector<std::uint32_t> painted;
  for (const auto& v : last_.primitives.vertices()) {
    // Vertices of other colours are skipped, and a run of one colour counts once.
    if (std::ranges::find(colours, v.col) != colours.end() && (painted.empty() || painted.back() != v.col)) {
      painted.push_back(v.col);
    }
  }
  EXPECT_EQ(painted, (std::vector<std::uint32_t>{straight({1, 1, 1, 1}), straight({3, 3, 3, 3}), straight({2, 2, 2, 2}),
                                                 straight({4, 4, 4, 4})}))
      << "both copies on one middle layer, before the one first used after it; the same name in another order is "
         "another layer";
}

// Texts are found again by their words, not by where they lie nor by the order they were asked in:
// texts swapped between frames, and words rewritten in place, paint as each painted alone.
TEST_F(UiPass, TextsAskedInAnotherOrderOrRewrittenInPlacePaintTheirOwnGlyphs) {
  const pass::Layer layer{Order::Middle, "words"};
  // A string and not a literal, so that its characters can be changed later without moving them.
  std::string room = "Frigate 12";
  const auto run = [](std::string_view words) {
    return TextRun{words, pass::TextStyle{Family::Rajdhani500, 13, {255, 255, 255, 255}, 0}};
  };
  // Each text painted at its own place: the vertices of the frame that paints `texts` in order.
  const auto paint = [&](std::initializer_list<std::string_view> texts) {
    frame([&](UiContext& ui) {
      float y = 10;
      for (const std::string_view words : texts) {
        const TextRun r = run(words);
        ui.text(layer, {10, y}, {&r, 1}, std::nullopt);
        y += 30;
      }
    });
    return last_.primitives.vertices();
  };
  // Two frames are the same when they have as many vertices and each pair agrees in place, texture
  // point and colour.
  const auto same = [](const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const ImDrawVert& x, const ImDrawVert& y) {
             return x.pos.x == y.pos.x && x.pos.y == y.pos.y && x.uv.x == y.uv.x && x.uv.y == y.uv.y && x.col == y.col;
           });
  };
  (void)paint({"bakes 13"});
  const auto frigate_then_wing = paint({"Frigate 12", "Wing 3"});
  const auto wing_then_frigate = paint({"Wing 3", "Frigate 12"});
  ASSERT_FALSE(frigate_then_wing.empty());
  // Makes sure the order can be seen in the vertices at all; if it could not, the comparisons
  // below would prove nothing.
  EXPECT_FALSE(same(frigate_then_wing, wing_then_frigate));
  // The words are equal but lie at another address than the literal's, and must paint alike.
  EXPECT_TRUE(same(paint({"Wing 3", room}), wing_then_frigate));
  EXPECT_TRUE(same(paint({room, "Wing 3"}), frigate_then_wing)) << "the same texts asked in the other order";
  // Seven letters for seven, so the length and the address stay the same and only the words
  // differ. A text found again by its address would still paint the old ones.
  room.replace(0, 7, "Carrier");
  const auto carrier = paint({room, "Wing 3"});
  // This pass has never seen the old words, so it has no kept layout of them to paint by mistake.
  pass::UiPass fresh;
  vey_render::ui::UiFrame fresh_last;
  const auto alone = [&](std::string_view words) {
    fresh.run({.width = 800, .height = 600, .pixels_per_point = 1.0f, .seconds = 1.0f / 60.0f}, fresh_last,
              [&](UiContext& ui) {
                const TextRun r = run(words);
                ui.text(layer, {10, 10}, {&r, 1}, std::nullopt);
                const TextRun w = run("Wing 3");
                ui.text(layer, {10, 40}, {&w, 1}, std::nullopt);
              });
    return fresh_last.primitives.vertices();
  };
  (void)alone("bakes 13");
  EXPECT_TRUE(same(carrier, alone("Carrier 12"))) << "words rewritten where the last frame's lay";
}

TEST_F(UiPass, ANewFontSizeIsBakedAndTheAtlasHandedOutAgain) {
  frame();
  ASSERT_EQ(last_.texture_sets.size(), 1u) << "the first frame's atlas";
  const TextRun word{"Move", {Family::Rajdhani700, 11.0f, {255, 255, 255, 255}, 1.1f}};
  Galley first;
  frame([&](UiContext& ui) { first = ui.lay_out({&word, 1}, std::nullopt); });
  EXPECT_TRUE(last_.texture_sets.empty());
  EXPECT_GT(first.size.x, 0);
  Galley baked;
  // The frame before asked for the size; this one bakes it at its start and lays out with it.
  frame([&](UiContext& ui) { baked = ui.lay_out({&word, 1}, std::nullopt); });
  EXPECT_EQ(last_.texture_sets.size(), 1u) << "the atlas with Rajdhani 700 at 11";
  EXPECT_NE(pass_.fonts().baked({Family::Rajdhani700, 11.0f}), nullptr);
  EXPECT_EQ(baked.rows, 1u);
  EXPECT_FLOAT_EQ(baked.size.y, 11.0f);
  frame();
  EXPECT_TRUE(last_.texture_sets.empty());
  // No text is laid out here: the change from 1 to 2 pixels per point is enough to bake again.
  frame({}, 1.0f / 60.0f, 2.0f);
  EXPECT_EQ(last_.texture_sets.size(), 1u) << "a new scale bakes the atlas again";
  EXPECT_EQ(last_.texture_sets[0].second.width, static_cast<std::uint32_t>(pass_.fonts().atlas().TexWidth));
}

TEST_F(UiPass, TheSevenFontsAreCarriedWithTheirLicences) {
  const auto fonts = pass::embedded_fonts();
  std::vector<std::string_view> names;
  for (const auto& font : fonts) {
    names.push_back(font.name);
    // The checks below read four bytes, so the size is tested first and ends the test if it is too
    // small.
    ASSERT_GT(font.data.size(), 4u) << font.name;
    const bool truetype = std::memcmp(font.data.data(), "\0\1\0\0", 4) == 0;
    const bool opentype = std::memcmp(font.data.data(), "OTTO", 4) == 0;
    EXPECT_TRUE(truetype || opentype) << font.name;
  }
  // The order matters as well as the names: the two symbol fonts come first, then the families.
  EXPECT_EQ(names, (std::vector<std::string_view>{"NotoSansSymbols2", "NotoSansMath", "Rajdhani 500", "Rajdhani 600",
                                                  "Rajdhani 700", "IBM Plex Mono 400", "IBM Plex Mono 500"}));
  // The families follow the two symbol fonts, so family 0 is at index 2, which is Rajdhani 500,
  // and family 4 at index 6.
  for (std::size_t f = 0; f < pass::kFamilyCount; ++f) EXPECT_EQ(names[2 + f], pass::kFamilyNames[f]);
  EXPECT_NE(pass::font_licences().find("SIL Open Font License"), std::string_view::npos);
  EXPECT_NE(pass::font_licences().find("Indian Type Foundry"), std::string_view::npos) << "Rajdhani's";
  EXPECT_NE(pass::font_licences().find("IBM Corp."), std::string_view::npos) << "IBM Plex Mono's";
  EXPECT_NE(pass::font_licences().find("Noto"), std::string_view::npos);
}

TEST_F(UiPass, FamiliesFallBackOnTheSymbolFonts) {
  frame();
  // No text asked for this size, so it has to be among those the first atlas is baked with.
  const ImFont* font = pass_.fonts().baked({Family::Rajdhani600, 12.0f});
  ASSERT_NE(font, nullptr);
  // The lookup without fallback gives null for a missing glyph; the plain one would return the
  // replacement mark and hide the gap.
  EXPECT_NE(font->FindGlyphNoFallback(0x21E7), nullptr) << "⇧ from the symbol fonts";
  EXPECT_NE(font->FindGlyphNoFallback(0x2192), nullptr) << "→";
  EXPECT_NE(font->FindGlyphNoFallback(0x00D7), nullptr) << "× of the family itself";
}

TEST_F(UiPass, AKeptMomentOutlivesItsPassUntilCleared) {
  // A fixed point 90 seconds after the clock's zero, so the test does not depend on the real time.
  const UiContext::Moment at = UiContext::Moment{} + std::chrono::seconds(90);
  frame([&](UiContext& ui) {
    EXPECT_FALSE(ui.moment("hover tip"));
    ui.keep_moment("hover tip", at);
  });
  frame([&](UiContext& ui) {
    EXPECT_EQ(ui.moment("hover tip"), at);
    EXPECT_FALSE(ui.moment("another")) << "each identifier its own";
    // Keeping no value is how a moment is cleared; the frame after this one checks that it is
    // gone.
    ui.keep_moment("hover tip", std::nullopt);
  });
  frame([&](UiContext& ui) { EXPECT_FALSE(ui.moment("hover tip")); });
}

}  // namespace

}  // namespace vey_client::play::ui
