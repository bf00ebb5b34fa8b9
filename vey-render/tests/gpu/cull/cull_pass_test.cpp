// The cull pass on the device against the CPU reference (naive compaction, the same shared
// per-step maths): decisions, poses, buckets, draw records, visible rows in order, the residency
// demand and the aimed parts, on random scenes and on the edge cases that matter.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "vey-render/src/memory/memory.hpp"
#include "vey-render/tests/gpu/cull/cull_rig.hpp"
#include "vey-render/tests/gpu/cull/cull_scene.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"

namespace vey_render::cull {
namespace {

namespace sc = vey_shader_common;
namespace vk = vey_render::vk;
using reference::CullInput;
using reference::CullOutput;
using test::CullBuffers;
using test::SceneMaker;
using test::SceneSize;

// What the device wrote.
struct GpuOut {
  CullOutput out;
  std::vector<std::uint32_t> block_counts;
};

class CullPassTest : public vey_render::test::GpuPassTest<CullPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(jobs_.size(), 11u);
    EXPECT_FALSE(pass_->kernels()) << "nothing built yet";
    device_->push_error_scope(vk::ErrorFilter::Validation);
    test::build_jobs(*device_, jobs_);
    const auto error = device_->pop_error_scope();
    ASSERT_FALSE(error) << error->description;
    ASSERT_TRUE(pass_->kernels());
  }
  void TearDown() override {
    pass_.reset();
    GpuTest::TearDown();
  }

  CullPassTest() : GpuPassTest(vk::TextureFormat::Rgba8Unorm) {}

  // One or more views of `in` recorded in one submission (the first of them steps the aim); the
  // outputs as the last view left them.
  GpuOut run(CullBuffers& buffers, const std::vector<CullInput>& views, quality::Level distance = quality::Level{3},
             bool read_back = false) {
    const CullInput& in = views.front();
    EXPECT_TRUE(pass_->prepare(context(), test::need_of(in), buffers.mesh(in)));
    const auto kernels = pass_->kernels();
    bool first = true;
    // One submission per view: the views share the test's view and parameter buffers, which a
    // queue write changes for the whole next submission.
    for (const CullInput& v : views) {
      auto encoder = device_->create_command_encoder("cull");
      device_->queue().write_buffer(buffers.view, 0, std::as_bytes(std::span(&v.view, 1)));
      const CullView view{buffers.view, buffers.params, v.view, distance, {v.params.guard[0], v.params.reserved[0]},
                          {v.params.guard[1], v.params.reserved[1]}, nullptr};
      pass_->record(*device_, device_->queue(), encoder, *kernels, view, buffers.mesh(in), buffers.scene(in), first,
                    v.view.tick, v.view.fraction);
      first = false;
      if (read_back && &v == &views.back()) pass_->read_back(encoder);
      device_->queue().submit(encoder.finish());
      device_->poll(vk::Wait::yes);
    }
    return collect(buffers, in);
  }

  std::vector<std::byte> read_rows(const vk::Buffer& buffer, std::size_t count, std::size_t row) {
    if (count == 0) return {};
    return read(buffer, 0, count * row);
  }

  GpuOut collect(const CullBuffers& buffers, const CullInput& in) {
    GpuOut g;
    const std::size_t objects = in.ships.size() + in.placed.size() + in.missiles.size();
    g.out.decisions = test::rows_of<sc::CullDecision>(read_rows(pass_->decisions().get(), objects, 20), objects);
    g.out.poses = test::rows_of<sc::Pose>(read_rows(pass_->poses().get(), objects, 32), objects);
    g.out.buckets = test::rows_of<sc::CullBucket>(read(pass_->buckets().get(), 0, in.tiers.size() * 8), in.tiers.size());
    g.out.draws = test::rows_of<sc::MeshDraw>(read(buffers.draws, 0, in.draws.size() * 32), in.draws.size());
    g.out.demand = read_words(pass_->demand().get(), in.kinds.size());
    g.out.parts = test::rows_of<sc::PartRow>(read_rows(buffers.parts, in.parts.size(), 32), in.parts.size());
    g.out.visible = test::rows_of<sc::VisibleInstance>(read(buffers.visible, 0, buffers.visible_rows * 48),
                                                       buffers.visible_rows);
    return g;
  }

};

