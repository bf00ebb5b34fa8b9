// The trail pool on the device, frame by frame against a CPU model of its kernels (rings and
// owners compared as multisets): nothing is recorded before the kernels or without missile rows;
// admission from the largest bucket down with the lowest slots at the threshold and off-screen
// wants last; a reused missile row; the fade of a released ring; a trail that restarts after a
// gap; the turn that stores a joint; a full ring dropping its least joint; a refused growth.
#include "vey-render/src/smoke/trails/pass.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "vey-common/tests/logging/capture.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/reference/trails_reference.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::smoke::trails {
namespace {

namespace sc = vey_shader_common;
using reference::ModelRing;
using sc::vec3;

// Runs the trail pool in lockstep with a CPU model. A test edits the missile rows and calls frame,
// which uploads them, records and submits the pass, waits for the device and then advances the
// model by the same time with the sizes the pool really has. expect_model reads rings, joints,
// owners and counts back and compares them with the model. Because rings carry state from frame to
// frame, the two must see the same sequence of frames, and nothing is recorded until build_jobs
// has built the kernels. The remaining tests check the time step and the workgroup counts as plain
// functions.
constexpr std::uint64_t kMib = 1024ull * 1024;

// The smoke settings are an array of 32-bit words, so a float goes in as its bit pattern.
std::uint32_t f(float x) { return std::bit_cast<std::uint32_t>(x); }

// A boosting missile of chain 0 launched at tick 60, at `metres` from the origin.
sc::MissileRow missile(vec3 metres, vec3 velocity, std::uint32_t tick, std::uint32_t phase = 1,
                       std::uint32_t launch = 60) {
  sc::MissileRow r{};
  // Grid positions are whole numbers of 1/128 m: 300 m becomes 38,400, and anything finer is
  // rounded to the nearest step.
  r.position = sc::GridPos{static_cast<int>(std::lround(metres.x * 128)), static_cast<int>(std::lround(metres.y * 128)),
                           static_cast<int>(std::lround(metres.z * 128))};
  r.row_tick = tick;
  r.velocity = sc::float3_of(velocity);
  r.phase = phase;
  r.start_tick = launch;
  // The chain index plus one, so 1 is chain 0. A row with 0 here holds no missile, which is how a
  // later test lets missiles leave.
  r.chain_word = 1;
  return r;
}

// Metres ahead of the eye (along −z) that rank in a bucket: 150 → 26, 300 → 25, 600 → 24; behind → 0.
vec3 ahead(float metres) { return vec3(0.0f, 0.0f, -metres); }
// Positive z lies behind the eye, so a missile here is off-screen.
const vec3 kBehind(0.0f, 0.0f, 400.0f);
// 20 m/s, which is 1 m in a tick of 0.05 s.
const vec3 kForward(0.0f, 0.0f, -20.0f);

class TrailsPassTest : public vk::test::GpuMemoryTest {
 protected:
  void SetUp() override {
    GpuMemoryTest::SetUp();
    if (HasFatalFailure()) return;
    pass_.emplace(*TrailsPass::make(context(), jobs_));
    trails_.emplace(*SceneTrails::make(context()));
    chains_.resize(1);
    chains_[0].flight.boost_acceleration = 200.0f;
    chains_[0].flight.cruise_acceleration = 50.0f;
    chains_[0].flight.rise_acceleration = 20.0f;
    // An index plus one again: this chain uses kinds_[0].
    chains_[0].kind_word = 1;
    kinds_.resize(1);
    kinds_[0].centre = sc::float3_of(vec3(0.5f, 0.0f, 0.0f));
    // The centre lies 0.5 m ahead of the origin and the radius is 2 m, so the rear end is at 0.5 −
    // 2 = −1.5 m.
    kinds_[0].radius = 2.0f;  // the nozzle 1.5 m behind the missile's origin
    view_ = sc::View::make({0, 0, 0}, sc::vec4(0, 0, 0, 1), 0, 0.0f, 1.0f, 1280.0f, 720.0f, 0.5f);
    smoke_ = quality::Tuning::defaults().trail;
  }

