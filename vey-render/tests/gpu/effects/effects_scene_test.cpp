// The effects pass's scene half on the device, over an opened scene: what a quiet frame records,
// the blast ring fed from the missile pass's blast list, and the ribbon samples filled in after a
// gap or wiped after a longer one, each read back and checked against figures worked here.
#include "vey-render/src/effects/pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shader-common/src/effects.hpp"
#include "vey-render/src/assets/assets.hpp"
#include "vey-render/src/effects/scene/scene_effects.hpp"
#include "vey-render/src/gpu_tables/grow_table.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/scene/records/descriptors.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"

namespace vey_render::effects {
namespace {

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;

class EffectsSceneTest : public vey_render::test::GpuPassTest<EffectsPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    if (HasFatalFailure()) return;
    build_pipelines();
    auto opened = vey_render::scene::Scene::open(
        context(), nullptr,
        [](const vey_protocol::AssetName&) -> std::optional<vey_render::scene::KindId> { return std::nullopt; },
        renderer::scene_parts());
    ASSERT_TRUE(opened);
    handle_.emplace(std::move(*opened));
    kind_rows_.emplace(device_->create_buffer({"kind rows", 64, vk::BufferUsage::kStorage}));
    effect_kinds_.emplace(device_->create_buffer({"effect kinds", 128, vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst}));
    engines_.emplace(device_->create_buffer({"engines", 32, vk::BufferUsage::kStorage}));
  }

  vey_render::scene::Scene& scene() { return *handle_->scene(); }

  // One frame's scene half at `tick`, submitted; the command lines it recorded.
  std::vector<std::string> frame(std::uint64_t tick, float fraction = 0.0f, timing::ViewTiming* timing = nullptr) {
    auto log = std::make_shared<vk::testing::CommandLog>();
    vk::testing::log_commands(*device_, log);
    auto encoder = device_->create_command_encoder("frame");
    const pass::FrameScene f{&*handle_, &looks_, view::RenderTime{tick, fraction}, nullptr, {}};
    pass_->record_scene(context(), encoder, KindRows{*effect_kinds_, *engines_, *kind_rows_}, f, timing);
    device_->queue().submit(encoder.finish());
    vk::testing::log_commands(*device_, nullptr);
    return log->lines();
  }

  template <class Row>
  std::vector<Row> rows_of(const vk::Buffer& buffer) {
    const auto bytes = read(vk::test::storage_copy(*device_, buffer), 0, buffer.size());
    std::vector<Row> rows(bytes.size() / sizeof(Row));
    std::memcpy(rows.data(), bytes.data(), rows.size() * sizeof(Row));
    return rows;
  }

  std::optional<vey_render::scene::SceneHandle> handle_;
  std::array<std::uint32_t, 80> looks_ = quality::Tuning::defaults().effects;
  std::optional<vk::Buffer> kind_rows_;
  std::optional<vk::Buffer> effect_kinds_;
  std::optional<vk::Buffer> engines_;
};

bool mentions(const std::vector<std::string>& lines, std::string_view what) {
  for (const auto& l : lines)
    if (l.find(what) != std::string::npos) return true;
  return false;
}

// Without new blasts, beams, cleared slots or ship rows the scene half records no pass at all; a
// single new blast is enough for one.
TEST_F(EffectsSceneTest, AQuietFrameRecordsNothing) {
  EXPECT_FALSE(mentions(frame(100), "begin_compute_pass"));
  const sc::BlastRow flash{{0, 0, 0}, 100, 0, 1, {0, 0}};
  device_->queue().write_buffer(scene().part<missiles::Mirror>().blast_list().get(), 0,
                                std::as_bytes(std::span(&flash, 1)));
  scene().part<missiles::Mirror>().set_blasts(1);
  const auto lines = frame(101);
  EXPECT_TRUE(mentions(lines, "begin_compute_pass effects"));
  EXPECT_EQ(scene().part<missiles::Mirror>().blasts(), 0u) << "the pass took the frame's blasts";
  EXPECT_FALSE(mentions(frame(102), "begin_compute_pass")) << "and the next quiet frame records nothing again";
}

// With the view's timing the compute pass "effects" writes the EffectsScene stage's two slots and
// no others; a quiet frame writes none.
TEST_F(EffectsSceneTest, TheComputePassTimesTheEffectsSceneStage) {
  auto opened = timing::ViewTiming::open(context());
  ASSERT_TRUE(opened);
  if (!*opened) GTEST_SKIP() << "the device has no timestamp queries";
  timing::ViewTiming& timing = **opened;
  frame(100, 0.0f, &timing);
  EXPECT_TRUE(timing.written().none()) << "a quiet frame";
  const sc::BlastRow flash{{0, 0, 0}, 100, 0, 1, {0, 0}};
  device_->queue().write_buffer(scene().part<missiles::Mirror>().blast_list().get(), 0,
                                std::as_bytes(std::span(&flash, 1)));
  scene().part<missiles::Mirror>().set_blasts(1);
  frame(101, 0.0f, &timing);
  const auto stage = 2 * static_cast<std::size_t>(quality::Stage::EffectsScene);
  EXPECT_TRUE(timing.written()[stage] && timing.written()[stage + 1]);
  EXPECT_EQ(timing.written().count(), 2u);
}