template <class T>
bool same_bytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Floats equal within `tolerance` relatively (or absolutely near 0); other words equal.
bool near_floats(const float* a, const float* b, int n, float tolerance) {
  for (int i = 0; i < n; ++i) {
    if (std::isnan(a[i]) != std::isnan(b[i])) return false;
    if (std::fabs(a[i] - b[i]) > tolerance * std::max(1.0f, std::fabs(b[i]))) return false;
  }
  return true;
}

std::string pose_text(const sc::Pose& p) {
  return fmt::format("({} {} {} s{} | {} {} {} {})", p.position[0], p.position[1], p.position[2], p.position[3],
                     p.rotation[0], p.rotation[1], p.rotation[2], p.rotation[3]);
}

// Every output against the reference; poses bit for bit unless `tolerance` (where sines and
// exponentials enter).
void expect_matches(const GpuOut& gpu, const CullOutput& ref, float tolerance = 0.0f) {
  int failures = 0;
  const auto fail = [&](const std::string& what) {
    if (++failures <= 12) ADD_FAILURE() << what;
  };
  for (std::size_t o = 0; o < ref.decisions.size(); ++o) {
    const auto& g = gpu.out.decisions[o];
    const auto& r = ref.decisions[o];
    if (!same_bytes(g, r)) {
      fail(fmt::format("decision {}: gpu {} {} {} {} {}, reference {} {} {} {} {}", o, g.kind_word, g.drawn_tier,
                       g.fade_tier_word, g.fade, g.shown_groups, r.kind_word, r.drawn_tier, r.fade_tier_word, r.fade,
                       r.shown_groups));
    }
    const bool poses_agree = tolerance == 0.0f ? same_bytes(gpu.out.poses[o], ref.poses[o])
                                               : near_floats(gpu.out.poses[o].position, ref.poses[o].position, 8, tolerance);
    // A row without a decision may keep an earlier frame's pose.
    if (!poses_agree && r.kind_word != 0) fail(fmt::format("pose {}: gpu {} reference {}", o, pose_text(gpu.out.poses[o]), pose_text(ref.poses[o])));
  }
  for (std::size_t k = 0; k < ref.buckets.size(); ++k) {
    if (!same_bytes(gpu.out.buckets[k], ref.buckets[k])) {
      fail(fmt::format("bucket {}: gpu {} at {}, reference {} at {}", k, gpu.out.buckets[k].count,
                       gpu.out.buckets[k].first_visible, ref.buckets[k].count, ref.buckets[k].first_visible));
    }
  }
  for (std::size_t d = 0; d < ref.draws.size(); ++d) {
    if (!same_bytes(gpu.out.draws[d], ref.draws[d])) {
      fail(fmt::format("draw {}: gpu {} from {}, reference {} from {}", d, gpu.out.draws[d].instance_count,
                       gpu.out.draws[d].first_visible, ref.draws[d].instance_count, ref.draws[d].first_visible));
    }
  }
  EXPECT_EQ(gpu.out.demand, ref.demand);
  ASSERT_LE(ref.visible.size(), gpu.out.visible.size()) << "the visible table is sized by the need";
  for (std::size_t v = 0; v < ref.visible.size(); ++v) {
    const auto& g = gpu.out.visible[v];
    const auto& r = ref.visible[v];
    const bool words = g.fade_tier == r.fade_tier && g.drawn_tier == r.drawn_tier && g.fade == r.fade && g.near == r.near;
    const bool pose = tolerance == 0.0f ? same_bytes(g.pose, r.pose) : near_floats(g.pose.position, r.pose.position, 8, tolerance);
    if (!words || !pose) {
      fail(fmt::format("visible {}: gpu {} {} {} {} {}, reference {} {} {} {} {}", v, pose_text(g.pose), g.fade_tier,
                       g.drawn_tier, g.fade, g.near, pose_text(r.pose), r.fade_tier, r.drawn_tier, r.fade, r.near));
    }
  }
  for (std::size_t p = 0; p < ref.parts.size(); ++p) {
    const auto& g = gpu.out.parts[p];
    const auto& r = ref.parts[p];
    const bool words = g.stamp == r.stamp && g.ship_word == r.ship_word && g.kept[0] == r.kept[0] && g.kept[1] == r.kept[1];
    if (!words || !near_floats(g.rotation, r.rotation, 4, std::max(tolerance, 2e-6f))) {
      fail(fmt::format("part {}: gpu ({} {} {} {}) stamp {}, reference ({} {} {} {}) stamp {}", p, g.rotation[0],
                       g.rotation[1], g.rotation[2], g.rotation[3], g.stamp, r.rotation[0], r.rotation[1], r.rotation[2],
                       r.rotation[3], r.stamp));
    }
  }
  EXPECT_EQ(failures, 0);
}

