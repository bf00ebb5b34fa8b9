// The frame's drawn places: a lent table gives every asker what placing the ship again gives, bit
// for bit, and a question it was not built for is placed anew. The frame's seen ships: a lent list
// is what the view gives, and without one the view walks the ship table.
#include "vey-client/src/play/ui/drawn_places.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vey-client/src/play/ui/groups.hpp"
#include "vey-client/src/play/ui/push.hpp"
#include "vey-client/src/play/ui/screen_mark.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/tests/play/ui/frame/frame_rig.hpp"
#include "vey-client/tests/play/ui/marks_rig.hpp"

namespace vey_client::play::ui {
namespace {

using testing::MarksRig;
using vey_shader_common::vec2;
using vey_shader_common::vec3;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

void expect_same(const std::optional<picture::DrawnShip>& a, const std::optional<picture::DrawnShip>& b,
                 std::uint64_t id) {
  ASSERT_EQ(a.has_value(), b.has_value()) << "ship " << id;
  if (!a) return;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(a->rotation[i]), bits(b->rotation[i])) << "ship " << id;
  for (const auto member : {&vec3::x, &vec3::y, &vec3::z}) {
    EXPECT_EQ(bits(a->place.*member), bits(b->place.*member)) << "ship " << id;
    EXPECT_EQ(bits(a->velocity.*member), bits(b->velocity.*member)) << "ship " << id;
  }
}

void expect_same(const std::optional<ScreenMark>& a, const std::optional<ScreenMark>& b, std::uint64_t id) {
  ASSERT_EQ(a.has_value(), b.has_value()) << "ship " << id;
  if (!a) return;
  EXPECT_EQ(bits(a->at.x), bits(b->at.x)) << "ship " << id;
  EXPECT_EQ(bits(a->at.y), bits(b->at.y)) << "ship " << id;
  EXPECT_EQ(bits(a->radius_px), bits(b->radius_px)) << "ship " << id;
  EXPECT_EQ(bits(a->place.z), bits(b->place.z)) << "ship " << id;
}

// Ships 1 and 2 on screen, 3 behind the camera, 4 without a row, 5 a station of a class without a
// hull, 7 drawn but never in the picture; 6 is nowhere.
struct PlacesRig : MarksRig {
  PlacesRig() {
    hull(10.0f);
    for (std::uint64_t id = 1; id <= 4; ++id) add(id);
    add(5, std::nullopt, vey_protocol::Team::Alpha, 1);
    draw(1, at_pixel(1000, 600, 400));
    draw(2, at_pixel(2500.5f, 13.25f, 790));
    draw(3, at_pixel(-1000, 600, 400));
    draw(5, at_pixel(700, 100, 100));
    draw(7, at_pixel(900, 300, 300));
  }
};

TEST(DrawnPlaces, ALentTableAnswersAsPlacingTheShipsAgain) {
  PlacesRig rig;
  PictureView view = rig.view();
  DrawnPlaces places;
  places.build(view, rig.camera, rig.time);
  for (std::uint64_t id = 1; id <= 7; ++id) {
    const ShipId ship = picture::testing::ship(id);
    const auto drawn = view.drawn(ship, rig.camera.origin, rig.time);
    const auto mark = screen_mark(view, ship, rig.time, rig.camera);
    view.lend(&places);
    // The ships of the picture's table are read from it; the others are placed anew.
    EXPECT_EQ(places.drawn_at(ship, rig.camera.origin, rig.time) != nullptr, id <= 5) << "ship " << id;
    EXPECT_EQ(places.marked_at(ship, rig.camera, rig.time) != nullptr, id <= 5) << "ship " << id;
    expect_same(view.drawn(ship, rig.camera.origin, rig.time), drawn, id);
    expect_same(screen_mark(view, ship, rig.time, rig.camera), mark, id);
    view.lend(nullptr);
  }
  EXPECT_TRUE(screen_mark(view, picture::testing::ship(1), rig.time, rig.camera).has_value());
  EXPECT_FALSE(screen_mark(view, picture::testing::ship(3), rig.time, rig.camera).has_value()) << "behind";
  EXPECT_FALSE(screen_mark(view, picture::testing::ship(7), rig.time, rig.camera).has_value()) << "not in it";
}

TEST(DrawnPlaces, AQuestionTheTableWasNotBuiltForIsPlacedAnew) {
  PlacesRig rig;
  PictureView view = rig.view();
  DrawnPlaces places;
  places.build(view, rig.camera, rig.time);
  const ShipId ship = picture::testing::ship(1);
  const vey_shader_common::GridPos elsewhere{128 * 50, 0, 0};
  const vey_render::view::RenderTime later{21, 0.0f};
  const vey_render::view::RenderTime not_a_number{20, NAN};
  vey_shader_common::View narrower = rig.camera;
  narrower.viewport[0] = 640.0f;
  EXPECT_EQ(places.drawn_at(ship, elsewhere, rig.time), nullptr);
  EXPECT_EQ(places.drawn_at(ship, rig.camera.origin, later), nullptr);
  EXPECT_EQ(places.drawn_at(ship, rig.camera.origin, not_a_number), nullptr);
  EXPECT_EQ(places.marked_at(ship, narrower, rig.time), nullptr);
  EXPECT_EQ(places.marked_at(ship, rig.camera, later), nullptr);
  // The check a walk of many ships makes once says the same.
  EXPECT_TRUE(places.built_through(rig.camera, rig.time));
  EXPECT_FALSE(places.built_through(narrower, rig.time));
  EXPECT_FALSE(places.built_through(rig.camera, later));
  EXPECT_FALSE(places.built_through(rig.camera, not_a_number));

  const auto from_elsewhere = view.drawn(ship, elsewhere, rig.time);
  const auto narrow_mark = screen_mark(view, ship, rig.time, narrower);
  view.lend(&places);
  expect_same(view.drawn(ship, elsewhere, rig.time), from_elsewhere, 1);
  expect_same(screen_mark(view, ship, rig.time, narrower), narrow_mark, 1);
  EXPECT_NE(bits(narrow_mark->at.x), bits(screen_mark(view, ship, rig.time, rig.camera)->at.x));
  view.lend(nullptr);
}

// The separation reads a lent table's marks and moving ships in place of the picture's table: the
// same offsets, targets and groups follow, frame after frame, as without it.
TEST(DrawnPlaces, TheSeparationOverALentTableMovesTheMarksAsWithoutIt) {
  PlacesRig rig;
  rig.draw(2, MarksRig::at_pixel(1000, 610, 404));  // crowding ship 1
  rig.draw(4, MarksRig::at_pixel(1200, 596, 397));
  PictureView view = rig.view();
  DrawnPlaces places;
  places.build(view, rig.camera, rig.time);
  const auto same = [](const auto& a, const auto& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].first != b[i].first || bits(a[i].second.x) != bits(b[i].second.x) ||
          bits(a[i].second.y) != bits(b[i].second.y)) {
        return false;
      }
    }
    return true;
  };
  push::Push placed;
  push::Push lent;
  for (int frame = 0; frame < 6; ++frame) {
    placed.update(true, {}, view, rig.time, rig.camera, 30.0f);
    view.lend(&places);
    lent.update(true, {}, view, rig.time, rig.camera, 30.0f);
    view.lend(nullptr);
    EXPECT_TRUE(same(lent.offsets.entries(), placed.offsets.entries())) << "frame " << frame;
    EXPECT_TRUE(same(lent.targets.entries(), placed.targets.entries())) << "frame " << frame;
    EXPECT_EQ(std::vector(lent.roots.entries().begin(), lent.roots.entries().end()),
              std::vector(placed.roots.entries().begin(), placed.roots.entries().end()))
        << "frame " << frame;
    EXPECT_EQ(lent.active, placed.active);
  }
  EXPECT_FALSE(placed.offsets.empty()) << "the marks were pushed";
}