// A flash enters the ring at the blast cursor and starts at the later of its tick and the render
// time; once the cursor has wrapped back to that row, a blast of kind 2 leaves it empty.
TEST_F(EffectsSceneTest, ABlastOfKindTwoLeavesAnEmptyRingRow) {
  const sc::BlastRow flash{{128, -256, 384}, 99, 0, 1, {0, 0}};
  device_->queue().write_buffer(scene().part<missiles::Mirror>().blast_list().get(), 0,
                                std::as_bytes(std::span(&flash, 1)));
  scene().part<missiles::Mirror>().set_blasts(1);
  ASSERT_TRUE(mentions(frame(100, 0.25f), "dispatch"));
  auto ring = rows_of<sc::BlastEntry>(scene().part<effects::scene::SceneEffects>().blast_ring().get());
  EXPECT_EQ(ring[0].position, (sc::GridPos{128, -256, 384}));
  EXPECT_EQ(ring[0].tick_word, 101u) << "tick 99 is past: it starts at the render tick";
  EXPECT_EQ(ring[0].tick_fraction, 0.25f);
  EXPECT_EQ(ring[0].kind, 1u);

  // The cursor moves 8191 rows on and wraps from 8191 to 0.
  EXPECT_EQ(scene().part<effects::scene::SceneEffects>().take(context(), 8191).blast_cursor, 1u);
  const sc::BlastRow empty{{128, -256, 384}, 105, 0, 2, {0, 0}};
  device_->queue().write_buffer(scene().part<missiles::Mirror>().blast_list().get(), 0,
                                std::as_bytes(std::span(&empty, 1)));
  scene().part<missiles::Mirror>().set_blasts(1);
  ASSERT_TRUE(mentions(frame(105), "dispatch"));
  ring = rows_of<sc::BlastEntry>(scene().part<effects::scene::SceneEffects>().blast_ring().get());
  const std::vector<std::byte> zero(sizeof(sc::BlastEntry));
  EXPECT_EQ(std::memcmp(&ring[0], zero.data(), zero.size()), 0);
}

