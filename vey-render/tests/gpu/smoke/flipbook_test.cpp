// The smoke flipbook that the smoke install gives the sprites pass: both atlases and the frame
// table as a program bound to its group reads them, and the memory line's refusal of each of its
// resources, which keeps the flipbook before.
#include "vey-render/src/smoke/sprites/pass.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"
#include "vey-render/tests/support/smoke_file.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::smoke::sprites {
namespace {

namespace vk = vey_render::vk;
using Row = std::array<float, 4>;
using test::Smoke;
using test::smoke_file;
using test::stats_of;
using test::kNothingFits;


// Checks the flipbook from the shader's side: read_group runs a small compute program over the
// pass's own bind group and copies what it sees back as 26 rows of four floats. The first test
// installs three smoke files one after another on the same pass and compares those rows, the
// descriptors and the counted memory with the file. The second takes the rows of an installed
// flipbook as a baseline, makes one allocation after another fail, and expects the same rows each
// time. A flipbook must be installed before read_group is called, since it dereferences the pass's
// optional.
class FlipbookTest : public vey_render::test::GpuPassTest<SpritesPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    // The pass goes first, so that its resources are released before the base teardown runs.
    pass_.reset();
    GpuTest::TearDown();
  }

  // The frame table's 24 rows, then each atlas's (width, height, levels, 0), read by a program
  // through the pass's flipbook group.
  std::vector<Row> read_group() {
    auto& device = *device_;
    // 16 frame rows, 8 run rows and one row for each of the two atlases; at 16 bytes a row the
    // buffer takes 416 bytes.
    constexpr std::uint64_t kRows = 26;
    auto out = device.create_buffer({"flipbook rows", kRows * 16, vk::test::kStorage});
    auto out_layout = device.create_bind_group_layout({"flipbook rows", {{0, vk::BindingType::Storage}}});
    // The position in this array is the group index: the flipbook is group 0 and the output group
    // 1, as in the two set_bind_group calls below.
    const std::array layouts{pass_->flipbook_layout(), out_layout};
    auto pipeline = device.create_compute_pipeline(
        {"flipbook words", device.create_pipeline_layout("flipbook words", layouts),
         device.create_shader_module("flipbook words", vey_render_test_shaders::flipbook_words_comp()), "main"});
    auto out_group = device.create_bind_group({"flipbook rows", out_layout, {{0, out, 0, {}}}});
    auto encoder = device.create_command_encoder("flipbook words");
    auto pass = encoder.begin_compute_pass("flipbook words");
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, pass_->flipbook()->group);
    pass.set_bind_group(1, out_group);
    pass.dispatch(1);
    pass.end();
    device.queue().submit(encoder.finish());
    const auto bytes = read(out, 0, kRows * 16);
    std::vector<Row> rows(kRows);
    std::memcpy(rows.data(), bytes.data(), bytes.size());
    return rows;
  }

};

