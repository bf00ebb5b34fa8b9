// The volley list: read-back volleys brought forward and joined with the picture's facts, their
// rows in order with their side colours, and their words.
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/volleys.hpp"

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/ui_rig.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;
using picture::testing::missile;

vey_render::missiles::Volley read_back(std::uint64_t id, proto::GridPos at, float vx = 0.0f, std::uint16_t count = 4) {
  return vey_render::missiles::Volley{missile(id), at, {vx, 0.0f, 0.0f}, count};
}

// The one-form queries, each into a list of its own.
std::vector<ShownVolley> volleys_shown(std::span<const vey_render::missiles::Volley> read_back,
                                       vey_render::view::RenderTime read_back_time, vey_render::view::RenderTime now,
                                       const PictureView& view) {
  std::vector<ShownVolley> made;
  volleys::shown(read_back, read_back_time, now, view, made);
  return made;
}
std::vector<VolleyRow> volley_rows(std::span<const ShownVolley> shown, const PictureView& view,
                                            vey_shader_common::GridPos eye, vey_shader_common::vec3 eye_offset,
                                            const std::optional<Item>& focus) {
  std::vector<VolleyRow> made;
  volleys::rows(shown, view, eye, eye_offset, focus, made);
  return made;
}

// Volleys of Frigate 1 (own, chain 500), Frigate 7 (a teammate's, 520) and Frigate 2 (the enemy's,
// 540), all launched at tick 16; and a volley known only by its class (600), aimed at Corvette 2.
struct VolleyRig : UiRig {
  explicit VolleyRig(std::uint64_t viewer = 1) : UiRig(weapons_match(viewer)) {
    EXPECT_TRUE(h.apply({{16, picture::testing::launch(ship(1), 500, 4, ship(10), 16, 2)},
                         {16, picture::testing::launch(ship(12), 520, 4, ship(10), 16, 2)},
                         {16, picture::testing::launch(ship(10), 540, 4, ship(1), 16, 2)},
                         {18, picture::testing::missile_whole(600, 0, 11)}},
                        20));
  }
};

// The rig's four volleys shown 2, 1, 1 and 0.5 km from the origin.
std::vector<ShownVolley> spread_volleys(const VolleyRig& rig) {
  const vey_render::missiles::Volley list[] = {
      read_back(540, {0, 0, 128 * 2000}), read_back(520, {0, 128 * 1000, 0}), read_back(500, {128 * 1000, 0, 0}),
      read_back(600, {128 * 500, 0, 0})};
  return volleys_shown(list, {20, 0.0f}, {20, 0.0f}, rig.view);
}

TEST(VolleyList, ShownVolleysAreBroughtForwardAndNeedTheirFacts) {
  VolleyRig rig;
  const vey_render::missiles::Volley list[] = {
      read_back(500, {0, 0, 0}, 128.0f),
      read_back(520, {0, 0, 0}, 0.0f, 0),                  // no missiles left: never shown
      read_back(999, {0, 0, 0}),                           // unknown to the picture
      read_back(540, {(1 << 30) - 10, 0, 0}, 1.0e6f),      // would leave the grid
  };
  const auto shown = volleys_shown(list, {18, 0.5f}, {20, 0.0f}, rig.view);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].missile, missile(500));
  EXPECT_EQ(shown[0].place, (proto::GridPos{1229, 0, 0})) << "128 m/s for 0.075 s is 9.6 m";
  EXPECT_EQ(shown[0].facts.launcher, ship(1));
  EXPECT_EQ(shown[0].count, 4);
  EXPECT_EQ(shown[1].place, (proto::GridPos{(1 << 30) - 10, 0, 0})) << "kept at its read-back place";
}