  vk::Buffer table(std::string_view label, std::span<const std::byte> bytes, std::size_t row_bytes) {
    // At least one row long, so that a scene without rows still gets a buffer to bind; in that
    // case nothing is written to it.
    auto buffer = device_->create_buffer(
        {std::string(label), std::max<std::size_t>(bytes.size(), row_bytes), vk::test::kStorage});
    if (!bytes.empty()) device_->queue().write_buffer(buffer, 0, bytes);
    return buffer;
  }

  // One recording at (tick, fraction) over the fixture's rows (`rows`: the scene's missile row
  // count, the rows held unless said), then the model's frame with the sizes the pass used.
  void frame(std::uint64_t tick, float fraction = 0.0f, std::optional<std::uint64_t> rows = std::nullopt,
             timing::ViewTiming* timing = nullptr) {
    view_.tick = static_cast<std::uint32_t>(tick);
    view_.fraction = fraction;
    // `rows` changes only the count given to the pass. The tables still hold the fixture's rows,
    // so a count of 0 tests the count and not an empty buffer.
    const std::uint64_t n = rows.value_or(missiles_.size());
    const auto missiles = table("missile table", std::as_bytes(std::span(missiles_)), sizeof(sc::MissileRow));
    const auto chains = table("chain table", std::as_bytes(std::span(chains_)), sizeof(sc::ChainRow));
    const auto kinds = table("kind rows", std::as_bytes(std::span(kinds_)), sizeof(sc::KindRow));
    auto encoder = device_->create_command_encoder("frame");
    pass_->record(context(), encoder, *trails_, {missiles, chains, kinds, n}, {tick, fraction}, view_, smoke_, timing);
    device_->queue().submit(encoder.finish());
    // Waits for the frame to finish, so the read-backs that follow see its results.
    device_->poll(vk::Wait::yes);
    // The pass stores its time only when it records. Without this check the model would step
    // through a frame the GPU skipped, and the two would drift apart.
    if (n > 0 && trails_->last_time() == view::RenderTime{tick, fraction}) {
      // Taken after recording and from the pool itself, so that after a refused growth the model
      // admits under the same limits as the GPU.
      const PoolSizes sizes = usable_sizes(trails_->pool().read(), n);
      model_.frame({missiles_, chains_, kinds_}, {tick, fraction}, sizes.rings, sizes.owners, smoke_, view_);
    }
  }

  // The memory line refuses anything above `bytes` from now on.
  void allow_only(std::uint64_t bytes) {
    // `bytes` must not exceed 1 MiB, or the unsigned subtraction wraps. With 1024 the two figures
    // lie 256 MiB and 1024 bytes apart.
    vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{256 * kMib + kMib, kMib - bytes});
    // Made again after the figures are faked, so that it is built from them.
    memory_.emplace(memory::Memory::of(*device_));
  }

  std::vector<std::uint32_t> words(const vk::Buffer& buffer) {
    const auto bytes = read(vk::test::storage_copy(*device_, buffer), 0, buffer.size());
    std::vector<std::uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }
  // One word a missile slot: the ring index plus one, or 0 for a slot without a ring.
  std::vector<std::uint32_t> owners() { return words(trails_->pool().read().owners.get()); }
  sc::TrailCounts counts() {
    const auto w = words(trails_->counts());
    // The words follow the field order: free rings, threshold, leftover, above.
    return {w[0], w[1], w[2], w[3]};
  }

