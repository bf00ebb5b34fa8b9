// Mark separation: the solve's worked cases, the frame's groups, hold and ease, the ship-count
// hysteresis and the true places, then seeded random scenes against a Python model of the
// separation and the properties every frame must keep.
#include "vey-client/src/play/ui/push.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "vey-client/tests/play/ui/marks_rig.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::ui::push {
namespace {

using testing::MarksRig;
using picture::testing::ship;

float distance(vec2 a, vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A ship that the map doesn't hold reads as a zero offset, so a zero from here can't tell "listed
// at zero" from "not listed". Tests that care about the difference check the map or
// `mark_offsets()` as well.
vec2 offset_of(const FlatMap<vec2>& map, std::uint64_t id) {
  const vec2* found = map.find(ship(id));
  return found != nullptr ? *found : vec2(0.0f, 0.0f);
}

std::vector<TruePlace> places(std::initializer_list<std::pair<std::uint64_t, vec2>> list) {
  std::vector<TruePlace> out;
  for (const auto& [id, at] : list) out.push_back(TruePlace{ship(id), at});
  return out;
}

// The expected places follow from a push of half the shortfall to 34 points. At 100 and 110 the
// gap is 10, so each mark moves (34 − 10) / 2 = 12, to 88 and 122. The second iteration pulls both
// a little way back, and the push undoes exactly that, so nothing has moved and the solve ends at
// 2. A gap of exactly 34 gives no push.
TEST(MarkSeparation, TheSolvePushesCrowdedMarksApartAsWorkedOut) {
  struct Case {
    const char* name;
    std::vector<Mark> marks;
    std::vector<vec2> want;  // where each mark ends
    int iterations;          // 0: not checked
  };
  // Each mark starts on its true place, so the first pull changes nothing and the first iteration
  // shows the push alone.
  const auto mark = [](std::uint64_t id, float x) { return Mark{ship(id), vec2(x, 0.0f), vec2(x, 0.0f)}; };
  // Three marks at one point settle where pull and push balance: the outer two ≈30.908 out.
  const Case cases[] = {
      {"ten points apart: 12 each, still in the second iteration", {mark(1, 100), mark(2, 110)}, {{88, 0}, {122, 0}}, 2},
      {"at one point: the smaller id to the left", {mark(7, 50), mark(3, 50)}, {{67, 0}, {33, 0}}, 2},
      {"three at one point: the middle id stays", {mark(1, 50), mark(2, 50), mark(3, 50)},
       {{50 - 30.908f, 0}, {50, 0}, {50 + 30.908f, 0}}, 0},
      {"far apart: no push", {mark(1, 0), mark(2, 34)}, {{0, 0}, {34, 0}}, 1},
  };
  for (const Case& c : cases) {
    // `solve` moves the marks in place, so each case works on a copy.
    std::vector<Mark> marks = c.marks;
    SolveRoom scratch;
    const int iterations = solve(marks, {}, scratch);
    for (std::size_t i = 0; i < marks.size(); ++i) {
      EXPECT_NEAR(marks[i].at.x, c.want[i].x, 1e-3) << c.name << " mark " << i;
      EXPECT_NEAR(marks[i].at.y, c.want[i].y, 1e-3) << c.name << " mark " << i;
    }
    if (c.iterations != 0) {
      EXPECT_EQ(iterations, c.iterations) << c.name;
    }
  }
}

// Four marks that circle rather than settle (their largest move keeps coming back to a few tenths
// of a point): the solve ends once the move sets no new low for `kStalled` iterations, not after
// all `kIterations`, and the marks it leaves still lie well apart.
TEST(MarkSeparation, ACrowdThatCirclesStopsOnceItsLargestMoveStallsAndStaysApart) {
  const vec2 truths[] = {{15, 37}, {34, 8}, {23, 38}, {30, 37}};
  std::vector<Mark> marks;
  for (std::uint64_t i = 0; i < 4; ++i) marks.push_back(Mark{ship(i + 1), truths[i], truths[i]});
  SolveRoom scratch;
  EXPECT_EQ(solve(marks, {}, scratch), 12) << "the model's count; the whole run is 30";
  // The bound is looser than the 34 points at which pushing stops, because a crowd stopped while
  // still circling needn't have every pair fully apart.
  for (std::size_t i = 0; i < marks.size(); ++i) {
    for (std::size_t j = i + 1; j < marks.size(); ++j) {
      EXPECT_GT(distance(marks[i].at, marks[j].at), 30.0f) << "marks " << i << " and " << j;
    }
  }
}

// The centre isn't moved by the solve, it only pushes. With all three at one point there is no
// direction to push along, so the ids choose it. Mark 2 is below both 5 and 9 and goes left under
// both pushes, while mark 9 is above both and goes right, so the pushes on each mark add up and
// don't cancel.
TEST(MarkSeparation, AGroupCentrePushesFreeMarksAndCoincidesByItsFirstId) {
  std::vector<Mark> marks = {Mark{ship(2), vec2(0, 0), vec2(0, 0)}, Mark{ship(9), vec2(0, 0), vec2(0, 0)}};
  const Centre centre{ship(5), vec2(0, 0)};
  SolveRoom scratch;
  solve(marks, {&centre, 1}, scratch);
  EXPECT_LT(marks[0].at.x, -1.0f) << "id 2 is below the centre's first id 5: pushed left";
  EXPECT_GT(marks[1].at.x, 1.0f) << "id 9 is above it: pushed right";
}

// The solve over every pair, each mark's pushes summed in index order, for the near grid's solve
// (which works out each pair once) to agree with bit for bit.
int solve_every_pair(std::span<Mark> marks, std::span<const Centre> centres) {
  // Adds to `sum` the push that `other` gives `q`, and tells whether there was one. `greater` says
  // that `q` has the larger id, which sends it right when the two coincide and the gap has no
  // direction. The order of the float operations matters, since the results are compared bit for
  // bit.
  const auto push_on = [](vec2 q, vec2 other, bool greater, vec2& sum) {
    const float dx = q.x - other.x;
    const float dy = q.y - other.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // Written as a negated "less than" so that a distance that is not a number also counts as no
    // push.
    if (!(d < kLinkDistance)) return false;
    const vec2 push = d == 0.0f ? vec2(greater ? kLinkDistance : -kLinkDistance, 0.0f)
                                : vec2((kLinkDistance - d) * dx / d, (kLinkDistance - d) * dy / d);
    // The caller divides the sum by the number of pushes, so a push of zero must not be counted or
    // it would weaken the others.
    if (push.x == 0.0f && push.y == 0.0f) return false;
    sum = vec2(sum.x + push.x, sum.y + push.y);
    return true;
  };
  // Holds every mark's place after the pull and before any push. The pushes below read only these,
  // so overwriting a mark's `at` in the same iteration can't affect the marks after it.
  std::vector<vec2> pulled(marks.size());
  float least = INFINITY;
  int stalled = 0;
  for (int iteration = 1; iteration <= kIterations; ++iteration) {
    for (std::size_t i = 0; i < marks.size(); ++i) {
      pulled[i] = vec2(marks[i].at.x + (marks[i].truth.x - marks[i].at.x) * kPull,
                       marks[i].at.y + (marks[i].truth.y - marks[i].at.y) * kPull);
    }
    float moved = 0.0f;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      // The other marks are added in index order and the centres after them. Float addition gives
      // other last bits in another order, so this order is part of what the comparison checks.
      vec2 sum(0.0f, 0.0f);
      int pushes = 0;
      for (std::size_t j = 0; j < marks.size(); ++j) {
        if (j != i && push_on(pulled[i], pulled[j], marks[j].ship < marks[i].ship, sum)) ++pushes;
      }
      for (const Centre& c : centres) {
        if (push_on(pulled[i], c.at, c.first < marks[i].ship, sum)) ++pushes;
      }
      // The sum is averaged over the pushes, so a mark deep in a crowd isn't thrown further by
      // having more neighbours. With no pushes the divisor is 1, which leaves the mark at its
      // pulled place and avoids 0 / 0.
      const float k = static_cast<float>(std::max(pushes, 1));
      const vec2 next(pulled[i].x + kPushShare * sum.x / k, pulled[i].y + kPushShare * sum.y / k);
      // `fmax` passes over a value that is not a number, so a mark without a real place doesn't
      // keep the others from settling.
      moved = std::fmax(moved, std::sqrt((next.x - marks[i].at.x) * (next.x - marks[i].at.x) +
                                         (next.y - marks[i].at.y) * (next.y - marks[i].at.y)));
      marks[i].at = next;
    }
    if (moved < kSettled) return iteration;
    // `least` starts at infinity, so the first finite move sets a low. After that, each iteration
    // without a new low counts towards `kStalled`, and any new low starts the count again.
    if (moved < least) {
      least = moved;
      stalled = 0;
    } else if (++stalled >= kStalled) {
      return iteration;
    }
  }
  return kIterations;
}

// Runs the real solve and the plain one above on the same marks, and wants the same iteration
// count and the same bits. One `SolveRoom` serves every scene, so anything left over from an
// earlier and differently sized scene would show up as a difference.
TEST(MarkSeparation, TheSolveOverNearMarksEqualsTheSolveOverEveryPair) {
  std::mt19937 random(5050);
  SolveRoom room;
  for (int scene = 0; scene < 40; ++scene) {
    // Up to 240 marks in patches from crowded to screen-wide, some started off their true places,
    // a few at one point, and every fourth scene a centre.
    const float side = 150.0f + 60.0f * static_cast<float>(scene);
    // The patch grows from 150 points wide in the first scene to 2490 in the last, faster than the
    // number of marks, so the scenes run from dense crowds to sparse ones.
    std::uniform_real_distribution<float> x(0.0f, side);
    std::uniform_real_distribution<float> y(0.0f, side * 0.6f);
    std::uniform_real_distribution<float> off(-20.0f, 20.0f);
    std::vector<Mark> marks;
    for (int i = 0; i < 40 + scene * 5; ++i) {
      const vec2 truth(x(random), y(random));
      const vec2 at = i % 3 == 0 ? vec2(truth.x + off(random), truth.y + off(random)) : truth;
      // `i * 3` stays below 997 here (at most 702), so the ids fall by 3 from 1000 and are
      // distinct. They run against the index order, so a solve that confused index with id when
      // marks coincide would be caught.
      marks.push_back(Mark{ship(static_cast<std::uint64_t>(1000 - i * 3 % 997)), truth, at});
    }
    // These two start at exactly the same point and so are parted by id alone. Mark 0 shares their
    // true place but starts off it, as index 0 is one of those given a random start.
    marks.push_back(Mark{ship(2000), marks[0].truth, marks[0].truth});
    marks.push_back(Mark{ship(2001), marks[0].truth, marks[0].truth});
    if (scene % 5 == 0) {  // a mark whose place is not a number pushes and is pushed by nothing
      marks.push_back(Mark{ship(3), vec2(NAN, 10.0f), vec2(NAN, 10.0f)});
    }
    std::vector<Centre> centres;
    // Its id 1500 lies between the ids drawn in the loop and the two repeats at 2000 and 2001, so
    // both outcomes of the id comparison occur.
    if (scene % 4 == 0) centres.push_back(Centre{ship(1500), vec2(side / 2, side / 4)});
    // Taken before the solve, which moves `marks` in place; both solves must start from the same
    // places.
    std::vector<Mark> every = marks;
    const int iterations = solve(marks, centres, room);
    ASSERT_EQ(iterations, solve_every_pair(every, centres)) << "scene " << scene;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      // Comparing bits is stricter than comparing floats, as it tells 0 from −0. It also lets the
      // mark whose place is not a number compare equal to its twin, which a float comparison never
      // would.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(marks[i].at.x), std::bit_cast<std::uint32_t>(every[i].at.x))
          << "scene " << scene << " mark " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(marks[i].at.y), std::bit_cast<std::uint32_t>(every[i].at.y))
          << "scene " << scene << " mark " << i;
    }
  }
}

