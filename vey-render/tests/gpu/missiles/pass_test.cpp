// The missile pass on the device: nothing before its seven kernels exist; then a salvo uploaded,
// stepped to the frame's plan and summed, row for row as the shared row step flies it on the CPU;
// a missile's end clears its row and writes its blasts, which wait in the blast list until the
// effects pass takes them, even while it is still building; the "mirror params" slots of a plan.
#include "vey-render/src/missiles/pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "shader-common/tests/flight_fixture.hpp"
#include "vey-render/src/effects/pass.hpp"
#include "vey-render/src/effects/scene/scene_effects.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"

namespace vey_render::missiles {
namespace {

namespace proto = vey_protocol;
namespace sc = vey_shader_common;

const assets::KindTables kNoTables{};
const scene::KindNamed kNoKinds = [](const proto::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; };

proto::ShipId ship(std::uint64_t id) { return *proto::ShipId::make(id); }
proto::MissileId missile(std::uint64_t id) { return *proto::MissileId::make(id); }
proto::Ranged<proto::AboveZero> above(float v) { return *proto::Ranged<proto::AboveZero>::make(v); }

TEST(MirrorParams, EightStepsTakeSlotsZeroToSevenAndTheSecondPassSlotEight) {
  std::vector<ledger::Dispatch> plan;
  for (std::uint32_t i = 0; i < 8; ++i) plan.push_back({ledger::Dispatch::Kind::Step, 200 + i, 200u + i});
  const auto slots = params_of(plan, view::RenderTime{207, 0.25f}, 5, 2, 1);
  ASSERT_EQ(slots.size(), 9u);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(slots[i].tick, 200 + i);
  EXPECT_EQ(slots[8].tick, 207u) << "the last step's tick";
  for (const auto& s : slots) {
    EXPECT_EQ(s.now, 207u);
    EXPECT_EQ(s.fraction, 0.25f);
    EXPECT_EQ(s.missile_rows, 5u);
    EXPECT_EQ(s.chain_rows, 2u);
    EXPECT_EQ(s.firing_rows, 1u);
  }
  const auto flush = params_of(std::vector{ledger::Dispatch{ledger::Dispatch::Kind::Flush, 0, 300}},
                               view::RenderTime{(1ull << 32) + 99, 0.0f}, 0, 0, 0);
  ASSERT_EQ(flush.size(), 1u);
  EXPECT_EQ(flush[0].tick, 99u) << "no step: the render tick's low 32 bits, in slot 0";
  EXPECT_EQ(params_stride(256), 256u);
  EXPECT_EQ(params_stride(16), 32u);
  EXPECT_EQ(workgroups_of(0), 0u);
  EXPECT_EQ(workgroups_of(65), 2u);
  EXPECT_EQ(workgroups_of(std::uint64_t{1} << 40), 0xFFFFFFFFu);
}

class MissilePassTest : public vey_render::test::GpuPassTest<MissilePass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    if (HasFatalFailure()) return;
    handle_ = scene::SceneHandle(*scene::Scene::open(context(), nullptr, kNoKinds, renderer::scene_parts()));
  }