  // The rings in use on the GPU, each with its stored joints oldest first, by ring index.
  std::vector<std::optional<ModelRing>> gpu_rings() {
    const Pool& pool = trails_->pool().read();
    const auto ring_bytes = read(pool.rings.get(), 0, pool.rings.size());
    const auto joint_bytes = read(pool.joints.get(), 0, pool.joints.size());
    std::vector<sc::TrailRing> rings(ring_bytes.size() / sizeof(sc::TrailRing));
    std::memcpy(rings.data(), ring_bytes.data(), rings.size() * sizeof(sc::TrailRing));
    std::vector<sc::TrailJoint> joints(joint_bytes.size() / sizeof(sc::TrailJoint));
    std::memcpy(joints.data(), joint_bytes.data(), joints.size() * sizeof(sc::TrailJoint));
    std::vector<std::optional<ModelRing>> out(rings.size());
    for (std::size_t r = 0; r < rings.size(); ++r) {
      const sc::TrailRing& g = rings[r];
      // The flag alone decides whether a ring counts. A free one stays an empty entry, so the
      // position in the result is still the ring index.
      if ((g.flags & sc::kTrailInUse) == 0) {
        EXPECT_EQ(g.owner, 0u) << "a free ring is zero, ring " << r;
        continue;
      }
      ModelRing m{g.origin, g.base_tick, g.seed, g.flags, g.owner, g.owner_launch, g.release_time, g.head_joint, {}};
      // Each ring owns 32 joints in a row and uses them as a circle from `head` on. With a head of
      // 30, the fourth joint is at (30 + 3) % 32 = 1. Unrolling it here lets the comparison ignore
      // where the circle starts.
      for (std::uint32_t k = 0; k < g.count; ++k) m.joints.push_back(joints[32 * r + (g.head + k) % 32]);
      out[r] = std::move(m);
    }
    return out;
  }

  static void expect_joint(const sc::TrailJoint& got, const sc::TrailJoint& want, const std::string& where) {
    EXPECT_NEAR(got.position.x, want.position.x, 1e-3f) << where;
    EXPECT_NEAR(got.position.y, want.position.y, 1e-3f) << where;
    EXPECT_NEAR(got.position.z, want.position.z, 1e-3f) << where;
    // Time is compared exactly, while the computed values get a tolerance for the rounding that
    // may differ between GPU and CPU.
    EXPECT_EQ(got.time, want.time) << where;
    EXPECT_NEAR(got.thrust, want.thrust, 1e-6f) << where;
    EXPECT_NEAR(got.speed, want.speed, 1e-3f) << where;
    EXPECT_NEAR(got.direction_a, want.direction_a, 1e-6f) << where;
    EXPECT_NEAR(got.direction_b, want.direction_b, 1e-6f) << where;
  }

  // The GPU's rings equal the model's as a multiset (paired by seed, base tick and flags), the
  // same slots hold rings and each holds the ring of the same seed; the admission counts agree.
  void expect_model() {
    auto gpu = gpu_rings();
    // Ring indices are left out, because GPU and model may hand the same trail a different ring.
    const auto key = [](const ModelRing& r) { return std::tuple(r.seed, r.base_tick, r.flags, r.owner); };
    // Pointers into `gpu` and the model's rings: neither vector may change while they are in use.
    std::vector<const ModelRing*> a;
    std::vector<const ModelRing*> b;
    for (const auto& r : gpu) {
      if (r) a.push_back(&*r);
    }
    for (const auto& r : model_.rings) {
      if (r) b.push_back(&*r);
    }
    // Must hold before the loop below, which walks both lists with one index.
    ASSERT_EQ(a.size(), b.size()) << "rings in use";
    const auto by_key = [&](const ModelRing* x, const ModelRing* y) { return key(*x) < key(*y); };
    std::sort(a.begin(), a.end(), by_key);
    std::sort(b.begin(), b.end(), by_key);
    for (std::size_t i = 0; i < a.size(); ++i) {
      const ModelRing& g = *a[i];
      const ModelRing& m = *b[i];
      const std::string where = "ring of seed " + std::to_string(m.seed);
      // After sorting, equal multisets have equal keys at each position, so a ring missing on one
      // side shows up here.
      EXPECT_EQ(key(g), key(m)) << where;
      EXPECT_EQ(g.origin, m.origin) << where;
      EXPECT_EQ(g.owner_launch, m.owner_launch) << where;
      EXPECT_EQ(g.release_time, m.release_time) << where;
      expect_joint(g.head, m.head, where + " head");
      ASSERT_EQ(g.joints.size(), m.joints.size()) << where;
      for (std::size_t k = 0; k < g.joints.size(); ++k) {
        expect_joint(g.joints[k], m.joints[k], where + " joint " + std::to_string(k));
      }
    }
    const auto held = owners();
    // Goes by the model's slots; the GPU's owner buffer may be longer.
    for (std::size_t i = 0; i < model_.owners.size(); ++i) {
      ASSERT_LT(i, held.size());
      ASSERT_EQ(held[i] != 0, model_.owners[i] != 0) << "slot " << i;
      if (held[i] == 0) continue;
      // Takes off the one that owner words carry and checks the range before the ring is looked
      // up.
      ASSERT_LT(held[i] - 1, gpu.size());
      ASSERT_TRUE(gpu[held[i] - 1]) << "slot " << i;
      // The ring indices may differ between the two sides, so the slot is checked through the seed
      // of the ring it holds.
      EXPECT_EQ(gpu[held[i] - 1]->seed, model_.rings[model_.owners[i] - 1]->seed) << "slot " << i;
    }
    const sc::TrailCounts c = counts();
    EXPECT_EQ(std::tie(c.free_rings, c.threshold, c.leftover, c.above),
              std::tie(model_.counts.free_rings, model_.counts.threshold, model_.counts.leftover, model_.counts.above));
  }

