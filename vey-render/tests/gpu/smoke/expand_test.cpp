// The puff expansion on the GPU against the puff model run on the CPU: the keys of every lane as
// multisets, thin and wide apart; empty lanes marked; the occupancy's view word the OR of its
// tiles; and the block scan against a CPU scan over 1 to 70,000 lanes, with the key capacity
// filled by wide puffs first.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "shader-common/src/smoke.hpp"
#include "shader-common/src/smoke_shade.hpp"
#include "shader-common/src/kinds.hpp"
#include "shader-common/src/missiles.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-asset/src/smoke.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/smoke/scaled.hpp"
#include "vey-render/src/smoke/sprites/flipbook.hpp"
#include "vey-render/src/smoke/sprites/params.hpp"
#include "vey-render/src/smoke/sprites/pass.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/reference/smoke_tiles_reference.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"
#include "vey-render/tests/support/smoke_file.hpp"

namespace vey_render::smoke::sprites {
namespace {

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;
using Key = std::pair<std::uint32_t, std::uint32_t>;

// Both sides divide evenly by the 64 × 36 tile grid that the tile tests walk: 320 ÷ 64 = 180 ÷ 36
// = 5. The drawn-puff test also sizes its textures and its readback rows from these two.
constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 180;

// Only the direction of `travel` is stored, as an octahedral pair; a zero travel goes in as the
// zero vector rather than through a division by its length. The eight floats make the 32 bytes a
// joint that `run` sizes its buffer by.
sc::TrailJoint joint(sc::vec3 p, float time, float thrust, float speed, sc::vec3 travel) {
  const sc::vec2 pair = sc::trail_octahedral(sc::unit_or_zero(travel));
  return sc::TrailJoint{{p.x, p.y, p.z}, time, thrust, speed, pair.x, pair.y};
}

// A ring at `origin` (grid steps) whose stored joints run along `step` (m a joint) from `start`,
// one every 0.25 s up to its base tick + `ticks`.
struct RingSpec {
  // In grid steps, 128 to the metre, so −200 * 128 lies 200 m ahead of the camera.
  sc::Int3 origin;
  // In metres from `origin`. The step also gives every joint of the ring its direction of travel.
  sc::vec3 start, step;
  // At most 32, the slots a ring has; more would wrap round and overwrite the ring's first joints.
  std::uint32_t stored;
  // The tests use 3 for a ring in use and emitting, 1 for one in use but sealed, 0 for one not in
  // use, and 7 for a released one in the own-light test.
  std::uint32_t flags;
  std::uint32_t seed;
};

// Holds one frame in two forms: the buffers the kernels read and the CPU values the models read. A
// test adds rings first, then calls `run`, then reads the pass's lists back and compares them with
// a model built from the same `rings_`, `joints_`, `record_` and `tuning_`. A value changed on one
// side only makes the two disagree.
class ExpandTest : public vey_render::test::GpuPassTest<SpritesPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so this one has to stop
    // by itself before it touches the device.
    if (HasFatalFailure()) return;
    build_pipelines();
    // The shading test builds its CPU frame table from this same specification, so the two must
    // change together.
    ASSERT_TRUE(pass_->set_flipbook(context(), test::smoke_file({{{0, 16}}, 4, 1})));
    queue_.emplace(device_->queue());
    // Copy destination is part of the usage because the tests fill these buffers through the
    // queue, some of them again after the view has been opened.
    const auto uniform = [&](const char* label, std::uint64_t bytes) {
      return device_->create_buffer({label, bytes, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
    };
    view_buffer_ = uniform("view", 192);
    light_params_ = uniform("light params", 176);
    scene_light_ = uniform("scene light", 176);
    sky_ = uniform("sky params", 48);
    cull_ = uniform("cull params", 144);
    // The view is opened on the buffers, not on their contents, so the writes below and those in
    // the tests still reach the kernels that are submitted later.
    auto opened = pass_->open_view(context(), {view_buffer_, light_params_, scene_light_, sky_, cull_});
    ASSERT_TRUE(opened.has_value());
    view_.emplace(std::move(*opened));

    // A camera at the grid origin looking along −z, at render tick 1000 + 0.5.
    record_ = sc::View::make(sc::GridPos{0, 0, 0}, sc::vec4(0, 0, 0, 1), 1000, 0.5f, 1.0f, kWidth, kHeight, 0.5f);
    queue_->write_buffer(view_buffer_, 0, std::as_bytes(std::span(&record_, 1)));
    // The culling planes come from the same matrix that `frame_model` uses, so the GPU and the
    // model drop the same puffs at the edge of the view.
    const auto frustum = sc::Frustum::of(record_.view_projection);
    queue_->write_buffer(cull_, 0, std::as_bytes(std::span(frustum.planes)));
    // A sun straight above, and a sky whose band-0 term differs per channel.
    queue_->write_buffer(scene_light_, 0, std::as_bytes(std::span(kSceneLight)));
    queue_->write_buffer(sky_, 0, std::as_bytes(std::span(kSky)));
  }
  // Direction to the sun and a small fourth term, then the sun's colour, then the sky's colour.
  // The shading test repeats these numbers as literals in its `smoke_sun` and `smoke_sky` calls,
  // so a change here needs the same change there.
  static constexpr std::array<float, 12> kSceneLight{0, 1, 0, 0.01f, 1000, 900, 800, 0, 2, 3, 4, 0};
  // The 0.5 is the second argument of `smoke_sky` in the shading test.
  static constexpr std::array<float, 4> kSky{0.5f, 0, 0, 0};
  // The view goes before the pass that opened it, and both go before the base tears its own state
  // down.
  void TearDown() override {
    view_.reset();
    pass_.reset();
    GpuTest::TearDown();
  }

  // What the kernels read of the frame, for the CPU model.
  sc::SmokeFrame frame_model() const {
    // The quality level has to be the one `run` puts in its SpritesFrame, 2 in both places, or
    // spacing and limit would differ and the key sets with them.
    const Scaled s = scaled(tuning_.trail, 0, detail_pair(quality::Level{2}));
    sc::SmokeFrame f{};
    // The matrix is indexed column first, so the second index 1 held fixed over three columns
    // gathers the x, y and z terms of its second row.
    f.row1 = sc::vec3(record_.view_projection[0][1], record_.view_projection[1][1], record_.view_projection[2][1]);
    f.height = record_.viewport[1];
    f.origin_x = record_.origin.x;
    f.origin_y = record_.origin.y;
    f.origin_z = record_.origin.z;
    f.tick = record_.tick;
    f.fraction = record_.fraction;
    f.spacing = s.spacing;
    f.limit = s.limit;
    const auto frustum = sc::Frustum::of(record_.view_projection);
    for (int i = 0; i < 5; ++i) f.planes[i] = frustum.planes[i];
    // The scaled block is carried over bit for bit, not converted by value. The shading test reads
    // words 8, 9, 10 and 19 of it for its light terms.
    for (int i = 0; i < 32; ++i) f.w[i] = std::bit_cast<float>(s.block[i]);
    return f;
  }

  // Joint times are seconds after the base tick. The last stored joint is at 4.75 s whatever the
  // count: 12 joints start at 5 − 12 × 0.25 = 2.0 s and end at 2.0 + 11 × 0.25 = 4.75 s.
  void add_ring(const RingSpec& spec) {
    sc::TrailRing r{};
    r.origin.x = spec.origin.x;
    r.origin.y = spec.origin.y;
    r.origin.z = spec.origin.z;
    r.base_tick = 900;  // 5 s before the view's tick
    r.count = spec.stored;
    r.head = 3;  // not at 0, so the circular order counts
    r.seed = spec.seed;
    r.flags = spec.flags;
    const sc::vec3 travel = spec.step;
    const std::size_t first = joints_.size();
    // Each ring takes 32 slots however few it fills, so the joints of ring r begin at row 32 r.
    // The rows that `lane_joints` returns index this array directly.
    joints_.resize(first + 32);
    float t = 5.0f - 0.25f * static_cast<float>(spec.stored);
    for (std::uint32_t k = 0; k < spec.stored; ++k) {
      const sc::vec3 p = spec.start + spec.step * static_cast<float>(k);
      // Joint k goes to slot (3 + k) % 32, so 12 joints fill slots 3 to 14 and a thirtieth would
      // land in slot 0. Thrust alternates and speed climbs by 10 a joint, so neighbours differ and
      // a joint read from the wrong slot changes the puffs.
      joints_[first + (r.head + k) % 32] = joint(p, t, k % 2 ? 1.0f : 0.6f, 300.0f + 10.0f * float(k), travel);
      t += 0.25f;
    }
    // The head joint continues the line one step past the last stored one. Its time is the view's
    // own: 100 ticks are 5 s, so the half tick of the view's fraction adds 0.025 s.
    r.head_joint = joint(spec.start + spec.step * static_cast<float>(spec.stored), 5.0f + 0.025f, 1.0f, 320.0f, travel);
    rings_.push_back(r);
  }

  // The keys of every lane by the CPU model: (thin, wide).
  std::pair<std::multiset<Key>, std::multiset<Key>> model_keys() const {
    // A key is (lane, step), with lane = ring × 32 + slot. Only the keys are collected, in
    // multisets, so the order in which the GPU writes them does not matter but a key written twice
    // would show.
    const sc::SmokeFrame f = frame_model();
    std::multiset<Key> thin, wide;
    for (std::uint32_t ring = 0; ring < rings_.size(); ++ring) {
      const sc::TrailRing& r = rings_[ring];
      for (std::uint32_t k = 0; k < 32; ++k) {
        if (!sc::lane_active(r, k)) continue;
        std::uint32_t a, b, c;
        sc::lane_joints(r, ring, k, a, b, c);
        // Row 0xFFFFFFFF is not an index: it stands for the ring's head joint, which lives in the
        // ring and not in the joint array. It must be tested before the array is indexed.
        const auto at = [&](std::uint32_t row) { return row == 0xFFFFFFFFu ? r.head_joint : joints_[row]; };
        const sc::SmokeLane l = sc::smoke_lane(f, r, at(a), at(b), at(c));
        if (!l.places) continue;
        for (std::uint32_t i = 0; i < l.run_count; ++i) {
          sc::SmokePuff p;
          const std::uint32_t s = sc::run_step(l, i);
          // A step of the run may still yield no puff; such a step has no key here and must have
          // none in the GPU's list either.
          if (!sc::smoke_puff(f, l, s, p)) continue;
          (p.wide ? wide : thin).insert({ring * 32 + k, s});
        }
      }
    }
    return {thin, wide};
  }

  // Uploads the rings and records the pass once, with `lights` (12 words each) at the head of the
  // view's light list as its big lights.
  void run(const std::vector<std::array<std::uint32_t, 12>>& lights = {}) {
    // All lights are big ones here, so the count of other lights is 0 and no mask words are
    // written.
    run(lights, static_cast<std::uint32_t>(lights.size()), {});
  }
  // The same with the first `big` of `lights` as the big lights, the rest as the other lights
  // that `masks` (64 words a tile, bit i for light i) name per tile.
  void run(const std::vector<std::array<std::uint32_t, 12>>& lights, std::uint32_t big,
           const std::vector<std::uint32_t>& mask_words) {
    // The rings and joints are uploaded as they stand, so `add_ring` has to come before this call.
    // The strides are 80 bytes (20 words) a ring and 32 bytes a joint. The recorded lists stay in
    // the pass, where the tests read them after this returns.
    auto rings = device_->create_buffer({"trail rings", rings_.size() * 80, vk::test::kStorage});
    auto joints = device_->create_buffer({"trail joints", joints_.size() * 32, vk::test::kStorage});
    queue_->write_buffer(rings, 0, std::as_bytes(std::span(rings_)));
    queue_->write_buffer(joints, 0, std::as_bytes(std::span(joints_)));
    const auto live = static_cast<std::uint32_t>(rings_.size());
    pass_->prepare_rings(context(), live);
    auto empty = device_->create_buffer({"empty", 4096, vk::test::kStorage});
    auto counts = device_->create_buffer({"light counts", 32, vk::test::kStorage});
    // A light is 12 words, 48 bytes. The list has room for at least 16, so a run without lights
    // still binds a buffer of some size.
    auto list = device_->create_buffer({"lights", 48 * std::max<std::uint64_t>(16, lights.size()), vk::test::kStorage});
    // Words 6 and 7 hold the big lights and the others. The big ones must come first in `lights`,
    // since the split is by position: 3 big of 857 gives 3 and 854.
    const std::array<std::uint32_t, 8> count_words{0, 0, 0, 0, 0, 0, big, std::uint32_t(lights.size()) - big};
    queue_->write_buffer(counts, 0, std::as_bytes(std::span(count_words)));
    if (!lights.empty()) queue_->write_buffer(list, 0, std::as_bytes(std::span(lights)));
    // 2304 tiles at 64 mask words, 256 bytes each; 64 words have a bit for each of 2048 lights.
    auto masks = device_->create_buffer({"light masks", 2304 * 256, vk::test::kStorage});
    if (!mask_words.empty()) queue_->write_buffer(masks, 0, std::as_bytes(std::span(mask_words)));
    auto encoder = device_->create_command_encoder("smoke");
    const SpritesFrame frame{*queue_, *device_, *view_, RingSource{rings, joints, live}, 0, quality::Level{2},
                             tuning_.trail, empty, empty, empty, empty, counts, list, masks, nullptr};
    // The fatal assertion returns from the enclosing function, so this helper has to stay void, as
    // does the overload that forwards to it.
    ASSERT_TRUE(pass_->record(encoder, frame));
    queue_->submit(encoder.finish());
  }

  std::vector<std::uint32_t> words(const vk::Buffer& buffer, std::uint64_t count) {
    // The copy covers at least one word, so a count of 0 asks for no empty copy; the caller still
    // gets `count` words back.
    return read_words(vk::test::storage_copy(*device_, buffer, std::max<std::uint64_t>(count, 1) * 4), count);
  }

  // Optional, so that TearDown can release it ahead of the pass.
  std::optional<SpritesView> view_;
  std::optional<vk::Queue> queue_;
  // Read by `frame_model` and by `run`; a test that changed it between the two would compare
  // different frames.
  quality::Tuning tuning_ = quality::Tuning::defaults();
  // The CPU copy of what the view buffer holds. The models read this one, so the buffer must be
  // written again whenever it changes.
  sc::View record_{};
  vk::Buffer view_buffer_, light_params_, scene_light_, sky_, cull_;
  // Ring r owns lanes 32 r to 32 r + 31 and the same rows of `joints_`. googletest makes a new
  // fixture object for each test, so both arrays start out empty.
  std::vector<sc::TrailRing> rings_;
  std::vector<sc::TrailJoint> joints_;
};

TEST_F(ExpandTest, KeysOfEveryLaneEqualThePuffModelAsMultisets) {
  // Emitting, 200 m ahead across the view; sealed and nearer, rising; a ring not in use; a ring
  // with one joint that no longer emits (no segment); a far emitting ring given in grid steps.
  add_ring({{0, 0, -200 * 128}, sc::vec3(-30, 0, 0), sc::vec3(4, 0.5f, 0), 12, 3, 17});
  add_ring({{0, 0, -60 * 128}, sc::vec3(-5, -5, 0), sc::vec3(0.5f, 1.5f, 0), 6, 1, 99});
  add_ring({{0, 0, -100 * 128}, sc::vec3(0, 0, 0), sc::vec3(1, 0, 0), 5, 0, 5});
  add_ring({{0, 0, -100 * 128}, sc::vec3(0, 0, 0), sc::vec3(1, 0, 0), 1, 1, 6});
  // The offset is in the origin, not in `start`: 40 m right, 10 m up and 1500 m ahead, so the
  // integer subtraction of the view's origin takes part in the result.
  add_ring({{40 * 128, 10 * 128, -1500 * 128}, sc::vec3(0, 0, 0), sc::vec3(20, 0, -5), 20, 3, 12345});
  run();
  const auto [thin, wide] = model_keys();
  ASSERT_GT(thin.size(), 0u) << "the case needs thin puffs";
  ASSERT_GT(wide.size(), 0u) << "and wide ones";

  const auto& l = pass_->lists();
  const auto totals = words(l.totals.get(), 4);
  // The four words are thin found, wide found, thin kept and wide kept. Found and kept are equal
  // here, which says that the key capacity was not reached.
  EXPECT_EQ(totals, (std::vector<std::uint32_t>{std::uint32_t(thin.size()), std::uint32_t(wide.size()),
                                                std::uint32_t(thin.size()), std::uint32_t(wide.size())}));
  const auto n = thin.size() + wide.size();
  // Two words a key, all thin keys first and the wide ones after them, so the thin total is also
  // the index of the first wide key.
  const auto raw = words(l.keys.get(), 2 * n);
  std::multiset<Key> thin_gpu, wide_gpu;
  for (std::size_t i = 0; i < n; ++i) (i < thin.size() ? thin_gpu : wide_gpu).insert({raw[2 * i], raw[2 * i + 1]});
  EXPECT_EQ(thin_gpu, thin);
  EXPECT_EQ(wide_gpu, wide);

  // Lane firsts: empty lanes marked, the others their prefix within the block.
  const auto firsts = words(l.lane_firsts.get(), rings_.size() * 32);
  std::map<std::uint32_t, std::uint32_t> per_lane;
  // Thin and wide counts share one word, thin in the low half and wide in the high half: 5 thin
  // and 2 wide puffs add up to 0x00020005. One addition then advances both prefixes, as long as
  // the thin sum of a block stays below 65,536.
  for (const auto& [lane, step] : thin) per_lane[lane] += 1;
  for (const auto& [lane, step] : wide) per_lane[lane] += 1u << 16;
  std::uint32_t running = 0;
  for (std::uint32_t lane = 0; lane < firsts.size(); ++lane) {
    // A block is 64 lanes, two rings, and its prefix starts again at 0. The five rings make 160
    // lanes: two full blocks and a half one.
    if (lane % 64 == 0) running = 0;
    const std::uint32_t own = per_lane.contains(lane) ? per_lane[lane] : 0;
    // Empty lanes need a mark of their own because 0 is a valid first, that of the first lane with
    // puffs in a block.
    EXPECT_EQ(firsts[lane], own == 0 ? 0xFFFFFFFFu : running) << "lane " << lane;
    running += own;
  }

  // The draws and the shade dispatch follow the kept counts.
  EXPECT_EQ(words(l.draws.get(), 8), (std::vector<std::uint32_t>{6, std::uint32_t(thin.size()), 0, 0, 6,
                                                                 std::uint32_t(wide.size()), 0, 0}));
  // Rounded up to groups of 64 keys: 64 keys take one group, 65 take two.
  EXPECT_EQ(words(l.shade_dispatch.get(), 3), (std::vector<std::uint32_t>{std::uint32_t((n + 63) / 64), 1, 1}));

  // The view's word is the OR of every tile's, and smoke was marked.
  const auto occupancy = words(l.occupancy.get(), 2305);
  std::uint32_t all = 0;
  for (std::size_t t = 0; t < 2304; ++t) all |= occupancy[t];
  // Without this check a pass that marked nothing would satisfy the equality below with 0 on both
  // sides.
  EXPECT_NE(all, 0u);
  EXPECT_EQ(occupancy[2304], all);
}

// Every kept key's shade against the shade model on the CPU, lit by the sky and the sun alone (no
// own light, empty tiles).
TEST_F(ExpandTest, ShadesFollowTheShadeModel) {
  add_ring({{0, 0, -200 * 128}, sc::vec3(-30, 0, 0), sc::vec3(4, 0.5f, 0), 12, 3, 17});
  // Only 25 m away, where the puffs come out large enough on screen for the lighting blend to be
  // above 0; the counts at the end need some such puffs and some without.
  add_ring({{0, 0, -25 * 128}, sc::vec3(-3, -2, 0), sc::vec3(0.5f, 0.8f, 0), 6, 1, 99});
  add_ring({{40 * 128, 10 * 128, -1500 * 128}, sc::vec3(0, 0, 0), sc::vec3(20, 0, -5), 20, 3, 12345});
  run();
  const sc::SmokeFrame f = frame_model();
  const auto& l = pass_->lists();
  const auto totals = words(l.totals.get(), 4);
  const std::uint32_t n = totals[2] + totals[3];
  ASSERT_GT(n, 0u);
  const auto keys = words(l.keys.get(), 2 * n);
  // Twelve words a shade, in the order of the keys, so shade i belongs to key i.
  const auto shades = words(l.shades.get(), 12 * n);
  const FrameTable table = frame_table(test::smoke_file({{{0, 16}}, 4, 1}));
  sc::SmokeFrames frames{};
  frames.count = 1;
  // The table is 16 words of cells followed by 8 of entries, with the single frame of the file
  // loaded in SetUp.
  for (int k = 0; k < 16; ++k) frames.cells[k] = table[k];
  for (int k = 0; k < 8; ++k) frames.entries[k] = table[16 + k];
  std::uint32_t thin = 0, lit_per_pixel = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(testing::Message() << "key " << i << " lane " << keys[2 * i] << " step " << keys[2 * i + 1]);
    // Undoes the lane number of the key: lane 70 is ring 2, slot 6.
    const std::uint32_t lane = keys[2 * i], ring = lane / 32;
    const sc::TrailRing& r = rings_[ring];
    std::uint32_t a, b, c;
    sc::lane_joints(r, ring, lane % 32, a, b, c);
    const auto at = [&](std::uint32_t row) { return row == 0xFFFFFFFFu ? r.head_joint : joints_[row]; };
    sc::SmokePuff p;
    ASSERT_TRUE(sc::smoke_puff(f, sc::smoke_lane(f, r, at(a), at(b), at(c)), keys[2 * i + 1], p));
    // Puff centres are relative to the camera, so the negated centre points from the puff to the
    // eye.
    const sc::vec3 e = sc::unit_or_zero(-p.centre);
    const sc::SmokeLit lit = sc::resolve_light(sc::no_smoke_light(), e, f.w[19], f.w[10]);
    const sc::vec3 sky_sun = sc::smoke_sky(sc::vec3(2, 3, 4), 0.5f, f.w[8]) +
                             sc::smoke_sun(sc::vec3(1000, 900, 800), sc::vec3(0, 1, 0), 0.01f, e, f.w[9], f.w[19]);
    const sc::SmokeShade want = sc::pack_shade(f, p, frames, lit, sky_sun);
    const std::uint32_t* got = &shades[12 * i];
    // These words are plain floats, so the tolerance is relative, with a small absolute part for
    // values at or near 0.
    for (int w : {0, 1, 2, 3, 6}) {
      const float x = std::bit_cast<float>(got[w]), y = std::bit_cast<float>(want.words[w]);
      EXPECT_NEAR(x, y, 1e-4f * std::fabs(y) + 1e-6f) << "word " << w;
    }
    // The sign bit of the size tells the kinds apart. Thin keys come first, so the index against
    // the kept thin count says which sign to expect.
    EXPECT_EQ(got[3] >> 31, i < totals[2] ? 1u : 0u) << "thin shades carry a negative size";
    EXPECT_EQ(got[7] & 0x1FFu, want.words[7] & 0x1FFu) << "frames and mirror";
    // Unsigned values, so the smaller is taken from the larger; the plain difference would wrap
    // for 3 − 4.
    const auto near = [](std::uint32_t x, std::uint32_t y, std::uint32_t tolerance) {
      return (x > y ? x - y : y - x) <= tolerance;
    };
    // Word 7 is packed: bits 0 to 8 must agree exactly, while the 11-bit fields from bit 9 and
    // from bit 21 are rounded fractions and may be one step apart.
    EXPECT_TRUE(near((got[7] >> 9) & 2047, (want.words[7] >> 9) & 2047, 1)) << "lighting blend";
    EXPECT_TRUE(near(got[7] >> 21, want.words[7] >> 21, 1)) << "small-puff weight";
    // Each of these words holds two 16-bit values. They are compared half by half, since a
    // difference of one step in the high half would look like 65,536 in the whole word.
    for (int w : {4, 5, 8, 11}) {
      EXPECT_TRUE(near(got[w] & 0xFFFF, want.words[w] & 0xFFFF, 2)) << "word " << w << " low";
      EXPECT_TRUE(near(got[w] >> 16, want.words[w] >> 16, 2)) << "word " << w << " high";
    }
    for (int w : {9, 10}) {
      const sc::vec3 x = sc::rgb9e5_colour(got[w]), y = sc::rgb9e5_colour(want.words[w]);
      // The three channels share one exponent, so the rounding error of each follows the
      // brightest. With 9 bits of mantissa a step is at most about top ÷ 256, within the top ÷ 200
      // allowed here.
      const float top = std::max({y.x, y.y, y.z});
      EXPECT_NEAR(x.x, y.x, top / 200.0f + 1e-9f) << "colour word " << w;
      EXPECT_NEAR(x.y, y.y, top / 200.0f + 1e-9f) << "colour word " << w;
      EXPECT_NEAR(x.z, y.z, top / 200.0f + 1e-9f) << "colour word " << w;
    }
    thin += got[3] >> 31;
    lit_per_pixel += ((got[7] >> 9) & 2047) != 0 ? 1 : 0;
  }
  EXPECT_EQ(thin, totals[2]);
  EXPECT_GT(lit_per_pixel, 0u) << "the near ring's puffs are large enough to be lit per pixel";
  EXPECT_LT(lit_per_pixel, n) << "the far ring's are not";
}

// Tiles without smoke in their 3 × 3 neighbourhood read the empty record; a big light beside the
// smoke is seated in the tiles over it, whole (scale 1.0 with nothing left unseated).
TEST_F(ExpandTest, TilesSeatTheLightsThatReachTheSmokeAndLeaveTheOthersEmpty) {
  add_ring({{0, 0, -200 * 128}, sc::vec3(-30, 0, 0), sc::vec3(4, 0.5f, 0), 12, 3, 17});
  const auto f = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  // At the trail's middle, 20 m nearer; a second one far behind the camera, out of reach.
  run({{f(-6), f(2), f(-180), f(60), f(-6), f(2), f(-180), 0x10000007u, f(5), f(4), f(3), 0},
       {f(0), f(0), f(900), f(50), f(0), f(0), f(900), 0x10000008u, f(50), f(50), f(50), 0}});
  const auto& l = pass_->lists();
  const auto occupancy = words(l.occupancy.get(), 2305);
  // A tile record is 200 words: big count, other count, scale and distant flag in words 0 to 3,
  // the seats from word 8 at 8 words each, and the slice values from word 136.
  const auto tiles = words(l.tiles.get(), 2304 * 200);
  std::uint32_t seated = 0, empty = 0;
  for (std::uint32_t t = 0; t < 2304; ++t) {
    bool near_smoke = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        // Tile t is row t / 64, column t % 64. Clamping at the border reads an edge tile twice,
        // which changes nothing in an OR.
        const int x = std::clamp(int(t % 64) + dx, 0, 63), y = std::clamp(int(t / 64) + dy, 0, 35);
        near_smoke = near_smoke || occupancy[std::size_t(y * 64 + x)] != 0;
      }
    }
    const std::uint32_t* tile = &tiles[t * 200];
    if (!near_smoke) {
      std::vector<std::uint32_t> want(200, 0);
      // Everything in an empty record is 0 except the scale, which is 1.0.
      want[2] = std::bit_cast<std::uint32_t>(1.0f);
      ASSERT_EQ(std::vector<std::uint32_t>(tile, tile + 200), want) << "tile " << t;
      ++empty;
      continue;
    }
    EXPECT_EQ(tile[1], 0u) << "no other light";
    EXPECT_EQ(std::bit_cast<float>(tile[2]), 1.0f);
    // A tile near smoke may still lie outside the light's reach and seat nothing, so only the
    // seated ones are looked into; the count at the end makes sure that there were some.
    if (tile[0] == 1) {
      EXPECT_EQ(tile[8 + 7], 0x10000007u) << "the near light, never the one out of reach";
      EXPECT_EQ(std::bit_cast<float>(tile[8 + 3]), 60.0f);
      ++seated;
    }
  }
  EXPECT_GT(seated, 0u);
  EXPECT_GT(empty, 1000u) << "most of the view holds no smoke";
}