// The scene as one view without the aim step.
CullOutput reference_of(const CullInput& in) { return reference::cull_reference(in); }

TEST_F(CullPassTest, RandomScenesMatchTheReferenceExactly) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    SceneMaker maker(seed);
    CullInput in = maker.scene({});
    // The near objects: a ship and a placed object.
    in.params.guard[0] = 3;
    in.params.reserved[0] = 0x3ABCu;
    in.params.guard[1] = static_cast<std::uint32_t>(in.ships.size()) + 2;
    in.params.reserved[1] = 0x1234u;
    // No aim step (its sines are the turning test's): the mounts take the parts' rotations as
    // they are, a zero rotation among them.
    in.aim = {0.1f, 1, 0, 0};
    CullBuffers buffers(*device_, in, test::need_of(in).entries);
    const CullOutput ref = reference_of(in);
    const GpuOut gpu = run(buffers, {in});
    expect_matches(gpu, ref);
    // The scene draws something at every kind of tier, or the test proves little.
    std::uint32_t drawn = 0, faded = 0, mounts = 0;
    for (const auto& d : ref.decisions) {
      drawn += d.kind_word != 0;
      faded += d.fade_tier_word != 0;
      mounts += d.shown_groups;
    }
    EXPECT_GT(drawn, 30u);
    EXPECT_GT(faded, 0u);
    EXPECT_GT(mounts, 0u);
    // The last records are quad slots: the fallback's dot among them gets the kindless ships.
    EXPECT_GT(gpu.out.draws.back().instance_count, 0u);
  }
}