  // The GPU ring that slot i holds.
  ModelRing ring_of(std::uint32_t slot) {
    const auto held = owners();
    EXPECT_NE(held.at(slot), 0u);
    // A slot without a ring ends the test here: 0 − 1 wraps to the largest word, and at() throws.
    return gpu_rings().at(held.at(slot) - 1).value();
  }

  pass::Jobs jobs_;
  std::optional<TrailsPass> pass_;
  std::optional<SceneTrails> trails_;
  std::vector<sc::MissileRow> missiles_;
  std::vector<sc::ChainRow> chains_;
  std::vector<sc::KindRow> kinds_;
  sc::View view_{};
  std::array<std::uint32_t, 32> smoke_{};
  reference::TrailModel model_;
};

TEST(TrailTime, TheFirstRecordingHasNoDtAndLaterOnesTheSignedTicksBetween) {
  EXPECT_EQ(trail_dt(std::nullopt, {100, 0.5f}), 0.0f);
  // A tick is 0.05 s. From 100.5 to 102.25 is 1.75 ticks, so 0.0875 s; a step back in time comes
  // out negative.
  EXPECT_EQ(trail_dt(view::RenderTime{100, 0.5f}, {102, 0.25f}), 0.0875f);
  EXPECT_EQ(trail_dt(view::RenderTime{0xFFFFFFFFull, 0.0f}, {(1ull << 32) + 1, 0.0f}), 0.1f) << "across the wrap";
  EXPECT_EQ(trail_dt(view::RenderTime{105, 0.0f}, {103, 0.0f}), -0.1f);
}

TEST(TrailWorkgroups, SweepFreesOver32RingsAnInvocationThenWantsOverSlotsAndAdmitIsOne) {
  // One sweep workgroup covers 64 × 32 = 2048 rings and one wants workgroup 64 slots, both rounded
  // up. 65,536 rings take 32 and 20,000 slots take 313; one ring more takes a 33rd.
  EXPECT_EQ(workgroups({4, 2}), (std::array<std::uint32_t, kDirectKernels>{1 + 1, 1}));
  EXPECT_EQ(workgroups({65536, 20000}), (std::array<std::uint32_t, kDirectKernels>{32 + 313, 1}));
  EXPECT_EQ(workgroups({65537, 64}), (std::array<std::uint32_t, kDirectKernels>{33 + 1, 1}));
}

