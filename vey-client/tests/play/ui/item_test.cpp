// Picked items: what an order aimed at one targets, and the name the panels give it.
#include "vey-client/src/play/ui/item.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::ui {
namespace {

using namespace picture::testing;
namespace proto = vey_protocol;

TEST(UiItem, AnItemAimsAtItsShipRockOrTheFirstLiveMissileOfItsVolley) {
  Harness h;
  // Ship 5 (the viewer's Frigate 3) launches four missiles from 100 at ship 6 from tick 93, one
  // each 5 ticks: at render tick 100 missiles 100 and 101 fly.
  ASSERT_TRUE(h.apply({{20, appears(5, 1, proto::Team::Alpha, 3)}, {20, whole(5, 20)},
                       {20, appears(6, 2, proto::Team::Bravo, 9)}, {20, whole(6, 20, 8000)},
                       {20, appears(7, 2, proto::Team::Bravo, 4)}},
                      20));
  ASSERT_TRUE(h.apply({{95, launch(ship(5), 100, 4, ship(6), 93, 5)}}, 100));
  const PictureView view(*h.picture, h.tables);

  EXPECT_EQ((Item{item::Ship{ship(6)}}.aim(view)), proto::Aim{proto::aim::Ship{ship(6)}});
  EXPECT_EQ((Item{item::Rock{4}}.aim(view)), proto::Aim{proto::aim::Rock{4}});
  EXPECT_EQ((Item{item::Volley{missile(100)}}.aim(view)), proto::Aim{proto::aim::Missile{missile(100)}});
  EXPECT_FALSE((Item{item::Volley{missile(101)}}.aim(view)).has_value()) << "a member, not a held salvo";
  EXPECT_FALSE((Item{item::Volley{missile(900)}}.aim(view)).has_value());

  EXPECT_EQ((Item{item::Ship{ship(5)}}.name(view)), "Frigate 3");
  EXPECT_EQ((Item{item::Ship{ship(6)}}.name(view)), "Frigate 9");
  EXPECT_EQ((Item{item::Ship{ship(7)}}.name(view)), "a ship") << "held without a motion";
  EXPECT_EQ((Item{item::Ship{ship(77)}}.name(view)), "a ship");
  EXPECT_EQ((Item{item::Rock{0}}.name(view)), "Rock");
  EXPECT_EQ((Item{item::Volley{missile(100)}}.name(view)), "Volley");
}

}  // namespace
}  // namespace vey_client::play::ui