// A frame that keeps the last frame's volleys shows what reading the chains anew shows: their
// facts while the chains stay as they were, the changed facts once a missile of a volley is gone.
TEST(VolleyList, KeptFactsServeOnlyWhileTheChainsStayAsTheyWere) {
  VolleyRig rig;
  const vey_render::missiles::Volley list[] = {read_back(500, {0, 0, 0}), read_back(540, {0, 0, 0}),
                                               read_back(999, {0, 0, 0}), read_back(600, {0, 0, 0})};
  volleys::KeptFacts kept;
  std::vector<ShownVolley> made;
  const auto frame = [&] {
    std::swap(made, kept.volleys);
    volleys::shown(list, {20, 0.0f}, {20, 0.0f}, rig.view, made, &kept);
    const auto anew = volleys_shown(list, {20, 0.0f}, {20, 0.0f}, rig.view);
    ASSERT_EQ(made.size(), anew.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(made[i].missile, anew[i].missile);
      EXPECT_EQ(made[i].facts.launcher, anew[i].facts.launcher);
      EXPECT_EQ(made[i].facts.class_id, anew[i].facts.class_id);
      EXPECT_EQ(made[i].facts.target, anew[i].facts.target);
      EXPECT_EQ(made[i].facts.first_live, anew[i].facts.first_live);
      EXPECT_EQ(made[i].facts.team, anew[i].facts.team);
    }
  };
  frame();
  frame();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0].facts.first_live, missile(500));
  EXPECT_TRUE(rig.h.apply({{20, proto::MissileGone{missile(500), proto::missile_gone_why::Kind0{}}}}, 20));
  frame();
  EXPECT_EQ(made[0].facts.first_live, missile(501)) << "read anew from the changed chain";
}

TEST(VolleyList, RowsAreNearestFirstThenByIdWithTheirSideColours) {
  VolleyRig rig;
  const auto shown = spread_volleys(rig);
  const auto rows = volley_rows(shown, rig.view, proto::GridPos{0, 0, 0}, {0.0f, 0.0f, 0.0f},
                                  Item{item::Volley{missile(520)}});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].missile, missile(600));
  EXPECT_EQ(rows[0].colour, palette::kAlarm) << "a Frigate's volley seen by its class: Bravo's";
  EXPECT_EQ(rows[1].missile, missile(500)) << "equal distances: the lower id first";
  EXPECT_EQ(rows[1].colour, palette::kOwn);
  EXPECT_TRUE(rows[1].ours);
  EXPECT_EQ(rows[2].missile, missile(520));
  EXPECT_EQ(rows[2].colour, palette::kTeam);
  EXPECT_TRUE(rows[2].focused);
  EXPECT_EQ(rows[3].colour, palette::kAlarm);
  EXPECT_FALSE(rows[3].ours);
  EXPECT_EQ(rows[3].distance, 2000.0f);
  EXPECT_EQ(volley_rows(shown, rig.view, proto::GridPos{0, 0, 0}, {1000.0f, 0.0f, 0.0f}, std::nullopt)[0].distance,
            0.0f)
      << "the eye's sub-step offset counts";
}

TEST(VolleyList, AViewerWithoutATeamSeesEveryOtherVolleyInTheTextColour) {
  VolleyRig rig(9);
  const vey_render::missiles::Volley list[] = {read_back(500, {0, 0, 0}), read_back(540, {128, 0, 0})};
  const auto shown = volleys_shown(list, {20, 0.0f}, {20, 0.0f}, rig.view);
  const auto rows = volley_rows(shown, rig.view, proto::GridPos{0, 0, 0}, {}, std::nullopt);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].colour, palette::kText);
  EXPECT_EQ(rows[1].colour, palette::kText);
  EXPECT_EQ(volleys::sub(shown[0], 10.0f, rig.view).substr(0, 6), "enemy ");
}

TEST(VolleyList, RowsOrderedOnlyAsFarAsAskedLeadWithTheFullOrdersRows) {
  VolleyRig rig;
  const auto shown = spread_volleys(rig);
  const auto whole = volley_rows(shown, rig.view, proto::GridPos{0, 0, 0}, {}, std::nullopt);
  ASSERT_EQ(whole.size(), 4u);
  for (const std::size_t ordered : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{9}}) {
    std::vector<VolleyRow> rows;
    volleys::rows(shown, rig.view, proto::GridPos{0, 0, 0}, {}, std::nullopt, rows, ordered);
    ASSERT_EQ(rows.size(), whole.size()) << "every volley still has its row, ordered " << ordered;
    for (std::size_t i = 0; i < std::min(ordered, rows.size()); ++i) {
      EXPECT_EQ(rows[i].missile, whole[i].missile) << "row " << i << ", ordered " << ordered;
    }
    for (const VolleyRow& row : rows) {
      EXPECT_EQ(shown[row.shown].missile, row.missile) << "a row names its shown volley";
    }
  }
}