TEST_F(TrailsPassTest, NothingIsRecordedBeforeTheKernelsNorWithoutMissileRows) {
  missiles_ = {missile(ahead(300), kForward, 100), missile(ahead(310), kForward, 100)};
  // The kernels are not built yet, so this call must leave the pool, the live count and the stored
  // time as they were.
  frame(100);
  EXPECT_EQ(trails_->live_rings(), 0u);
  EXPECT_FALSE(trails_->last_time());
  // One ring of 80 bytes.
  EXPECT_EQ(trails_->pool().read().rings.size(), 80u) << "the pool keeps its opening size";

  test::build_jobs(*device_, jobs_);
  frame(100);
  // Counts the rings the pool offers and not those in use: two missiles hold two of the four.
  EXPECT_EQ(trails_->live_rings(), 4u);
  expect_model();
  const auto histogram = words(trails_->histogram());
  EXPECT_EQ(histogram[25], 2u);

  // Two missile rows are still uploaded, but the scene says it has none.
  frame(101, 0.0f, 0);
  EXPECT_EQ(trails_->live_rings(), 4u) << "the live count keeps its value";
  EXPECT_EQ(trails_->last_time(), (view::RenderTime{100, 0.0f}));
  EXPECT_EQ(words(trails_->histogram()), histogram) << "not even cleared";
}

TEST_F(TrailsPassTest, TheComputePassTimesTheTrailsStage) {
  test::build_jobs(*device_, jobs_);
  auto opened = timing::ViewTiming::open(context());
  // Two layers: the outer result fails on an error, the inner one is empty on a device without
  // timestamp queries.
  ASSERT_TRUE(opened);
  if (!*opened) GTEST_SKIP() << "the device has no timestamp queries";
  missiles_ = {missile(ahead(300), kForward, 100)};
  frame(100, 0.0f, std::nullopt, &**opened);
  // A stage has two adjacent stamps, its start and its end. The count of two below shows that no
  // other stage was stamped.
  const auto stage = 2 * static_cast<std::size_t>(quality::Stage::Trails);
  EXPECT_TRUE((*opened)->written()[stage] && (*opened)->written()[stage + 1]);
  EXPECT_EQ((*opened)->written().count(), 2u);
}

TEST_F(TrailsPassTest, ARingNotInUseIsZeroedWhole) {
  test::build_jobs(*device_, jobs_);
  missiles_ = {missile(ahead(300), kForward, 100, 4)};  // spent: no ring is taken
  frame(100);
  sc::TrailRing stray{};
  // The in-use flag stays 0 while a field near the start and one inside the head joint are set, so
  // clearing only part of the ring would be noticed.
  stray.seed = 77;
  stray.head_joint.speed = 3.0f;
  // The offset of one ring size puts the stray into ring 1.
  device_->queue().write_buffer(trails_->pool().read().rings.get(), sizeof stray, std::as_bytes(std::span(&stray, 1)));
  frame(101);
  const Pool& pool = trails_->pool().read();
  const auto bytes = read(pool.rings.get(), 0, pool.rings.size());
  // Compares raw bytes, since gpu_rings looks only at the owner of a free ring. The one missile is
  // spent, so the whole buffer must be zero.
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; }));
}

