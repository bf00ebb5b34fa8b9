// The edge line of an own ship outside the play area: sides past, the way back, the countdown to
// edge damage and the ship's name, against the worked example and the forms' boundaries.
#include "vey-client/src/play/ui/edge/edge.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/tests/support/ui/ui_rig.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;

// The fixture's play area reaches 100 km from the centre along each axis.
constexpr float kAreaM = 100000.0f;

// Grid positions count 128 units to the metre, so 1234 m is 157952 units. Rounding to the nearest
// unit keeps 999.609375 m exact, at 127950 units.
proto::GridPos at_m(double x, double y, double z) {
  return proto::GridPos{int(std::lround(x * 128)), int(std::lround(y * 128)), int(std::lround(z * 128))};
}

TEST(EdgeLine, TheWorkedExampleReadsWordForWord) {
  UiRig rig{command_match()};
  // The run began at tick 1000 and the line is asked for at tick 1120. With 20 ticks to the second
  // and a grace of 200 ticks, 80 ticks are left, which reads as 4.0 s.
  const EdgeRun run{1000, at_m(kAreaM + 1234, 0, 0)};
  const auto line = edge::edge_line(ship(2), run, rig.view, {1120, 0.0f});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "Frigate 2: past the 090° edge · back in 270° 0°, 1.2 km · edge damage in 4.0 s");
  EXPECT_EQ(line->colour, (pass::Premul{255, 210, 74, 255}));
}

TEST(EdgeLine, SidesWayBackAndDistanceForms) {
  struct Case {
    const char* what;
    proto::GridPos at;
    const char* middle;  // between the name and the damage text
  };
  // The corner case measures both axes together: 1234 m out and 500 m up make about 1331 m, shown
  // as 1.3 km, and the way back dips by about 22°. The last three cases sit on either side of the
  // changes of form.
  const Case cases[] = {
      {"past a side and the top, horizontal first", at_m(kAreaM + 1234, kAreaM + 500, 0),
       "past the 090° edge and the top · back in 270° -22°, 1.3 km"},
      {"below alone: straight up, whose bearing is 180°", at_m(0, -kAreaM - 500, 0),
       "past the bottom · back in 180° 90°, 500 m"},
      {"999.6 m reads as metres, rounded up", at_m(0, 0, -kAreaM - 999.609375), "past the 000° edge · back in 180° 0°, 1000 m"},
      {"9949 m keeps one decimal", at_m(-kAreaM - 9949, 0, 0), "past the 270° edge · back in 090° 0°, 9.9 km"},
      {"9950 m drops it", at_m(-kAreaM - 9950, 0, 0), "past the 270° edge · back in 090° 0°, 10 km"},
  };
  for (const Case& c : cases) {
    UiRig rig{command_match()};
    // Asking at the run's own first tick leaves the whole grace, so the damage text is the same in
    // every case and only the middle varies.
    const auto line = edge::edge_line(ship(1), EdgeRun{1000, c.at}, rig.view, {1000, 0.0f});
    ASSERT_TRUE(line) << c.what;
    EXPECT_EQ(line->text, fmt::format("Frigate 1: {} · edge damage in 10.0 s", c.middle)) << c.what;
  }
}

TEST(EdgeLine, TheCountdownEndsWhenTheGraceEnds) {
  UiRig rig{command_match()};
  const EdgeRun run{1000, at_m(kAreaM + 1234, 0, 0)};
  // Half a tick before the end the number already rounds to zero, yet wording and colour stay
  // those of the countdown: they follow the time left, not the printed figure.
  const auto last_moment = edge::edge_line(ship(1), run, rig.view, {1199, 0.5f});
  ASSERT_TRUE(last_moment);
  EXPECT_TRUE(last_moment->text.ends_with("edge damage in 0.0 s")) << last_moment->text << ": 0.025 s left";
  EXPECT_EQ(last_moment->colour, palette::kAmber);

  // Tick 1200 is the first without any grace left, and 5000 shows that the text stays.
  for (const vey_protocol::Tick tick : {1200u, 5000u}) {
    const auto line = edge::edge_line(ship(1), run, rig.view, {tick, 0.0f});
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->text.ends_with(" · taking edge damage")) << line->text;
    EXPECT_EQ(line->colour, (pass::Premul{255, 90, 74, 255}));
  }
}

TEST(EdgeLine, AShipThePictureDoesNotHoldIsAShip) {
  UiRig rig{command_match()};
  const auto line = edge::edge_line(ship(99), EdgeRun{1000, at_m(kAreaM + 1234, 0, 0)}, rig.view, {1000, 0.0f});
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->text.starts_with("a ship: past the 090° edge")) << line->text;
}

TEST(EdgeLine, ADamageTickPastTheLastTickMakesNoLine) {
  UiRig rig{command_match()};
  // Ten ticks below the largest tick, adding the 200 ticks of grace would wrap round to 189, which
  // at tick 1000 would look long past.
  const EdgeRun run{~vey_protocol::Tick{0} - 10, at_m(kAreaM + 1234, 0, 0)};
  EXPECT_FALSE(edge::edge_line(ship(1), run, rig.view, {1000, 0.0f}));
}

}  // namespace
}  // namespace vey_client::play::ui