// A few frames of the separation over fixed true places.
void frames(Push& push, std::span<const TruePlace> at, std::span<const ShipId> excluded, float largest, int n) {
  for (int i = 0; i < n; ++i) push.separate(at, excluded, largest);
}

// The circling crowd above, frame after frame over unchanged true places: another solve from where
// the last one left the marks would carry them on round their cycle, so the frames keep the last
// targets (and the shown offsets come to rest on them); a moved place or a new cut solves again.
TEST(MarkSeparation, UnchangedPlacesKeepTheTargetsOfASolveThatStoppedEarly) {
  const auto at = places({{1, vec2(15, 37)}, {2, vec2(34, 8)}, {3, vec2(23, 38)}, {4, vec2(30, 37)}});
  Push push;
  push.separate(at, {}, 40.0f);
  // A copy, because later frames write to `push.targets` and the test needs the first frame's
  // values to compare with.
  const std::vector<FlatMap<vec2>::Entry> first(push.targets.entries().begin(), push.targets.entries().end());
  ASSERT_EQ(first.size(), at.size());
  std::vector<Mark> again;
  // Places and targets are matched by index, so the places above must be listed in the order in
  // which the targets are held. The size check before this keeps the index in range.
  for (std::size_t i = 0; i < at.size(); ++i) {
    const vec2 start(at[i].at.x + first[i].second.x, at[i].at.y + first[i].second.y);
    again.push_back(Mark{at[i].ship, at[i].at, start});
  }
  SolveRoom room;
  solve(again, {}, room);
  // Without this check the test could pass for nothing: if the crowd were at rest, keeping the
  // targets and solving again would look the same.
  EXPECT_GT(distance(again[0].at, vec2(at[0].at.x + first[0].second.x, at[0].at.y + first[0].second.y)), 1e-3f)
      << "a solve from the last ends still moves the crowd";

  // Forty frames are ample for easing. The remaining distance shrinks by a third each frame, so
  // the shown offsets come within 0.05 points and `moving` empties.
  frames(push, at, {}, 40.0f, 40);
  const std::vector<FlatMap<vec2>::Entry> kept(push.targets.entries().begin(), push.targets.entries().end());
  EXPECT_EQ(kept, first);
  EXPECT_TRUE(push.moving.empty());
  EXPECT_NEAR(offset_of(push.offsets, 2).x, first[1].second.x, 0.05f);

  // Only the largest offset changes here, so the shorter targets come from the new cut and not
  // from the places. The 1e-4 leaves room for rounding.
  push.separate(at, {}, 5.0f);
  for (const auto& [id, target] : push.targets.entries()) EXPECT_LE(std::hypot(target.x, target.y), 5.0f + 1e-4f);
  auto moved = at;
  moved[0].at = vec2(moved[0].at.x + 1.0f, moved[0].at.y);
  push.separate(moved, {}, 40.0f);
  EXPECT_NE(offset_of(push.targets, 1), first[0].second) << "a moved place is solved again";
}