TEST_F(TrailsPassTest, FewerFreeRingsThanWantsServeBucketsFromTheTopAndTheLowestSlotsAtTheThreshold) {
  test::build_jobs(*device_, jobs_);
  missiles_ = {missile(ahead(300), kForward, 100), missile(ahead(300) + vec3(5, 0, 0), kForward, 100)};
  frame(100);
  ASSERT_EQ(trails_->live_rings(), 4u);
  expect_model();

  // Ten more missiles; the rings may not grow, so two rings are free for them.
  allow_only(1024);
  const vey_common::logging::testing::CapturedOnThisThread captured(vey_common::logging::Level::Warn);
  const std::array<vec3, 10> where{ahead(300) + vec3(10, 0, 0),
                                   kBehind,
                                   ahead(300) + vec3(-10, 0, 0),
                                   ahead(150),
                                   ahead(600),
                                   kBehind,
                                   ahead(600) + vec3(0, 10, 0),
                                   ahead(300) + vec3(0, -10, 0),
                                   ahead(600) + vec3(5, 5, 0),
                                   ahead(600) + vec3(-5, 5, 0)};
  for (const vec3& p : where) missiles_.push_back(missile(p, kForward, 101));
  frame(101);
  EXPECT_EQ(trails_->live_rings(), 4u) << "the rings held";
  EXPECT_EQ(usable_sizes(trails_->pool().read(), missiles_.size()).owners, 12u) << "while the owners grew";
  const sc::TrailCounts c = counts();
  // Two rings are free. Bucket 26 has one want (slot 5) and is served whole, so `above` is 1. One
  // ring is left for the three wants in bucket 25 (slots 2, 4 and 9), so the threshold is 25 and
  // the leftover 1, which goes to slot 2.
  EXPECT_EQ(std::tie(c.free_rings, c.threshold, c.leftover, c.above), std::tuple(2u, 25u, 1u, 1u));
  const auto held = owners();
  for (std::uint32_t i = 0; i < 12; ++i) {
    const bool has = i == 0 || i == 1 || i == 5 || i == 2;  // bucket 26, then the lowest slot in 25
    EXPECT_EQ(held[i] != 0, has) << "slot " << i;
  }
  expect_model();

  // A second refused frame, to show that the warning is not repeated.
  frame(102);
  expect_model();
  ASSERT_EQ(captured.lines().size(), 1u) << "the refusal is logged once";
  const auto event = nlohmann::json::parse(captured.lines()[0]);
  EXPECT_EQ(event["fields"]["message"], kGrowthRefused);
  EXPECT_TRUE(pass_->warned());
}

TEST_F(TrailsPassTest, OffScreenWantsShareOnlyWhatIsLeftOnceEveryOtherFitsAndASpentMotorNeverWants) {
  test::build_jobs(*device_, jobs_);
  missiles_ = {missile(ahead(300), kForward, 100), missile(ahead(150), kForward, 100, 4)};
  frame(100);
  // At 150 m a burning missile would rank in bucket 26.
  EXPECT_EQ(words(trails_->histogram())[26], 0u) << "the spent missile wants nothing";
  EXPECT_EQ(owners()[1], 0u);
  expect_model();

  allow_only(1024);
  missiles_[1] = missile(kBehind, kForward, 101);
  missiles_.push_back(missile(ahead(300) + vec3(10, 0, 0), kForward, 101));
  missiles_.push_back(missile(kBehind + vec3(5, 0, 0), kForward, 101));
  missiles_.push_back(missile(kBehind + vec3(-5, 0, 0), kForward, 101));
  frame(101);
  const sc::TrailCounts c = counts();
  // Three rings are free. The one visible want, slot 2, takes the first, so two are left for the
  // off-screen bucket 0, where slots 1, 3 and 4 want one. The two lowest slots get them.
  EXPECT_EQ(std::tie(c.free_rings, c.threshold, c.leftover, c.above), std::tuple(3u, 0u, 2u, 1u));
  const auto held = owners();
  EXPECT_NE(held[1], 0u);
  EXPECT_NE(held[2], 0u);
  EXPECT_NE(held[3], 0u);
  EXPECT_EQ(held[4], 0u) << "the third off-screen want finds no ring left";
  expect_model();
}

TEST_F(TrailsPassTest, AReusedMissileRowReleasesItsRingAndWantsAFreshOneInTheSameFrame) {
  test::build_jobs(*device_, jobs_);
  missiles_ = {missile(ahead(300), kForward, 100)};
  frame(100);
  // Kept because the ring loses its owner on release, and the seed is then the way to find it
  // again.
  const std::uint32_t first_seed = ring_of(0).seed;
  expect_model();

  // The same slot with launch tick 105 in place of 60: the changed launch marks another missile.
  missiles_[0] = missile(ahead(200), kForward, 110, 1, 105);
  frame(110);
  expect_model();
  const ModelRing fresh = ring_of(0);
  EXPECT_EQ(fresh.owner_launch, 105u);
  EXPECT_EQ(fresh.seed, sc::trail_seed(0, 105));
  std::optional<ModelRing> released;
  for (const auto& r : gpu_rings()) {
    if (r && r->seed == first_seed) released = r;
  }
  ASSERT_TRUE(released);
  EXPECT_EQ(released->flags, sc::kTrailInUse | sc::kTrailReleased);
  EXPECT_EQ(released->owner, 0u);
  // Counted from the ring's base tick: 110 − 100 = 10 ticks, or 0.5 s.
  EXPECT_EQ(released->release_time, 0.5f);

  // Faded 4.0 s after its release: kept at exactly 4.0, zeroed past it.
  const auto in_use = [&] {
    std::size_t n = 0;
    for (const auto& r : gpu_rings()) n += r ? 1 : 0;
    return n;
  };
  missiles_[0].row_tick = 190;
  // Tick 190 is 4.5 s after the base tick, exactly 4.0 s past the release at 0.5 s; one tick later
  // the age is 4.05 s and the ring is gone.
  frame(190);
  EXPECT_EQ(in_use(), 2u);
  expect_model();
  missiles_[0].row_tick = 191;
  frame(191);
  EXPECT_EQ(in_use(), 1u);
  expect_model();
}