// The nearest rows alone are the leading rows of the whole order, bit for bit: over lists with
// ties of distance (the id decides), a volley at the eye, one far off, and counts from none to past
// the list's end; and the inbound count is the rows' own.
TEST(VolleyList, NearestRowsAreTheWholeOrdersLeadingRowsBitForBit) {
  VolleyRig rig;
  const auto four = spread_volleys(rig);
  const proto::GridPos eye{128, -256, 64};
  const vey_shader_common::vec3 sub_step{0.25f, 0.0f, -0.5f};
  // Copies of the rig's volleys at other ids, placed by their offset from where the eye and its
  // sub-step put the camera (so that mirrored offsets tie to the bit); ids need not be the
  // picture's here.
  const auto at = [&](std::size_t of, std::uint64_t id, std::int32_t x, std::int32_t y, std::int32_t z) {
    ShownVolley volley = four[of];
    volley.missile = missile(id);
    volley.place = proto::GridPos{eye.x + 32 + x, eye.y + y, eye.z - 64 + z};
    return volley;
  };
  std::vector<ShownVolley> scattered;
  std::mt19937 random(61);
  std::uniform_int_distribution<std::int32_t> across(-128 * 5000, 128 * 5000);
  for (std::uint64_t id = 100; id < 140; ++id) {
    scattered.push_back(at(id % 4, id, across(random), across(random), across(random)));
  }
  const std::vector<std::vector<ShownVolley>> lists = {
      {},
      four,
      {at(0, 9, 128 * 700, 0, 0), at(1, 3, 0, 128 * 700, 0), at(2, 5, 0, 0, -128 * 700), at(3, 4, -128 * 700, 0, 0),
       at(0, 8, 0, 0, 0), at(1, 7, 128 * 70000, 0, 0), at(2, 6, 0, -128 * 700, 0), at(3, 2, 128 * 300, 128 * 400, 0)},
      {at(2, 30, 5, 7, 11), at(2, 20, -5, 7, 11), at(2, 10, 5, -7, -11), at(0, 40, 1, 1, 1), at(1, 25, 11, 5, -7)},
      scattered,
  };
  const Item focus{item::Volley{missile(5)}};
  // One room for every call, as a frame keeps it: each call starts from the last one's cut, nearer
  // or farther than its own (the counts go up, then down, then jump between low and high).
  volleys::NearestRoom room;
  std::vector<VolleyRow> nearest;
  for (std::size_t l = 0; l < lists.size(); ++l) {
    const auto& shown = lists[l];
    const auto whole = volley_rows(shown, rig.view, eye, sub_step, focus);
    std::vector<std::size_t> counts;
    for (std::size_t count = 0; count <= shown.size() + 1; ++count) counts.push_back(count);
    for (std::size_t count = shown.size() + 1; count-- > 0;) counts.push_back(count);
    for (std::size_t k = 0; k <= shown.size() + 1; ++k) counts.push_back(k % 2 == 0 ? k / 2 : shown.size() + 1 - k / 2);
    for (const std::size_t count : counts) {
      volleys::nearest_rows(shown, rig.view, eye, sub_step, focus, count, room, nearest);
      ASSERT_EQ(nearest.size(), std::min(count, shown.size())) << "list " << l << ", count " << count;
      for (std::size_t i = 0; i < nearest.size(); ++i) {
        const VolleyRow& a = nearest[i];
        const VolleyRow& b = whole[i];
        EXPECT_EQ(a.missile, b.missile) << "list " << l << ", count " << count << ", row " << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a.distance), std::bit_cast<std::uint32_t>(b.distance));
        EXPECT_EQ(a.shown, b.shown);
        EXPECT_EQ(a.launcher, b.launcher);
        EXPECT_EQ(a.launcher_class, b.launcher_class);
        EXPECT_EQ(a.target, b.target);
        EXPECT_EQ(a.colour, b.colour);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.ours, b.ours);
        EXPECT_EQ(a.focused, b.focused);
      }
    }
    const auto inbound = static_cast<std::size_t>(std::ranges::count_if(
        whole, [&](const VolleyRow& row) { return !row.ours && rig.view.viewer_owns(row.target); }));
    EXPECT_EQ(volleys::inbound(shown, rig.view), inbound) << "list " << l;
  }
  std::vector<proto::MissileId> tied;
  for (const VolleyRow& row : volley_rows(lists[2], rig.view, eye, sub_step, focus)) tied.push_back(row.missile);
  EXPECT_EQ(tied, (std::vector{missile(8), missile(2), missile(3), missile(4), missile(5), missile(6), missile(9),
                               missile(7)}))
      << "five volleys 700 m off tie, and their ids order them";
  EXPECT_EQ(volleys::inbound(four, rig.view), 1u) << "Frigate 2's volley at Frigate 1";
  EXPECT_EQ(volleys::inbound(four, VolleyRig(9).view), 0u) << "a viewer on no team counts none";
}