TEST_F(FlipbookTest, TheGroupHoldsBothAtlasesAndTheFrameTableOfTheSmokeFile) {
  struct Case {
    const char* name;
    Smoke smoke;
    float cell;  // the density width ÷ 4
  };
  // Gives (0, 2), (2, 2) and so on up to (14, 2): eight runs of two frames that cover the sixteen
  // frames without a gap.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> eight;
  for (std::uint8_t i = 0; i < 8; ++i) eight.emplace_back(static_cast<std::uint8_t>(2 * i), std::uint8_t{2});
  const Case cases[] = {
      {"one run of all sixteen frames", {{{0, 16}}, 4, 3, 3}, 1.0f},
      {"three runs out of order, overlapping", {{{5, 11}, {0, 1}, {2, 6}}, 8, 4}, 2.0f},
      {"eight runs, the most a file holds", {eight, 16, 5}, 4.0f},
  };
  ASSERT_FALSE(pass_->flipbook().has_value()) << "none before the smoke is installed";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pass_->set_flipbook(context(), smoke_file(c.smoke)));
    // Taken again for each case, because set_flipbook has just replaced the flipbook that the last
    // reference named.
    const Flipbook& flipbook = *pass_->flipbook();
    EXPECT_EQ(flipbook.frame_count, c.smoke.runs.size());
    EXPECT_EQ(flipbook.stats[15].numbers, stats_of(15));

    const auto& density = flipbook.density.texture.get().descriptor();
    const auto& normal = flipbook.normal.texture.get().descriptor();
    EXPECT_EQ(density.label, "smoke density");
    EXPECT_EQ(density.format, vk::TextureFormat::Bc7RgbaUnormSrgb);
    EXPECT_EQ(normal.label, "smoke normal");
    EXPECT_EQ(normal.format, vk::TextureFormat::Bc5RgSnorm);
    // 24 rows of 16 bytes.
    EXPECT_EQ(flipbook.frame_table.get().size(), 384u);
    // An exact sum, so from the second case on a flipbook still held from the case before would
    // show as a surplus.
    EXPECT_EQ(memory_->counted(memory::Subsystem::Textures),
              memory::counted_size(density) + memory::counted_size(normal) + 384)
        << "the previous flipbook is released";

    const std::vector<Row> rows = read_group();
    for (std::size_t i = 0; i < 16; ++i) {
      const auto s = stats_of(i);
      EXPECT_EQ(rows[i], (Row{s[0], s[1], s[2], c.cell})) << "frame " << i;
    }
    for (std::size_t j = 0; j < 8; ++j) {
      // A run is its first frame and its length, and the slots past the last run must read zero.
      // The second case gives (5, 11), (0, 1), (2, 6) in file order and then five zero rows.
      const Row run = j < c.smoke.runs.size() ? Row{float(c.smoke.runs[j].first), float(c.smoke.runs[j].second), 0, 0}
                                              : Row{0, 0, 0, 0};
      EXPECT_EQ(rows[16 + j], run) << "run " << j;
    }
    const float side = float(c.smoke.side);
    // The two level counts are compared separately, since a file may give the normal atlas its
    // own.
    EXPECT_EQ(rows[24], (Row{side, side, float(c.smoke.levels), 0})) << "density";
    EXPECT_EQ(rows[25], (Row{side, side, float(c.smoke.normal_levels), 0})) << "normal";
  }
}

TEST_F(FlipbookTest, ARefusalOfAnyResourceKeepsThePreviousFlipbookAndReleasesTheNewOnesParts) {
  ASSERT_TRUE(pass_->set_flipbook(context(), smoke_file({{{0, 16}}, 4, 1})));
  const auto counted = memory_->counted(memory::Subsystem::Textures);
  const std::vector<Row> before = read_group();
  // The density atlas, the normal atlas, then the frame table.
  for (const std::uint64_t after : {0, 1, 2}) {
    SCOPED_TRACE(after);
    // `after` is how many allocations still pass: 0 refuses the density atlas, 1 the normal atlas,
    // 2 the frame table.
    vk::testing::fake_memory_figures(*device_, kNothingFits, after);
    const auto refused = pass_->set_flipbook(context(), smoke_file({{{0, 4}, {4, 12}}, 8, 4}));
    // Restored before the asserts, because a failing ASSERT leaves the test at once.
    vk::testing::real_memory_figures(*device_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().subsystem, memory::Subsystem::Textures);
    EXPECT_EQ(pass_->flipbook()->frame_count, 1u);
    EXPECT_EQ(memory_->counted(memory::Subsystem::Textures), counted) << "nothing of the refused one is left";
    EXPECT_EQ(read_group(), before);
  }
  // The file refused three times is accepted once the real figures are back, so a refusal leaves
  // nothing behind that blocks a later install.
  ASSERT_TRUE(pass_->set_flipbook(context(), smoke_file({{{0, 4}, {4, 12}}, 8, 4})));
  EXPECT_EQ(pass_->flipbook()->frame_count, 2u);
}

}  // namespace
}  // namespace vey_render::smoke::sprites
