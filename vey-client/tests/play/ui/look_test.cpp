// The look helpers: the figures' words against a float32 model in Python written from their
// definitions (with the worked cases held here too), the class icons' geometry, and the shapes
// the painters leave on a recording context.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/icons.hpp"
#include "vey-client/src/play/ui/kit.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::ui {
namespace {

using namespace std::chrono_literals;
using vey_shader_common::vec3;

// Cases carry floats as raw bits, so the model receives exactly the value the client had: −0 keeps
// its sign and a NaN stays a NaN, with no rounding through decimal text.
std::uint32_t float_bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// The figures the client gives, written as cases for the Python model to recompute.
class FigureCases {
 public:
  void roll(std::uint16_t a) { add("roll", {a}, figures::roll(a)); }
  void bearing(vec3 d) { add("bearing", {float_bits(d.x), float_bits(d.y), float_bits(d.z)}, figures::bearing(d)); }
  void elevation(vec3 d) { add("elevation", {float_bits(d.x), float_bits(d.y), float_bits(d.z)}, figures::elevation(d)); }
  // A climb without text goes in as the word "none", so the model has to agree on where the figure
  // is absent as well as on its wording.
  void climb(float v) { add("climb", {float_bits(v)}, figures::climb(v).value_or("none")); }
  void distance(float v) { add("distance", {float_bits(v)}, std::string(figures::DistanceWords(v).view())); }
  // The case words are 32 bits wide, so each 64-bit tick is split in two, high half first; the
  // model must join them in that order. The answer is written as a bare count of the duration's
  // own unit.
  void until(std::uint64_t later, vey_render::view::RenderTime now) {
    add("until",
        {std::uint32_t(later >> 32), std::uint32_t(later), std::uint32_t(now.tick >> 32), std::uint32_t(now.tick),
         float_bits(now.fraction)},
        std::to_string(figures::until(later, now).count()));
  }

  // Writes the gathered cases to a file in a fresh temporary folder and lets the Python script
  // judge them by its exit status. Call it once, after the last case: it sends whatever has been
  // added by then.
  void expect_model_agrees() const {
    std::string folder = (std::filesystem::temp_directory_path() / "vey-figures.XXXXXX").string();
    // mkdtemp replaces the six X's inside the string itself, so from here on `folder` holds the
    // real name. The assertion leaves only this method, before anything is written to a folder
    // that does not exist.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
    const std::string path = folder + "/cases.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(path) << text_;
    const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                                "/vey-client/tests/play/ui/figures_reference.py " + path;
    // std::system returns 0 only if the shell ran and the script exited with 0, so a missing
    // interpreter fails the test just as a disagreement does.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove_all(folder);
  }