// The nearest rows of a still frame come from the keys the room kept; each input they are ordered
// from, changed alone, orders them anew: the rows are then those of a room that never saw the
// first call, and differ from the first call's (so a kept order would show).
TEST(VolleyList, NearestRowsKeptForAStillFrameAreOrderedAnewWhenAnInputChanges) {
  VolleyRig rig;
  const auto four = spread_volleys(rig);
  std::vector<ShownVolley> base;
  std::mt19937 random(67);
  std::uniform_int_distribution<std::int32_t> across(-128 * 5000, 128 * 5000);
  for (std::uint64_t id = 200; id < 230; ++id) {
    ShownVolley volley = four[id % 4];
    volley.missile = missile(id);
    volley.place = proto::GridPos{across(random), across(random), across(random)};
    base.push_back(volley);
  }
  struct Ask {
    std::vector<ShownVolley> shown;
    proto::GridPos eye{0, 0, 0};
    vey_shader_common::vec3 offset{0.0f, 0.0f, 0.0f};
    std::size_t count = 6;
  };
  const Ask first{base};
  const auto nearest_of = [&](const Ask& ask, volleys::NearestRoom& room) {
    std::vector<VolleyRow> rows;
    volleys::nearest_rows(ask.shown, rig.view, ask.eye, ask.offset, std::nullopt, ask.count, room, rows);
    std::vector<std::tuple<proto::MissileId, std::uint32_t, std::uint32_t>> keys;
    for (const VolleyRow& row : rows) keys.emplace_back(row.missile, row.shown, std::bit_cast<std::uint32_t>(row.distance));
    return keys;
  };
  const auto nearest_fresh = [&](const Ask& ask) {
    volleys::NearestRoom room;
    return nearest_of(ask, room);
  };
  const auto first_rows = nearest_fresh(first);
  const std::size_t nearest = std::get<1>(first_rows.front());
  const auto changed = [&](auto change) {
    Ask ask = first;
    change(ask);
    return ask;
  };
  const std::vector<std::pair<std::string, Ask>> cases = {
      {"the nearest volley moved off", changed([&](Ask& a) { a.shown[nearest].place.x += 128 * 60000; })},
      {"the nearest volley another missile", changed([&](Ask& a) { a.shown[nearest].missile = missile(999); })},
      {"the list in another order", changed([](Ask& a) { std::ranges::reverse(a.shown); })},
      {"a volley gone", changed([&](Ask& a) { a.shown.erase(a.shown.begin() + static_cast<std::ptrdiff_t>(nearest)); })},
      {"the eye moved", changed([&](Ask& a) { a.eye = a.shown.back().place; })},
      {"the eye's offset", changed([](Ask& a) { a.offset = {4000.0f, -3000.0f, 2000.0f}; })},
      {"more rows", changed([](Ask& a) { a.count = 12; })},
  };
  for (const auto& [what, ask] : cases) {
    volleys::NearestRoom room;
    ASSERT_EQ(nearest_of(first, room), first_rows) << what;
    ASSERT_EQ(nearest_of(first, room), first_rows) << what << ": asked again alike";
    const auto anew = nearest_fresh(ask);
    ASSERT_NE(anew, first_rows) << what << " changes the rows";
    EXPECT_EQ(nearest_of(ask, room), anew) << what;
  }
}