// Three big lights at one place for two big seats: the two brightest, brightest first, and the
// last seat's scale from the best one left out, (5 − 1) ÷ (5 + 1), whatever the distance.
TEST_F(ExpandTest, TilesSeatTheBrightestBigLightsAndScaleTheLastSeat) {
  add_ring({{0, 0, -200 * 128}, sc::vec3(-30, 0, 0), sc::vec3(4, 0.5f, 0), 12, 3, 17});
  const auto f = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  // Red and green keep the ratio 2 to 1 at every brightness, so any measure linear in the colour
  // rates the lights 1 : 5 : 10 and leaves the expected scale at 4 ÷ 6. Position and range are
  // shared, so distance cannot order them.
  const auto light = [&](float brightness, std::uint32_t id) {
    return std::array<std::uint32_t, 12>{f(-6), f(2), f(-185), f(80), f(-6), f(2), f(-185), id,
                                         f(brightness), f(brightness / 2), f(0), 0};
  };
  // Listed dimmest, brightest, middle, so seats taken in list order would fail the test.
  run({light(1, 0x10000003u), light(10, 0x10000001u), light(5, 0x10000002u)});
  const auto tiles = words(pass_->lists().tiles.get(), 2304 * 200);
  std::uint32_t seated = 0;
  for (std::uint32_t t = 0; t < 2304; ++t) {
    const std::uint32_t* tile = &tiles[t * 200];
    if (tile[0] == 0) continue;
    SCOPED_TRACE(t);
    ASSERT_EQ(tile[0], 2u);
    EXPECT_EQ(tile[8 + 7], 0x10000001u);
    EXPECT_EQ(tile[16 + 7], 0x10000002u);
    EXPECT_NEAR(std::bit_cast<float>(tile[2]), 4.0f / 6.0f, 1e-5f);
    EXPECT_EQ(tile[24 + 7], 0u) << "no third seat";
    ++seated;
  }
  EXPECT_GT(seated, 0u);
}