TEST_F(TrailsPassTest, StepRunsOverTheRingBlocksInUseAndAssignOnlyWhenAWantIsAdmitted) {
  test::build_jobs(*device_, jobs_);
  const auto dispatched = [&] {
    const auto w = words(trails_->dispatch());
    return std::pair(w[sc::kTrailAssignDispatch], w[sc::kTrailStepDispatch]);
  };
  const auto listed = [&] {
    const auto w = words(trails_->steps());
    // The step dispatch's group count is also the length of the list, and words past it are not
    // part of this frame's list.
    const std::uint32_t n = words(trails_->dispatch())[sc::kTrailStepDispatch];
    return std::vector<std::uint32_t>(w.begin(), w.begin() + n);
  };
  // 200 missiles take rings 0 to 199, blocks 0 to 3 of a pool of 512 rings in 8 blocks.
  for (int k = 0; k < 200; ++k) {
    missiles_.push_back(missile(ahead(300) + vec3(float(k % 20), float(k / 20), 0.0f), kForward, 100));
  }
  frame(100);
  // All the rings of the pool, of which 200 are in use. At 64 rings a block, ring 199 lies in
  // block 3, so four of the eight blocks are stepped.
  ASSERT_EQ(trails_->live_rings(), 512u);
  expect_model();
  EXPECT_EQ(dispatched(), std::pair(1u, 4u));
  EXPECT_EQ(listed(), (std::vector<std::uint32_t>{0, 1, 2, 3}));

  // The first 150 leave: their rings are released, then zeroed past the fade time, and blocks 0
  // and 1 go idle; nothing wants a ring.
  for (int k = 0; k < 150; ++k) missiles_[k].chain_word = 0;
  frame(101);
  expect_model();
  // Released rings are still in use while they fade, so their blocks are still stepped.
  EXPECT_EQ(dispatched(), std::pair(0u, 4u));
  // 81 ticks after the release, or 4.05 s, just past the fade time. Block 2 stays busy although
  // rings 128 to 149 are freed, because rings 150 to 191 still have owners.
  frame(182);
  expect_model();
  EXPECT_EQ(dispatched(), std::pair(0u, 2u));
  EXPECT_EQ(listed(), (std::vector<std::uint32_t>{2, 3}));

  // A new missile in slot 70 takes ring 0 and is stepped in the same frame.
  missiles_[70] = missile(ahead(200), kForward, 183, 1, 183);
  frame(183);
  expect_model();
  // Owner word 1 is ring 0, the lowest ring freed, which brings block 0 back into the list.
  EXPECT_EQ(owners()[70], 1u);
  EXPECT_EQ(dispatched(), std::pair(1u, 3u));
  EXPECT_EQ(listed(), (std::vector<std::uint32_t>{0, 2, 3}));
}