  // Ships 1 (launcher) and 7 (target, moving), class 0 with the test flight, then a salvo of n
  // cruising members of ship 1 at ship 7, each caught up to tick 90.
  void launch(std::uint64_t first, std::uint32_t n) {
    scene::SceneChanges changes;
    sc::MissileFlight flight = sc::testing::test_flight();
    // Class 0 (kind 0) launches missiles and has turret point defence of 1500 m, a round every 0.1 s.
    changes.push_back(scene::ClassModel{0, proto::ClassId{0}});
    changes.push_back(scene::ClassWeapons{
        proto::Launcher{1, 5.0f, above(1.0f), *proto::NonZeroU16::make(8), above(1.0f), flight}, std::nullopt,
        proto::PointDefence{false, above(1500.0f), above(0.1f), above(1.0f), *proto::Ranged<proto::ZeroToOne>::make(0.5f),
                            above(1.0f)},
        proto::ClassId{0}});
    for (const std::uint64_t id : {1u, 7u}) {
      changes.push_back(scene::ShipAppeared{proto::ShipAppears{ship(id), proto::ClassId{0}, proto::Team::Alpha,
                                                               proto::owner::Station{}, *proto::NonZeroU16::make(1)}});
      sc::MotionSegment s{};
      s.orientation = *sc::Orientation::round(sc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
      s.position = sc::GridPos{static_cast<int>(id) * 64000, 0, 0};
      if (id == 7) s.velocity = sc::Fixed<sc::ShipVelocity>(0, 640, -320);
      if (id == 7) s.acceleration = sc::Fixed<sc::ShipAcceleration>(100, 0, 0);
      changes.push_back(scene::ShipMoved{ship(id), 80, scene::ShipMotion{80, s}});
    }
    const proto::Launch launch{ship(1), *proto::MissileIdBlock::make(first, n), ship(7), 60, 2, 0,
                               *proto::Direction::of(0.0f, 0.0f, 1.0f), false};
    changes.push_back(scene::ChainLaunched{scene::SceneChain{.kind = scene::SceneChain::Kind::Launched,
                                                             .freeze = std::nullopt,
                                                             .chain = proto::LaunchChain{launch, std::nullopt},
                                                             .tick = 60,
                                                             .class_id = proto::ClassId{0},
                                                             .team = proto::Team::Alpha,
                                                             .target = ship(7)}});
    for (std::uint64_t id = first; id < first + n; ++id) {
      sc::MissileState state{};
      state.phase = sc::kPhaseCruise;
      state.position = sc::GridPos{64000 + static_cast<int>(id % 16) * 640, 1280, 0};
      state.velocity = sc::float3_of(sc::vec3(200.0f, 10.0f * float(id % 5), -30.0f));
      state.fuel = 500.0f;
      state.launch_tick = 60;
      state.expiry_tick = 1260;
      changes.push_back(scene::VolleyFlying{scene::Flying{.freeze = std::nullopt, .launcher = std::nullopt,
                                                          .state = state, .missile = missile(id),
                                                          .chain = missile(first), .target = ship(7), .at = 90,
                                                          .class_id = proto::ClassId{0},
                                                          .team = proto::Team::Alpha, .launch_tick = 60}});
    }
    ASSERT_TRUE(scene::apply(handle_, context(), 90, 0.0f, changes, {}, kNoTables));
  }

  void frame(std::uint64_t tick, float fraction, bool built = true) {
    const auto ready = pass_->kernels();
    ASSERT_EQ(ready.has_value(), built);
    auto encoder = device_->create_command_encoder("frame");
    ASSERT_TRUE(pass_->record(context(), encoder, ready ? &*ready : nullptr, mirror(),
                              handle_.scene()->ship_table().get(), view::RenderTime{tick, fraction}, nullptr));
    device_->queue().submit(encoder.finish());
    device_->poll(vk::Wait::yes);
  }

  template <class Row>
  std::vector<Row> rows_of(const gpu_tables::Table& table) {
    const auto bytes = read(table.get(), 0, table.size());
    std::vector<Row> rows(bytes.size() / sizeof(Row));
    std::memcpy(rows.data(), bytes.data(), rows.size() * sizeof(Row));
    return rows;
  }

  Mirror& mirror() { return handle_.scene()->part<missiles::Mirror>(); }

  scene::SceneHandle handle_;
};

TEST_F(MissilePassTest, NothingIsRecordedOrDrainedBeforeTheKernelsAreBuilt) {
  launch(100, 3);
  frame(100, 0.0f, false);
  EXPECT_FALSE(mirror().ledger().read().queue().empty()) << "the ledger keeps its queue";
  EXPECT_FALSE(mirror().ledger().read().stepped());
  for (const auto& row : rows_of<sc::MissileRow>(mirror().missile_table())) EXPECT_EQ(row.chain_word, 0u);
}

// A refused upload buffer ends the recording with the refusal, for the caller: the frame's step is
// not counted as taken and no volley sums are asked for. The frame records on after it (its
// effects, views and UI) in the same encoder and is submitted, all without a validation message.
TEST_F(MissilePassTest, ARefusedUploadBufferEndsTheRecordingWithItsBytesForTheMesh) {
  launch(100, 3);
  test::build_jobs(*device_, jobs_);
  const auto ready = pass_->kernels();
  ASSERT_TRUE(ready);
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{256ull << 20, 0}, 0);
  auto encoder = device_->create_command_encoder("frame");
  const pass::Done done = pass_->record(context(), encoder, &*ready, mirror(), handle_.scene()->ship_table().get(),
                                        view::RenderTime{100, 0.0f}, nullptr);
  vk::testing::real_memory_figures(*device_);
  encoder.begin_compute_pass("the rest of the frame", std::nullopt).end();
  device_->queue().submit(encoder.finish());
  device_->poll(vk::Wait::yes);
  EXPECT_TRUE(uncaptured_.empty()) << uncaptured_.front().description;
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), (memory::OutOfBudget{memory::Subsystem::Mesh, {3 * sizeof(sc::MissileUpload)}}))
      << "the first upload: three missile rows";
  EXPECT_FALSE(mirror().ledger().read().stepped());
  for (std::size_t slot = 0; slot < readback::kSlotCount; ++slot) EXPECT_FALSE(mirror().volley_ring().pending(slot));
}