// Every tile against the tile model: its seats, counts, scale and distant flag, and the 16 slice
// values that the lights left unseated fill (an engine light among them stays out), with more
// big and other lights than seats and the lights' masks differing from tile to tile.
TEST_F(ExpandTest, TilesMatchTheTileModelWithTheUnseatedLightsInTheSliceValues) {
  add_ring({{0, 0, -200 * 128}, sc::vec3(-30, 0, 0), sc::vec3(4, 0.5f, 0), 12, 3, 17});
  const auto f = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  std::vector<reference::TileLight> lights;
  const auto point = [&](sc::vec3 at, float range, sc::vec3 colour, std::uint32_t id, sc::vec3 end) {
    lights.push_back({{at.x, at.y, at.z}, range, {end.x, end.y, end.z}, id, {colour.x, colour.y, colour.z}});
  };
  // Three big lights for two big seats; then, spread over the lanes' mask words between lights
  // out of range (never rated), 24 others for the 14 other seats of a frame without missiles:
  // a segment light, a dim engine light and one out of reach among them.
  point({-6, 2, -185}, 80, {10, 5, 0}, 0x20000001u, {-6, 2, -185});
  point({10, -3, -215}, 60, {1, 1, 2}, 0x20000002u, {10, -3, -215});
  point({-25, 8, -190}, 90, {5, 2, 1}, 0x20000003u, {-25, 8, -190});
  constexpr std::uint32_t kBig = 3;
  std::vector<std::uint32_t> others;
  // Fills up with lights of range 0 until the next index is 5 more than a multiple of 37, so the
  // real ones land at 5, 42, 79 and so on to 856: mask word 0 bit 5, word 1 bit 10, word 2 bit 15,
  // up to word 26 bit 24. Both the word and the bit therefore vary.
  const auto other = [&](sc::vec3 at, float range, sc::vec3 colour, std::uint32_t id, sc::vec3 end) {
    while (lights.size() % 37 != 5) point({0, 0, 0}, 0, {1, 1, 1}, 0x40000000u + std::uint32_t(lights.size()), {});
    others.push_back(std::uint32_t(lights.size()));
    point(at, range, colour, id, end);
  };
  // The lights wind round the trail from x = −30 to 20, with ranges of 30 to 110 and colours that
  // differ, so their ratings change from tile to tile.
  for (std::uint32_t i = 0; i < 21; ++i) {
    const float a = float(i) * 0.8f;
    const sc::vec3 at(-30.0f + 2.5f * float(i), 14.0f * std::sin(a), -200.0f + 25.0f * std::cos(a));
    other(at, 30.0f + 4.0f * float(i), {1.0f + float(i % 3), 2.0f, 0.25f * float(i)}, 0x30000000u + i, at);
  }
  other({-15, -5, -195}, 70, {3, 3, 3}, 0x30000100u, {5, -5, -205});
  other({-5, 8, -200}, 100, {0.2f, 0.2f, 0.2f}, 0x10000042u, {-5, 8, -200});
  other({0, 0, 900}, 50, {50, 50, 50}, 0x30000101u, {0, 0, 900});
  // Leaves each light out of one tile in five. The masks and the model's light lists both come
  // from this predicate, so they agree by construction.
  const auto tiles_of = [](std::uint32_t light, std::uint32_t t) { return (t + light) % 5 != 0; };
  std::vector<std::uint32_t> masks(2304 * 64, 0);
  for (std::uint32_t t = 0; t < 2304; ++t) {
    for (const std::uint32_t i : others) {
      if (tiles_of(i, t)) masks[t * 64 + i / 32] |= 1u << (i % 32);
    }
  }
  std::array<std::uint32_t, 44> light_params{};
  // The same 4.0 is handed to the TileFrame below; the two must stay equal.
  light_params[10] = f(4.0f);  // the softening term
  queue_->write_buffer(light_params_, 0, std::as_bytes(std::span(light_params)));
  std::vector<std::array<std::uint32_t, 12>> rows;
  for (const auto& l : lights) {
    rows.push_back({f(l.start[0]), f(l.start[1]), f(l.start[2]), f(l.range), f(l.end[0]), f(l.end[1]), f(l.end[2]),
                    l.id, f(l.colour[0]), f(l.colour[1]), f(l.colour[2]), 0});
  }
  run(rows, kBig, masks);

  const auto occupancy = words(pass_->lists().occupancy.get(), 2305);
  const auto tiles = words(pass_->lists().tiles.get(), 2304 * 200);
  reference::TileFrame frame{record_, 4.0f, {}};
  const sc::SmokeFrame smoke = frame_model();
  for (int i = 0; i < 32; ++i) frame.words[std::size_t(i)] = smoke.w[i];
  // The kernel's closed form loses what float keeps of a light's tail at the edge of its reach:
  // errors stay below a millionth of the frame's brightest slice value.
  std::vector<std::optional<reference::TileModel>> models(2304);
  double brightest = 0.0;
  std::uint32_t compared = 0, sliced = 0;
  for (std::uint32_t t = 0; t < 2304; ++t) {
    std::uint32_t mask = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = std::clamp(int(t % 64) + dx, 0, 63), y = std::clamp(int(t / 64) + dy, 0, 35);
        mask |= occupancy[std::size_t(y * 64 + x)];
      }
    }
    mask &= occupancy[2304];
    // Only the low 16 bits decide whether the tile is modelled, as many bits as there are slice
    // values.
    if ((mask & 0xFFFFu) == 0) continue;
    std::vector<std::uint32_t> listed;
    for (const std::uint32_t i : others) {
      if (tiles_of(i, t)) listed.push_back(i);
    }
    models[t] = reference::tile(frame, t, mask, lights, kBig, listed);
    for (const auto& v : models[t]->values) brightest = std::max({brightest, v[0], v[1], v[2]});
  }
  for (std::uint32_t t = 0; t < 2304; ++t) {
    if (!models[t]) continue;
    const reference::TileModel& want = *models[t];
    SCOPED_TRACE(testing::Message() << "tile " << t);
    const std::uint32_t* got = &tiles[t * 200];
    // The counts are fatal checks because the seat loop below runs over the model's count and
    // would compare unrelated seats if they differed.
    ASSERT_EQ(got[0], want.big);
    ASSERT_EQ(got[1], want.other);
    EXPECT_NEAR(std::bit_cast<float>(got[2]), want.scale, 1e-4f);
    EXPECT_EQ(got[3], want.distant ? 1u : 0u);
    // Big seats come first, the others directly behind them; word 7 of a seat is the light's id.
    for (std::uint32_t k = 0; k < want.big + want.other; ++k) EXPECT_EQ(got[8 + 8 * k + 7], want.seat_ids[k]) << k;
    double top = 0.0;
    for (const auto& v : want.values) top = std::max({top, v[0], v[1], v[2]});
    for (std::uint32_t k = 0; k < 16; ++k) {
      // The seats end at 8 + 16 × 8 = 136, where 16 slices of four words begin: 136 + 64 = 200,
      // the whole record. The fourth word of a slice is 0.
      for (std::uint32_t ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(std::bit_cast<float>(got[136 + 4 * k + ch]), want.values[k][ch], 2e-3 * top + 1e-6 * brightest)
            << "slice " << k << " channel " << ch;
      }
      EXPECT_EQ(got[136 + 4 * k + 3], 0u);
    }
    ++compared;
    sliced += top > 0.0 ? 1 : 0;
  }
  EXPECT_GT(compared, 20u) << "the trail covers a good number of tiles";
  EXPECT_GT(sliced, 20u) << "and lights were left to the slices there";
}