// 1,850 objects are 29 blocks: the walks of `count` and `scatter` span several workgroups, the
// last one partly past the blocks, and the buckets take entries from blocks of every workgroup.
TEST_F(CullPassTest, ScenesOfManyBlocksMatchTheReferenceExactlyAcrossTheWalksWorkgroups) {
  SceneMaker maker(7);
  CullInput in = maker.scene({1'000, 150, 700, 5, false});
  ASSERT_EQ((in.ships.size() + in.placed.size() + in.missiles.size() + 63) / 64, 29u);
  in.aim = {0.1f, 1, 0, 0};
  CullBuffers buffers(*device_, in, test::need_of(in).entries);
  const CullOutput ref = reference_of(in);
  expect_matches(run(buffers, {in}), ref);
  std::uint32_t drawn_late = 0;
  for (std::size_t o = 24 * 64; o < ref.decisions.size(); ++o) drawn_late += ref.decisions[o].kind_word != 0;
  EXPECT_GT(drawn_late, 0u);  // the last workgroup's blocks have entries to place
}

TEST_F(CullPassTest, TurningShipsAndAimedTurretsMatchTheReferenceWithinTheirSinesAndExponentials) {
  SceneMaker maker(11);
  SceneSize size;
  size.turning = true;
  CullInput in = maker.scene(size);
  in.aim = {0.05f, 1, static_cast<std::uint32_t>(in.parts.size()), 0};
  CullBuffers buffers(*device_, in, test::need_of(in).entries);
  expect_matches(run(buffers, {in}), reference_of(in), 2e-6f);
}

TEST_F(CullPassTest, TwoViewsOfOneSceneAimOnceAndTheSecondSeesTheSameParts) {
  SceneMaker maker(5);
  CullInput first = maker.scene({});
  first.aim = {0.1f, 1, static_cast<std::uint32_t>(first.parts.size()), 0};
  CullInput second = first;
  second.view = sc::View::make(first.view.origin, maker.unit_quaternion(), first.view.tick, first.view.fraction, 1.2f,
                               200.0f, 200.0f, 0.5f);
  second.params = sc::CullParams::make(second.view, first.params.ship_count, first.params.placed_count,
                                       first.params.missile_count, first.params.tier_rows, 1.0f,
                                       first.params.fallback_kind);
  CullBuffers buffers(*device_, first, test::need_of(first).entries);
  const GpuOut gpu = run(buffers, {first, second});
  // The reference: the first view aims, the second culls with the parts as the first left them.
  const CullOutput aimed = reference_of(first);
  second.parts = aimed.parts;
  second.aim.part_count = 0;
  const CullOutput ref = reference_of(second);
  expect_matches(gpu, ref, 2e-6f);
  for (const auto& p : gpu.out.parts) EXPECT_EQ(p.stamp, 1u) << "every part stamped by the one step";
}

TEST_F(CullPassTest, AnEmptyViewLeavesEveryDrawRecordEmptyAndNoKindWanted) {
  SceneMaker maker(7);
  CullInput in = maker.scene({0, 0, 0, 3});
  for (auto& d : in.draws) d.instance_count = 99;  // stale counts of an earlier frame
  CullBuffers buffers(*device_, in, 1);
  const GpuOut gpu = run(buffers, {in});
  for (const auto& d : gpu.out.draws) EXPECT_EQ(d.instance_count, 0u);
  for (const auto& b : gpu.out.buckets) EXPECT_EQ(b.count, 0u);
  for (auto w : gpu.out.demand) EXPECT_EQ(w, 0xFFFFFFFFu) << "an unwanted kind reads all ones";
}

// A scene of one kind (two mesh tiers, an impostor, a dot; thresholds 0.4 and 0.1) and objects
// placed along the view's axis at chosen distances.
struct LineScene {
  CullInput in;
  explicit LineScene(std::uint32_t drawn_tier = 0) {
    sc::KindRow k{};
    k.radius = 10.0f;
    k.reach = 10.0f;
    k.first_tier = 0;
    k.tier_count = 4;
    k.mesh_tiers = 2;
    k.drawn_tier = drawn_tier;
    k.pose_count = 1;
    in.kinds.push_back(k);
    in.tiers = {{0.4f, 0}, {0.1f, 0}, {0.0f, 0}, {0.0f, 0}};
    in.poses.push_back({{0, 0, 0}, 1.0f, {0, 0, 0, 1}});
    in.arcs.push_back({});
    sc::KindRow fallback{};
    fallback.radius = 50.0f;
    fallback.reach = 50.0f;
    fallback.first_tier = 4;
    fallback.tier_count = 1;
    fallback.first_pose = 1;
    in.kinds.push_back(fallback);
    in.tiers.push_back({0.0f, 1});
    for (std::uint32_t t = 0; t < 5; ++t) in.draws.push_back({36, 0, 0, 0, 0, 0, t, 0});
    in.view = sc::View::make({0, 0, 0}, {0, 0, 0, 1}, 100, 0.0f, 1.0f, 180.0f, 180.0f, 0.5f);
  }
  // A placed rock of the kind at `metres` ahead (the camera looks along −z).
  void rock(float metres, std::uint32_t kind_word = 1) {
    in.placed.push_back({{0, 0, -static_cast<int>(std::lround(metres * 128.0f))}, kind_word, {0, 0, 0, 1}, 1.0f, {}});
  }
  void ship(sc::GridPos at, std::uint32_t kind_word, std::uint32_t live) {
    sc::ShipRow r{};
    r.position = at;
    r.start_tick = 100;
    r.smoothing_tick = 200;
    r.orientation.largest = 3;
    r.kind_word = kind_word;
    r.live = live;
    in.ships.push_back(r);
  }
  CullInput done(float bias = 1.0f) {
    in.params = sc::CullParams::make(in.view, static_cast<std::uint32_t>(in.ships.size()),
                                     static_cast<std::uint32_t>(in.placed.size()), 0, 5, bias, 1);
    in.previous_poses.assign(in.ships.size() + in.placed.size(), sc::Pose{});
    in.part_bases.assign(in.ships.size(), 0);
    return in;
  }
  // The distance at which the biased size equals `size` (projection scale cot(0.5)).
  static float at_size(float size) { return 10.0f * (1.0f / std::tan(0.5f)) / size; }
};

TEST_F(CullPassTest, TierEdgesKeepTheCoarserTierAtNineTenthsAndFadeComplementarilyInsideTheBand) {
  LineScene line;
  // Tier 0's threshold chosen so that a rock at exactly 50 m has a biased size of exactly 0.9 ×
  // the threshold, as the kernel computes both.
  const float on_edge = sc::cull_size(10.0f, 50.0f, line.in.view.projection_scale());
  float threshold = on_edge / 0.9f;
  for (int i = 0; i < 8 && 0.9f * threshold != on_edge; ++i) {
    threshold = std::nextafter(threshold, 0.9f * threshold < on_edge ? 1.0f : 0.0f);
  }
  ASSERT_EQ(0.9f * threshold, on_edge);
  line.in.tiers[0].threshold = threshold;
  line.rock(LineScene::at_size(threshold * 1.5f));  // tier 0, no fade
  line.rock(LineScene::at_size(threshold));         // tier 0, inside the band, fading into tier 1
  line.rock(50.0f);                                 // on the edge
  const CullInput in = line.done();
  CullBuffers buffers(*device_, in, test::need_of(in).entries);
  const GpuOut gpu = run(buffers, {in});
  expect_matches(gpu, reference_of(in));
  const auto& clear = gpu.out.decisions[0];
  EXPECT_EQ(clear.drawn_tier, 0u);
  EXPECT_EQ(clear.fade_tier_word, 0u);
  EXPECT_EQ(clear.fade, 127u);
  const auto& band = gpu.out.decisions[1];
  EXPECT_EQ(band.drawn_tier, 0u);
  EXPECT_EQ(band.fade_tier_word, 2u) << "fading into tier 1";
  EXPECT_GT(band.fade, 0u);
  EXPECT_LT(band.fade, 127u);
  EXPECT_EQ(gpu.out.decisions[2].drawn_tier, 1u) << "0.9 × threshold keeps the coarser tier";
  // The two tiers' rows dither complementarily: levels add to 127, bit 7 differs.
  const auto& b0 = gpu.out.buckets[0];
  const auto& b1 = gpu.out.buckets[1];
  std::optional<std::uint32_t> tier0, tier1;
  for (std::uint32_t i = 0; i < b0.count; ++i) {
    const auto& row = gpu.out.visible[b0.first_visible + i];
    if (row.fade_tier == 2) tier0 = row.fade;
  }
  for (std::uint32_t i = 0; i < b1.count; ++i) {
    const auto& row = gpu.out.visible[b1.first_visible + i];
    if (row.fade_tier == 2) tier1 = row.fade;
  }
  ASSERT_TRUE(tier0 && tier1);
  EXPECT_EQ((*tier0 & 127u) + (*tier1 & 127u), 127u);
  EXPECT_NE(*tier0 & 128u, *tier1 & 128u);
}

TEST_F(CullPassTest, ARecedingFrigateGoesFromMeshToImpostorToDot) {
  // Drawn tier: max(the kind's resident tier, the chosen tier), so the impostor and the dot are
  // drawn although the residency only ever wants a mesh tier.
  struct Case {
    float size;
    std::uint32_t tier;
    std::uint32_t wanted;
  };
  const float min_size = 4.0f / 180.0f;  // the dot below it
  const std::array cases{Case{1.0f, 0, 0}, Case{0.2f, 1, 1}, Case{0.06f, 2, 1}, Case{min_size * 0.5f, 3, 1}};
  for (std::uint32_t resident : {0u, 1u}) {
    SCOPED_TRACE(resident);
    LineScene line(resident);
    for (const Case& c : cases) line.rock(LineScene::at_size(c.size));
    const CullInput in = line.done();
    CullBuffers buffers(*device_, in, test::need_of(in).entries);
    const GpuOut gpu = run(buffers, {in});
    expect_matches(gpu, reference_of(in));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(gpu.out.decisions[i].drawn_tier, std::max(cases[i].tier, resident)) << i;
    }
    EXPECT_EQ(gpu.out.demand[0], 0u) << "the nearest rock wants the finest tier";
    // Impostor and dot records get their instances.
    EXPECT_EQ(gpu.out.draws[2].instance_count, 1u);
    EXPECT_EQ(gpu.out.draws[3].instance_count, 1u);
  }
}

TEST_F(CullPassTest, LiveWordZeroKindlessShipsAndObjectsBehindTheCamera) {
  LineScene line;
  line.ship({0, 0, -128 * 2000}, 1, 0);  // appeared, not yet moving
  line.ship({0, 0, -128 * 2000}, 0, 1);  // a class without a kind: the fallback dot
  line.ship({0, 0, 128 * 200}, 1, 1);    // 200 m behind the camera, radius 10
  line.ship({0, 0, 128 * 5}, 1, 1);      // 5 m behind: its sphere still reaches the view
  const CullInput in = line.done();
  CullBuffers buffers(*device_, in, test::need_of(in).entries);
  const GpuOut gpu = run(buffers, {in});
  expect_matches(gpu, reference_of(in));
  EXPECT_EQ(gpu.out.decisions[0].kind_word, 0u);
  EXPECT_EQ(gpu.out.decisions[1].kind_word, 2u) << "the fallback kind";
  EXPECT_EQ(gpu.out.decisions[1].drawn_tier, 0u) << "its only tier, the dot";
  EXPECT_EQ(gpu.out.draws[4].instance_count, 1u) << "the fallback's dot record";
  EXPECT_TRUE(same_bytes(gpu.out.decisions[2], sc::CullDecision{}));
  EXPECT_NE(gpu.out.decisions[3].kind_word, 0u);
  EXPECT_EQ(gpu.out.demand[1], 0xFFFFFFFFu) << "the fallback has no mesh tiers to want";
}

TEST_F(CullPassTest, NearObjectsCarryTheirNearWordsAndOthersZero) {
  LineScene line;
  line.rock(100.0f);
  line.rock(120.0f);
  line.rock(140.0f);
  CullInput in = line.done();
  in.params.guard[0] = 2;
  in.params.reserved[0] = 0xFFFFu;  // only the low 14 bits go through
  in.params.guard[1] = 0;
  in.params.reserved[1] = 5;
  CullBuffers buffers(*device_, in, test::need_of(in).entries);
  const GpuOut gpu = run(buffers, {in});
  expect_matches(gpu, reference_of(in));
  std::vector<std::uint32_t> words;
  for (std::uint32_t i = 0; i < 3; ++i) words.push_back(gpu.out.visible[i].near);
  EXPECT_EQ(words, (std::vector<std::uint32_t>{16384u | 5u, 0u, 16384u | 16383u}));
}

TEST_F(CullPassTest, TheDistanceBiasFollowsTheMeshDistanceLevelUpToTwo) {
  struct Case {
    std::uint8_t level;
    float bias;
  };
  for (const Case c : {Case{0, 0.35f}, Case{3, 1.0f}, Case{5, 2.0f}, Case{9, 2.0f}, Case{255, 2.0f}}) {
    EXPECT_EQ(mesh_distance_bias(quality::Level{c.level}), c.bias) << int(c.level);
  }
  // At level 9 a rock at 0.3 (below 0.9 × 0.4 unbiased) is biased to 0.6: tier 0.
  LineScene line;
  line.rock(LineScene::at_size(0.3f));
  const CullInput in = line.done(2.0f);
  CullBuffers buffers(*device_, in, test::need_of(in).entries);
  const GpuOut gpu = run(buffers, {in}, quality::Level{9});
  EXPECT_EQ(gpu.out.decisions[0].drawn_tier, 0u);
}

TEST_F(CullPassTest, TheResidencyDemandIsReadBackWithItsInstallNumber) {
  LineScene line;
  line.rock(LineScene::at_size(0.2f));
  const CullInput in = line.done();
  CullBuffers buffers(*device_, in, test::need_of(in).entries);
  std::ignore = run(buffers, {in}, quality::Level{3}, true);
  device_->poll(vk::Wait::yes);
  const auto demand = pass_->drain_demand();
  ASSERT_TRUE(demand);
  EXPECT_EQ(demand->words, (std::vector<std::uint32_t>{1u})) << "one word per installed kind, the fallback left out";
  EXPECT_EQ(demand->stamp, 1u);
}

}  // namespace
}  // namespace vey_render::cull