TEST(MarkSeparation, ALoneMarkStaysAndIsNeverListed) {
  Push push;
  const auto at = places({{4, vec2(300, 200)}});
  frames(push, at, {}, 20.0f, 3);
  EXPECT_EQ(offset_of(push.offsets, 4), vec2(0, 0));
  EXPECT_TRUE(push.mark_offsets().empty());
  EXPECT_TRUE(push.roots.empty());
}

// The solve moves each mark half of 34, so the targets are −17 and 17, inside the cut of 20. The
// first frame shows −17 / 3 ≈ −5.67, and each further frame leaves two thirds of the rest: 17 ×
// (2/3)^15 ≈ 0.04, so some 15 frames reach the resting band. At 34 points apart the two aren't
// crowded, so no group forms.
TEST(MarkSeparation, TwoMarksAtOnePointEaseApartUngrouped) {
  Push push;
  const auto at = places({{3, vec2(300, 200)}, {8, vec2(300, 200)}});
  push.separate(at, {}, 20.0f);
  EXPECT_NEAR(offset_of(push.targets, 3).x, -17.0f, 1e-4);
  EXPECT_NEAR(offset_of(push.targets, 8).x, 17.0f, 1e-4);
  EXPECT_NEAR(offset_of(push.offsets, 3).x, -17.0f / 3, 1e-4) << "the shown offset moves a third of the way";
  frames(push, at, {}, 20.0f, 40);
  EXPECT_NEAR(offset_of(push.offsets, 3).x, -17.0f, 0.05f);
  EXPECT_NEAR(offset_of(push.offsets, 8).x, 17.0f, 0.05f);
  EXPECT_TRUE(push.moving.empty()) << "at rest once within 0.05 points";
  EXPECT_TRUE(push.roots.empty());
  const auto listed = push.mark_offsets();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].ship, ship(3));
  EXPECT_EQ(listed[1].ship, ship(8));
}

