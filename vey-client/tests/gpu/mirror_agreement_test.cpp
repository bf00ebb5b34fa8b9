// The missile mirror flies on the GPU as the picture's catch-up flies on the CPU: salvos caught up
// to tick N and handed to the scene, then stepped frame by frame by the missile pass to N + 40,
// equal bit for bit at every tick to the catch-up's step (`LiveChain::fly`) carried on from N;
// and a client that falls behind (8 ticks a frame, or 64 ticks in one frame) ends where one that
// steps a tick a frame does.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "protocol/src/live_chain.hpp"
#include "shader-common/tests/flight_fixture.hpp"
#include "vey-render/src/face/gpu.hpp"
#include "vey-render/src/face/testing.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_client::play::mirror_agreement {
namespace {

namespace proto = vey_protocol;
namespace sc = vey_shader_common;
namespace vr = vey_render;
using proto::Tick;

const vr::assets::KindTables kNoTables{};
const vr::scene::KindNamed kNoKinds = [](const proto::AssetName&) -> std::optional<vr::scene::KindId> {
  return std::nullopt;
};

constexpr Tick kN = 200;          // the catch-up's tick
constexpr Tick kLaunch = 150;     // the salvos' launch
constexpr Tick kSteps = 40;

proto::ShipId ship(std::uint64_t id) { return *proto::ShipId::make(id); }
proto::MissileId missile(std::uint64_t id) { return *proto::MissileId::make(id); }
proto::Ranged<proto::AboveZero> above(float v) { return *proto::Ranged<proto::AboveZero>::make(v); }

sc::MotionSegment segment(int x, int vx, int ax) {
  sc::MotionSegment s{};
  s.orientation = *sc::Orientation::round(sc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  s.position = sc::GridPos{x, 6400, -3200};
  s.velocity = sc::Fixed<sc::ShipVelocity>(vx, 320, 0);
  s.acceleration = sc::Fixed<sc::ShipAcceleration>(ax, 0, 200);
  return s;
}

// One member as the catch-up hands it over at N, and how the CPU flies it on from there.
struct Member {
  std::uint64_t id;
  std::uint64_t chain;
  sc::MissileState state;
  std::optional<sc::LaunchState> launcher;
  proto::LiveChain live;
  std::optional<sc::TargetMotion> fallback;
  std::optional<Tick> burnout;
};

struct SalvoCase {
  std::uint64_t first;
  std::uint32_t count;
  std::uint64_t target;  // ship id; 99 is never seen (a lost target)
  std::optional<vr::scene::FrozenMotion> freeze;
};

class MirrorAgreement : public vr::vk::test::GpuMemoryTest {
 protected:
  void SetUp() override {
    GpuMemoryTest::SetUp();
    if (HasFatalFailure()) return;
    auto made = vr::missiles::MissilePass::make(context(), jobs_);
    ASSERT_TRUE(made);
    pass_.emplace(std::move(*made));
    vr::test::build_jobs(*device_, jobs_);
  }

  // The scene, its salvos and their members caught up to N (each flown on the CPU from its launch).
  void open(std::uint32_t big_salvo) {
    handle_ =
        vr::scene::SceneHandle(*vr::scene::Scene::open(context(), nullptr, kNoKinds, vr::renderer::scene_parts()));
    members_.clear();
    vr::scene::SceneChanges changes;
    changes.push_back(vr::scene::ClassWeapons{
        proto::Launcher{1, 5.0f, above(1.0f), *proto::NonZeroU16::make(8), above(1.0f), flight_}, std::nullopt,
        std::nullopt, proto::ClassId{0}});
    const auto appear = [&](std::uint64_t id, sc::MotionSegment s) {
      changes.push_back(vr::scene::ShipAppeared{proto::ShipAppears{ship(id), proto::ClassId{0}, proto::Team::Alpha,
                                                                   proto::owner::Station{}, *proto::NonZeroU16::make(1)}});
      changes.push_back(vr::scene::ShipMoved{ship(id), 100, vr::scene::ShipMotion{100, s}});
    };
    appear(1, segment(0, 0, 0));
    const sc::MotionSegment accelerating = segment(1'280'000, -2000, 900);
    appear(7, accelerating);
    const sc::MotionSegment frozen = segment(-640'000, 1500, 0);

    const std::vector<SalvoCase> salvos{
        {1000, 4, 7, vr::scene::FrozenMotion{kLaunch, vr::scene::ShipMotion{90, frozen}}},  // a given target
        {2000, 4, 7, std::nullopt},                                                          // an accelerating ship
        {3000, 3, 99, std::nullopt},                                                         // a lost target
        {4000, big_salvo, 7, std::nullopt},
    };
    for (const SalvoCase& s : salvos) {
      // Salvo 2000 launches a member every 15 ticks: its fourth leaves 5 ticks before N.
      const std::uint32_t interval = s.first == 2000 ? 15 : 0;
      const proto::Launch launch{ship(1), *proto::MissileIdBlock::make(s.first, s.count), ship(s.target), kLaunch, interval, 0,
                                 *proto::Direction::of(0.0f, 0.0f, 1.0f), false};
      changes.push_back(vr::scene::ChainLaunched{vr::scene::SceneChain{
          .kind = s.freeze ? vr::scene::SceneChain::Kind::Frozen : vr::scene::SceneChain::Kind::Launched,
          .freeze = s.freeze,
          .chain = proto::LaunchChain{launch, std::nullopt},
          .tick = kLaunch,
          .class_id = proto::ClassId{0},
          .team = proto::Team::Alpha,
          .target = ship(s.target)}});
      for (std::uint32_t k = 0; k < s.count; ++k) {
        Member m{s.first + k, s.first, {}, std::nullopt, proto::LiveChain{std::nullopt}, std::nullopt, std::nullopt};
        if (s.freeze) m.live.target = sc::TargetMotion{90, frozen};
        if (s.target == 7) m.fallback = sc::TargetMotion{100, accelerating};
        // A member launched 5 ticks before N is still in its guidance window, beside its launcher.
        const bool young = s.first == 2000 && k == 3;
        const Tick launched_at = kLaunch + Tick{interval} * k;
        sc::MotionSegment launcher = segment(0, 0, 0);
        auto first = sc::launch(static_cast<std::uint32_t>(launched_at), launcher, static_cast<std::uint32_t>(launched_at),
                                sc::LaunchCell{sc::float3_of(sc::vec3(0, 0, 2)), sc::float3_of(sc::vec3(0, 0, 1))},
                                sc::vec3(20, 8, 8), flight_, 3000.0f, sc::vec4(0, 1, 0, 0));
        ASSERT_TRUE(first);
        m.state = first->first;
        m.launcher = first->second;
        if (!young) m.state.velocity = sc::float3_of(sc::vec3(150.0f + float(k), 20.0f, -40.0f + float(k % 7)));
        for (Tick t = launched_at; t < kN; ++t) (void)fly(m, t + 1);
        if (s.first == 1000 && k == 1) m.burnout = kN + 10;  // an event inside the run
        const std::uint32_t age = static_cast<std::uint32_t>(kN + 1) - m.state.launch_tick;
        std::optional<sc::LaunchState> in_force;
        if (m.launcher && age <= sc::window_ticks(flight_)) in_force = m.launcher;
        changes.push_back(vr::scene::VolleyFlying{vr::scene::Flying{
            .freeze = s.freeze, .launcher = in_force, .state = m.state, .missile = missile(m.id),
            .chain = missile(m.chain), .target = ship(s.target), .at = kN, .class_id = proto::ClassId{0},
            .team = proto::Team::Alpha, .launch_tick = static_cast<std::uint32_t>(launched_at)}});
        members_.push_back(m);
      }
    }
    ASSERT_TRUE(vr::scene::apply(handle_, context(), static_cast<std::uint32_t>(kN), 0.0f, changes, {}, kNoTables));
    // The burnout arrives as a change of its own, as the picture sends it.
    changes.push_back(vr::scene::MissileBurnout{missile(1001), kN + 10});
    ASSERT_TRUE(vr::scene::apply(handle_, context(), static_cast<std::uint32_t>(kN), 0.0f, changes, {}, kNoTables));
  }

  // The catch-up's step to `tick`, with the burnout applied first, as the catch-up does.
  std::uint32_t fly(Member& m, Tick tick) {
    if (m.burnout && *m.burnout <= tick - 1) m.state.phase = sc::kPhaseSpent;
    return m.live.fly(m.state, flight_, m.launcher, m.fallback, static_cast<std::uint32_t>(tick));
  }

  void frame(Tick tick) {
    const auto ready = pass_->kernels();
    ASSERT_TRUE(ready);
    auto encoder = device_->create_command_encoder("frame");
    auto& scene = *handle_.scene();
    ASSERT_TRUE(pass_->record(context(), encoder, &*ready, scene.part<vr::missiles::Mirror>(), scene.ship_table().get(),
                              vr::view::RenderTime{tick, 0.0f}, nullptr));
    device_->queue().submit(encoder.finish());
    device_->poll(vr::vk::Wait::yes);
  }

  std::vector<sc::MissileRow> rows() {
    const auto& table = handle_.scene()->part<vr::missiles::Mirror>().missile_table();
    const auto bytes = read(table.get(), 0, table.size());
    std::vector<sc::MissileRow> out(bytes.size() / sizeof(sc::MissileRow));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(sc::MissileRow));
    return out;
  }

  std::uint32_t slot(const Member& m) {
    return *handle_.scene()->part<vr::missiles::Mirror>().ledger().read().missile_slot(missile(m.id));
  }

  sc::MissileFlight flight_ = sc::testing::test_flight();
  vr::pass::Jobs jobs_;
  std::optional<vr::missiles::MissilePass> pass_;
  vr::scene::SceneHandle handle_;
  std::vector<Member> members_;
};

TEST_F(MirrorAgreement, SalvosCaughtUpToNFlyOnAsTheCatchUpsStepTickByTick) {
  open(64);
  std::size_t compared = 0;
  for (Tick render = kN; render < kN + kSteps; ++render) {
    frame(render);
    const auto gpu = rows();
    for (Member& m : members_) {
      (void)fly(m, render + 1);
      const sc::MissileRow& row = gpu[slot(m)];
      ASSERT_EQ(row.row_tick, static_cast<std::uint32_t>(render + 1)) << m.id;
      const sc::MissileState on_gpu = sc::missile_state_of(row);
      ASSERT_EQ(std::memcmp(&on_gpu, &m.state, sizeof on_gpu), 0)
          << "missile " << m.id << " at tick " << render + 1 << ": phase " << on_gpu.phase << " vs " << m.state.phase;
      ++compared;
    }
  }
  EXPECT_EQ(compared, std::size_t{kSteps} * (4 + 4 + 3 + 64));
}

TEST_F(MirrorAgreement, EightTicksAFrameAndOneFrameOf64TicksEndWhereOneTickAFrameEnds) {
  std::map<std::uint64_t, sc::MissileRow> one_a_frame;
  open(8);
  for (Tick render = kN; render < kN + 64; ++render) frame(render);
  auto gpu = rows();
  for (const Member& m : members_) one_a_frame[m.id] = gpu[slot(m)];

  for (const Tick stride : {Tick{8}, Tick{64}}) {
    open(8);
    for (Tick render = kN + stride - 1; render < kN + 64; render += stride) frame(render);
    gpu = rows();
    for (const Member& m : members_) {
      // A frame plans its last 8 ticks only: the burnout 10 ticks after N goes out with the first
      // of them, 57 ticks on, so in one 64-tick frame that member burns out early (by design; at 8
      // ticks a frame every event keeps its tick).
      if (stride == 64 && m.burnout) continue;
      const sc::MissileRow& row = gpu[slot(m)];
      EXPECT_EQ(row.row_tick, static_cast<std::uint32_t>(kN + 64)) << "stride " << stride << " missile " << m.id;
      EXPECT_EQ(std::memcmp(&row, &one_a_frame[m.id], sizeof row), 0) << "stride " << stride << " missile " << m.id;
    }
  }
}

}  // namespace
}  // namespace vey_client::play::mirror_agreement
