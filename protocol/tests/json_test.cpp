/*
 * Pins the JSON and the debug text of orders, refusals and admissions. The tests build values,
 * pass them through json_of or debug_text, and compare the result with literal text, so key order
 * and spacing matter as much as the values.
 */
#include <gtest/gtest.h>

#include "protocol/src/flight_refusal.hpp"
#include "protocol/src/json.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "protocol/tests/ids.hpp"

namespace vey_protocol {
namespace {

using testing::ship;

template <class T>
std::string json_of(const T& value) {
  return vey_common::error::compact(vey_common::error::json(value));
}

TEST(Json, OrdersAndTheirVariants) {
  // These are wire steps, and the JSON shows the same three numbers as an array.
  const WirePosition at = *WirePosition::from_wire(1, -2, 3);
  struct Case {
    Order order;
    const char* json;
  };
  // An alternative with fields becomes an object with one key, its name; one without fields, such
  // as Holding, is a bare string, and an empty optional is null. Keys stand in alphabetical order,
  // not in field order: Slot{-1, 0, 5} holds right, up, back but prints back, right, up.
  const Case cases[] = {
      {{ship(7), command::Lock{ship(300)}}, R"({"command":{"Lock":300},"ship":7})"},
      {{ship(7), command::Laser{std::nullopt}}, R"({"command":{"Laser":null},"ship":7})"},
      {{ship(7), command::Movement{movement::Holding{}}}, R"({"command":{"Movement":"Holding"},"ship":7})"},
      {{ship(1), command::Missiles{MissileEngagement{ship(2), NonZeroU16::make(4)}}},
       R"({"command":{"Missiles":{"salvo":4,"target":2}},"ship":1})"},
      {{ship(1), command::Movement{movement::Formation{ship(2), Slot{-1, 0, 5}}}},
       R"({"command":{"Movement":{"Formation":{"leader":2,"slot":{"back":5,"right":-1,"up":0}}}},"ship":1})"},
      {{ship(1), command::Movement{movement::Orbit{orbit_centre::Point{at}, 90, Direction{3, -4}}}},
       R"({"command":{"Movement":{"Orbit":{"centre":{"Point":[1,-2,3]},"normal":{"u":3,"v":-4},"radius_m":90}}},"ship":1})"},
      {{ship(1), command::Movement{movement::Path{*Path::make({Waypoint{WaypointId{5}, at, Facing{aim::Rock{9}, Roll{7}}}})}}},
       R"({"command":{"Movement":{"Path":[{"at":[1,-2,3],"facing":{"aim":{"Rock":9},"roll":7},"id":5}]}},"ship":1})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_of(c.order), c.json);
  }
}

TEST(Json, ReasonsAndAdmissions) {
  EXPECT_EQ(json_of(RejectReason::FormationLoop), R"("FormationLoop")");
  EXPECT_EQ(json_of(vey_protocol::GoodbyeReason::Quit), R"("Quit")");
  EXPECT_EQ(json_of(vey_protocol::Refusal::NameInUse), R"("NameInUse")");
  EXPECT_EQ(json_of(vey_protocol::Admitted{vey_protocol::admitted::Joined{*PlayerId::make(7)}}), R"({"Joined":{"player":7}})");
  EXPECT_EQ(json_of(vey_protocol::Admitted{vey_protocol::admitted::MatchInProgress{*PlayerId::make(8)}}),
            R"({"MatchInProgress":{"player":8}})");
  EXPECT_EQ(json_of(Unaffordable{30, 29}), R"({"cost":30,"points":29})");
  // Debug text wraps an identifier in its type's name, whereas an enumerator such as Bravo stands
  // alone.
  EXPECT_EQ(vey_common::error::debug_text(ClassId{3}), "ClassId(3)");
  EXPECT_EQ(vey_common::error::debug_text(WaypointId{5}), "WaypointId(5)");
  EXPECT_EQ(vey_common::error::debug_text(Team::Bravo), "Bravo");
}

TEST(Json, AFlightRefusalNamesItsValueByItsKey) {
  // The enumerator is shown by its dotted settings key and not by its own name; JSON quotes the
  // key and debug text does not.
  const FlightRefusal refusal{FlightValue::SpentGraceS};
  EXPECT_EQ(json_of(refusal), R"({"value":"missiles.flight.spent_grace_s"})");
  EXPECT_EQ(vey_common::error::debug_text(refusal), "FlightRefusal { value: missiles.flight.spent_grace_s }");
}

}  // namespace
}  // namespace vey_protocol