TEST(MarkSeparation, ALargestOffsetThatIsNotANumberOrNegativeAllowsNone) {
  const auto at = places({{3, vec2(300, 200)}, {8, vec2(300, 200)}});
  for (const float largest : {NAN, -5.0f}) {
    // A new `Push` for each value, so that groups or targets held from the first can't decide the
    // second.
    Push push;
    push.separate(at, {}, largest);
    EXPECT_EQ(offset_of(push.targets, 3), vec2(0, 0)) << largest;
    EXPECT_EQ(offset_of(push.targets, 8), vec2(0, 0)) << largest;
    EXPECT_EQ(push.roots.size(), 2u) << "left where they are, still crowded, they group";
  }
  Push push;
  push.separate(at, {}, INFINITY);
  EXPECT_NEAR(offset_of(push.targets, 8).x, 17.0f, 1e-4) << "no cut at all";
}

// The solve alone would put the outer marks about 30.9 points out. The cut to 20 brings them back
// to 20 from the middle one, which is still crowded, so all three fold together. Every member has
// an entry in `roots`, the root itself included, hence three entries.
TEST(MarkSeparation, ThreeMarksAtOnePointFoldIntoOneGroupAtTheSmallestId) {
  Push push;
  const auto at = places({{5, vec2(300, 200)}, {6, vec2(300, 200)}, {9, vec2(300, 200)}});
  push.separate(at, {}, 20.0f);
  ASSERT_EQ(push.roots.size(), 3u);
  for (const auto& [member, root] : push.roots.entries()) EXPECT_EQ(root, ship(5));
  EXPECT_TRUE(push.offsets.empty()) << "grouped marks return to their true places at once";

  // The group is kept while its members stay linked on screen.
  push.separate(at, {}, 20.0f);
  EXPECT_EQ(push.roots.size(), 3u);
}

