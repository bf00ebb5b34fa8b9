// The catch-up on the data-parallel pool: the same results whatever the pool's workers, equal to
// a flight computed step by step from the shared maths, and bounded work for hostile salvos.
#include "vey-client/src/play/picture/catch_up.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "vey-client/src/play/picture/kept.hpp"
#include "vey-client/tests/play/picture/catch_up_match.hpp"
#include "vey-client/tests/support/picture/fixture.hpp"

namespace vey_client::play::picture::catch_up {
namespace {

using testing::launch;
using testing::motion;
using testing::ship;

using testing::pool_of;

struct Scene {
  vey_protocol::ShownClasses classes = testing::shown_classes();
  BodyFiles bodies = testing::bodies();
  KeptSecond kept;
  Waiting waiting;

  // `turn`: the launcher's angular velocity, none by default.
  explicit Scene(vey_shader_common::Int3 turn = {0, 0, 0}) {
    // The launcher (ship 1) speeds up; the target (ship 2) flies across 2 km away. Two motions
    // each, so that the keep window holds both.
    for (Tick t : {900u, 1000u}) {
      vey_shader_common::MotionSegment launcher = testing::segment(static_cast<int>(t) * 64, 0, 0, 320, 10);
      launcher.angular_velocity = {turn.x, turn.y, turn.z};
      kept.push(ship(1), ShipMotion{t, launcher});
      kept.push(ship(2), ShipMotion{t, testing::segment(256000, 20000, 0, -640)});
    }
  }
  [[nodiscard]] FlightContext context() const { return FlightContext{&classes, &bodies, &kept}; }
};

// Member k of a salvo flown from its launch tick to now with the shared maths, written out.
vey_shader_common::MissileState reference(const Scene& scene, const vey_protocol::LaunchChain& chain, std::uint32_t k,
                                          Tick now) {
  const auto cell = testing::body()->cell_launch(chain.launch, k).value();
  const auto& launcher = scene.kept.ship(ship(1))->motions;
  const ShipMotion* in_force = motion_in_force(launcher, cell.tick);
  const auto& flight = scene.classes.find(ClassId{0})->launcher->flight;
  auto [missile, launcher_state] = cell.launch(in_force->tick, in_force->segment, flight, 1e9f).value();
  // The launcher shapes the steps up to the one that first passes the guidance window.
  bool shaping = true;
  for (Tick t = cell.tick + 1; t <= now; ++t) {
    const ShipMotion* target = motion_in_force(scene.kept.ship(ship(2))->motions, t);
    (void)vey_shader_common::guide(missile, flight,
                                   vey_shader_common::TargetMotion{static_cast<std::uint32_t>(target->tick),
                                                                   target->segment},
                                   shaping ? std::optional(launcher_state) : std::nullopt,
                                   static_cast<std::uint32_t>(t));
    if (t > cell.tick + vey_shader_common::window_ticks(flight)) shaping = false;
  }
  return missile;
}

bool same_bits(const vey_shader_common::MissileState& a, const vey_shader_common::MissileState& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(CatchUp, ResultsDoNotDependOnThePoolsWorkers) {
  const Scene scene;
  std::vector<Salvo> salvos;
  for (std::uint64_t i = 0; i < 24; ++i) {
    salvos.push_back(testing::salvo(launch(ship(1), 1000 + 100 * i, 30, ship(2), 940 + i, 2), 950));
  }
  const Tick now = 1000;
  const auto serial = catch_up(salvos, scene.waiting, scene.context(), now, nullptr);
  std::size_t flown = 0;
  for (const CaughtUp& c : serial) flown += c.flying.size();
  ASSERT_GT(flown, 500u);
  for (const std::size_t workers : {1uz, 2uz, 8uz}) {
    const auto parallel = catch_up(salvos, scene.waiting, scene.context(), now, pool_of(workers));
    ASSERT_EQ(parallel.size(), serial.size());
    for (std::size_t i = 0; i < serial.size(); ++i) {
      EXPECT_EQ(parallel[i].flying, serial[i].flying) << workers << " workers, salvo " << i;
      EXPECT_EQ(parallel[i].unflown, serial[i].unflown);
    }
  }
}

// Salvos with nothing to fly (no chain, members all launched after now) sit among salvos that fly
// or only count reasons: each salvo's results in the batch are what it gives alone, on any pool.
TEST(CatchUp, EachSalvoGetsItsOwnResultsAmongSalvosWithNothingToFly) {
  const Scene scene;
  Salvo chainless = testing::salvo(launch(ship(1), 700, 3, ship(2), 960, 5), 955);
  chainless.chain.reset();
  const std::vector<Salvo> salvos{
      chainless,
      testing::salvo(launch(ship(1), 500, 7, ship(2), 960, 5), 955),
      testing::salvo(launch(ship(1), 800, 4, ship(2), 1001, 5), 955),  // launched after now
      chainless,
      testing::salvo(launch(ship(9), 600, 2, ship(2), 960, 10), 955),  // unknown launcher: reasons only
      testing::salvo(launch(ship(1), 900, 9, ship(2), 970, 3), 955),
      chainless,
  };
  const Tick now = 1000;
  for (vey_common::parallel::Pool* pool : {static_cast<vey_common::parallel::Pool*>(nullptr), pool_of(2), pool_of(8)}) {
    const auto batch = catch_up(salvos, scene.waiting, scene.context(), now, pool);
    ASSERT_EQ(batch.size(), salvos.size());
    for (std::size_t i = 0; i < salvos.size(); ++i) {
      const auto alone = catch_up(std::span(&salvos[i], 1), scene.waiting, scene.context(), now, nullptr);
      EXPECT_EQ(batch[i].flying, alone[0].flying) << "salvo " << i;
      EXPECT_EQ(batch[i].unflown, alone[0].unflown) << "salvo " << i;
    }
  }
  const auto serial = catch_up(salvos, scene.waiting, scene.context(), now, nullptr);
  EXPECT_EQ(serial[1].flying.size(), 7u);
  EXPECT_EQ(serial[5].flying.size(), 9u);
  EXPECT_EQ(serial[4].unflown.size(), 2u);
  for (const std::size_t empty : {0uz, 2uz, 3uz, 6uz}) {
    EXPECT_TRUE(serial[empty].flying.empty() && serial[empty].unflown.empty()) << "salvo " << empty;
  }
}

TEST(CatchUp, EachMemberIsFlownOneTickAtATimeFromItsLaunchToNow) {
  const Scene scene;
  const auto chain = launch(ship(1), 500, 3, ship(2), 960, 20);  // members leave at 960, 980, 1000
  const auto caught = catch_up(std::vector{testing::salvo(chain, 955)}, scene.waiting, scene.context(), 1000, nullptr);
  ASSERT_EQ(caught.size(), 1u);
  ASSERT_EQ(caught[0].flying.size(), 3u);
  for (std::uint32_t k = 0; k < 3; ++k) {
    const Flying& f = caught[0].flying[k];
    EXPECT_EQ(f.missile, testing::missile(500 + k));
    EXPECT_EQ(f.chain, testing::missile(500));
    EXPECT_EQ(f.launch_tick, 960 + 20 * k);
    EXPECT_EQ(f.at, 1000u);
    EXPECT_FALSE(f.attached);
    EXPECT_TRUE(same_bits(f.state, reference(scene, chain, k, 1000))) << "member " << k;
  }
  // Launched at now: its launch state, no step.
  EXPECT_TRUE(same_bits(caught[0].flying[2].state, reference(scene, chain, 2, 1000)));
  EXPECT_FALSE(same_bits(caught[0].flying[0].state, reference(scene, chain, 0, 999)));
}

// A turning launcher: members launched in one tick share its turned orientation at each age, and
// members launched apart see it turned otherwise. Flown in one run, one after another, each still
// equals its own flight step by step.
TEST(CatchUp, MembersOfATurningLauncherEachEqualTheirOwnFlight) {
  const Scene scene(vey_shader_common::Int3{300, -700, 1200});
  const auto together = launch(ship(1), 500, 3, ship(2), 960, 0);
  const auto apart = launch(ship(1), 600, 3, ship(2), 961, 7);
  const auto caught = catch_up(std::vector{testing::salvo(together, 955), testing::salvo(apart, 955)}, scene.waiting,
                               scene.context(), 1000, nullptr);
  ASSERT_EQ(caught.size(), 2u);
  for (const auto& [salvo, chain] : {std::pair{0, &together}, std::pair{1, &apart}}) {
    ASSERT_EQ(caught[salvo].flying.size(), 3u);
    for (std::uint32_t k = 0; k < 3; ++k) {
      EXPECT_TRUE(same_bits(caught[salvo].flying[k].state, reference(scene, *chain, k, 1000)))
          << "salvo " << salvo << " member " << k;
    }
  }
  // The launcher did turn between the members launched apart, so their launch states differ.
  EXPECT_NE(caught[1].flying[0].state.velocity.y, caught[1].flying[1].state.velocity.y);
}

TEST(CatchUp, AWaitingBurnoutSpendsTheMissileFromTheStepAfterItsTick) {
  Scene scene;
  const auto chain = launch(ship(1), 500, 1, ship(2), 960, 1);
  scene.waiting.wait(testing::missile(500), 970, waiting_record::Burnout{testing::missile(500)});
  const auto before = catch_up(std::vector{testing::salvo(chain, 955)}, scene.waiting, scene.context(), 970, nullptr);
  EXPECT_NE(before[0].flying[0].state.phase, vey_shader_common::kPhaseSpent);
  const auto after = catch_up(std::vector{testing::salvo(chain, 955)}, scene.waiting, scene.context(), 971, nullptr);
  EXPECT_EQ(after[0].flying[0].state.phase, vey_shader_common::kPhaseSpent);
}

TEST(CatchUp, EndedMissilesAndLaunchersAfterTheirEndAreNotFlownAndReasonsAreCounted) {
  Scene scene;
  scene.waiting.wait(testing::missile(501), 990, waiting_record::Gone{vey_protocol::missile_gone_why::Kind0{}});
  // Ended at 985: its motions stay until the kept motion's newest tick passes 1009.
  scene.kept.end(ship(1), KeptEnd{KeptEnd::Kind::Ended, 985}, std::nullopt);
  const auto chain = launch(ship(1), 500, 4, ship(2), 960, 10);  // 960, 970, 980, 990
  const auto unknown = launch(ship(9), 600, 2, ship(2), 960, 10);
  const auto caught = catch_up(std::vector{testing::salvo(chain, 955), testing::salvo(unknown, 955)}, scene.waiting,
                               scene.context(), 1000, nullptr);
  ASSERT_EQ(caught[0].flying.size(), 2u);  // 501 ended; 503 leaves after the launcher's end
  EXPECT_EQ(caught[0].flying[0].missile, testing::missile(500));
  EXPECT_EQ(caught[0].flying[1].missile, testing::missile(502));
  EXPECT_TRUE(caught[0].unflown.empty());
  EXPECT_EQ(caught[1].unflown, (std::vector<Unflown>{Unflown::NoLauncher, Unflown::NoLauncher}));

  Salvo no_launcher_class = testing::salvo(chain, 955);
  no_launcher_class.class_id = ClassId{1};
  const auto station = catch_up(std::vector{no_launcher_class}, scene.waiting, scene.context(), 1000, nullptr);
  EXPECT_EQ(station[0].unflown.size(), 3u);  // reasons come before the launcher's end
  EXPECT_EQ(station[0].unflown[0], Unflown::NoFlight);

  const BodyFiles no_cells = testing::bodies(false);
  const FlightContext cellless{&scene.classes, &no_cells, &scene.kept};
  const auto bare = catch_up(std::vector{testing::salvo(chain, 955)}, scene.waiting, cellless, 1000, nullptr);
  EXPECT_EQ(bare[0].unflown, (std::vector<Unflown>{Unflown::NoCells, Unflown::NoCells, Unflown::NoCells}));

  // Once the end is older than the keep window, the launcher's motions are gone.
  scene.kept.push(ship(2), ShipMotion{1010, testing::segment(0, 0, 0)});
  const auto late = catch_up(std::vector{testing::salvo(chain, 955)}, scene.waiting, scene.context(), 1000, nullptr);
  EXPECT_EQ(late[0].unflown, (std::vector<Unflown>{Unflown::NoLauncher, Unflown::NoLauncher, Unflown::NoLauncher}));
}

TEST(CatchUp, AFrozenTargetMotionIsUsedFromItsTickAndAttachedOnceReached) {
  Scene scene;
  scene.kept.freeze(ship(2), 990, ShipMotion{990, testing::segment(0, 0, 50000)});
  const auto chain = launch(ship(1), 500, 1, ship(2), 960, 1);
  const auto attached = catch_up(std::vector{testing::salvo(chain, 955)}, scene.waiting, scene.context(), 1000, nullptr);
  EXPECT_TRUE(attached[0].flying[0].attached);
  EXPECT_EQ(attached[0].flying[0].freeze->first, 990u);
  EXPECT_FALSE(same_bits(attached[0].flying[0].state, reference(scene, chain, 0, 1000)));
  const auto early = catch_up(std::vector{testing::salvo(chain, 955)}, scene.waiting, scene.context(), 985, nullptr);
  EXPECT_FALSE(early[0].flying[0].attached);
  EXPECT_TRUE(same_bits(early[0].flying[0].state, reference(scene, chain, 0, 985)));
}

TEST(CatchUp, MembersWhoseMissilesHaveExpiredByNowAreNotFlown) {
  Scene scene;
  // The class's missiles live 30 s: 600 ticks. Members leave at 399 and 400.
  const Tick lifetime = vey_shader_common::ticks_of(scene.classes.find(ClassId{0})->launcher->flight.lifetime_s);
  ASSERT_EQ(lifetime, 600u);
  scene.kept = KeptSecond{};
  for (Tick t : {380u, 1000u}) {
    scene.kept.push(ship(1), ShipMotion{t, testing::segment(0, 0, 0)});
    scene.kept.push(ship(2), ShipMotion{t, testing::segment(256000, 20000, 0)});
  }
  const auto chain = launch(ship(1), 500, 2, ship(2), 399, 1);
  const auto caught = catch_up(std::vector{testing::salvo(chain, 390)}, scene.waiting, scene.context(), 1000, nullptr);
  ASSERT_EQ(caught[0].flying.size(), 1u);
  EXPECT_EQ(caught[0].flying[0].missile, testing::missile(501));
  EXPECT_TRUE(caught[0].unflown.empty());
}

// Members are taken in salvo and member order while their steps (ticks flown plus one) fit the
// catch-up's budget; a member that doesn't fit is left out, a cheaper one after it still fits.
TEST(CatchUp, TheWholeCatchUpStaysWithinItsStepBudget) {
  const Scene scene;
  const auto old = launch(ship(1), 500, 3, ship(2), 990, 0);   // three members of 11 steps each
  const auto more = launch(ship(1), 600, 2, ship(2), 990, 0);  // 11 steps each
  const auto now = launch(ship(1), 700, 1, ship(2), 1000, 0);  // launched at now: 1 step
  const std::vector salvos{testing::salvo(old, 985), testing::salvo(more, 985), testing::salvo(now, 985)};
  const auto caught = catch_up(salvos, scene.waiting, scene.context(), 1000, pool_of(2), 3 * 11 + 10);
  EXPECT_EQ(caught[0].flying.size(), 3u);
  EXPECT_TRUE(caught[1].flying.empty()) << "11 more steps would pass the budget";
  ASSERT_EQ(caught[2].flying.size(), 1u);
  EXPECT_EQ(caught[2].flying[0].missile, testing::missile(700));

  const auto whole = catch_up(salvos, scene.waiting, scene.context(), 1000, pool_of(2), 3 * 11 + 2 * 11 + 1);
  EXPECT_EQ(whole[0].flying.size() + whole[1].flying.size() + whole[2].flying.size(), 6u) << "exactly enough";
  EXPECT_EQ(whole[0].flying, caught[0].flying) << "what is flown does not depend on the budget";
}

TEST(CatchUp, AHostileSalvoCostsAtMostTheBoundedMembersAndTicks) {
  const Scene scene;
  const Tick now = 1000;
  const Tick far_back = now + 1'000'000'000;
  // Count 2^32 − 1 launched far in the past: nothing lies within the catch-up span.
  auto ancient = testing::salvo(launch(ship(1), 1, 0xFFFF'FFFF, ship(2), 0, 0), 0);
  auto caught = catch_up(std::vector{ancient}, scene.waiting, scene.context(), far_back, pool_of(2));
  EXPECT_TRUE(caught[0].flying.empty());
  EXPECT_TRUE(caught[0].unflown.empty());
  // The same count within the span: only the first kMaxSalvoMembers exist.
  auto recent = testing::salvo(launch(ship(1), 1, 0xFFFF'FFFF, ship(2), now - 3, 0), now - 3);
  caught = catch_up(std::vector{recent}, scene.waiting, scene.context(), now, pool_of(2));
  EXPECT_EQ(caught[0].flying.size() + caught[0].unflown.size(), kMaxSalvoMembers);
  EXPECT_EQ(caught[0].flying.back().missile, testing::missile(kMaxSalvoMembers));
}

}  // namespace
}  // namespace vey_client::play::picture::catch_up