TEST(VolleyList, TheLentSeenShipsTellTheViewersShipsAsTheShipTableDoes) {
  for (const std::uint64_t viewer : {std::uint64_t{1}, std::uint64_t{9}}) {
    VolleyRig rig(viewer);
    std::vector<bool> unlent;
    for (std::uint64_t id = 0; id <= 20; ++id) unlent.push_back(rig.view.viewer_owns(ship(id)));
    EXPECT_EQ(std::ranges::count(unlent, true) != 0, viewer == 1) << "viewer " << viewer;
    EXPECT_FALSE(rig.view.lent_own().has_value()) << "no own part while nothing is lent";
    const std::span<const picture::SeenShip> walked = rig.view.seen_ships();
    const std::vector<picture::SeenShip> seen(walked.begin(), walked.end());
    rig.view.lend_seen(&seen);
    // The own part found once, as a walk over many ships asks it, answers as each search does.
    const auto own = rig.view.lent_own();
    ASSERT_TRUE(own.has_value());
    for (std::uint64_t id = 0; id <= 20; ++id) {
      EXPECT_EQ(rig.view.viewer_owns(ship(id)), unlent[id]) << "ship " << id << ", viewer " << viewer;
      EXPECT_EQ(rig.view.viewer_owns(ship(id), own), unlent[id]) << "ship " << id << ", viewer " << viewer;
    }
    rig.view.lend_seen(nullptr);
  }
}

TEST(VolleyList, TheWordsNameTheRouteTheDistanceAndTheSpeed) {
  VolleyRig rig;
  const vey_render::missiles::Volley list[] = {read_back(500, {0, 0, 0}, 100.0f, 12), read_back(600, {0, 0, 0})};
  const auto shown = volleys_shown(list, {20, 0.0f}, {20, 0.0f}, rig.view);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(volleys::title(shown[0]), "Volley ×12");
  EXPECT_EQ(volleys::route(shown[1].facts, shown[1].facts.target, rig.view), "Frigate → Corvette 2");
  EXPECT_EQ(volleys::sub(shown[0], 9949.6f, rig.view), "ours · Frigate 1 → Frigate 2 · 9.9 km · 100 m/s");
  EXPECT_EQ(volleys::sub(shown[0], 9950.0f, rig.view), "ours · Frigate 1 → Frigate 2 · 10 km · 100 m/s");
  picture::Volley unknown = shown[1].facts;
  unknown.class_id = proto::ClassId{15};
  EXPECT_EQ(volleys::route(unknown, ship(99), rig.view), "a ship → a ship");
  // Written into a kept text, the route reads as the string: a launcher ship, a launcher known by
  // its class only, an unknown class, and unknown ships.
  picture::Volley no_class = shown[1].facts;
  no_class.class_id.reset();
  picture::Volley unseen = shown[0].facts;
  unseen.launcher = ship(98);
  KeptText room;
  for (const auto& [facts, target] : {std::pair{shown[0].facts, shown[0].facts.target},
                                      std::pair{shown[1].facts, shown[1].facts.target}, std::pair{unknown, ship(99)},
                                      std::pair{no_class, ship(1)}, std::pair{unseen, ship(10)}}) {
    EXPECT_EQ(volleys::route(facts, target, rig.view, room), volleys::route(facts, target, rig.view));
  }
}

}  // namespace
}  // namespace vey_client::play::ui