 private:
  // One line a case: the name, the input words in hexadecimal, a bar, then the client's answer.
  // roll(32768) becomes "roll 8000 | 180°".
  void add(const char* name, const std::vector<std::uint32_t>& in, const std::string& given) {
    // The longest piece is a space and eight hexadecimal digits, ten bytes with the terminator, so
    // 16 never truncates.
    char buffer[16];
    text_ += name;
    for (const std::uint32_t word : in) {
      std::snprintf(buffer, sizeof buffer, " %x", word);
      text_ += buffer;
    }
    text_ += " | " + given + '\n';
  }
  std::string text_;
};

// A roll is a 16-bit fraction of a turn: 32768 / 65536 is 180°, and 49152 is 270°, shown from the
// nearer side as −90°. 65535 is about −0.0055°, which would print as "-0°" if the sign of zero
// were kept.
TEST(LookHelpers, TheWorkedFiguresReadAsWritten) {
  EXPECT_EQ(figures::roll(0), "0°");
  EXPECT_EQ(figures::roll(32768), "180°");
  EXPECT_EQ(figures::roll(49152), "-90°");
  EXPECT_EQ(figures::roll(65535), "0°") << "just under a turn is minus zero, shown as plus zero";

  // Bearings run clockwise from −z towards +x and are padded to three digits, so +x is 090° and −x
  // is 270° rather than −90°.
  EXPECT_EQ(figures::bearing({0, 0, -1}), "000°");
  EXPECT_EQ(figures::bearing({1, 0, 0}), "090°");
  EXPECT_EQ(figures::bearing({-1, 0, 0}), "270°");
  EXPECT_EQ(figures::bearing({0, 1, 0}), "180°") << "straight up: atan2(0, -0) is half a turn";
  EXPECT_EQ(figures::bearing({-0.0001f, 0, -1}), "000°") << "-0.0057° rounds to minus zero, not to 360°";

  EXPECT_EQ(figures::elevation({0, 1, 0}), "90°");
  EXPECT_EQ(figures::elevation({1, -0.0f, 0}), "0°");
  // The height component is taken as the sine of the angle, so −2 lies outside its range and has
  // to be limited to −1 before it has an angle.
  EXPECT_EQ(figures::elevation({0, -2, 0}), "-90°") << "clamped";

  // Climbs no larger than 1 m either way, and NaN, have no text. The unit is chosen before
  // rounding, so 999.6 reads "+1000 m" while 1000 reads "+1.0 km". A tie goes to the even digit:
  // 2.5 gives "+2 m". From 9950 m the decimal is dropped.
  const struct {
    float v;
    const char* text;  // null: none
  } climbs[] = {
      {0.5f, nullptr}, {1.0f, nullptr},     {-1.0f, nullptr},       {std::nanf(""), nullptr}, {-250.4f, "-250 m"},
      {2.5f, "+2 m"},  {999.6f, "+1000 m"}, {1234.0f, "+1.2 km"},   {9949.0f, "+9.9 km"},     {9950.0f, "+10 km"},
      {12345.0f, "+12 km"}, {-9950.0f, "-10 km"}, {1000.0f, "+1.0 km"},
  };
  for (const auto& c : climbs) {
    const auto text = figures::climb(c.v);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << c.v;
    } else {
      EXPECT_EQ(text, c.text) << c.v;
    }
  }
  EXPECT_EQ(figures::distance_words(999.4f), "999 m");
  EXPECT_EQ(figures::distance_words(9950.0f), "10 km");

