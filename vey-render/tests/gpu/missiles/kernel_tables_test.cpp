// Two kernels of the missile pass on the device, each against its results worked out by hand:
// the patch kernel for each patch kind on rows in each phase, the blast place walked back 0, 1 and
// 3 ticks (and not forward), a kind beyond 4 taken as kind 1 and a row without a chain left alone;
// the volley sums with members drawn behind, within and more than a tick ahead of their row's tick,
// and the members that are not summed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "shader-common/src/missiles.hpp"
#include "vey-render/src/missiles/pass.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::missiles {
namespace {

namespace sc = vey_shader_common;

constexpr std::uint32_t kChainWord = 4;
constexpr std::uint32_t kUnwritten = 0xEEEEEEEEu;

// A row at tick 100 at (100, 0, −5) m, flying 5 m a tick along x and −1 m along z, whose last tick
// moved it by (5, 0, −1) m: its back offset is (−5, 0, 1) m.
sc::MissileRow row_in(std::uint32_t phase, std::uint32_t chain_word = kChainWord) {
  sc::MissileState m{};
  m.phase = phase;
  m.position = sc::GridPos{12800, 0, -640};
  m.velocity = sc::float3_of(sc::vec3(100.0f, 0.0f, -20.0f));
  sc::MissileRow r = sc::missile_row(m, 100, chain_word);
  r.step_offset = sc::float3_of(sc::vec3(-5.0f, 0.0f, 1.0f));
  return r;
}

struct Blast {
  std::uint32_t kind;
  std::uint32_t chain_word;
};

struct Case {
  std::uint32_t kind;
  std::uint32_t phase;
  std::uint32_t tick;
  enum class Row { kept_spent, cleared, untouched } row;
  std::vector<Blast> blasts;
  sc::GridPos at;  // where the blasts are, in 1/128 m
};

class KernelTablesTest : public vk::test::GpuMemoryTest {
 protected:
  static constexpr std::uint32_t kUsage = vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst | vk::BufferUsage::kCopySrc;

  template <class T>
  vk::Buffer buffer_of(const char* label, const std::vector<T>& rows, std::uint32_t usage = kUsage) {
    auto buffer = device_->create_buffer({label, rows.size() * sizeof(T), usage});
    device_->queue().write_buffer(buffer, 0, std::as_bytes(std::span(rows)));
    return buffer;
  }
  template <class T>
  std::vector<T> rows_of(const vk::Buffer& buffer) {
    const auto bytes = read(buffer, 0, buffer.size());
    std::vector<T> rows(bytes.size() / sizeof(T));
    std::memcpy(rows.data(), bytes.data(), rows.size() * sizeof(T));
    return rows;
  }
};

TEST_F(KernelTablesTest, EachKindAndPhaseClearsMarksOrKeepsItsRowAndWritesItsBlastsWhereTheMissileWas) {
  constexpr sc::GridPos kHere{12800, 0, -640};
  constexpr sc::GridPos kOneBack{12800 - 640, 0, -640 + 128};                // the back offset
  constexpr sc::GridPos kThreeBack{12800 - 640 - 1280, 0, -640 + 128 + 256};  // and 2 ticks of velocity
  using R = Case::Row;
  const std::vector<Case> cases{
      {0, sc::kPhaseCruise, 100, R::kept_spent, {}, kHere},
      {1, sc::kPhaseCruise, 100, R::cleared, {}, kHere},
      {2, sc::kPhaseBoost, 100, R::cleared, {{sc::kBlastFlash, kChainWord}, {sc::kBlastBall, kChainWord}}, kHere},
      {2, sc::kPhaseTerminal, 99, R::cleared, {{sc::kBlastFlash, kChainWord}, {sc::kBlastBall, kChainWord}}, kOneBack},
      {2, sc::kPhaseCruise, 97, R::cleared, {{sc::kBlastFlash, kChainWord}, {sc::kBlastBall, kChainWord}}, kThreeBack},
      {2, sc::kPhaseCruise, 102, R::cleared, {{sc::kBlastFlash, kChainWord}, {sc::kBlastBall, kChainWord}}, kHere},
      {3, sc::kPhaseSpent, 99, R::cleared, {{sc::kBlastFlash, kChainWord}}, kOneBack},
      {4, sc::kPhaseRise, 100, R::cleared, {{sc::kBlastEmpty, 0}, {sc::kBlastEmpty, 0}}, kHere},
      {4, sc::kPhaseTerminal, 97, R::cleared, {{sc::kBlastEmpty, 0}, {sc::kBlastEmpty, 0}}, kThreeBack},
      {4, sc::kPhaseSpent, 100, R::cleared, {{sc::kBlastFlash, 0}, {sc::kBlastBall, 0}}, kHere},
      {7, sc::kPhaseCruise, 100, R::cleared, {}, kHere},
  };
  auto& device = *device_;
  pass::Jobs jobs;
  auto made = MissilePass::make(context(), jobs);
  ASSERT_TRUE(made);
  test::build_jobs(device, jobs);
  const auto kernels = made->kernels();
  ASSERT_TRUE(kernels);

  // One row per case and one more without a chain, which a patch must leave alone; two blast rows
  // per case, all marked unwritten.
  std::vector<sc::MissileRow> rows;
  std::vector<sc::MissilePatch> patches;
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    rows.push_back(row_in(cases[i].phase));
    patches.push_back({i, cases[i].kind, 2 * i, cases[i].tick});
  }
  const auto loose = static_cast<std::uint32_t>(rows.size());
  rows.push_back(row_in(sc::kPhaseCruise, 0));
  patches.push_back({loose, 2, 2 * loose, 100});
  patches.push_back({loose + 5, 2, 0, 100});  // past the table: nothing
  const std::vector<std::uint32_t> unwritten(2 * rows.size() * sizeof(sc::BlastRow) / 4, kUnwritten);

