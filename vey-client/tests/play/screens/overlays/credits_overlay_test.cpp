// The credits body on the recording context: the notice without works, each work's title, byline,
// licence box, reference and remark, the fonts and code paragraphs, and the scrolling region.
#include "vey-client/src/play/screens/overlays/credits.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/screens/overlays/look.hpp"
#include "vey-client/src/play/screens/overlays/show.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::screens::overlays {
namespace {

using Rec = ui::pass::testing::RecordingUiContext;
using vey_asset::credits::Licence;
using ui::pass::Family;
using ui::pass::TextStyle;

// The body is 680 wide and 400 tall, and starts at 100 rather than nought, so a position that
// forgets to add the body's corner shows up in the checks.
const Rect kCreditsBody{{100, 100}, {780, 500}};
constexpr ui::pass::Premul kCreditsText{236, 239, 241, 255};
constexpr ui::pass::Premul kCreditsMuted{126, 134, 141, 255};

// Keeps paint order, so the tests can address a label by its index. The entries are copies in a
// new vector: a caller who wants a reference into the list has to keep the list in a variable
// first.
std::vector<Rec::Text> texts(const Rec& ui) {
  std::vector<Rec::Text> out;
  for (const auto& call : ui.on(kLayer)) {
    if (const auto* t = std::get_if<Rec::Text>(&call)) out.push_back(*t);
  }
  return out;
}

// Takes the first run of each text only, and at(0) throws on a text without runs.
std::vector<std::string> words(const Rec& ui) {
  std::vector<std::string> out;
  for (const auto& t : texts(ui)) out.push_back(t.runs.at(0).text);
  return out;
}

TEST(CreditsOverlay, WithoutAnAssetsFolderTheNoticeStandsUnderModelsBeforeTheFontsAndTheCode) {
  // Reading from no folder gives credits with an empty work list, which is what the 0 works in the
  // last check stand for.
  const store::Credits none = store::Credits::read(std::nullopt);
  Rec ui;
  credits(ui, none, kCreditsBody);
  const std::vector<std::string> want = {
      "MODELS",
      "no assets folder is set",
      "FONTS",
      "Rajdhani, IBM Plex Mono, Noto Sans Symbols 2 and Noto Sans Math, under the SIL Open Font License 1.1.",
      "CODE",
      "The licences of the code the game is built from are in NOTICES.txt beside the game.",
  };
  EXPECT_EQ(words(ui), want);
  const auto all = texts(ui);
  EXPECT_EQ(all.at(1).runs.at(0).style, (TextStyle{Family::Rajdhani500, 13, kCreditsMuted, 0}));
  EXPECT_EQ(all.at(3).wrap, 680 - 14);  // wrapping labels, the scroll bar's room kept free
  EXPECT_EQ(preferred(Overlay::Credits, none.works.size()).y, 220);
}

TEST(CreditsOverlay, EachWorkShowsItsTitleBylineLicenceReferenceAndOnlyARemarkThatIsThere) {
  store::Credits two;
  two.works = {
      store::Credit{"Asteroid", "Ana", "https://example.org/asteroid", Licence::Cc0, ""},
      store::Credit{"Rock", "Bo", "https://example.org/rock", Licence::CcBy4, "recoloured"},
  };
  Rec ui;
  credits(ui, two, kCreditsBody);
  // Each work gives four texts, and a fifth only when its remark is not empty. Index 0 is the
  // "MODELS" heading, so indices 1 to 4 below are Asteroid's title, byline, licence and reference.
  const std::vector<std::string> want = {
      "MODELS",
      "Asteroid", "by Ana", "CC0", "https://example.org/asteroid",
      "Rock", "by Bo", "CC BY 4.0", "https://example.org/rock", "recoloured",
      "FONTS", std::string(kFontsLine),
      "CODE", std::string(kCodeLine),
  };
  EXPECT_EQ(words(ui), want);
  const auto all = texts(ui);
  EXPECT_EQ(all.at(1).runs.at(0).style, (TextStyle{Family::Rajdhani600, 15, kCreditsText, 0}));
  EXPECT_EQ(all.at(2).runs.at(0).style, (TextStyle{Family::Rajdhani500, 13, kCreditsMuted, 0}));
  EXPECT_EQ(all.at(3).runs.at(0).style, (TextStyle{Family::PlexMono400, 11, kCreditsText, 0}));
  EXPECT_EQ(all.at(4).runs.at(0).style, (TextStyle{Family::PlexMono400, 11, kCreditsMuted, 0}));
  // The licence sits 4 in from its outlined box, which follows the byline 6 further right.
  const float by_right = all.at(2).at.x + all.at(2).galley.size.x;
  // The loop skips strokes that start elsewhere, so without this flag a missing box would pass
  // unnoticed.
  bool boxed = false;
  for (const auto& call : ui.on(kLayer)) {
    const auto* s = std::get_if<Rec::RectStroke>(&call);
    // The left edge is compared exactly. It picks Asteroid's box out from the other outlines on
    // the layer.
    if (s == nullptr || s->rect.min.x != by_right + 6) continue;
    boxed = true;
    EXPECT_EQ(s->stroke, (ui::pass::Stroke{1, ui::pass::Premul{56, 56, 56, 56}}));
    EXPECT_EQ(all.at(3).at.x, s->rect.min.x + 4);
    // The same 4 is left free on the right, so the box is as wide as the licence's text plus 8.
    EXPECT_EQ(s->rect.max.x, all.at(3).at.x + all.at(3).galley.size.x + 4);
  }
  EXPECT_TRUE(boxed);
  // The reference is the line under the byline.
  EXPECT_GT(all.at(4).at.y, all.at(2).at.y);
}

TEST(CreditsOverlay, TheBodyScrollsInARegionCutToItsRectangle) {
  store::Credits many;
  // Twelve works are enough to outgrow the 400 tall body, which the height check below depends on.
  for (int i = 0; i < 12; ++i) many.works.push_back(store::Credit{"Rock", "Ana", "rock.glb", Licence::CcBy4, ""});
  Rec ui;
  credits(ui, many, kCreditsBody);
  // The region has to be the very first call: std::get throws if anything else was recorded before
  // it.
  const auto& region = std::get<Rec::BeginScroll>(ui.calls().at(0).call);
  EXPECT_EQ(region.rect, kCreditsBody);
  const float first_y = texts(ui).at(0).at.y;
  EXPECT_EQ(first_y, kCreditsBody.min.y);
  const auto& end = std::get<Rec::EndScroll>(ui.calls().back().call);
  EXPECT_GT(end.content_height, kCreditsBody.max.y - kCreditsBody.min.y);  // taller than the panel: it scrolls
  const auto last = texts(ui).back();  // a copy: the list is a temporary
  // The content height runs from the body's top to the last label's bottom plus 3. It is measured
  // before any scrolling, while the first label still stands at the body's top.
  EXPECT_FLOAT_EQ(end.content_height, last.at.y + last.galley.size.y + 3 - kCreditsBody.min.y);

  ui.clear();
  // With 120 scrolled away the first label moves from y 100 to -20. It is still painted there, and
  // the clip is what hides it.
  ui.scrolled = 120;
  credits(ui, many, kCreditsBody);
  EXPECT_EQ(texts(ui).at(0).at.y, kCreditsBody.min.y - 120);
  const auto on = ui.on(kLayer);
  // The clip must come before all the other painting on the layer, or the labels scrolled out of
  // the body would show above and below it.
  EXPECT_EQ(std::get<Rec::Clip>(on.front()).rect, kCreditsBody);
  EXPECT_EQ(std::get<Rec::Clip>(on.back()).rect, (Rect{{0, 0}, ui.screen()}));  // the cut ends with the body
}

}  // namespace
}  // namespace vey_client::play::screens::overlays