TEST(MarkSeparation, AnExcludedShipIsPushedButNeverGrouped) {
  Push push;
  const auto at = places({{5, vec2(300, 200)}, {6, vec2(300, 200)}, {9, vec2(300, 200)}});
  // Ship 5 has the smallest id and would be the root of all three, so excluding it also shows that
  // the root is chosen among the ships that may group.
  const ShipId selected[] = {ship(5)};
  frames(push, at, selected, 20.0f, 3);
  EXPECT_FALSE(push.roots.contains(ship(5)));
  EXPECT_NEAR(offset_of(push.targets, 5).x, -20.0f, 1e-4) << "still pushed, cut to the largest offset";
  EXPECT_EQ(*push.roots.find(ship(6)), ship(6)) << "the two others, crowded, group without it";
  EXPECT_EQ(*push.roots.find(ship(9)), ship(6));

  // A kept group loses a member that becomes excluded.
  const ShipId now_selected[] = {ship(9)};
  push.separate(at, now_selected, 20.0f);
  EXPECT_FALSE(push.roots.contains(ship(9)));
}

TEST(MarkSeparation, ARestingMarkIgnoresATargetMovedLessThanHalfAPoint) {
  // Two marks at one point, their offsets cut to the largest offset: the cut sets the target.
  const auto at = places({{1, vec2(300, 200)}, {2, vec2(300, 200)}});
  // The two values lie on either side of the half point wherever the offset came to rest. Easing
  // up to 11 stops between 10.95 and 11, so 11.4 is at most 0.45 away and is ignored, while 11.6
  // is at least 0.6 away and starts a move.
  for (const float largest : {11.4f, 11.6f}) {
    Push push;
    frames(push, at, {}, 11.0f, 40);
    ASSERT_TRUE(push.moving.empty());
    const float resting = offset_of(push.offsets, 2).x;
    ASSERT_NEAR(resting, 11.0f, 0.05f);
    push.separate(at, {}, largest);
    EXPECT_NEAR(offset_of(push.targets, 2).x, largest, 1e-4);
    // Past the half point, the first frame covers a third of the way from the resting offset to
    // the new target.
    const float want = largest < 11.5f ? resting : resting + (largest - resting) / 3;
    EXPECT_NEAR(offset_of(push.offsets, 2).x, want, 1e-5) << "largest " << largest;
    EXPECT_EQ(push.moving.contains(ship(2)), largest > 11.5f);
  }
}