  auto table = device.create_buffer({"missile table", rows.size() * sizeof(sc::MissileRow), kUsage});
  auto blasts = device.create_buffer({"blast list", unwritten.size() * 4, kUsage});
  auto patch_buffer = device.create_buffer({"patches", patches.size() * sizeof(sc::MissilePatch), kUsage});
  device.queue().write_buffer(table, 0, std::as_bytes(std::span(rows)));
  device.queue().write_buffer(blasts, 0, std::as_bytes(std::span(unwritten)));
  device.queue().write_buffer(patch_buffer, 0, std::as_bytes(std::span(patches)));
  const MissileLayouts& layouts = made->layouts();
  const auto group = device.create_bind_group({"mirror patches", layouts.patches, {{0, patch_buffer, 0, {}},
                                                                                  {1, table, 0, {}},
                                                                                  {2, blasts, 0, {}}}});
  auto encoder = device.create_command_encoder("patches");
  auto pass = encoder.begin_compute_pass("patches");
  pass.set_pipeline((*kernels)[Kernel::patch_missiles]);
  pass.set_bind_group(0, group);
  pass.dispatch(1);
  pass.end();
  device.queue().submit(encoder.finish());

  const auto row_bytes = read(table, 0, rows.size() * sizeof(sc::MissileRow));
  const auto blast_bytes = read(blasts, 0, unwritten.size() * 4);
  ASSERT_EQ(row_bytes.size(), rows.size() * sizeof(sc::MissileRow));
  ASSERT_EQ(blast_bytes.size(), unwritten.size() * 4);
  std::vector<sc::MissileRow> after(rows.size());
  std::memcpy(after.data(), row_bytes.data(), row_bytes.size());
  std::vector<sc::BlastRow> written(2 * rows.size());
  std::memcpy(written.data(), blast_bytes.data(), blast_bytes.size());

  sc::MissileRow cleared{};
  cleared.launcher_orientation = sc::float4_of(sc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", phase " << c.phase << ", patch tick " << c.tick);
    sc::MissileRow expected = rows[i];
    if (c.row == R::kept_spent) expected.phase = sc::kPhaseSpent;
    if (c.row == R::cleared) expected = cleared;
    EXPECT_EQ(std::memcmp(&after[i], &expected, sizeof expected), 0);
    for (std::uint32_t k = 0; k < 2; ++k) {
      const sc::BlastRow& b = written[2 * i + k];
      if (k >= c.blasts.size()) {
        EXPECT_EQ(b.tick, kUnwritten) << "blast " << k << " is not written";
        continue;
      }
      EXPECT_EQ(b.kind, c.blasts[k].kind) << k;
      EXPECT_EQ(b.chain_word, c.blasts[k].chain_word) << k;
      EXPECT_EQ(b.tick, c.tick) << k;
      EXPECT_EQ(b.position, c.at) << k;
      EXPECT_EQ(b.reserved[0], 0u);
    }
  }
  EXPECT_EQ(std::memcmp(&after[loose], &rows[loose], sizeof(sc::MissileRow)), 0) << "a row without a chain";
  EXPECT_EQ(written[2 * loose].tick, kUnwritten);
}

