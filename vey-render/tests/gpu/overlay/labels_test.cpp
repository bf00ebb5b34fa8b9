// The label grouping kernels on the device (bin, the cell scan with the scatter, lead with the
// hold timers, sum with the root walk), run through the pass's compute pipelines frame after frame over one arena, against a model
// of the grouping rules: every label's root compared with the model's, and the group records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/overlay/label_dispatches.hpp"
#include "vey-render/src/overlay/pass.hpp"
#include "vey-render/src/overlay/records.hpp"
#include "vey-render/tests/support/overlay_pass.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/reference/labels_reference.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::overlay::label_kernels {
namespace {

namespace vk = vey_render::vk;
namespace vsc = vey_shader_common;

constexpr std::int32_t kViewer = 5;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kCapacity = 64;
constexpr float kDepth = 10.0f;         // m in front of the camera
constexpr float kPxPerMetre = 6.4f;     // at kDepth on a 128-pixel view with a 90° field
// The relation colours are transparent, so that the group backdrop's alpha stays 0.
constexpr std::uint32_t kOwnColour = 0x0000FF00u, kEnemyColour = 0x000000FFu;

// A ship placed by its screen point, in pixels from the view's centre.
struct Ship {
  float x = 0, y = 0;
  std::int32_t owner = kViewer;
  std::uint32_t team = 0;
  std::uint32_t class_number = 0;
  bool drawn = true;
};

// A volley placed by its screen point, in pixels from the view's centre.
struct Volley {
  float x = 0, y = 0;
  std::uint32_t team = 0;
  std::uint32_t live = 1;  // missiles the volley sum counts
};

// The ships as the grouping model sees them: their screen points on the 128-pixel view, their
// kinds and states as label_bin gives them.
std::vector<labels::reference::Label> model_labels(const std::vector<Ship>& ships) {
  std::vector<labels::reference::Label> out;
  for (const Ship& s : ships) {
    const std::uint32_t kind = s.owner == kViewer ? 0u : s.team == 0 ? 1u : 2u;
    const std::uint32_t state = !s.drawn ? 0u : s.owner == 0 ? 2u : 1u;
    out.push_back({64.0f + s.x, 64.0f + s.y, kind, state, s.class_number});
  }
  return out;
}

labels::reference::Grid model_grid(std::uint32_t ship_labels, float join, float hold) {
  return {-32.0f, -32.0f, 6, 6, std::min(join, hold), std::min(hold, 32.0f), 1.0f / 60.0f, ship_labels};
}

class OverlayLabelsTest : public testing::BuiltOverlayPassTest {
 protected:
  // One frame of the grouping kernels over `ships` on the kept arena; returns every label's root.
  // Volley labels follow the ships' (label n + c is volley c).
  std::vector<std::uint32_t> frame(const std::vector<Ship>& ships, float join, float hold,
                                   const std::optional<std::vector<std::uint32_t>>& held = std::nullopt,
                                   const std::vector<std::array<float, 4>>& blocked = {},
                                   const std::vector<Volley>& volleys = {}) {
    auto& d = *device_;
    using namespace vk::BufferUsage;
    const vsc::View view = vsc::View::make({0, 0, 0}, vsc::vec4(0, 0, 0, 1), 0, 0.0f, std::numbers::pi_v<float> / 2.0f,
                                           128.0f, 128.0f, 0.5f);
    auto view_buffer = d.create_buffer({"view", 192, kUniform | kCopyDst});
    d.queue().write_buffer(view_buffer, 0, std::as_bytes(std::span(&view, 1)));

    const auto n = std::uint32_t(ships.size());
    const auto labels = n + std::uint32_t(volleys.size());
    std::vector<std::array<std::uint32_t, 28>> rows(n);
    std::vector<std::array<std::uint32_t, 5>> decisions(n);
    std::vector<std::array<float, 8>> poses(n);
    std::vector<std::array<float, 16>> kinds(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const Ship& s = ships[i];
      rows[i][7] = i + 1;
      rows[i][23] = 1;
      rows[i][27] = s.class_number | s.team << 16 | std::uint32_t(s.owner) << 17;
      decisions[i][0] = s.drawn ? i + 1 : 0;
      // Screen y grows downward, world y upward.
      poses[i] = {s.x / kPxPerMetre, -s.y / kPxPerMetre, -kDepth, 1.0f, 0, 0, 0, 1};
      kinds[i][3] = 1.0f;  // 6.4 px on screen: small
    }
    OverlayParams p;
    p.owner = kViewer;
    p.viewport = {0, 0, 128, 128};
    p.depth_rect = {0, 0, 128, 128};
    p.ship_rows = n;
    p.chain_rows = std::uint32_t(volleys.size());
    p.styles[0] = {kOwnColour, 1.5f, 0, 0};
    p.styles[2] = {kEnemyColour, 1.5f, 0, 0};
    p.mark_capacity = std::uint32_t(pass_->mark_capacity());
    p.pixel_scale = 1.0f;
    auto params = d.create_buffer({"overlay params", 240, kUniform | kCopyDst});
    d.queue().write_buffer(params, 0, std::as_bytes(std::span(&p, 1)));

    auto [layout, r] =
        vsc::LabelParams::layout(kCapacity, vsc::vec4(0, 0, 128, 128), 0, 0, std::uint32_t(blocked.size()));
    static_cast<void>(r);
    layout.values[0] = std::min(join, hold);
    layout.values[1] = std::min(hold, 32.0f);
    layout.values[2] = 8.0f;  // line height
    layout.values[3] = 1.0f;  // text drop
    layout.values[4] = dt_;
    layout.values[5] = 0.3f;
    layout.values[6] = 4.0f;
    layout.sections[0] = 1u | 2u | (held ? 8u : 0u);  // flags: labels on, names shown
    layout.sections[2] = std::uint32_t(pass_->glyph_sections().boxes);
    layout.sections[3] = std::uint32_t(pass_->glyph_sections().glyphs);
    layout.sections[26] = kNone;                 // focus
    layout.sections[27] = n;                     // ship labels
    layout.sections[28] = std::min(kCapacity, labels);
    params_ = layout;
    auto label_params = d.create_buffer({"overlay label params", 176, kUniform | kCopyDst});
    d.queue().write_buffer(label_params, 0, std::as_bytes(std::span(&layout, 1)));
    const std::uint32_t total = layout.sections[24];
    if (!words_) {
      words_ = d.create_buffer({"overlay label words", std::bit_ceil(total) * 4ull, kStorage | kCopyDst | kCopySrc});
      const std::vector<std::uint32_t> none(kCapacity, kNone);
      d.queue().write_buffer(*words_, 0, std::as_bytes(std::span(none)));
    }
    if (held) d.queue().write_buffer(*words_, 22ull * kCapacity * 4, std::as_bytes(std::span(*held)));
    // Every ship numbered 1; no glyphs, so each name box is 4 px wide and 4 px high.
    const std::vector<std::uint32_t> numbers(kCapacity, 0x10001u);
    d.queue().write_buffer(*words_, 4ull * kCapacity * 4, std::as_bytes(std::span(numbers)));
    if (!blocked.empty()) d.queue().write_buffer(*words_, layout.sections[12] * 4ull, std::as_bytes(std::span(blocked)));
    if (with_glyphs_) {
      // Every glyph 4 × 6 px, advancing 5 px, its atlas rectangle's left naming its code.
      std::vector<std::array<float, 12>> table(97);
      for (std::size_t code = 0; code < table.size(); ++code) table[code] = {float(code), 0, 0, 0, 0, 0, 4, 6, 5};
      d.queue().write_buffer(*words_, layout.sections[9] * 4ull, std::as_bytes(std::span(table)));
    }

    auto items = storage_of("items", std::vector<std::uint32_t>{});
    auto shapes = storage_of("shapes", std::vector<float>{});
    auto classes = storage_of("classes", std::vector<std::uint32_t>{});
    auto ship_buffer = storage_of("ships", rows);
    // Each volley's chain at the camera's grid position, its sum's mean offset placing it on screen.
    std::vector<std::array<std::uint32_t, 48>> chain_rows(volleys.size());
    std::vector<std::array<float, 8>> sum_rows(volleys.size());
    for (std::size_t c = 0; c < volleys.size(); ++c) {
      chain_rows[c][43] = volleys[c].team;
      sum_rows[c] = {volleys[c].x / kPxPerMetre, -volleys[c].y / kPxPerMetre, -kDepth, std::bit_cast<float>(volleys[c].live),
                     1.0f, 0, 0, 0};
    }
    auto chains = storage_of("chains", chain_rows);
    auto sums = storage_of("sums", sum_rows);
    auto decision_buffer = storage_of("decisions", decisions);
    auto pose_buffer = storage_of("poses", poses);
    auto kind_buffer = storage_of("kinds", kinds);

    const auto& l = pass_->layouts();
    using binding::whole;
    const auto g0 = binding::group(d, "overlay view", l.view,
                                   {whole(view_buffer), whole(params), whole(items), whole(shapes), whole(classes),
                                    whole(pass_->marks()), whole(pass_->lists()), whole(pass_->counts()), whole(pass_->draws())});
    const auto g1 = binding::group(d, "overlay scene", l.scene, {whole(ship_buffer), whole(chains), whole(sums)});
    const auto g2 = binding::group(d, "overlay cull", l.cull, {whole(decision_buffer), whole(pose_buffer), whole(kind_buffer)});
    const auto g3 = binding::group(d, "overlay labels", l.labels, {whole(label_params), whole(*words_), whole(pass_->glyph_quads())});
    const std::uint32_t cells = layout.bins_x * layout.bins_y;
    auto encoder = d.create_command_encoder("labels");
    encoder.clear_buffer(pass_->counts());
    encoder.clear_buffer(*words_, layout.sections[15] * 4ull, cells * 4ull);
    encoder.clear_buffer(*words_, layout.sections[22] * 4ull, 11ull * kCapacity * 4);
    encoder.clear_buffer(*words_, layout.sections[23] * 4ull, 8);
    auto compute = encoder.begin_compute_pass("overlay");
    const auto kernels = *pass_->kernels().ready();
    const auto dispatch = [&](Kernel k, std::uint32_t count) {
      if (count == 0) return;
      compute.set_pipeline(kernels[k]);
      for (std::uint32_t set = 0; const auto* g : {&g0, &g1, &g2, &g3}) compute.set_bind_group(set++, *g);
      compute.dispatch((count + 63) / 64);
    };
    for (const LabelDispatch& step : label_dispatches(labels)) dispatch(step.kernel, step.invocations);
    dispatch(Kernel::ship_marks, n);
    dispatch(Kernel::label_text, n);
    dispatch(Kernel::volley_marks, std::uint32_t(volleys.size()));
    compute.end();
    d.queue().submit(encoder.finish());
    arena_ = read_words(vk::test::storage_copy(d, *words_), total);
    // The marks the ships drew, and the text glyphs of section 1.
    const std::uint64_t capacity = pass_->mark_capacity();
    const auto counts = read_words(vk::test::storage_copy(d, pass_->counts()), 9);
    const auto marks = read_words(vk::test::storage_copy(d, pass_->marks()), capacity * 16);
    marks_.clear();
    for (std::uint32_t slot = 0; slot < std::min<std::uint64_t>(counts[0], capacity); ++slot) {
      std::array<std::uint32_t, 16> row{};
      std::copy_n(marks.begin() + slot * 16, 16, row.begin());
      marks_.push_back(std::bit_cast<MarkRow>(row));
    }
    const std::uint64_t boxes = pass_->glyph_sections().boxes;
    const auto quads = read_words(vk::test::storage_copy(d, pass_->glyph_quads()), pass_->glyph_quads().size() / 4);
    glyphs_.clear();
    const std::uint32_t written = std::min<std::uint64_t>(arena_[layout.sections[23] + 1], pass_->glyph_sections().glyphs);
    for (std::uint32_t k = 0; k < written; ++k) {
      std::array<std::uint32_t, 16> row{};
      std::copy_n(quads.begin() + (boxes + k) * 16, 16, row.begin());
      glyphs_.push_back(std::bit_cast<GlyphQuad>(row));
    }
    return {arena_.begin() + 22 * kCapacity, arena_.begin() + 22 * kCapacity + labels};
  }