// Steps the count over both limits in both directions. Between 301 and 350 the answer depends on
// the state before: 350 keeps an active separation on, while 301 doesn't turn an inactive one on.
TEST(MarkSeparation, TheShipCountTurnsTheSeparationOffAbove300AndKeepsItOnTo350) {
  MarksRig rig;
  for (std::uint64_t id = 1; id <= 351; ++id) rig.add(id);
  rig.apply_added();
  // Ships leave the picture (and come back) by their presence alone.
  std::map<std::uint64_t, picture::Presence> hidden;
  const auto hide = [&](std::uint64_t first, std::uint64_t last) {
    for (std::uint64_t id = first; id <= last; ++id) {
      auto& presence = rig.picture->contents.ships.held(ship(id))->presence;
      // Keeps the presence that `show` puts back. An id already hidden is skipped, or its saved
      // presence would be replaced by `Out`. `show` in turn may only be given ids that are hidden,
      // since `at` throws for others.
      if (!hidden.contains(id)) hidden.emplace(id, std::exchange(presence, picture::presence::Out{}));
    }
  };
  const auto show = [&](std::uint64_t first, std::uint64_t last) {
    for (std::uint64_t id = first; id <= last; ++id) {
      rig.picture->contents.ships.held(ship(id))->presence = hidden.at(id);
      hidden.erase(id);
    }
  };
  Push push;
  const auto update = [&](bool on = true) { push.update(on, {}, rig.view(), rig.time, rig.camera, 20.0f); };

  // Starts as if active with an offset on show, so that turning off must also clear what an
  // earlier frame left.
  push.offsets.set(ship(1), vec2(3, 0));
  push.active = true;
  update();
  EXPECT_FALSE(push.active) << "351 shown";
  EXPECT_TRUE(push.offsets.empty());
  hide(301, 351);
  update();
  EXPECT_TRUE(push.active) << "300 shown";
  show(301, 350);
  update();
  EXPECT_TRUE(push.active) << "350 shown while active";
  show(351, 351);
  update();
  EXPECT_FALSE(push.active) << "351 shown";
  hide(302, 351);
  update();
  EXPECT_FALSE(push.active) << "301 shown while off";
  hide(301, 301);
  update();
  EXPECT_TRUE(push.active) << "300 shown";
  update(false);
  EXPECT_FALSE(push.active) << "the switch turns it off";
  EXPECT_FALSE(push.held_groups().has_value());
}

// Ships 1 and 2 are 10 points apart and so move 12 each, as in the first worked case. Ship 3 is
// drawn just 10 points beyond ship 2, so if it took part it would push ship 2 and spoil the 12.
// The tolerance is wider here because the places come through the camera's projection.
TEST(MarkSeparation, OnlyMarksInTheViewportAndSmallOnScreenTakePart) {
  MarksRig rig;
  rig.hull(10.0f);  // 8.6 points at 1000 m, 17.2 at 500 m
  for (std::uint64_t id = 1; id <= 6; ++id) rig.add(id);
  rig.draw(1, MarksRig::at_pixel(1000, 600, 400));
  rig.draw(2, MarksRig::at_pixel(1000, 610, 400));
  rig.draw(3, MarksRig::at_pixel(500, 620, 400));     // too big on screen
  rig.draw(4, MarksRig::at_pixel(1000, -5, 400));     // left of the viewport
  rig.draw(5, MarksRig::at_pixel(-1000, 600, 400));   // behind the camera
  // ship 6 is not drawn
  Push push;
  push.update(true, {}, rig.view(), rig.time, rig.camera, 20.0f);
  std::vector<ShipId> taking_part;
  for (const auto& [id, target] : push.targets.entries()) taking_part.push_back(id);
  EXPECT_EQ(taking_part, (std::vector<ShipId>{ship(1), ship(2)}));
  EXPECT_NEAR(offset_of(push.targets, 1).x, -12.0f, 1e-2);
  EXPECT_NEAR(offset_of(push.targets, 2).x, 12.0f, 1e-2);
}

