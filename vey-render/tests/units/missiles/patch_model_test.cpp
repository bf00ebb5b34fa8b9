// What the patch and sum kernels compute for a row, on the CPU: the place at an earlier tick (no
// walk back, one back offset, then the velocity backwards; the row's own place when the walk would
// leave the grid), the drawn offset at a render time, and the blasts of each patch kind and phase.
#include <gtest/gtest.h>

#include "shader-common/src/missiles.hpp"

namespace vey_shader_common {
namespace {

MissileRow row_at(uint tick) {
  MissileState m{};
  m.position = GridPos{1280, 0, -640};
  m.velocity = float3_of(vec3(100.0f, 0.0f, -20.0f));  // 5 m a tick
  MissileRow r = missile_row(m, tick, 1u);
  r.step_offset = float3_of(vec3(-5.0f, 0.0f, 1.0f));
  return r;
}

TEST(WalkBack, NoWalkAtOrAfterTheRowsTickOneBackOffsetThenTheVelocityBackwards) {
  const MissileRow r = row_at(100);
  EXPECT_EQ(walk_back(r, 100), (GridPos{1280, 0, -640})) << "d = 0";
  EXPECT_EQ(walk_back(r, 105), (GridPos{1280, 0, -640})) << "d < 0";
  EXPECT_EQ(walk_back(r, 99), (GridPos{1280 - 640, 0, -640 + 128})) << "d = 1: one back offset";
  // d = 3: the back offset, then 2 ticks of 0.05 s at (100, 0, -20) m/s backwards: (-10, 0, 2) m.
  EXPECT_EQ(walk_back(r, 97), (GridPos{1280 - 640 - 1280, 0, -640 + 128 + 256}));
  MissileRow edge = r;
  edge.position = GridPos{-kGridLimit + 10, 0, 0};
  EXPECT_EQ(walk_back(edge, 99), edge.position) << "a walk that leaves the grid keeps the row's place";
  MissileRow wrapped = r;
  wrapped.row_tick = 3u;
  // d = 4: the back offset (-5, 0, 1) m and 3 ticks of velocity backwards (-15, 0, 3) m.
  EXPECT_EQ(walk_back(wrapped, 0xFFFFFFFFu), (GridPos{1280 - 2560, 0, -640 + 512}))
      << "ticks compare by their wrapping difference: 4 ticks back";
}

TEST(DrawnOffset, BehindTheDrawnTimeMovesOnAheadOfItGoesBackAtMostOneTick) {
  const MissileRow r = row_at(100);
  const vec3 behind = drawn_offset(r, 101, 0.5f);  // t = -1.5 ticks
  EXPECT_FLOAT_EQ(behind.x, 100.0f * 1.5f * 0.05f);
  const vec3 half = drawn_offset(r, 99, 0.5f);  // t = 0.5
  EXPECT_FLOAT_EQ(half.x, -2.5f);
  EXPECT_FLOAT_EQ(half.z, 0.5f);
  const vec3 far = drawn_offset(r, 90, 0.0f);  // t = 10: one back offset at most
  EXPECT_FLOAT_EQ(far.x, -5.0f);
}

TEST(PatchBlasts, EachKindAndPhaseLeavesItsBlasts) {
  struct Case {
    uint kind, phase, first, second;
  };
  for (const Case c : {Case{1, kPhaseCruise, kNoBlast, kNoBlast}, Case{2, kPhaseCruise, kBlastFlash, kBlastBall},
                       Case{3, kPhaseBoost, kBlastFlash, kNoBlast}, Case{4, kPhaseRise, kBlastEmpty, kBlastEmpty},
                       Case{4, kPhaseTerminal, kBlastEmpty, kBlastEmpty}, Case{4, kPhaseSpent, kBlastFlash, kBlastBall}}) {
    uint first = 99, second = 99;
    patch_blasts(c.kind, c.phase, first, second);
    EXPECT_EQ(first, c.first) << c.kind << "/" << c.phase;
    EXPECT_EQ(second, c.second) << c.kind << "/" << c.phase;
  }
  const MissileRow cleared = cleared_row();
  EXPECT_EQ(cleared.chain_word, 0u);
  EXPECT_EQ(cleared.launcher_orientation.w, 1.0f);
  EXPECT_EQ(cleared.launcher_orientation.x, 0.0f);
}

}  // namespace
}  // namespace vey_shader_common
