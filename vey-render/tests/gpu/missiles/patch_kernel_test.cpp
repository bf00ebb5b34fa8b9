// The patch kernel on the device against its table written out by hand: each patch kind on rows in
// each phase, the blast place walked back 0, 1 and 3 ticks (and not forward), a kind beyond 4 taken
// as kind 1, and a row without a chain left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "shader-common/src/missiles.hpp"
#include "vey-render/src/missiles/pass.hpp"
#include "vey-render/tests/gpu/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::missiles {
namespace {

namespace sc = vey_shader_common;

// Must differ from 0, the word of a row without a chain. The blasts expected of kinds 2 and 3
// carry it, which shows that the kernel copies it from the row.
constexpr std::uint32_t kChainWord = 4;
// Fills the blast list before the dispatch. The patch ticks stay near 100, so a blast tick that
// still reads this value means the kernel did not write that row.
constexpr std::uint32_t kUnwritten = 0xEEEEEEEEu;

// A row at tick 100 at (100, 0, −5) m, flying 5 m a tick along x and −1 m along z, whose last tick
// moved it by (5, 0, −1) m: its back offset is (−5, 0, 1) m.
sc::MissileRow row_in(std::uint32_t phase, std::uint32_t chain_word = kChainWord) {
  sc::MissileState m{};
  m.phase = phase;
  // Grid units are 1/128 m: 100 m × 128 = 12800 and −5 m × 128 = −640.
  m.position = sc::GridPos{12800, 0, -640};
  // In m/s: 100 m/s at 5 m a tick makes 20 ticks a second, so −20 m/s is −1 m a tick.
  m.velocity = sc::float3_of(sc::vec3(100.0f, 0.0f, -20.0f));
  sc::MissileRow r = sc::missile_row(m, 100, chain_word);
  // Set after missile_row so that the row has a known last step; in grid units it is (−640, 0,
  // 128), the step kOneBack takes.
  r.step_offset = sc::float3_of(sc::vec3(-5.0f, 0.0f, 1.0f));
  return r;
}

struct Blast {
  std::uint32_t kind;
  std::uint32_t chain_word;
};

// One patch on a row of tick 100 and what it must leave behind. 100 − tick is the number of ticks
// the blast place is walked back; a tick after 100 takes no step.
struct Case {
  std::uint32_t kind;
  std::uint32_t phase;
  std::uint32_t tick;
  // How the expected row is made from the uploaded one: kept_spent changes the phase alone,
  // cleared replaces the whole row.
  enum class Row { kept_spent, cleared, untouched } row;
  // In slot order, two at most; a slot past the end of this list must stay unwritten.
  std::vector<Blast> blasts;
  sc::GridPos at;  // where the blasts are, in 1/128 m
};

class PatchKernelTest : public vk::test::GpuMemoryTest {};

TEST_F(PatchKernelTest, EachKindAndPhaseClearsMarksOrKeepsItsRowAndWritesItsBlastsWhereTheMissileWas) {
  constexpr sc::GridPos kHere{12800, 0, -640};
  constexpr sc::GridPos kOneBack{12800 - 640, 0, -640 + 128};                // the back offset
  // The first step is the row's offset, the other two its velocity: x = 12800 − 640 − 2 × 5 × 128
  // = 10880 (85 m), z = −640 + 128 + 2 × 128 = −256 (−2 m).
  constexpr sc::GridPos kThreeBack{12800 - 640 - 1280, 0, -640 + 128 + 256};  // and 2 ticks of velocity
  using R = Case::Row;
  // Kind 4 depends on the phase: a row still flying gets two empty blasts, a spent one a flash and
  // a ball, and both carry chain word 0 instead of the row's own.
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
  // Case i owns blast rows 2i and 2i + 1, so its patch names 2i as the first: case 4 (kind 2, tick
  // 97) writes rows 8 and 9.
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    rows.push_back(row_in(cases[i].phase));
    patches.push_back({i, cases[i].kind, 2 * i, cases[i].tick});
  }
  const auto loose = static_cast<std::uint32_t>(rows.size());
  rows.push_back(row_in(sc::kPhaseCruise, 0));
  patches.push_back({loose, 2, 2 * loose, 100});
  // Aims at blast row 0, which belongs to the first case. That case expects no blasts, so a stray
  // write from this patch would fail its check.
  patches.push_back({loose + 5, 2, 0, 100});  // past the table: nothing
  // Counted in 32-bit words, hence the division by 4: two blast rows for each missile row, the
  // loose one included.
  const std::vector<std::uint32_t> unwritten(2 * rows.size() * sizeof(sc::BlastRow) / 4, kUnwritten);

  // The copy uses serve the uploads below and the read-back after the submit.
  constexpr auto kUsage = vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst | vk::BufferUsage::kCopySrc;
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
  // One workgroup has to take all 13 patches: 11 cases, the loose row and the one past the table.
  // Keep this in mind when adding cases.
  pass.dispatch(1);
  pass.end();
  device.queue().submit(encoder.finish());

  const auto row_bytes = read(table, 0, rows.size() * sizeof(sc::MissileRow));
  const auto blast_bytes = read(blasts, 0, unwritten.size() * 4);
  // The sizes are checked first because the memcpy calls below trust them.
  ASSERT_EQ(row_bytes.size(), rows.size() * sizeof(sc::MissileRow));
  ASSERT_EQ(blast_bytes.size(), unwritten.size() * 4);
  std::vector<sc::MissileRow> after(rows.size());
  std::memcpy(after.data(), row_bytes.data(), row_bytes.size());
  std::vector<sc::BlastRow> written(2 * rows.size());
  std::memcpy(written.data(), blast_bytes.data(), blast_bytes.size());

  // A cleared row is zero throughout except for its orientation, which is the identity quaternion
  // and not four zeros.
  sc::MissileRow cleared{};
  cleared.launcher_orientation = sc::float4_of(sc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", phase " << c.phase << ", patch tick " << c.tick);
    sc::MissileRow expected = rows[i];
    if (c.row == R::kept_spent) expected.phase = sc::kPhaseSpent;
    if (c.row == R::cleared) expected = cleared;
    // Compares bytes, not values: a field the kernel should have left alone fails here even if it
    // changes only from 0.0 to −0.0.
    EXPECT_EQ(std::memcmp(&after[i], &expected, sizeof expected), 0);
    for (std::uint32_t k = 0; k < 2; ++k) {
      const sc::BlastRow& b = written[2 * i + k];
      if (k >= c.blasts.size()) {
        EXPECT_EQ(b.tick, kUnwritten) << "blast " << k << " is not written";
        continue;
      }
      EXPECT_EQ(b.kind, c.blasts[k].kind) << k;
      EXPECT_EQ(b.chain_word, c.blasts[k].chain_word) << k;
      // The blast carries the patch's tick, not the row's: the patch of tick 102 gives 102
      // although its place is not moved.
      EXPECT_EQ(b.tick, c.tick) << k;
      EXPECT_EQ(b.position, c.at) << k;
      // Would still hold the fill pattern if the kernel skipped this word.
      EXPECT_EQ(b.reserved[0], 0u);
    }
  }
  EXPECT_EQ(std::memcmp(&after[loose], &rows[loose], sizeof(sc::MissileRow)), 0) << "a row without a chain";
  // Kind 2 would have put its flash in this slot.
  EXPECT_EQ(written[2 * loose].tick, kUnwritten);
}

}  // namespace
}  // namespace vey_render::missiles