// A group's mark box reads its members' marks from a lent table, checked once for the camera: the
// same box to the bit, and through another camera the members are placed anew.
TEST(DrawnPlaces, AGroupsMarkBoxOverALentTableIsTheBoxWithoutIt) {
  PlacesRig rig;
  PictureView view = rig.view();
  DrawnPlaces places;
  places.build(view, rig.camera, rig.time);
  const Group group{{picture::testing::ship(1), picture::testing::ship(2), picture::testing::ship(3),
                     picture::testing::ship(5), picture::testing::ship(6)},
                    picture::testing::ship(1)};
  vey_shader_common::View narrower = rig.camera;
  narrower.viewport[0] = 640.0f;
  for (const vey_shader_common::View& camera : {rig.camera, narrower}) {
    const auto placed = groups::mark_box(group, view, camera, rig.time);
    view.lend(&places);
    const auto lent = groups::mark_box(group, view, camera, rig.time);
    view.lend(nullptr);
    ASSERT_TRUE(placed.has_value());
    ASSERT_TRUE(lent.has_value());
    EXPECT_EQ(bits(lent->min_x), bits(placed->min_x));
    EXPECT_EQ(bits(lent->min_y), bits(placed->min_y));
    EXPECT_EQ(bits(lent->max_x), bits(placed->max_x));
    EXPECT_EQ(bits(lent->max_y), bits(placed->max_y));
  }
}

TEST(DrawnPlaces, TheFrameLendsItsTableOnlyWhileItRuns) {
  testing::FrameRig rig;
  rig.frame();
  EXPECT_EQ(rig.view.drawn_places(), nullptr);
}

std::vector<std::uint64_t> ids_of(std::span<const picture::SeenShip> seen) {
  std::vector<std::uint64_t> ids;
  for (const picture::SeenShip& ship : seen) ids.push_back(ship.ship.value());
  return ids;
}

TEST(SeenShips, TheViewGivesTheLentListElseTheViewersShipsThenTheOthersInIdOrder) {
  MarksRig rig;  // the viewer is player 1
  rig.add(4);
  rig.add(2, 2, vey_protocol::Team::Bravo);
  rig.add(5, std::nullopt, vey_protocol::Team::Alpha, 1);
  rig.add(1);
  rig.apply_added();
  PictureView view = rig.view();
  EXPECT_EQ(ids_of(view.seen_ships()), (std::vector<std::uint64_t>{1, 4, 2, 5}));

  const std::vector<picture::SeenShip> lent{view.seen_ships()[3]};
  view.lend_seen(&lent);
  EXPECT_EQ(ids_of(view.seen_ships()), (std::vector<std::uint64_t>{5}));
  view.lend_seen(nullptr);
  EXPECT_EQ(ids_of(view.seen_ships()), (std::vector<std::uint64_t>{1, 4, 2, 5}));
}

TEST(SeenShips, TheFrameLendsItsListOnlyWhileItRuns) {
  testing::FrameRig rig;
  rig.frame();
  const std::size_t before = rig.view.seen_ships().size();
  // A ship that appears after the frame is seen: the view walks the table again, not the frame's list.
  EXPECT_TRUE(rig.h.apply({{20, picture::testing::appears(30, 1, vey_protocol::Team::Alpha, 9, 0)},
                           {20, picture::testing::whole(30, 20)}},
                          20));
  EXPECT_EQ(rig.view.seen_ships().size(), before + 1);
}

}  // namespace
}  // namespace vey_client::play::ui