// The drawn puffs: with the scene far behind them the view shows smoke, premultiplied (colour no
// brighter than its opacity allows, opacity at most 1); with the scene in front of them, nothing.
TEST_F(ExpandTest, PuffsDrawOverAFarSceneAndHideBehindANearOne) {
  // This test looks at drawn pixels, so it replaces the flipbook from SetUp with a soft puff,
  // written and decoded in memory. That has to happen before `run`.
  auto soft = vey_asset::smoke::SmokeFile::decode(vey_asset::forge::SmokeSpec::soft_puff().write());
  ASSERT_TRUE(soft.has_value());
  ASSERT_TRUE(pass_->set_flipbook(context(), *soft));
  add_ring({{0, 0, -60 * 128}, sc::vec3(-20, -3, 0), sc::vec3(2.5f, 0.4f, -1.0f), 16, 3, 4242});
  add_ring({{0, 0, -400 * 128}, sc::vec3(-80, 10, 0), sc::vec3(12, -2, 0), 16, 1, 77});
  auto targets = pass::Targets::make(context(), {kWidth, kHeight}, 8);
  ASSERT_TRUE(targets.has_value());
  const auto counts = std::make_shared<memory::Counts>();
  constexpr std::uint32_t kUsage = vk::TextureUsage::kRenderAttachment | vk::TextureUsage::kTextureBinding |
                                   vk::TextureUsage::kCopySrc | vk::TextureUsage::kCopyDst;
  // The depth texture is replaced by one with copy-destination usage, so the test can write the
  // scene's depth into it directly.
  targets->planar_depth.texture = memory::Tracked<vk::Texture>(
      device_->create_texture({"planar depth", {kWidth, kHeight, 1}, 1, 1, vk::TextureDimension::D2,
                               vk::TextureFormat::R32Float, kUsage}),
      counts, 0, memory::Subsystem::Targets);
  auto output = device_->create_texture(
      {"smoke output", {kWidth, kHeight, 1}, 1, 1, vk::TextureDimension::D2, vk::TextureFormat::Rgba16Float, kUsage});
  // Expanded once for both scenes: only the depth changes between the two draws, so a difference
  // in the picture comes from the depth and not from other puffs.
  run();
  for (const float scene : {1e6f, 1.0f}) {
    SCOPED_TRACE(scene);
    const std::vector<float> planar(kWidth * kHeight, scene);
    queue_->write_texture(targets->planar_depth.texture.get(), 0, std::as_bytes(std::span(planar)), kWidth * 4);
    const SpritesDraw draw{*device_, *view_, 2, *targets, {kWidth, kHeight}, nullptr};
    auto encoder = device_->create_command_encoder("smoke draws");
    // Recorded into the same encoder ahead of the soft pass and outside it, since a render pass is
    // opened only afterwards.
    ASSERT_TRUE(pass_->record_half(encoder, draw));
    // Cleared to zero, so any opacity found in the readback was drawn by this pass and the second
    // scene cannot inherit smoke from the first.
    auto soft_pass = encoder.begin_render_pass(
        {"soft smoke", {{output, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0, 0, 0, 0}}}, std::nullopt, std::nullopt});
    ASSERT_TRUE(pass_->draw_soft(soft_pass, draw));
    soft_pass.end();
    // Four half floats a texel, 8 bytes, so 320 × 8 = 2560 bytes a row; the pixel loop relies on
    // rows that follow each other without padding.
    const std::uint32_t row = kWidth * 8;
    auto buffer = device_->create_buffer(
        {"texels", std::uint64_t{row} * kHeight, vk::BufferUsage::kCopyDst | vk::BufferUsage::kCopySrc});
    encoder.copy_texture_to_buffer(output, 0, buffer, 0, row);
    queue_->submit(encoder.finish());
    const auto bytes = read(buffer, 0, buffer.size());
    std::uint32_t smoky = 0;
    for (std::size_t i = 0; i < std::size_t(kWidth) * kHeight; ++i) {
      std::array<std::uint16_t, 4> h;
      std::memcpy(h.data(), bytes.data() + i * 8, 8);
      const float alpha = sc::half_value(h[3]);
      // Fails for NaN as well, since no comparison with NaN holds.
      ASSERT_LE(alpha, 1.0f) << "pixel " << i;
      for (int c = 0; c < 3; ++c) ASSERT_TRUE(std::isfinite(sc::half_value(h[c]))) << "pixel " << i;
      if (alpha > 0.01f) ++smoky;
    }
    if (scene > 1.0f) {
      // At least 57,600 ÷ 50 = 1152 pixels above an opacity of 0.01.
      EXPECT_GT(smoky, kWidth * kHeight / 50) << "the near trail covers a good part of the view";
    } else {
      EXPECT_EQ(smoky, 0u) << "smoke behind the scene is hidden";
    }
  }
}