  float alpha(std::uint32_t x) const { return std::bit_cast<float>(arena_[kCapacity + x]); }

  // Group record word `w` at root `root` of the last frame.
  std::uint32_t group_word(std::uint32_t root, std::uint32_t w) const { return arena_[23 * kCapacity + 11 * root + w]; }

  std::optional<vk::Buffer> words_;
  std::vector<std::uint32_t> arena_;
  bool with_glyphs_ = false;
  float dt_ = 1.0f / 60.0f;
  std::vector<MarkRow> marks_;     // of the last frame, in slot order
  std::vector<GlyphQuad> glyphs_;  // section 1 of the last frame
  vsc::LabelParams params_{};
};

TEST_F(OverlayLabelsTest, MarksTenPixelsApartJoinTheLowerLabelsGroup) {
  const std::vector<Ship> ships{{.x = 0}, {.x = 10}};
  EXPECT_EQ(frame(ships, 16, 24), (std::vector<std::uint32_t>{0, 0}));
  // The group record at the root: two members of class 0, their box in quarter pixels from the
  // grid's origin (32 px left of and above the view).
  EXPECT_EQ(group_word(0, 0), 2u);
  EXPECT_EQ(group_word(0, 3), 2u);
  EXPECT_EQ(0xFFFFFFFFu - group_word(0, 7), (64u + 32u) * 4u);
  EXPECT_EQ(group_word(0, 9), (74u + 32u) * 4u);
  EXPECT_EQ(group_word(1, 0), 0u);
}

TEST_F(OverlayLabelsTest, AGroupHoldsToTheHoldDistanceAndSplitsBeyond) {
  ASSERT_EQ(frame({{.x = 0}, {.x = 10}}, 16, 24), (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(frame({{.x = 0}, {.x = 20}}, 16, 24), (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(frame({{.x = 0}, {.x = 25}}, 16, 24), (std::vector<std::uint32_t>{0, 1}));
  // Once apart, 20 px is no longer near enough to join.
  EXPECT_EQ(frame({{.x = 0}, {.x = 20}}, 16, 24), (std::vector<std::uint32_t>{0, 1}));
}

TEST_F(OverlayLabelsTest, OwnerZeroAndOtherKindsNeverJoin) {
  const std::vector<Ship> ships{
      {.x = 0, .owner = 0},             // owner 0: alone
      {.x = 2},                         // own, beside it
      {.x = 2, .owner = 7, .team = 1},  // enemy on the same spot
      {.x = 4, .owner = 9, .team = 0},  // friendly
      {.x = 6, .owner = 7, .team = 1},  // a second enemy joins the first
      {.x = 6, .drawn = false},         // not drawn: out of the layout
  };
  EXPECT_EQ(frame(ships, 16, 24), (std::vector<std::uint32_t>{0, 1, 2, 3, 2, kNone}));
}

TEST_F(OverlayLabelsTest, HeldGroupsFromTheUiAreFollowedWhateverTheDistance) {
  const std::vector<Ship> ships{{.x = -50}, {.x = 50}, {.x = 0}, {.x = 5}};
  // The UI holds 1 with 0 and 2, 3 apart although 3 stands 5 px from 2.
  EXPECT_EQ(frame(ships, 16, 24, std::vector<std::uint32_t>{0, 0, 2, 3}), (std::vector<std::uint32_t>{0, 0, 2, 3}));
}

TEST_F(OverlayLabelsTest, ChainsOfNeighboursReachTheModelsRoots) {
  // A scattered crowd of 60 own, friendly and enemy ships over a few frames of drift: every root
  // as the rules give it, chains longer than one link included.
  std::vector<Ship> ships;
  std::uint32_t seed = 12345;
  const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < 60; ++i) {
    const std::uint32_t who = next() % 3;
    ships.push_back({.x = float(next() % 120) - 60.0f, .y = float(next() % 120) - 60.0f,
                     .owner = who == 0 ? kViewer : 7 + std::int32_t(who), .team = who == 2 ? 1u : 0u});
  }
  labels::reference::Memory memory(ships.size());
  for (int f = 0; f < 4; ++f) {
    const auto want = labels::reference::frame(model_labels(ships), model_grid(60, 8, 12), memory);
    const auto got = frame(ships, 8, 12);
    ASSERT_EQ(got, want.roots) << "frame " << f;
    EXPECT_GT(std::count_if(got.begin(), got.end(), [&](std::uint32_t r) { return r != kNone && got[r] == r && &r != &got[r]; }), 0)
        << "the crowd forms groups";
    // Every root's group record: members, quarter-pixel sums, class counters and box.
    for (std::uint32_t x = 0; x < got.size(); ++x) {
      if (got[x] != x) continue;
      for (std::uint32_t w = 0; w < 11; ++w) EXPECT_EQ(group_word(x, w), want.groups[x][w]) << "root " << x << " word " << w;
    }
    for (Ship& s : ships) s.x += float(next() % 5) - 2.0f;
  }
}

// Forty ships in a row 3 px apart, joining at 4 px: each leads to the one before it, and the
// chain of 39 links ends at the first, which roots them all.
TEST_F(OverlayLabelsTest, ALongChainOfNeighboursEndsAtItsFirstLabel) {
  std::vector<Ship> ships;
  for (int i = 0; i < 40; ++i) ships.push_back({.x = -60.0f + 3.0f * float(i)});
  EXPECT_EQ(frame(ships, 4, 4), std::vector<std::uint32_t>(40, 0));
  EXPECT_EQ(group_word(0, 0), 40u);
}

// A lone ship's name label fades in over 0.3 s of frame time (1/60 s a frame) and out as fast
// once a blocked rectangle comes over its box.
TEST_F(OverlayLabelsTest, ALabelFadesInAndOutOverThreeTenthsOfASecond) {
  const std::vector<Ship> ship{{}};
  frame(ship, 16, 24);
  EXPECT_NEAR(alpha(0), 1.0f / 18.0f, 1e-5f);
  for (int f = 1; f < 9; ++f) frame(ship, 16, 24);
  EXPECT_NEAR(alpha(0), 0.5f, 1e-4f);
  for (int f = 9; f < 20; ++f) frame(ship, 16, 24);
  EXPECT_EQ(alpha(0), 1.0f);
  const std::vector<std::array<float, 4>> over{{0, 0, 128, 128}};
  for (int f = 0; f < 9; ++f) frame(ship, 16, 24, std::nullopt, over);
  EXPECT_NEAR(alpha(0), 0.5f, 1e-4f);
  for (int f = 9; f < 20; ++f) frame(ship, 16, 24, std::nullopt, over);
  EXPECT_EQ(alpha(0), 0.0f);
}

// The box of a ship at the view's centre spans x 62-66, y 72-76 (mark size 5, 3 px below it).
TEST_F(OverlayLabelsTest, ABoxTouchingABlockedRectangleOnlyAtAnEdgeIsShown) {
  struct Case {
    std::array<float, 4> rect;
    bool shown;
  };
  for (const Case& c : {Case{{50, 60, 80, 72}, true}, Case{{66, 60, 80, 90}, true}, Case{{50, 60, 80, 72.5f}, false},
                        Case{{65.5f, 60, 80, 90}, false}}) {
    words_.reset();
    frame({{}}, 16, 24, std::nullopt, {c.rect});
    EXPECT_EQ(alpha(0) > 0.0f, c.shown) << c.rect[0] << " " << c.rect[1] << " " << c.rect[2] << " " << c.rect[3];
    EXPECT_EQ(arena_[params_.sections[23]], c.shown ? 1u : 0u) << "one solid box quad when shown";
    EXPECT_EQ(arena_[params_.sections[23] + 1], 0u) << "glyphs of no size write no quad";
  }
}

// An own and an enemy ship on one spot never group. Their boxes coincide: the own label (the lower
// kind) has priority and is shown, the enemy's is hidden. Both marks stand 8 px above the boxes,
// outside the widened box (1 px up), so neither mark hides a label. A ship 40 px away is shown.
// FIXME: the layout's worked example expects both labels hidden by the other's mark; the rule as
// written (mark point inside the box widened by 1 px up) cannot give that, so the rule is kept.
TEST_F(OverlayLabelsTest, OwnAndEnemyOnOneSpotNeverGroupAndTheOwnLabelHasPriority) {
  EXPECT_EQ(frame({{}, {.owner = 7, .team = 1}, {.x = 40}}, 16, 24), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_GT(alpha(0), 0.0f);
  EXPECT_EQ(alpha(1), 0.0f);
  EXPECT_GT(alpha(2), 0.0f);
}


// A group of three own ships of one class: the members draw no mark, the root draws the group mark
// at the group centre (a disc at 0.35 of the style's alpha behind one ring icon of 1.6 × the class
// size) and the group label: the count sign and the digit 3, 4 px right of the icon, half a line
// above the centre, lowered by the text drop.
TEST_F(OverlayLabelsTest, AGroupOfThreeShowsOneIconAndItsCountAtTheGroupCentre) {
  with_glyphs_ = true;
  ASSERT_EQ(frame({{.x = 0}, {.x = 6}, {.x = 12}}, 16, 24), (std::vector<std::uint32_t>{0, 0, 0}));
  ASSERT_EQ(marks_.size(), 2u);
  std::ranges::sort(marks_, {}, &MarkRow::head);
  const MarkRow& icon = marks_[0];
  const MarkRow& backdrop = marks_[1];
  EXPECT_EQ(backdrop.head, mark_head(MarkKind::Ring, mark_flag::kFilled, 1));
  EXPECT_EQ(icon.head, mark_head(MarkKind::Ring, 0, 1));
  EXPECT_EQ(backdrop.rgba >> 24, 0u) << "the test's own style is transparent black";
  for (const MarkRow* m : {&icon, &backdrop}) {
    EXPECT_NEAR(m->p[3], 8.0f, 1e-5f) << "1.6 × the default class size";
    EXPECT_NEAR(m->q[0], 6.0f, 1e-3f) << "moved to the group centre";
    EXPECT_NEAR(m->q[1], 0.0f, 1e-3f);
  }
  ASSERT_EQ(glyphs_.size(), 2u);
  std::ranges::sort(glyphs_, {}, [](const GlyphQuad& q) { return q.offset[0]; });
  EXPECT_EQ(glyphs_[0].atlas[0], 95.0f) << "the count sign";
  EXPECT_EQ(glyphs_[1].atlas[0], 19.0f) << "the digit 3";
  EXPECT_NEAR(glyphs_[0].offset[0], 6.0f + 8.0f + 4.0f, 1e-3f);
  EXPECT_NEAR(glyphs_[1].offset[0], 6.0f + 8.0f + 4.0f + 5.0f, 1e-3f);
  EXPECT_NEAR(glyphs_[0].offset[1], -4.0f + 1.0f, 1e-3f);
  EXPECT_EQ(alpha(0), 0.0f) << "the root's own name label is hidden";
}

// Two classes in one group: an icon for each, the fuller class first at the centre, the next
// 1.6 σ + 1.6 σ − 2 px to its right, and the count after the last icon.
TEST_F(OverlayLabelsTest, AMixedGroupShowsAnIconPerClassAndCountsAfterTheLast) {
  with_glyphs_ = true;
  frame({{.x = 0, .class_number = 1}, {.x = 4, .class_number = 0}, {.x = 8, .class_number = 1}}, 16, 24);
  std::vector<float> icons;
  for (const MarkRow& m : marks_) {
    if (m.head == mark_head(MarkKind::Ring, 0, 1)) icons.push_back(m.q[0]);
  }
  std::ranges::sort(icons);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_NEAR(icons[0], 4.0f, 1e-3f);
  EXPECT_NEAR(icons[1], 4.0f + 14.0f, 1e-3f);
  ASSERT_EQ(glyphs_.size(), 2u);
  const float first = std::min(glyphs_[0].offset[0], glyphs_[1].offset[0]);
  EXPECT_NEAR(first, 4.0f + 14.0f + 8.0f + 4.0f, 1e-3f);
}

// A lone ship keeps its own mark (a ring and a heading tick) and its name label; with labels on
// but no group, nothing of the group mark is drawn.
TEST_F(OverlayLabelsTest, ALoneShipKeepsItsOwnMark) {
  frame({{.x = 0}, {.x = 40}}, 16, 24);
  EXPECT_EQ(marks_.size(), 4u);
  for (const MarkRow& m : marks_) EXPECT_EQ(m.head & mark_flag::kFilled << 8, 0u) << "no backdrop";
}


// Volleys of one team crowd into a group only after both have been crowded 0.3 s (frames of 1/16 s
// here), hold it to the hold distance, and a volley beyond it keeps its last root for 1 s apart
// before it leaves: every frame's roots and group records as the model gives them. Only the
// root draws a head and the count of the whole group; members draw nothing.
TEST_F(OverlayLabelsTest, VolleysGroupAfterBeingCrowdedAndLeaveAfterASecondApart) {
  with_glyphs_ = true;
  dt_ = 1.0f / 16.0f;
  ASSERT_TRUE(pass_->grow(context(), Need::of_view(0, 8, 0)));
  std::vector<Volley> volleys{{.x = 0, .live = 4}, {.x = 6, .live = 3}, {.x = 3, .y = 5, .live = 2},
                              {.x = 2, .team = 1, .live = 5},  // an enemy among them never joins
                              {.x = 0, .y = 40, .live = 1}};   // alone
  const auto model = [&] {
    std::vector<labels::reference::Label> out;
    for (const Volley& v : volleys) out.push_back({64.0f + v.x, 64.0f + v.y, v.team == 0 ? 3u : 4u, 1, v.live});
    return out;
  };
  labels::reference::Grid grid = model_grid(0, 16, 24);
  grid.dt = dt_;
  labels::reference::Memory memory(volleys.size());
  std::vector<std::vector<std::uint32_t>> seen;
  const auto step = [&](int frames) {
    for (int f = 0; f < frames; ++f) {
      const auto want = labels::reference::frame(model(), grid, memory);
      const auto got = frame({}, 16, 24, std::nullopt, {}, volleys);
      ASSERT_EQ(got, want.roots) << "frame " << seen.size();
      for (std::uint32_t x = 0; x < got.size(); ++x) {
        if (got[x] != x) continue;
        for (std::uint32_t w = 0; w < 11; ++w) EXPECT_EQ(group_word(x, w), want.groups[x][w]) << "root " << x << " word " << w;
      }
      seen.push_back(got);
    }
  };
  step(6);
  EXPECT_EQ(seen[3], (std::vector<std::uint32_t>{0, 1, 2, 3, 4})) << "crowded for 0.25 s: not yet";
  EXPECT_EQ(seen[4], (std::vector<std::uint32_t>{0, 0, 0, 3, 4})) << "crowded for 0.3125 s: one group";
  EXPECT_EQ(group_word(0, 3), 9u) << "the group counts its missiles";

  // The root's head at 1.6 times its size, the enemy's and the lone volley's heads; the members
  // draw none. The counts beside them: ×9 in the own colour, ×5 and ×1.
  const std::uint32_t head = mark_head(MarkKind::Shape, mark_flag::kFilled, 1);
  std::vector<std::pair<float, std::uint32_t>> heads;
  for (const MarkRow& m : marks_) {
    if (m.head == head) heads.emplace_back(m.q[2], m.rgba);
  }
  std::ranges::sort(heads);  // by size, then colour: the enemy's blue before the own green
  EXPECT_EQ(heads, (std::vector<std::pair<float, std::uint32_t>>{{1.0f, kEnemyColour}, {1.0f, kOwnColour}, {1.6f, kOwnColour}}));
  std::vector<std::pair<float, std::uint32_t>> codes;
  for (const GlyphQuad& g : glyphs_) codes.emplace_back(g.atlas[0], g.rgba);
  std::ranges::sort(codes);
  EXPECT_EQ(codes, (std::vector<std::pair<float, std::uint32_t>>{{17.0f, kOwnColour}, {21.0f, kEnemyColour}, {25.0f, kOwnColour},
                                                                 {95.0f, kEnemyColour}, {95.0f, kOwnColour}, {95.0f, kOwnColour}}));

  volleys[1].x = 20;  // beyond the join distance, within the hold distance of volley 0
  step(2);
  EXPECT_EQ(seen.back()[1], 0u) << "held";
  volleys[1].x = 40;  // beyond the hold distance, within three of them from the root
  step(18);
  EXPECT_EQ(seen[6 + 2 + 14][1], 0u) << "apart for 0.9375 s: still with its root";
  EXPECT_EQ(seen.back()[1], 1u) << "apart for a second and more: alone";
}

}  // namespace
}  // namespace vey_render::overlay::label_kernels