// One take of more blasts than the ring holds (a frame ending that many missiles): the oldest are
// passed over, one lane writing each row, so every row holds the blast that would have entered it
// last had they entered one after another, and the cursor ends where the count puts it.
TEST_F(EffectsSceneTest, MoreBlastsThanTheRingHoldsLeaveTheNewestInEveryRow) {
  constexpr std::uint32_t kOver = 300;
  constexpr std::uint32_t kBlasts = scene::kBlastRows + kOver;
  // The mirror grows its list for a frame's pending patches; here it is grown as that would.
  auto& list = const_cast<gpu_tables::Table&>(scene().part<missiles::Mirror>().blast_list());
  ASSERT_TRUE(gpu_tables::grow_table(context(), list, vey_render::scene::kBlastList, kBlasts));
  std::vector<sc::BlastRow> rows(kBlasts);
  for (std::uint32_t i = 0; i < kBlasts; ++i) rows[i] = sc::BlastRow{{static_cast<std::int32_t>(i), 0, 0}, 200, 0, 1, {0, 0}};
  device_->queue().write_buffer(list.get(), 0, std::as_bytes(std::span(rows)));
  scene().part<missiles::Mirror>().set_blasts(kBlasts);
  const auto lines = frame(200);
  EXPECT_TRUE(mentions(lines, "dispatch 128 1 1")) << "a lane a ring row, 64 to a group";
  EXPECT_FALSE(mentions(lines, "dispatch 133 1 1")) << "no lane for a blast passed over";
  const auto ring = rows_of<sc::BlastEntry>(scene().part<effects::scene::SceneEffects>().blast_ring().get());
  ASSERT_EQ(ring.size(), scene::kBlastRows);
  std::uint32_t wrong = 0;
  for (std::uint32_t r = 0; r < ring.size(); ++r) {
    const std::int32_t newest = static_cast<std::int32_t>(r < kOver ? r + scene::kBlastRows : r);
    if (ring[r].position.x != newest || ring[r].kind != 1u) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(scene().part<effects::scene::SceneEffects>().take(context(), 0).blast_cursor, kOver);
}

// A ship pushing at full throttle: its samples every two ticks, intensities eased towards 1 by the
// look's weight of 0.45. Up to 20 missed samples are filled in; a gap of 21 wipes the ring and
// restarts it dark.
TEST_F(EffectsSceneTest, TwentyMissedRibbonSamplesAreFilledAndTwentyOneWipeTheRing) {
  sc::ShipRow ship{};
  ship.position = {1000, 0, 0};
  ship.start_tick = 100;
  ship.acceleration.x = 12 * 256;  // 12 m/s² forward: full throttle
  ship.orientation.largest = 3;
  ship.live = 1;
  ship.kind_word = 1;
  device_->queue().write_buffer(scene().ship_table().get(), 0, std::as_bytes(std::span(&ship, 1)));
  handle_->ship_rows = 1;
  ASSERT_TRUE(gpu_tables::grow_table(context(), scene().part<effects::scene::SceneEffects>().ribbon_rings(),
                                     vey_render::scene::kRibbonRings, 41));
  const auto ribbons = [&] {
    return rows_of<sc::RibbonSample>(scene().part<effects::scene::SceneEffects>().ribbon_rings().get());
  };
  const auto holds = [](const sc::RibbonSample& r, std::uint32_t m) { return (r.stamp & 0xFFFFFFu) == m + 1; };

  frame(100);  // sample 50, the first: dark
  auto rows = ribbons();
  ASSERT_TRUE(holds(rows[50 % 41], 50));
  EXPECT_EQ(rows[50 % 41].stamp >> 24, 0u);

  frame(140);  // sample 70: 51 to 70 filled in
  rows = ribbons();
  std::uint32_t byte = 0;
  for (std::uint32_t m = 51; m <= 70; ++m) {
    byte = std::uint32_t(std::nearbyint(std::clamp(float(byte) / 255.0f * 0.55f + 0.45f, 0.0f, 1.0f) * 255.0f));
    ASSERT_TRUE(holds(rows[m % 41], m)) << m;
    EXPECT_EQ(rows[m % 41].stamp >> 24, byte) << m;
  }
  // At tick 120, a second after the row's start: 6 m forward of the row's position, 768 steps.
  EXPECT_EQ(rows[60 % 41].position, (sc::GridPos{1000 + 768, 0, 0}));
  EXPECT_EQ(rows[60 % 41].rotation[3], 1.0f);

  frame(182);  // sample 91: 21 after 70, nothing to fill from
  rows = ribbons();
  for (std::uint32_t r = 0; r < 41; ++r) {
    if (r == 91 % 41) continue;
    EXPECT_EQ(rows[r].stamp, 0u) << r;
  }
  ASSERT_TRUE(holds(rows[91 % 41], 91));
  EXPECT_EQ(rows[91 % 41].stamp >> 24, 0u);
}


namespace proto = vey_protocol;
namespace records = vey_render::scene;

proto::ShipId ship_id(std::uint64_t id) { return *proto::ShipId::make(id); }

// Five ships of one shielded kind (20 m spheres) on a line along +x: the shooter (ship 1) at 0 m,
// two of its side's ships at 300 m and 600 m, the target of the other side at 1000 m, and one of
// the shooter's side at 2 m, round the beam's tail. A hit beam from the shooter runs to the
// target's shield at 980 m, so the nearer blocker's shield, entered at 280 m, cuts it to 280 / 980
// of its way; the far one and the one round its tail change nothing.
TEST_F(EffectsSceneTest, ABeamStopsAtTheNearerOfTwoShieldsAndNotAtOneRoundItsTail) {
  sc::EffectKindRow shielded{};
  shielded.semi_axes = {20.0f, 20.0f, 20.0f};
  device_->queue().write_buffer(*effect_kinds_, 0, std::as_bytes(std::span(&shielded, 1)));
  records::SceneChanges changes{records::ClassModel{0, proto::ClassId{0}}};
  const std::pair<std::uint64_t, float> ships[] = {{1, 0.0f}, {2, 300.0f}, {3, 600.0f}, {4, 1000.0f}, {5, 2.0f}};
  for (const auto& [id, x] : ships) {
    changes.push_back(records::ShipAppeared{proto::ShipAppears{ship_id(id), proto::ClassId{0},
                                                               id == 4 ? proto::Team::Bravo : proto::Team::Alpha,
                                                               proto::owner::Station{}, *proto::NonZeroU16::make(1)}});
    sc::MotionSegment s{};
    s.orientation.largest = 3;
    s.position = sc::GridPos{int(x * 128.0f), 0, 0};
    changes.push_back(records::ShipMoved{ship_id(id), 100, records::ShipMotion{100, s}});
  }
  records::PendingRows pending;
  ASSERT_TRUE(scene().apply(context(), 100, 0.0f, changes, pending, {}, assets::KindTables{}));
  // The beam goes straight to the effects, with a laser mount at the kind's origin.
  const std::vector<vey_asset::body::MountFrame> mounts{{sc::vec3(0, 0, 0), sc::vec4(0, 0, 0, 1)}};
  const std::vector<std::span<const vey_asset::body::MountFrame>> lasers{mounts};
  scene().part<effects::scene::SceneEffects>().apply(
      context(), records::BeamShot{100, {ship_id(1), 0}, ship_id(4), true}, 100, 0.0f, scene().rows(), lasers);
  handle_->refresh();
  ASSERT_EQ(handle_->ship_rows, 5u);
  const auto lines = frame(100);
  ASSERT_TRUE(mentions(lines, "dispatch"));
  const auto beams = rows_of<sc::BeamEntry>(scene().part<effects::scene::SceneEffects>().beam_ring().get());
  EXPECT_EQ(beams[0].shooter_word, 1u);
  EXPECT_EQ(beams[0].target_word, 4u);
  EXPECT_NEAR(beams[0].drawn_fraction, 280.0f / 980.0f, 1e-5f);
}

}  // namespace
}  // namespace vey_render::effects
