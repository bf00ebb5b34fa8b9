// The frame plan: which requests have pixels, their viewports in the targets, and the scenes with
// their latest times and first drawn views; hand-worked cases, then random requests against a
// numpy float32 model.
#include "vey-render/src/frame/plan.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-render/tests/support/specials.hpp"

namespace vey_render::frame {
namespace {

using vey_render::testing::kU32Max;

using pass::DrawnView;
using pass::Viewport;

// One request in short form. Requests turns the scene and level numbers into pointers, so scene
// must be 0 or 1 and level 0 to 10.
struct Req {
  int scene;  // index into the case's scenes
  std::uint8_t level;
  pass::Point origin;
  pass::Extent size;
  view::RenderTime time;
};

// The time is the latest among all the scene's requests, absent ones included, while first and
// viewport come from the first request that is drawn. With none drawn, the viewport is the default
// one.
struct SceneWant {
  int scene;
  view::RenderTime time;
  int first;  // request index, or -1 for none
  Viewport viewport;
};

// Views run parallel to the requests, with an empty entry for one without pixels. Scenes hold one
// entry per distinct scene, in order of first appearance.
struct Case {
  const char* name;
  TargetShape targets;
  Size surface;
  std::vector<Req> requests;
  std::vector<std::optional<DrawnView>> views;
  std::vector<SceneWant> scenes;
};

// Owns what the requests borrow.
struct Requests {
  // The list holds pointers into these members, so a Requests must stay in place and outlive the
  // plan; a copy would still point into the original.
  std::array<scene::SceneHandle, 2> scenes;
  std::array<quality::Quality, 11> qualities;
  quality::Tuning tuning{};
  std::vector<ViewRequest> list;