TEST_F(MissilePassTest, ASalvoIsUploadedAndSteppedAsTheSharedRowStepFliesIt) {
  launch(100, 70);  // more than one workgroup
  test::build_jobs(*device_, jobs_);
  // The CPU model: the rows the ledger will drain, stepped by the shared row step to the plan.
  ledger::Ledger model = mirror().ledger().read();
  std::uint32_t blasts = 0;
  const auto plan = model.plan(100);
  ASSERT_EQ(plan.size(), 1u);
  ledger::Batch batch = model.drain(plan[0].tick, blasts);
  ASSERT_EQ(batch.rows.size(), 70u);
  ASSERT_EQ(batch.chains.size(), 1u);
  const sc::ChainRow chain = batch.chains.begin()->second;
  const auto ships = handle_.scene()->rows().ship_rows();
  std::map<std::uint32_t, sc::MissileRow> expected = batch.rows;
  for (auto& [slot, row] : expected) {
    sc::TargetMotion target{};
    const bool has = sc::chain_target(chain, true, ships[chain.target_word - 1], target);
    ASSERT_TRUE(has);
    while (static_cast<std::int32_t>(plan[0].wrapping - row.row_tick) > 0) (void)sc::step_row(row, chain.flight, has, target);
  }

  frame(100, 0.5f);
  const auto rows = rows_of<sc::MissileRow>(mirror().missile_table());
  for (const auto& [slot, row] : expected) {
    ASSERT_LT(slot, rows.size());
    EXPECT_EQ(rows[slot].row_tick, 101u);
    EXPECT_EQ(std::memcmp(&rows[slot], &row, sizeof row), 0) << "slot " << slot;
  }
  EXPECT_EQ(mirror().ledger().read().stepped(), 101u);

  // The volley sums: the 70 members summed where they are drawn at 100.5.
  const auto sums = rows_of<sc::VolleySum>(mirror().volley_sums());
  EXPECT_EQ(sums[chain.member_base == 0 ? 0 : 0].count, 70u);
  mirror().read_volleys();
  ASSERT_TRUE(mirror().volley_list());
  ASSERT_EQ(mirror().volley_list()->volleys.size(), 1u);
  EXPECT_EQ(mirror().volley_list()->volleys[0].count, 70u);
  EXPECT_EQ(mirror().volley_list()->stamp, (view::RenderTime{100, 0.5f}));

  // Eight frames' worth in one: a catch-up of 9 ticks is stepped over two frames.
  frame(110, 0.0f);
  EXPECT_EQ(mirror().ledger().read().stepped(), 111u);
  EXPECT_EQ(rows_of<sc::MissileRow>(mirror().missile_table())[expected.begin()->first].row_tick, 111u)
      << "the last 8 steps of the plan, each catching a row up by up to 64 ticks";
}