  EXPECT_EQ(figures::until(100, {100, 0.0f}), 0ns);
  EXPECT_EQ(figures::until(99, {100, 0.9f}), 0ns);
  // A tick lasts 50 ms. From tick 100.5 to tick 101 is half a tick, hence 25 ms; a tick already
  // past, as in the line before, gives zero and not a negative time.
  EXPECT_EQ(figures::until(101, {100, 0.5f}), 25ms);
  EXPECT_EQ(figures::until(0xFFFF'FFFF'FFFF'FFFFu, {0, 0.0f}), 0xFFFF'FFFFll * 50ms) << "at most 2^32 - 1 ticks";
}

TEST(LookHelpers, FiguresAgreeWithAFloat32ModelOfTheirDefinitions) {
  FigureCases cases;
  // The counter is 32 bits wide because a 16-bit one would wrap and never reach 65536, leaving the
  // loop without an end. The odd step visits both odd and even angles.
  for (std::uint32_t a = 0; a < 65536; a += 97) cases.roll(std::uint16_t(a));
  // These sit at the edges of rounding: half a degree is about 91.02 units, so 91 rounds to 0° and
  // 92 to 1°. 65444 is 92 units below a full turn, the same edge on the negative side.
  for (std::uint16_t a : {0, 1, 91, 92, 182, 16384, 32767, 32768, 32769, 49152, 65444, 65535}) cases.roll(a);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Signed zeros matter here because atan2 uses their sign to tell 0 from half a turn: straight
  // down with z = −0 takes a different branch from straight up with z = +0. The others add NaN, an
  // elevation beyond 1 and a bearing a hair west of north.
  for (vec3 d : {vec3{0, 0, -1}, vec3{1, 0, 0}, vec3{-1, 0, 0}, vec3{0, 1, 0}, vec3{0, -1, -0.0f}, vec3{0, 0, 1},
                 vec3{-0.0f, 0, 1}, vec3{1, 0, 1}, vec3{-1e-6f, 0, -1}, vec3{0, nan, 0}, vec3{0, 1.5f, 0}}) {
    cases.bearing(d);
    cases.elevation(d);
  }
  // A fixed seed gives the same numbers on each run with a given standard library, so a failure
  // can be repeated.
  std::mt19937 random(47);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 2000; ++i) {
    const vec3 d{unit(random), unit(random), unit(random)};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    cases.bearing(d);
    // Elevation gets the vector scaled to unit length, since it reads the height as a sine;
    // bearing depends only on the direction, so it takes the raw one.
    cases.elevation({d.x / length, d.y / length, d.z / length});
  }
  // Values on both sides of each change of wording: 1.0000001 is just past the 1 m limit, 2.5 and
  // 3.5 are ties that round to 2 and 4, and 9949.99 and 9950 straddle the loss of the decimal.
  for (float v : {0.0f, -0.0f, 1.0f, 1.0000001f, 2.5f, 3.5f, -250.4f, 999.4f, 999.5f, 999.6f, 1000.0f, 1050.0f,
                  1234.0f, 9949.0f, 9949.99f, 9950.0f, 10500.0f, 12345.0f, -12345.0f, 1e9f,
                  std::numeric_limits<float>::infinity(), nan}) {
    cases.climb(v);
  }
  std::uniform_real_distribution<float> height(-30000.0f, 30000.0f);
  for (int i = 0; i < 2000; ++i) cases.climb(height(random));
  // 0.49999997 is the largest float below a half: adding 0.5 to it in float32 gives exactly 1, so
  // rounding done that way would write 1 m where 0 m is right. 999.99994 is likewise the last
  // float before kilometres begin.
  for (float v : {0.0f, -0.0f, 0.49999997f, 0.5f, 1.5f, 2.5f, 999.4f, 999.5f, 999.6f, 999.99994f, 1000.0f, 1049.9999f,
                  1050.0f, 1250.0f, 9949.0f, 9949.999f, 9950.0f, 10500.0f, 11500.0f, 12345.0f, 1e9f, 1e17f, 9.99e19f,
                  1e20f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(), -1.0f, -250.4f,
                  -std::numeric_limits<float>::infinity(), nan}) {
    cases.distance(v);
  }
  std::uniform_real_distribution<float> range(0.0f, 30000.0f);
  for (int i = 0; i < 2000; ++i) cases.distance(range(random));
  for (float f : {0.0f, 0.25f, 0.5f, 0.99999994f}) {
    cases.until(100, {100, f});
    cases.until(101, {100, f});
    cases.until(5000, {100, f});
    cases.until(0xFFFF'FFFF'FFFF'FFFFu, {3, f});
  }
  cases.expect_model_agrees();
}

// The distance words are written digit by digit; the formatter, which wrote them before, is the
// second way to them, over a sample of every float's bits and every half metre to 10 km.
TEST(LookHelpers, DistanceWordsMatchTheFormattersForEveryFloatSampled) {
  // NaN fails both comparisons and so takes the last form, in kilometres; negative distances and
  // minus infinity pass the first and stay in metres. DistanceWords must sort them the same way.
  const auto formatted = [](float metres) {
    if (metres < 1000.0f) return fmt::format("{:.0f} m", metres);
    if (metres < 9950.0f) return fmt::format("{:.1f} km", metres / 1000.0f);
    return fmt::format("{:.0f} km", metres / 1000.0f);
  };
  std::size_t differ = 0;
  const auto check = [&](float metres) {
    if (figures::DistanceWords(metres).view() == formatted(metres)) return;
    // Only the first ten differences are printed, in hexadecimal so the float can be restored
    // exactly; the rest are still counted for the final check.
    if (++differ <= 10) ADD_FAILURE() << std::hexfloat << metres << ": " << formatted(metres);
  };
  // A 32-bit counter could never exceed the limit, so the loop counts in 64 bits. The step is 2^15
  // + 3, so the low bits change too, giving about 131,000 floats of all signs and sizes,
  // infinities and NaNs among them.
  for (std::uint64_t bits = 0; bits <= 0xFFFF'FFFFu; bits += 32771) check(std::bit_cast<float>(std::uint32_t(bits)));
  for (int half = 0; half <= 20000; ++half) check(static_cast<float>(half) * 0.5f);
  EXPECT_EQ(differ, 0u);
}

TEST(LookHelpers, ClassIconsChooseTheDesignOrTheLoadedOutline) {
  picture::AssetTables tables;
  const auto name = [](std::string_view text) { return *vey_protocol::AssetName::make(text); };
  const auto kind = [](const ClassIcon& icon) { return icon.shape().index(); };  // 0 none, 1 design, 2 outline
  EXPECT_EQ(kind(ClassIcon::of(name("frigate"), tables, false)), 1u);
  EXPECT_EQ(kind(ClassIcon::of(name("corvette"), tables, false)), 0u) << "no design, no hulls loaded";
  // Having no hull table and having an empty one are different states; the table must be made
  // before outlines can be put in it. The checks above ran without one.
  tables.hulls.emplace();
  tables.hulls->emplace(name("frigate"), picture::HullShape{10.0f, {{-3, -10}, {3, -10}, {0, 12}}});
  tables.hulls->emplace(name("corvette"), picture::HullShape{10.0f, {{-3, -10}, {3, -10}, {0, 12}}});
  EXPECT_EQ(kind(ClassIcon::of(name("frigate"), tables, false)), 1u) << "the design before the outline";
  EXPECT_EQ(kind(ClassIcon::of(name("frigate"), tables, true)), 2u) << "loaded hull marks: the outline first";
  EXPECT_EQ(kind(ClassIcon::of(name("corvette"), tables, false)), 2u);
  // The table is loaded and hull marks are preferred, but it has no entry for this class, so the
  // choice falls back to the design.
  EXPECT_EQ(kind(ClassIcon::of(name("spaceship-4"), tables, true)), 1u) << "no outline: still the design";
}

// An icon's row polygon in a list of its own.
std::vector<pass::Vec2> icon_row(const ClassIcon& icon, pass::Rect rect) {
  std::vector<pass::Vec2> placed;
  std::vector<pass::Vec2> turned;
  icon.row(rect, placed, turned);
  return placed;
}

TEST(LookHelpers, ClassIconGeometryInARowAndAsAMark) {
  using pass::Vec2;
  const ClassIcon frigate = ClassIcon::of(*vey_protocol::AssetName::make("frigate"), {}, false);
  // Centred in the cell at one pixel a design unit.
  EXPECT_EQ(icon_row(frigate, {{100, 50}, {140, 72}}),
            (std::vector<Vec2>{{104, 61}, {114, 56}, {136, 61}, {114, 66}}));
  // A quarter turn anticlockwise about the centre, a tenth of the size a unit: the nose points up (+y).
  EXPECT_EQ(frigate.mark(10.0f), (std::vector<Vec2>{{0, -16}, {5, -6}, {0, 16}, {-5, -6}}));

  // An outline 2 wide and 4 long, nose up: turned nose-right it is 4 × 2, fitted into 40 × 40 at 10.
  const ClassIcon kite = ClassIcon::outline({{0, 3}, {1, -1}, {-1, -1}});
  // The outline's middle is (0, 1) and the cell's is (20, 20). A point lands at x = 20 + 10(y − 1)
  // and y = 20 − 10x, so the nose (0, 3) goes to (40, 20) and (1, −1) to (0, 10).
  EXPECT_EQ(icon_row(kite, {{0, 0}, {40, 40}}), (std::vector<Vec2>{{40, 20}, {0, 10}, {0, 30}}));
  // 16 over a height of 4 is a scale of 4. Unlike the row, the mark keeps the outline's own
  // origin: the nose at 3 goes to 12, not to 8 as it would about the middle.
  EXPECT_EQ(kite.mark(5.0f), (std::vector<Vec2>{{0, 12}, {4, -4}, {-4, -4}})) << "3.2 × 5 over a height of 4";

  // The mark is scaled by the outline's height, which is zero here, so there is no scale to use.
  const ClassIcon flat = ClassIcon::outline({{-2, 1}, {0, 1}, {2, 1}});
  EXPECT_FALSE(flat.mark(10.0f).has_value()) << "points on one horizontal line: no mark";
  EXPECT_TRUE(icon_row(flat, {{0, 0}, {40, 40}}).empty()) << "turned, the line has no width";
  EXPECT_FALSE(ClassIcon::outline({}).mark(10.0f).has_value());
  EXPECT_EQ(ClassIcon::none().mark(10.0f), std::vector<Vec2>{}) << "no icon: an empty mark, not none";
  EXPECT_TRUE(icon_row(ClassIcon::none(), {{0, 0}, {40, 40}}).empty());
}


using pass::Premul;
using pass::Vec2;
using LookRecording = pass::testing::RecordingUiContext;
constexpr pass::Layer kLookLayer{pass::Order::Middle, "panels"};

// The rectangle fills of a recording, in order.
std::vector<LookRecording::RectFill> rect_fills(const LookRecording& ui) {
  // Other kinds of call are skipped, so an index into the result counts rectangle fills alone.
  std::vector<LookRecording::RectFill> fills;
  for (const auto& call : ui.on(kLookLayer)) {
    if (const auto* fill = std::get_if<LookRecording::RectFill>(&call)) fills.push_back(*fill);
  }
  return fills;
}

TEST(LookHelpers, APanelIsFilledEdgedAndLitAlongItsTopWithBothCornersCut) {
  LookRecording ui;
  look::paint_panel_on(ui, kLookLayer, {{100, 200}, {120, 220}}, Premul{10, 12, 14, 230});
  // The cuts take 10 off the top left and bottom right corners, half of each side here. Two points
  // replace each cut corner: (100, 200) becomes (110, 200) and (100, 210).
  const std::vector<Vec2> shape{{110, 200}, {120, 200}, {120, 210}, {110, 220}, {100, 220}, {100, 210}};
  const auto calls = ui.on(kLookLayer);
  // The count is asserted before the calls are indexed, and the order matters: the fill must come
  // first or it would cover the edge and the light.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(std::get<LookRecording::ConvexFill>(calls[0]), (LookRecording::ConvexFill{shape, Premul{10, 12, 14, 230}}))
      << "a 20 × 20 panel keeps both cut corners";
  const auto& edge = std::get<LookRecording::Polyline>(calls[1]);
  EXPECT_EQ(edge.points, shape);
  EXPECT_TRUE(edge.closed);
  EXPECT_EQ(edge.stroke.width, 1.0f);
  EXPECT_EQ(pass::straight(edge.stroke.colour), 0x38FF'FFFFu) << "(56, 56, 56, 56) premultiplied is white at 56";
  const auto& top = std::get<LookRecording::Line>(calls[2]);
  // The light starts where the cut ends, at x = 110, so it does not stick out past the panel's
  // shape.
  EXPECT_EQ(top.from, (Vec2{110, 200}));
  EXPECT_EQ(top.to, (Vec2{120, 200}));
  EXPECT_EQ(pass::straight(top.stroke.colour), 0xB3FF'FFFFu);
}

TEST(LookHelpers, HealthRowsLightASegmentForAnyPartOfATenth) {
  struct Case {
    float shield, hull;
    int lit_shield, lit_hull;
  };
  // The fraction times ten is rounded up and kept within 0 to 10: 0.01 lights one segment, 0.51
  // lights six, 0.5 exactly five, 1.5 all ten. NaN lights none.
  const Case cases[] = {
      {0.01f, 0.0f, 1, 0}, {1.5f, -0.5f, 10, 0}, {0.5f, 0.51f, 5, 6}, {std::nanf(""), 1.0f, 0, 10},
  };
  for (const Case& c : cases) {
    LookRecording ui;
    // 118 wide: ten segments of 10 with nine gaps of 2; 22 high: two rows of 10, 2 apart.
    look::health(ui, kLookLayer, {{0, 100}, {118, 122}}, c.shield, c.hull);
    const auto fills = rect_fills(ui);
    // Unlit segments are painted as well, so the count is 20 whatever the health: the shield's ten
    // first, then the hull's, each from left to right.
    ASSERT_EQ(fills.size(), 20u);
    int lit_shield = 0, lit_hull = 0;
    for (int i = 0; i < 20; ++i) {
      const float x = float(i % 10) * 12.0f;
      const float y = i < 10 ? 100.0f : 112.0f;
      EXPECT_EQ(fills[i].rect, (pass::Rect{{x, y}, {x + 10, y + 10}})) << i;
      const Premul lit = i < 10 ? palette::kShield : palette::kText;
      if (fills[i].colour == lit) {
        (i < 10 ? lit_shield : lit_hull) += 1;
      } else {
        EXPECT_EQ(fills[i].colour, palette::kUnlit) << i;
      }
      // A row's first segment has no neighbour to its left in the same row; index i − 1 would be
      // the end of the other row, or before the list.
      if (i % 10 > 0) {
        EXPECT_FALSE(fills[i].colour == lit && fills[i - 1].colour != lit) << "lit from the left";
      }
    }
    EXPECT_EQ(lit_shield, c.lit_shield) << c.shield;
    EXPECT_EQ(lit_hull, c.lit_hull) << c.hull;
  }
}

TEST(LookHelpers, TwoBarsFillTheirFractionOverAFullWidthBackground) {
  LookRecording ui;
  // The height of 21 less the gap of 1 leaves two bars of 10. A quarter of the width of 100 ends
  // at x = 35, and 1.7 is held to the full width. Each background precedes its fill, or it would
  // hide it.
  look::two_bars(ui, kLookLayer, {{10, 10}, {110, 31}}, 1.0f, {0.25f, Premul{0, 90, 0, 90}}, {1.7f, Premul{90, 0, 0, 90}});
  EXPECT_EQ(rect_fills(ui), (std::vector<LookRecording::RectFill>{
                                {{{10, 10}, {110, 20}}, 0, palette::kUnlit},
                                {{{10, 10}, {35, 20}}, 0, Premul{0, 90, 0, 90}},
                                {{{10, 21}, {110, 31}}, 0, palette::kUnlit},
                                {{{10, 21}, {110, 31}}, 0, Premul{90, 0, 0, 90}},
                            }));
}

TEST(LookHelpers, AHeadingIsUpperCasedInTheHeadingsFace) {
  LookRecording ui;
  const Pen pen = Pen::on_screen(ui, kLookLayer);
  (void)pen.heading("Fleet · 3 ships", palette::kMuted, {10, 20});
  const auto calls = ui.on(kLookLayer);
  ASSERT_EQ(calls.size(), 1u);
  const auto* text = std::get_if<LookRecording::Text>(&calls[0]);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->runs.size(), 1u);
  EXPECT_EQ(text->runs[0].text, "FLEET · 3 SHIPS");
  // The colour is written out in numbers although the call passes palette::kMuted, so a change to
  // that palette entry shows up here. The separator dot in the text has no upper case and passes
  // through unchanged.
  EXPECT_EQ(text->runs[0].style, (pass::TextStyle{pass::Family::Rajdhani600, 11.0f, Premul{126, 134, 141, 255}, 2.64f}));
  EXPECT_EQ(text->at, (Vec2{10, 20}));
}

}  // namespace
}  // namespace vey_client::play::ui