// The own lights: a ring whose missile burns gets a point light at the nozzle of the missile's
// drawn pose; a released ring, a spent motor or an undrawn pose gets the empty row.
TEST_F(ExpandTest, OwnLightsSitAtTheNozzleOfBurningMissilesOnly) {
  const auto f = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  std::vector<std::uint32_t> rings(4 * 20, 0);
  const std::uint32_t flags[] = {3, 7, 3, 3};
  for (std::uint32_t r = 0; r < 4; ++r) {
    // Word 7 of a ring's 20 holds the flags and word 8 the owner. Rings 0 and 1 share missile 0,
    // so only the released flag can tell their results apart.
    rings[r * 20 + 7] = flags[r];
    rings[r * 20 + 8] = r == 0 ? 1 : r;  // owner row + 1: rows 0, 0, 1, 2
  }
  std::vector<sc::MissileRow> missiles(3);
  missiles[0].phase = 0;  // boost: the rise over the boost acceleration, 0.1
  missiles[1].phase = 4;
  missiles[2].phase = 1;
  for (auto& m : missiles) m.chain_word = 1;
  sc::ChainRow chain{};
  // Full boost gives 20 ÷ 200 = 0.1 of the light's intensity, which the expected colours below are
  // built from.
  chain.flight.boost_acceleration = 200.0f;
  chain.flight.cruise_acceleration = 50.0f;
  chain.flight.rise_acceleration = 20.0f;
  chain.kind_word = 1;
  std::vector<sc::ChainRow> chains{chain};
  std::vector<sc::KindRow> kinds(1);
  kinds[0].centre = {0.5f, 0.1f, 0.0f};  // the nozzle point, then the length along the axis
  kinds[0].radius = 2.0f;
  // Missile poses from row 5: the first at (10, 20, −30), twice its size, turned 90° about y.
  std::vector<std::array<float, 8>> poses(8);
  const float h = std::sqrt(0.5f);
  // (0, h, 0, h) with h = √½ is the quaternion of 90° about y, as sin 45° = cos 45° = √½.
  poses[5] = {10, 20, -30, 2, 0, h, 0, h};
  // Scale 0 stands for a pose that is not drawn. It is row 5 + 2, that of missile 2, so ring 3
  // gets the empty row.
  poses[7] = {1, 1, 1, 0, 0, 0, 0, 1};
  std::array<std::uint32_t, 44> light{};
  // The row at which the missiles' poses begin: missile m has pose 5 + m.
  light[3] = 5;
  light[16] = f(70.0f);
  light[24] = f(1.0f);
  light[25] = f(0.5f);
  light[26] = f(0.25f);
  light[27] = f(4.0f);
  queue_->write_buffer(light_params_, 0, std::as_bytes(std::span(light)));
  SpriteParams params{};
  // The kernel is dispatched by hand here, without `record`, so the test has to write the
  // parameters itself.
  params.live = 4;
  queue_->write_buffer(view_->params.get(), 0, std::as_bytes(std::span(&params, 1)));
  const auto buffer = [&](auto rows) {
    auto b = device_->create_buffer({"rows", rows.size() * sizeof(rows[0]), vk::test::kStorage});
    queue_->write_buffer(b, 0, std::as_bytes(std::span(rows)));
    return b;
  };
  auto ring_buffer = buffer(rings), pose_buffer = buffer(poses), missile_buffer = buffer(missiles),
       chain_buffer = buffer(chains), kind_buffer = buffer(kinds);
  auto own = device_->create_buffer({"smoke own lights", 4 * 48, vk::test::kStorage});
  const auto kernels = *pass_->kernels().ready();
  // The buffers follow the binding order of layout 1, the one for this kernel; swapping two of
  // them would feed it the wrong rows.
  auto group = binding::group(*device_, "smoke own lights", pass_->layouts().kernels[1],
                              {binding::whole(ring_buffer), binding::whole(pose_buffer), binding::whole(missile_buffer),
                               binding::whole(chain_buffer), binding::whole(own), binding::whole(kind_buffer)});
  auto encoder = device_->create_command_encoder("own");
  auto pass = encoder.begin_compute_pass("own");
  pass.set_pipeline(kernels[layouts::Kernel::expand_own]);
  pass.set_bind_group(0, view_->uniforms);
  pass.set_bind_group(1, group);
  pass.dispatch(1);
  pass.end();
  queue_->submit(encoder.finish());
  const auto rows = read_words(own, 48);
  // Nozzle offset (0.5 − 2, 0.1, 0) × 2 = (−3, 0.2, 0), turned 90° about y: (0, 0.2, 3).
  const float lit[] = {10, 20.2f, -27, 70, 10, 20.2f, -27};
  for (int w = 0; w < 7; ++w) EXPECT_NEAR(std::bit_cast<float>(rows[w]), lit[w], 1e-4f) << "word " << w;
  EXPECT_EQ(rows[7], 0x10000000u);
  // Colour × intensity × rise share: 1 × 4 × 0.1 = 0.4, then 0.5 and 0.25 of that for green and
  // blue.
  EXPECT_NEAR(std::bit_cast<float>(rows[8]), 0.4f, 1e-6f);
  EXPECT_NEAR(std::bit_cast<float>(rows[9]), 0.2f, 1e-6f);
  EXPECT_NEAR(std::bit_cast<float>(rows[10]), 0.1f, 1e-6f);
  for (int r = 1; r < 4; ++r) {
    SCOPED_TRACE(r);
    std::vector<std::uint32_t> want(12, 0);
    // An empty row is marked by an id of all ones; every other word is 0.
    want[7] = 0xFFFFFFFFu;
    EXPECT_EQ(std::vector<std::uint32_t>(rows.begin() + 12 * r, rows.begin() + 12 * r + 12), want);
  }
}