// The connected components by breadth-first search: the oracle of `linked`.
std::vector<std::vector<ShipId>> components(std::span<const TruePlace> at) {
  std::vector<std::vector<ShipId>> parts;
  // Set when a place is queued, not when it is taken out, so a place reached from several
  // neighbours is queued once.
  std::vector<bool> seen(at.size());
  for (std::size_t s = 0; s < at.size(); ++s) {
    if (seen[s]) continue;
    std::vector<ShipId> part;
    std::queue<std::size_t> queue;
    queue.push(s);
    seen[s] = true;
    while (!queue.empty()) {
      const std::size_t a = queue.front();
      queue.pop();
      part.push_back(at[a].ship);
      for (std::size_t b = 0; b < at.size(); ++b) {
        if (!seen[b] && std::hypot(at[a].at.x - at[b].at.x, at[a].at.y - at[b].at.y) < kLinkDistance) {
          seen[b] = true;
          queue.push(b);
        }
      }
    }
    // Ids are sorted within a part and the parts by their smallest id, which is the order the test
    // expects of `linked`. No part is empty, as each starts with its own seed, so `front` is
    // valid.
    std::ranges::sort(part);
    parts.push_back(part);
  }
  std::ranges::sort(parts, {}, [](const auto& p) { return p.front(); });
  return parts;
}

// A random scene: `n` distinct ids with places in a crowded patch of the screen.
std::vector<TruePlace> random_places(std::mt19937& random, int n) {
  std::uniform_real_distribution<float> x(100.0f, 400.0f);
  std::uniform_real_distribution<float> y(100.0f, 300.0f);
  std::set<std::uint64_t> ids;
  // Only 500 ids exist, so `n` must not exceed 500 or the loop below would never end. The set also
  // makes the places come out in ascending id order.
  std::uniform_int_distribution<std::uint64_t> id(1, 500);
  while (ids.size() < std::size_t(n)) ids.insert(id(random));
  std::vector<TruePlace> out;
  for (const std::uint64_t i : ids) out.push_back(TruePlace{ship(i), vec2(x(random), y(random))});
  return out;
}

TEST(MarkSeparation, LinkedEqualsTheBreadthFirstComponents) {
  std::mt19937 random(52);
  Linked out;
  // Up to 60 ids, then scenes of a few hundred (which `linked` bins in its grid).
  for (int scene = 0; scene < 220; ++scene) {
    // The first 200 scenes hold 1 to 60 places, the last 20 hold 100 to 290.
    const auto at = random_places(random, scene < 200 ? 1 + scene % 60 : 100 + 10 * (scene - 200));
    std::vector<ShipId> ids;
    for (const TruePlace& p : at) ids.push_back(p.ship);
    // The ids are given in random order, so the sorted parts must be the work of `linked`. One
    // `out` is reused throughout, so parts left from a larger scene would show.
    std::ranges::shuffle(ids, random);
    ids.push_back(ids.front());  // a repeat is dropped
    linked(ids, at, out);
    std::vector<std::vector<ShipId>> got;
    for (std::size_t i = 0; i < out.count(); ++i) got.emplace_back(out.part(i).begin(), out.part(i).end());
    ASSERT_EQ(got, components(at)) << "scene " << scene;
  }
}

// Writes a float as its bits in hex, for example 1.0 as 3f800000, so the model reads exactly the
// value used here with no decimal rounding. Eight digits and the terminator fit the buffer.
std::string bits(float v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", std::bit_cast<std::uint32_t>(v));
  return buffer;
}

// Every frame's invariants, checked against its inputs.
void expect_properties(const Push& push, std::span<const TruePlace> at, const std::set<ShipId>& excluded, float largest,
                       float most_largest, int frame) {
  // A shown offset eases between targets, so it stays within the largest offset of any frame so far.
  for (const auto& [id, o] : push.offsets.entries()) EXPECT_LE(std::hypot(o.x, o.y), most_largest + 1e-4f) << frame;
  // Targets are cut afresh, so they must keep to this frame's limit, while shown offsets may still
  // be easing down from a larger one.
  for (const auto& [id, o] : push.targets.entries()) EXPECT_LE(std::hypot(o.x, o.y), largest + 1e-4f) << frame;
  std::map<ShipId, std::vector<ShipId>> groups;
  for (const auto& [member, root] : push.roots.entries()) {
    groups[root].push_back(member);
    EXPECT_FALSE(excluded.contains(member)) << "frame " << frame << ": an excluded ship grouped";
  }
  for (const auto& [root, members] : groups) {
    // Members are gathered in the order of the root entries, so taking the first as the smallest
    // id relies on those entries running in ascending order.
    EXPECT_GE(members.size(), 2u) << frame;
    EXPECT_EQ(members.front(), root) << "frame " << frame << ": a group rooted at its smallest id";
  }
  // Two free, ungrouped, non-excluded marks whose true places lie within the link distance end
  // (true place + target) at least the crowding distance apart.
  for (const TruePlace& a : at) {
    for (const TruePlace& b : at) {
      // Comparing ids takes each pair once and leaves out a ship paired with itself.
      if (!(a.ship < b.ship) || excluded.contains(a.ship) || excluded.contains(b.ship)) continue;
      const vec2* ta = push.targets.find(a.ship);
      const vec2* tb = push.targets.find(b.ship);
      if (ta == nullptr || tb == nullptr || distance(a.at, b.at) >= kLinkDistance) continue;
      EXPECT_GE(distance(vec2(a.at.x + ta->x, a.at.y + ta->y), vec2(b.at.x + tb->x, b.at.y + tb->y)), kCrowding)
          << "frame " << frame << ": ships " << a.ship.value() << " and " << b.ship.value();
    }
  }
}