// Chain 1 sums its live members where they are drawn at 100.25; chain 2, whose origin is off the
// grid, and chain 3, whose one member is not launched yet, read back a count of 0 and zero means.
TEST_F(KernelTablesTest, VolleySumsAreTheMeansOfTheMembersWhereTheyAreDrawn) {
  auto& device = *device_;
  pass::Jobs jobs;
  auto made = MissilePass::make(context(), jobs);
  ASSERT_TRUE(made);
  test::build_jobs(device, jobs);
  const auto kernels = made->kernels();
  ASSERT_TRUE(kernels);

  const auto row = [](sc::GridPos at, std::uint32_t tick, sc::vec3 velocity, std::uint32_t chain_word) {
    sc::MissileState m{};
    m.phase = sc::kPhaseCruise;
    m.position = at;
    m.velocity = sc::float3_of(velocity);
    m.launch_tick = 60;
    return sc::missile_row(m, tick, chain_word);
  };
  std::vector<sc::MissileRow> rows{
      row({12800, 0, 0}, 99, {40, 0, 0}, 1),  // 1.25 ticks behind: on by 2.5 m
      row({0, 1280, 0}, 100, {0, 80, 0}, 1),  // 0.25 behind: on by 1 m
      row({2560, 0, 0}, 101, {0, 0, -40}, 1), // 0.75 ahead: back by 0.75 of its back offset
      row({1280, 0, 1280}, 105, {8, 8, 8}, 1),  // 4.75 ahead: back by its whole back offset
      row({0, 0, 0}, 100, {1000, 0, 0}, 1),   // launched after the render tick
      row({0, 0, 0}, 100, {1000, 0, 0}, 2),   // another chain's
      row({sc::kGridLimit + 1, 0, 0}, 100, {1000, 0, 0}, 1),  // off the grid
      row({0, 0, 0}, 100, {1000, 0, 0}, 3),   // chain 3's, launched after the render tick
  };
  rows[2].step_offset = sc::float3_of(sc::vec3(-4.0f, 0.0f, 8.0f));
  rows[3].step_offset = sc::float3_of(sc::vec3(2.0f, 2.0f, 2.0f));
  rows[4].start_tick = 101;
  rows[7].start_tick = 105;
  std::vector<sc::ChainRow> chains(3);
  for (sc::ChainRow& c : chains) c.target.orientation.largest = 3;
  chains[0].origin = sc::GridPos{1280, 0, 0};  // 10 m along x
  chains[0].member_base = 0;
  chains[0].member_rows = 8;
  chains[1].origin = sc::GridPos{0, -sc::kGridLimit - 5, 0};
  chains[1].member_base = 8;
  chains[1].member_rows = 1;
  chains[2].member_base = 9;
  chains[2].member_rows = 1;
  const std::vector<std::uint32_t> members{1, 2, 0, 3, 4, 5, 6, 7, 6, 8};
  const std::uint64_t stride = params_stride(device.limits()[vk::Limit::min_uniform_buffer_offset_alignment]);
  std::vector<std::byte> params(stride);
  const sc::MirrorParams p{100, 100, 0.25f, static_cast<std::uint32_t>(rows.size()), 3, 0, 1, 0};
  std::memcpy(params.data(), &p, sizeof p);

  auto params_buffer = buffer_of("mirror params", params, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst);
  auto table = buffer_of("missile table", rows);
  auto chain_table = buffer_of("chain table", chains);
  auto member_table = buffer_of("member table", members);
  auto sums = buffer_of("volley sums", std::vector<std::uint32_t>(3 * sizeof(sc::VolleySum) / 4, kUnwritten));
  auto step_groups = buffer_of("missile step groups", std::vector<std::uint32_t>{0});
  auto ships = buffer_of("ship table", std::vector<std::uint32_t>(sizeof(sc::ShipRow) / 4, 0));
  const MissileLayouts& layouts = made->layouts();
  const auto mirror_group = device.create_bind_group({"missile mirror", layouts.mirror, {{0, params_buffer, 0, 32},
                                                                                        {1, table, 0, {}},
                                                                                        {2, chain_table, 0, {}},
                                                                                        {3, member_table, 0, {}},
                                                                                        {4, sums, 0, {}},
                                                                                        {5, step_groups, 0, {}}}});
  const auto ships_group = device.create_bind_group({"mirror ships", layouts.ships, {{0, ships, 0, {}}}});
  auto encoder = device.create_command_encoder("sums");
  auto pass = encoder.begin_compute_pass("sums");
  pass.set_pipeline((*kernels)[Kernel::sum_volleys]);
  const std::array<std::uint32_t, 1> offsets{0};
  pass.set_bind_group(0, mirror_group, offsets);
  pass.set_bind_group(1, ships_group);
  pass.dispatch(1);
  pass.end();
  device.queue().submit(encoder.finish());

  const auto got = rows_of<sc::VolleySum>(sums);
  ASSERT_EQ(got.size(), 3u);
  // Offsets from the origin, drawn: (92.5, 0, 0), (−10, 11, 0), (10 − 3, 0, 6), (0 + 2, 2, 10 + 2).
  const double offset[3] = {(92.5 - 10 + 7 + 2) / 4, (11.0 + 2) / 4, (6.0 + 12) / 4};
  const double velocity[3] = {(40.0 + 8) / 4, (80.0 + 8) / 4, (-40.0 + 8) / 4};
  EXPECT_EQ(got[0].count, 4u);
  EXPECT_NEAR(got[0].mean_offset.x, offset[0], 1e-4);
  EXPECT_NEAR(got[0].mean_offset.y, offset[1], 1e-4);
  EXPECT_NEAR(got[0].mean_offset.z, offset[2], 1e-4);
  EXPECT_EQ(got[0].mean_velocity.x, velocity[0]);
  EXPECT_EQ(got[0].mean_velocity.y, velocity[1]);
  EXPECT_EQ(got[0].mean_velocity.z, velocity[2]);
  for (std::size_t i : {1u, 2u}) {
    SCOPED_TRACE(i);
    const std::array<std::uint32_t, 8> zero{};
    EXPECT_EQ(std::memcmp(&got[i], zero.data(), sizeof zero), 0) << "a count of 0 and zero means";
  }
}

}  // namespace
}  // namespace vey_render::missiles