// The block scan alone, on block sums of known lanes, against a scan on the CPU.
class ScanTopTest : public ExpandTest {
 protected:
  struct Outcome {
    std::vector<std::uint32_t> sums, totals, draws, dispatch;
  };
  // `sums` holds a thin and a wide count for each block of 64 lanes, so it needs twice as many
  // words as there are blocks. The kernel works in place: the buffer that brings the counts in
  // carries the prefixes out, which is why the caller keeps its own copy to check against.
  Outcome scan(std::uint32_t lanes, std::uint32_t capacity, const std::vector<std::uint32_t>& sums) {
    SpriteParams params{};
    params.lanes = lanes;
    params.key_capacity = capacity;
    queue_->write_buffer(view_->params.get(), 0, std::as_bytes(std::span(&params, 1)));
    auto block_sums = device_->create_buffer({"sprite block sums", sums.size() * 4, vk::test::kStorage});
    queue_->write_buffer(block_sums, 0, std::as_bytes(std::span(sums)));
    auto totals = device_->create_buffer({"sprite totals", 16, vk::test::kStorage});
    auto draws = device_->create_buffer({"sprite draws", 32, vk::test::kStorage});
    auto dispatch = device_->create_buffer({"sprite shade dispatch", 12, vk::test::kStorage});
    const auto kernels = *pass_->kernels().ready();
    auto group = binding::group(*device_, "sprite scan", pass_->layouts().kernels[3],
                                {binding::whole(block_sums), binding::whole(totals), binding::whole(draws),
                                 binding::whole(dispatch)});
    auto encoder = device_->create_command_encoder("scan");
    auto pass = encoder.begin_compute_pass("scan");
    pass.set_pipeline(kernels[layouts::Kernel::expand_scan_top]);
    pass.set_bind_group(0, view_->uniforms);
    pass.set_bind_group(1, group);
    pass.dispatch(1);
    pass.end();
    queue_->submit(encoder.finish());
    return {read_words(block_sums, sums.size()), read_words(totals, 4), read_words(draws, 8), read_words(dispatch, 3)};
  }
};