// However the pass groups a frame's steps into dispatches, a row far behind the plan moves 64
// ticks for each planned step: 90 → 154 in a frame of one step, then 512 more in a frame of
// eight, tick by tick as the shared row step flies it.
TEST_F(MissilePassTest, ARowFarBehindIsCaughtUp64TicksForEachPlannedStep) {
  launch(100, 1);
  test::build_jobs(*device_, jobs_);
  ledger::Ledger model = mirror().ledger().read();
  std::uint32_t blasts = 0;
  ledger::Batch batch = model.drain(model.plan(1000)[0].tick, blasts);
  ASSERT_EQ(batch.rows.size(), 1u);
  const auto [slot, first] = *batch.rows.begin();
  ASSERT_EQ(first.row_tick, 90u);
  const sc::ChainRow chain = batch.chains.begin()->second;
  sc::TargetMotion target{};
  const bool has = sc::chain_target(chain, true, handle_.scene()->rows().ship_rows()[chain.target_word - 1], target);
  const auto flown_to = [&](std::uint32_t tick) {
    sc::MissileRow row = first;
    while (row.row_tick < tick) (void)sc::step_row(row, chain.flight, has, target);
    return row;
  };

  frame(1000, 0.0f);
  EXPECT_EQ(rows_of<sc::MissileRow>(mirror().missile_table())[slot].row_tick, 154u);
  frame(1008, 0.0f);
  ASSERT_EQ(mirror().ledger().read().stepped(), 1009u) << "a frame of eight steps";
  const sc::MissileRow row = rows_of<sc::MissileRow>(mirror().missile_table())[slot];
  EXPECT_EQ(row.row_tick, 666u);
  const sc::MissileRow expected = flown_to(666);
  EXPECT_EQ(std::memcmp(&row, &expected, sizeof row), 0);
}

TEST_F(MissilePassTest, AMissileGoneClearsItsRowAndWritesItsBlastsWhereItWas) {
  launch(100, 2);
  test::build_jobs(*device_, jobs_);
  frame(100, 0.0f);
  const auto before = rows_of<sc::MissileRow>(mirror().missile_table());
  const std::uint32_t slot = *mirror().ledger().read().missile_slot(missile(101));
  const std::uint32_t cruising = *mirror().ledger().read().missile_slot(missile(100));
  // 101 hits (a flash, then a ball); 100 is shot down in cruise (two empty entries, no chain).
  scene::SceneChanges changes{scene::MissileGone{0, missile(101), 101}, scene::MissileGone{3, missile(100), 101}};
  ASSERT_TRUE(scene::apply(handle_, context(), 101, 0.0f, changes, {}, kNoTables));
  frame(101, 0.0f);
  const auto after = rows_of<sc::MissileRow>(mirror().missile_table());
  const sc::MissileRow cleared = sc::cleared_row();
  EXPECT_EQ(std::memcmp(&after[slot], &cleared, sizeof cleared), 0);
  EXPECT_EQ(std::memcmp(&after[cruising], &cleared, sizeof cleared), 0);
  const auto blasts = rows_of<sc::BlastRow>(mirror().blast_list());
  ASSERT_GE(blasts.size(), 4u);
  std::size_t flashes = 0;
  std::size_t empties = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const sc::BlastRow& b = blasts[i];
    EXPECT_EQ(b.tick, 101u);
    if (b.kind == sc::kBlastFlash) {
      ++flashes;
      ASSERT_LT(i + 1, blasts.size());
      EXPECT_EQ(blasts[i + 1].kind, sc::kBlastBall);
      EXPECT_EQ(b.position, before[slot].position) << "the patch tick is the row's tick";
      EXPECT_EQ(b.chain_word, before[slot].chain_word);
    }
    if (b.kind == sc::kBlastEmpty) {
      ++empties;
      EXPECT_EQ(b.chain_word, 0u);
    }
  }
  EXPECT_EQ(flashes, 1u);
  EXPECT_EQ(empties, 2u);
  EXPECT_EQ(mirror().blasts(), 4u);
}

// Nobody takes the blasts (as while the effects pipelines are still building): they stay in the
// blast list, a later frame's blasts follow them and the count covers both; once as many are
// waiting as the effects' ring holds, they are dropped and the list starts again at row 0.
TEST_F(MissilePassTest, BlastsNotYetTakenStayAndALaterFramesBlastsFollowThem) {
  launch(100, 2);
  test::build_jobs(*device_, jobs_);
  frame(100, 0.0f);
  scene::SceneChanges hit{scene::MissileGone{0, missile(101), 101}};
  ASSERT_TRUE(scene::apply(handle_, context(), 101, 0.0f, hit, {}, kNoTables));
  frame(101, 0.0f);
  ASSERT_EQ(mirror().blasts(), 2u);
  scene::SceneChanges shot_down{scene::MissileGone{3, missile(100), 102}};
  ASSERT_TRUE(scene::apply(handle_, context(), 102, 0.0f, shot_down, {}, kNoTables));
  frame(102, 0.0f);
  EXPECT_EQ(mirror().blasts(), 4u) << "the untaken two and the frame's two";
  const auto blasts = rows_of<sc::BlastRow>(mirror().blast_list());
  ASSERT_GE(blasts.size(), 4u) << "the list grew for the untaken and the pending blasts";
  struct Expected {
    std::uint32_t tick;
    std::uint32_t kind;
  };
  const Expected expected[] = {
      {101, sc::kBlastFlash}, {101, sc::kBlastBall}, {102, sc::kBlastEmpty}, {102, sc::kBlastEmpty}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(blasts[i].tick, expected[i].tick) << "row " << i;
    EXPECT_EQ(blasts[i].kind, expected[i].kind) << "row " << i;
  }

  mirror().set_blasts(kMaxUntakenBlasts);
  frame(103, 0.0f);
  EXPECT_EQ(mirror().blasts(), 0u);
}

