// The views' share of the shown picture's key: views whose inputs stand still and whose scenes hold
// nothing that moves with time get a key once they stood still for the settling time (read from a
// stepped clock), the same key while they go on standing still, and a new one after any change.
#include "vey-render/src/gpu/still_views.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vey-render/src/scene/handle.hpp"

namespace vey_render::gpu {
namespace {

using namespace std::chrono_literals;

class StillViewsTest : public ::testing::Test {
 public:  // the cases' changes reach in
  StillViewsTest() {
    request_.view = view_handle(0);
    request_.scene = &scene_;
    request_.quality = &quality_;
    request_.tuning = &tuning_;
    request_.size = {1280, 800};
  }
  // A view handle's address; the views are compared by it and never read.
  renderer::ViewHandle* view_handle(std::size_t n) { return reinterpret_cast<renderer::ViewHandle*>(&handles_[n]); }
  // One frame `after` the last one, with the lobby's one view.
  std::optional<std::uint64_t> frame(std::chrono::nanoseconds after = 16ms, std::optional<std::uint64_t> renderer = 1) {
    now_ += after;
    return still_.key(std::span(&request_, 1), renderer, now_);
  }
  // Frames until just before the settling time has passed since the first of them, which has no key.
  void settle_to_the_edge() {
    EXPECT_FALSE(frame()) << "the first frame of these inputs";
    EXPECT_FALSE(frame(kSettle - 1ns)) << "before the settling time";
  }

  StillViews still_;
  StillViews::Instant now_{};
  scene::SceneHandle scene_;
  quality::Quality quality_ = quality::Quality::highest();
  quality::Tuning tuning_ = quality::Tuning::defaults();
  pass::ViewRequest request_;
  std::array<std::uint64_t, 2> handles_{};
};

TEST_F(StillViewsTest, ViewsThatStandStillKeepOneKeyOnceSettledWhateverTheRenderTime) {
  settle_to_the_edge();
  const auto key = frame(1ns);
  ASSERT_TRUE(key) << "settled";
  request_.time = {.tick = 900, .fraction = 0.5f};
  EXPECT_EQ(frame(), key) << "the render time alone moves nothing in a scene without ships or missiles";
  EXPECT_EQ(frame(1h), key);
  EXPECT_NE(key, 0u) << "frames without views have the key 0";
  EXPECT_EQ(still_.key({}, 1, now_), 0u);
}

// Each change makes the frame's views uncomparable, then settles again to a new key.
TEST_F(StillViewsTest, EachChangedInputStartsTheSettlingAgainAndGivesANewKey) {
  struct Case {
    std::string what;
    std::function<void(StillViewsTest&)> change;
  };
  const std::vector<Case> cases = {
      {"the pose", [](StillViewsTest& t) { t.request_.pose.fov += 0.1f; }},
      {"the nearest object", [](StillViewsTest& t) { t.request_.near.first = view::NearObject{}; }},
      {"the quality", [](StillViewsTest& t) { auto& level = t.quality_[quality::Knob::Ribbons].value; level = level == 0 ? 1 : 0; }},
      {"the tuning", [](StillViewsTest& t) { t.tuning_.post[0] += 1; }},
      {"the size", [](StillViewsTest& t) { t.request_.size.width = 1024; }},
      {"the place", [](StillViewsTest& t) { t.request_.origin.x = 4; }},
      {"another view", [](StillViewsTest& t) { t.request_.view = t.view_handle(1); }},
      {"a batch of scene changes", [](StillViewsTest& t) { ++t.scene_.changes; }},
  };
  settle_to_the_edge();
  auto key = frame(1ns);
  ASSERT_TRUE(key);
  for (const Case& c : cases) {
    c.change(*this);
    settle_to_the_edge();
    const auto next = frame(1ns);
    ASSERT_TRUE(next) << c.what;
    EXPECT_NE(next, key) << c.what;
    key = next;
  }
  // The renderer's own state: an install, and passes not ready yet.
  EXPECT_FALSE(frame(16ms, 2)) << "an install";
  EXPECT_FALSE(frame(kSettle - 1ns, 2));
  EXPECT_TRUE(frame(1ns, 2));
  EXPECT_FALSE(frame(kSettle, std::nullopt)) << "passes still made ready";
  EXPECT_FALSE(frame(kSettle, std::nullopt));
}

TEST_F(StillViewsTest, AScenesShipsAndMissilesKeepItsViewsMovingAndSettleOnlyAfterThem) {
  const std::vector<std::pair<std::string, std::function<void(scene::SceneHandle&, bool)>>> movers = {
      {"a ship", [](scene::SceneHandle& s, bool on) { s.live_ships = on ? 1 : 0; }},
      {"a missile",
       [](scene::SceneHandle& s, bool on) { s.missile_instances = {{.kind = 3, .count = on ? 1u : 0u}}; }},
  };
  settle_to_the_edge();
  ASSERT_TRUE(frame(1ns));
  for (const auto& [what, set] : movers) {
    set(scene_, true);
    EXPECT_FALSE(frame()) << what;
    EXPECT_FALSE(frame(kSettle * 3)) << what << " moves with the render time";
    set(scene_, false);
    EXPECT_FALSE(frame(kSettle - 1ns)) << what << " gone: its effects and smoke linger";
    EXPECT_TRUE(frame(1ns)) << what;
  }
}

TEST_F(StillViewsTest, AFrameWithoutViewsForgetsTheViewsBeforeIt) {
  settle_to_the_edge();
  const auto key = frame(1ns);
  ASSERT_TRUE(key);
  EXPECT_EQ(still_.key({}, 1, now_), 0u);
  settle_to_the_edge();
  const auto again = frame(1ns);
  ASSERT_TRUE(again);
  EXPECT_NE(again, key) << "the views' picture was gone meanwhile";
}

}  // namespace
}  // namespace vey_render::gpu