TEST_F(ScanTopTest, PrefixesMatchACpuScanAndTheCapacityTakesWideFirst) {
  // A fixed seed, and plain remainders in place of a distribution, whose results may differ
  // between standard libraries, so the sums are the same everywhere.
  std::mt19937 rng(7);
  struct Case {
    std::uint32_t lanes;
    std::uint32_t capacity;
    bool wide_heavy;
  };
  // 64 and 65 lanes lie on either side of a block's edge. The large capacity is never reached:
  // 70,000 lanes are 1094 blocks of at most 299 + 49 puffs, 380,712 in all. The small one is
  // certain to fill with wide puffs in the wide-heavy case, where each of the 1094 blocks has at
  // least one.
  const Case cases[] = {{1, 2'796'202, false},   {64, 2'796'202, false},  {65, 2'796'202, false},
                        {16'384, 2'796'202, false}, {70'000, 2'796'202, false}, {70'000, 1'000, true},
                        {5'000, 1'000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lanes << " lanes, capacity " << c.capacity);
    const std::uint32_t blocks = (c.lanes + 63) / 64;
    std::vector<std::uint32_t> sums(2 * blocks);
    for (std::uint32_t b = 0; b < blocks; ++b) {
      sums[2 * b] = c.wide_heavy ? rng() % 3 : rng() % 300;
      sums[2 * b + 1] = c.wide_heavy ? 1 + rng() % 30 : rng() % 50;
    }
    const Outcome out = scan(c.lanes, c.capacity, sums);
    std::uint32_t thin = 0, wide = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) {
      // The prefix leaves out the block's own count: block 0 reads 0, and block b the sum of the
      // blocks before it.
      ASSERT_EQ(out.sums[2 * b], thin) << "block " << b;
      ASSERT_EQ(out.sums[2 * b + 1], wide) << "block " << b;
      thin += sums[2 * b];
      wide += sums[2 * b + 1];
    }
    const std::uint32_t wide_kept = std::min(c.capacity, wide);
    // Wide puffs are kept first and thin ones get the room left: capacity 1000 with 700 wide and
    // 500 thin keeps 700 and 300. The subtraction cannot wrap, since no more wide puffs are kept
    // than the capacity.
    const std::uint32_t thin_kept = std::min(c.capacity - wide_kept, thin);
    if (c.wide_heavy) {
      EXPECT_EQ(thin_kept, 0u) << "the case fills the capacity with wide puffs";
    }
    // The first two words are the full sums even when the capacity cuts the lists short; the draws
    // and the dispatch below use the kept counts only.
    EXPECT_EQ(out.totals, (std::vector<std::uint32_t>{thin, wide, thin_kept, wide_kept}));
    EXPECT_EQ(out.draws, (std::vector<std::uint32_t>{6, thin_kept, 0, 0, 6, wide_kept, 0, 0}));
    EXPECT_EQ(out.dispatch, (std::vector<std::uint32_t>{(thin_kept + wide_kept + 63) / 64, 1, 1}));
  }
}

}  // namespace
}  // namespace vey_render::smoke::sprites