TEST_F(TrailsPassTest, AHeadMoreThanASecondPastTheNewestJointRestartsTheTrail) {
  test::build_jobs(*device_, jobs_);
  // Steps of five or six ticks stay well below the one-second gap, and the missile moves 1 m a
  // tick along its velocity.
  for (const std::uint32_t tick : {100u, 105u, 111u, 117u}) {
    missiles_ = {missile(ahead(300) + kForward * (0.05f * float(tick - 100)), kForward, tick)};
    frame(tick);
    expect_model();
  }
  // Makes sure there are old joints to lose, or the check for a single joint would prove nothing.
  ASSERT_GE(ring_of(0).joints.size(), 2u);
  // 23 ticks after the last frame, so at least 1.15 s past the newest joint.
  missiles_ = {missile(ahead(300) + vec3(3, 0, 0), kForward, 140)};
  frame(140);
  expect_model();
  const ModelRing ring = ring_of(0);
  ASSERT_EQ(ring.joints.size(), 1u) << "the old joints are gone";
  expect_joint(ring.joints[0], ring.head, "the head");
}

TEST_F(TrailsPassTest, ATurnOfSevenAndAHalfDegreesStoresAJointAndOfSixDoesNot) {
  test::build_jobs(*device_, jobs_);
  const struct {
    float degrees;
    std::size_t joints;
  } cases[]{{7.5f, 2}, {6.0f, 1}};
  std::uint32_t launch = 60;
  for (const auto& c : cases) {
    // The launch tick is part of what ties a ring to its missile, so the second case does not
    // inherit the first one's joints.
    launch += 1;  // a new missile in the slot: a new ring
    missiles_ = {missile(ahead(300), kForward, 200 + launch, 1, launch)};
    frame(200 + launch);
    const float a = c.degrees * 3.14159265f / 180.0f;
    // The speed stays 20 m/s and the missile moves 1 m in the one tick, as its speed asks. The
    // direction alone differs, so a second joint can only come from the turn.
    missiles_ = {missile(ahead(301), vec3(-20.0f * std::sin(a), 0.0f, -20.0f * std::cos(a)), 201 + launch, 1, launch)};
    frame(201 + launch);
    expect_model();
    EXPECT_EQ(ring_of(0).joints.size(), c.joints) << c.degrees << "°";
    // Keeps time moving forward: the first case ends at tick 262 and the next starts at 263. With
    // a single increment it would start at 262 again.
    launch += 1;
  }
}

TEST_F(TrailsPassTest, AFullRingDropsTheInteriorJointOfLeastErrorOverTolerance) {
  test::build_jobs(*device_, jobs_);
  // Word 0 is the fade time in seconds. The run lasts 9.6 s, so with the fade time of 4 s the
  // oldest joints would go before the ring is full.
  smoke_[0] = f(100.0f);  // no fading here
  // A zigzag with a joint every 0.3 s; joint 16 lies 0.3 m off the line through its neighbours,
  // too far to be overwritten on the way, nearer than any other: the 33rd joint pushes it out.
  float special = 0.0f;
  for (std::uint32_t k = 0; k <= 32; ++k) {
    // Joints 15 and 17 sit at x = 1, so joint 16 at 0.7 is 0.3 m off the line between them. Those
    // two are 1.15 m off theirs, and the others in the zigzag 2 m.
    const float x = k == 16 ? 0.7f : (k % 2 == 1 ? 1.0f : -1.0f);
    const std::uint32_t tick = 100 + 6 * k;
    missiles_ = {missile(ahead(300) + vec3(x, 0, -6.0f * float(k)), kForward, tick)};
    frame(tick);
    // The time identifies the joint later, when its place in the ring may have changed.
    if (k == 16) special = ring_of(0).head.time;
    if (k == 31) {
      // The 32nd joint fills the ring, so the next frame has to drop one.
      ASSERT_EQ(ring_of(0).joints.size(), 32u) << "no joint was overwritten";
    }
  }
  expect_model();
  const ModelRing ring = ring_of(0);
  ASSERT_EQ(ring.joints.size(), 32u);
  for (const auto& j : ring.joints) EXPECT_NE(j.time, special) << "the joint nearest its neighbours' line went";
  // The newest joint is still the head: only a joint between the two ends may be dropped.
  EXPECT_EQ(ring.joints.back().time, ring.head.time);
}

}  // namespace
}  // namespace vey_render::smoke::trails