// The effects pass is still building while the missile pass writes a hit's flash and ball, and
// through a quiet frame after: once built, it takes both into its ring, starting at its render time.
TEST_F(MissilePassTest, BlastsWrittenBeforeTheEffectsPassIsBuiltReachItsRing) {
  pass::Jobs effects_jobs;
  auto effects = effects::EffectsPass::make(context(), effects_jobs);
  ASSERT_TRUE(effects);
  const auto kind_rows = device_->create_buffer({"kind rows", 64, vk::BufferUsage::kStorage});
  const auto effect_kinds = device_->create_buffer({"effect kinds", 128, vk::BufferUsage::kStorage});
  const auto engines = device_->create_buffer({"engines", 32, vk::BufferUsage::kStorage});
  const std::array<std::uint32_t, 80> looks = quality::Tuning::defaults().effects;
  // A frame's missile pass, then its effects pass's scene half, as the renderer records them.
  const auto both = [&](std::uint64_t tick) {
    frame(tick, 0.0f);
    auto encoder = device_->create_command_encoder("effects");
    const pass::FrameScene scene{&handle_, &looks, view::RenderTime{tick, 0.0f}, nullptr, {}};
    effects->record_scene(context(), encoder, effects::KindRows{effect_kinds, engines, kind_rows}, scene, nullptr);
    device_->queue().submit(encoder.finish());
    device_->poll(vk::Wait::yes);
  };

  launch(100, 2);
  test::build_jobs(*device_, jobs_);
  both(100);
  scene::SceneChanges hit{scene::MissileGone{0, missile(101), 101}};
  ASSERT_TRUE(scene::apply(handle_, context(), 101, 0.0f, hit, {}, kNoTables));
  both(101);
  both(102);
  ASSERT_FALSE(effects->ready());
  test::build_jobs(*device_, effects_jobs);
  ASSERT_TRUE(effects->ready());
  both(103);

  const auto& ring = handle_.scene()->part<effects::scene::SceneEffects>().blast_ring();
  const auto bytes = read(vk::test::storage_copy(*device_, ring.get()), 0, ring.size());
  std::vector<sc::BlastEntry> entries(bytes.size() / sizeof(sc::BlastEntry));
  std::memcpy(entries.data(), bytes.data(), entries.size() * sizeof(sc::BlastEntry));
  std::multiset<std::uint32_t> kinds;
  for (const sc::BlastEntry& entry : entries) {
    if (entry.tick_word == 0) continue;
    kinds.insert(entry.kind);
    EXPECT_EQ(entry.tick_word, 104u) << "tick 101 is past at 103: it starts then";
  }
  EXPECT_EQ(kinds, (std::multiset<std::uint32_t>{sc::kBlastBall, sc::kBlastFlash}));
  EXPECT_EQ(mirror().blasts(), 0u) << "taken";
}