// Each frame is checked at once against the properties, and its inputs and results are written to
// a text file. A Python script then judges the whole file in one run, and its exit status decides
// the test.
TEST(MarkSeparation, RandomScenesAgreeWithThePythonModelAndKeepTheirProperties) {
  std::mt19937 random(20261214);
  std::string cases;
  int frame_no = 0;
  int grouped_frames = 0;
  for (int scene = 0; scene < 30; ++scene) {
    // One `Push` lives through a scene's eight frames, so held groups, kept targets and easing
    // carry over; the "scene" line marks where a new one starts.
    Push push;
    cases += "scene\n";
    auto at = random_places(random, 4 + scene * 2);
    std::normal_distribution<float> drift(0.0f, 1.5f);
    for (int frame = 0; frame < 8; ++frame, ++frame_no) {
      // The drift adds up from frame to frame, so marks slowly enter and leave each other's reach
      // and groups form and break up.
      for (TruePlace& p : at) p.at = vec2(p.at.x + drift(random), p.at.y + drift(random));
      std::set<ShipId> excluded;
      for (const TruePlace& p : at) {
        // Drawn anew each frame, about one ship in seven, so members of a held group become
        // excluded midway.
        if (random() % 7 == 0) excluded.insert(p.ship);
      }
      const std::vector<ShipId> excluded_list(excluded.begin(), excluded.end());
      // The limit drops to 12 for one frame and returns, which tests the cut while shown offsets
      // may still be longer.
      const float largest = frame == 5 ? 12.0f : 20.0f;
      push.separate(at, excluded_list, largest);
      expect_properties(push, at, excluded, largest, 20.0f, frame_no);
      if (!push.roots.empty()) ++grouped_frames;

      // A frame's block lists its inputs first (limit, places, excluded ships), then the results
      // (offsets, targets, roots), and closes with "end".
      cases += "frame " + bits(largest) + "\n";
      for (const TruePlace& p : at) cases += "place " + std::to_string(p.ship.value()) + " " + bits(p.at.x) + " " + bits(p.at.y) + "\n";
      for (const ShipId s : excluded) cases += "excluded " + std::to_string(s.value()) + "\n";
      for (const auto& [id, o] : push.offsets.entries())
        cases += "offset " + std::to_string(id.value()) + " " + bits(o.x) + " " + bits(o.y) + "\n";
      for (const auto& [id, o] : push.targets.entries())
        cases += "target " + std::to_string(id.value()) + " " + bits(o.x) + " " + bits(o.y) + "\n";
      for (const auto& [id, root] : push.roots.entries())
        cases += "root " + std::to_string(id.value()) + " " + std::to_string(root.value()) + "\n";
      cases += "end\n";
    }
  }
  // Of 240 frames more than 20 must have groups, or the group checks would hardly be exercised.
  EXPECT_GT(grouped_frames, 20) << "the scenes are crowded enough to group";
  std::string folder = (std::filesystem::temp_directory_path() / "vey-push.XXXXXX").string();
  // `mkdtemp` writes the unique name over the Xs in the string itself, so the file path may only
  // be built after it.
  ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
  const std::string path = folder + "/cases.txt";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the script opens it.
  std::ofstream(path) << cases;
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-client/tests/play/ui/push/push_reference.py " + path;
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << command << " (the cases are kept)";
  if (status == 0) std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vey_client::play::ui::push