  explicit Requests(const std::vector<Req>& reqs) {
    // Each quality's level equals its index, so a request selects its render scale simply by
    // indexing this array.
    for (std::uint8_t l = 0; l < qualities.size(); ++l) qualities[l][quality::Knob::RenderScale] = quality::Level{l};
    for (const Req& r : reqs) {
      list.push_back(ViewRequest{{}, {}, nullptr, &scenes[r.scene], &qualities[r.level], &tuning, r.origin, r.size,
                                 r.time});
    }
  }
};

// In these sizes level 8 is full scale, level 4 is 0.75 (960 of 1280) and level 0 is 0.5. Both
// ends of a request are scaled and rounded, then subtracted: x = 1 with width 1 at half scale runs
// from 0.5 to 1.0, both rounding to 1, so no width is left. A DrawnView's size is cut to the
// surface, its viewport to the targets, and its flag marks the first drawn view of its scene.
const std::vector<Case> kCases{
    {"no requests", {8, {1280, 720}}, {1280, 720}, {}, {}, {}},
    {"the whole surface at full scale",
     {8, {1280, 720}},
     {1280, 720},
     {{0, 8, {0, 0}, {1280, 720}, {5, 0.5f}}},
     {DrawnView{{0, 0}, {1280, 720}, {0, 0, 1280, 720}, true}},
     {{0, {5, 0.5f}, 0, {0, 0, 1280, 720}}}},
    {"a request off the surface is absent yet times its scene",
     {8, {1280, 720}},
     {1280, 720},
     {{0, 8, {2000, 10}, {100, 100}, {9, 0.75f}}, {0, 8, {0, 0}, {640, 360}, {3, 0.0f}}},
     {std::nullopt, DrawnView{{0, 0}, {640, 360}, {0, 0, 640, 360}, true}},
     {{0, {9, 0.75f}, 1, {0, 0, 640, 360}}}},
    {"a request that rounds to no width at half scale is absent",
     {0, {640, 360}},
     {1280, 720},
     {{0, 8, {1, 1}, {1, 100}, {1, 0.0f}}},
     {std::nullopt},
     {{0, {1, 0.0f}, -1, {}}}},
    {"the end saturates and is clamped, so an origin past the surface draws nothing",
     {8, {1280, 720}},
     {1280, 720},
     {{0, 8, {kU32Max - 5, 0}, {kU32Max, kU32Max}, {1, 0.0f}}, {0, 8, {1200, 700}, {kU32Max, kU32Max}, {1, 0.0f}}},
     {std::nullopt, DrawnView{{1200, 700}, {80, 20}, {1200, 700, 80, 20}, true}},
     {{0, {1, 0.0f}, 1, {1200, 700, 80, 20}}}},
    {"two requests on one scene: strictly later times win, the first drawn is first",
     {8, {1280, 720}},
     {1280, 720},
     {{0, 8, {0, 0}, {0, 720}, {7, 0.25f}},
      {0, 8, {0, 0}, {640, 720}, {7, 0.25f}},
      {0, 8, {640, 0}, {640, 720}, {6, 0.9f}},
      {1, 8, {0, 0}, {10, 10}, {2, 0.0f}},
      {1, 8, {0, 0}, {10, 10}, {2, 0.5f}}},
     {std::nullopt, DrawnView{{0, 0}, {640, 720}, {0, 0, 640, 720}, true},
      DrawnView{{640, 0}, {640, 720}, {640, 0, 640, 720}, false}, DrawnView{{0, 0}, {10, 10}, {0, 0, 10, 10}, true},
      DrawnView{{0, 0}, {10, 10}, {0, 0, 10, 10}, false}},
     {{0, {7, 0.25f}, 1, {0, 0, 640, 720}}, {1, {2, 0.5f}, 3, {0, 0, 10, 10}}}},
    {"scenes come in order of first appearance",
     {8, {100, 100}},
     {100, 100},
     {{1, 8, {0, 0}, {50, 50}, {1, 0.0f}}, {0, 8, {50, 50}, {50, 50}, {1, 0.0f}}},
     {DrawnView{{0, 0}, {50, 50}, {0, 0, 50, 50}, true}, DrawnView{{50, 50}, {50, 50}, {50, 50, 50, 50}, true}},
     {{1, {1, 0.0f}, 0, {0, 0, 50, 50}}, {0, {1, 0.0f}, 1, {50, 50, 50, 50}}}},
    {"the scale is capped at the targets' level; a lower level draws smaller inside them",
     {4, {960, 540}},
     {1280, 720},
     {{0, 10, {0, 0}, {1280, 720}, {1, 0.0f}}, {0, 0, {0, 0}, {1280, 720}, {1, 0.0f}},
      {0, 8, {3, 3}, {5, 5}, {1, 0.0f}}},
     {DrawnView{{0, 0}, {1280, 720}, {0, 0, 960, 540}, true}, DrawnView{{0, 0}, {1280, 720}, {0, 0, 640, 360}, false},
      // 3 × 0.75 = 2.25 → 2 and 8 × 0.75 = 6
      DrawnView{{3, 3}, {5, 5}, {2, 2, 4, 4}, false}},
     {{0, {1, 0.0f}, 0, {0, 0, 960, 540}}}},
    {"scaled ends are clamped to the targets' size",
     {8, {100, 50}},
     {1280, 720},
     {{0, 8, {90, 40}, {100, 100}, {1, 0.0f}}, {0, 8, {120, 0}, {10, 10}, {1, 0.0f}}},
     {DrawnView{{90, 40}, {100, 100}, {90, 40, 10, 10}, true}, std::nullopt},
     {{0, {1, 0.0f}, 0, {90, 40, 10, 10}}}},
};

// Scenes, first requests and effects are compared by address, so the plan has to refer to the
// caller's objects and not to copies.
TEST(FramePlan, EdgeCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Requests r(c.requests);
    const FramePlan p = plan(c.targets, r.list, c.surface);
    EXPECT_EQ(p.views, c.views);
    // Stops here on a wrong count, since the loop indexes the plan's scenes by the expected ones.
    ASSERT_EQ(p.scenes.size(), c.scenes.size());
    for (std::size_t i = 0; i < c.scenes.size(); ++i) {
      const auto& got = p.scenes[i];
      const auto& want = c.scenes[i];
      EXPECT_EQ(got.scene, &r.scenes[want.scene]) << i;
      EXPECT_EQ(got.time.tick, want.time.tick) << i;
      EXPECT_EQ(got.time.fraction, want.time.fraction) << i;
      // Points into the very list handed to plan, so that list must not be resized while the plan
      // is in use.
      EXPECT_EQ(got.first, want.first < 0 ? nullptr : &r.list[want.first]) << i;
      EXPECT_EQ(got.viewport, want.viewport) << i;
      EXPECT_EQ(got.effects, &r.tuning.effects) << i;
    }
  }
}

// 2.5 giving 3 rules out rounding to even. Negative values and NaN give 0, and 2^32 or more gives
// the largest value. 4294967040 is the largest float below 2^32 and must pass through unchanged,
// not saturate early.
TEST(FramePlan, RoundingToPixelsSaturatesAndRoundsHalfAwayFromZero) {
  struct Row {
    float x;
    std::uint32_t want;
  };
  for (const Row& row : {Row{0.5f, 1}, Row{1.49f, 1}, Row{2.5f, 3}, Row{-0.7f, 0}, Row{std::nanf(""), 0},
                         Row{4294967296.0f, kU32Max}, Row{1e30f, kU32Max}, Row{4294967040.0f, 4294967040u}}) {
    EXPECT_EQ(round_to_pixel(row.x), row.want) << row.x;
  }
}

// Each line of the model: the targets' level and size, the surface, a request's origin, size and
// level, then "-" for an absent view or its viewport.
TEST(FramePlan, RandomRequestsMatchTheFloat32Model) {
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-render/tests/python/frame_viewports.py";
  // With pclose as the deleter the pipe is closed even when an ASSERT leaves the test early.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  int checked = 0;
  unsigned tl, tw, th, sw, sh, ox, oy, w, h, lv;
  // One character and the terminator, matching the %1s below.
  char present[2];
  // Anything but 11 fields ends the loop, whether it is the end of the output or a malformed line.
  while (std::fscanf(pipe.get(), "%u %u %u %u %u %u %u %u %u %u %1s", &tl, &tw, &th, &sw, &sh, &ox, &oy, &w, &h, &lv,
                     present) == 11) {
    Requests r({{0, static_cast<std::uint8_t>(lv), {ox, oy}, {w, h}, {1, 0.0f}}});
    const FramePlan p = plan(TargetShape{tl, {tw, th}}, r.list, {sw, sh});
    const std::string where = std::to_string(checked);
    ASSERT_EQ(p.views.size(), 1u);
    if (present[0] == '-') {
      EXPECT_FALSE(p.views[0]) << where;
    } else {
      // These four numbers follow only for a present view and must be consumed here, or the next
      // round would read them as the start of a new case.
      unsigned vx, vy, vw, vh;
      ASSERT_EQ(std::fscanf(pipe.get(), "%u %u %u %u", &vx, &vy, &vw, &vh), 4);
      ASSERT_TRUE(p.views[0]) << where;
      EXPECT_EQ(p.views[0]->viewport, (Viewport{vx, vy, vw, vh})) << where;
    }
    ++checked;
  }
  // popen can succeed even when the script fails to start, and the loop would then check nothing;
  // the exact count catches that and a run that stops early.
  EXPECT_EQ(checked, 20000);
}

}  // namespace
}  // namespace vey_render::frame