TEST_F(MissilePassTest, ATurretsRoundsAreLatchedOnceAtTheMuzzleLeadingTheirMissile) {
  launch(100, 2);
  test::build_jobs(*device_, jobs_);
  frame(100, 0.0f);
  // Ship 7 fires from its turret 0 at missile 101 from tick 100 (the kind's one turret, 4 m up).
  const std::vector<assets::mounts::Turret> turrets{{0, 0, 0, {0, 0, 0, 1}, {0.0f, 4.0f, 0.0f}, 0}};
  const std::vector<firing::KindMounts> mounts{{turrets, {}}};
  const std::vector<std::optional<scene::KindId>> models{std::nullopt};
  const InstalledKinds kinds{{}, nullptr, models, mounts};
  const auto& rows = handle_.scene()->rows();
  mirror().apply(scene::PdFired{proto::PdFire{proto::MountRef{ship(7), 0}, proto::PdSeries{missile(101), 100}}, 100},
                 100, 0.0f, rows, kinds);
  ASSERT_TRUE(mirror().sync_firings(context(), 100));
  ASSERT_EQ(mirror().firing_rows(), 1u);
  frame(100, 0.35f);  // 0.0175 s after the start: round 0 is latched against the missile as it is now…
  const auto missiles_then = rows_of<sc::MissileRow>(mirror().missile_table());
  frame(102, 0.5f);   // …and 0.125 s after: round 1 is latched; round 0 keeps the aim it was fired with

  const auto latches = rows_of<sc::RoundLatch>(mirror().round_latches());
  ASSERT_GE(latches.size(), 32u);
  const auto ships = handle_.scene()->rows().ship_rows();  // as the ship table holds them
  const auto missiles = rows_of<sc::MissileRow>(mirror().missile_table());
  const sc::FiringRow f = mirror().firings().rows()[0];
  const sc::ShipRow& shooter = ships[f.shooter_word - 1];
  for (std::uint32_t n = 0; n < 2; ++n) {
    const sc::MissileRow& target = (n == 0 ? missiles_then : missiles)[f.missile_word - 1];
    const sc::RoundLatch& latch = latches[n];
    EXPECT_EQ(latch.number_word, n + 1) << n;
    EXPECT_EQ(latch.generation, 1u);
    // The lead, in double: the round leaves the muzzle at the fire time and meets the missile after
    // the smallest positive s with |d + v s| = 3000 s.
    std::uint32_t tick = 0;
    float fraction = 0.0f;
    sc::round_fire_time(f, n, tick, fraction);
    const sc::ShipPlace place = sc::ship_place(shooter, tick, fraction);
    const sc::vec3 muzzle = place.metres + sc::rotate(place.rotation, sc::vec3_of(f.muzzle));
    const double t = sc::ship_time(shooter, tick, fraction);
    const double sv[3] = {shooter.velocity.x * double(sc::kVelocityStep) + shooter.acceleration.x * double(sc::kAccelerationStep) * t,
                          shooter.velocity.y * double(sc::kVelocityStep) + shooter.acceleration.y * double(sc::kAccelerationStep) * t,
                          shooter.velocity.z * double(sc::kVelocityStep) + shooter.acceleration.z * double(sc::kAccelerationStep) * t};
    const sc::vec3 to_target = sc::grid_metres(target.position, shooter.position) + sc::drawn_offset(target, tick, fraction);
    const double d[3] = {double(to_target.x) - muzzle.x, double(to_target.y) - muzzle.y, double(to_target.z) - muzzle.z};
    const double v[3] = {target.velocity.x - sv[0], target.velocity.y - sv[1], target.velocity.z - sv[2]};
    const double a = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - 9e6;
    const double b = d[0] * v[0] + d[1] * v[1] + d[2] * v[2];
    const double c = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double s = (-b - std::sqrt(b * b - a * c)) / a;  // a < 0: the positive root
    ASSERT_GT(s, 0.0);
    double aim[3] = {d[0] + v[0] * s, d[1] + v[1] * s, d[2] + v[2] * s};
    const double len = std::sqrt(aim[0] * aim[0] + aim[1] * aim[1] + aim[2] * aim[2]);
    for (double& x : aim) x /= len;
    EXPECT_NEAR(latch.velocity.x, sv[0] + 3000.0 * aim[0], 0.05) << n;
    EXPECT_NEAR(latch.velocity.y, sv[1] + 3000.0 * aim[1], 0.05) << n;
    EXPECT_NEAR(latch.velocity.z, sv[2] + 3000.0 * aim[2], 0.05) << n;
    sc::GridPos start{};
    ASSERT_TRUE(sc::grid_moved(shooter.position, muzzle, start));
    EXPECT_EQ(latch.start, start) << n;
  }
  EXPECT_EQ(latches[2].number_word, 0u) << "round 2 is not fired yet";
}

}  // namespace
}  // namespace vey_render::missiles
