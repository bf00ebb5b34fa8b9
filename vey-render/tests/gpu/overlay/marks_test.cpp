// The mark kernels on the device, run through the pass's compute pipelines and groups over a
// small scene, against a model of the marks each ship and volley asks for: which marks, their
// kinds, flags and quad counts, the list each lands in (compared as multisets, the order within a
// list being free), and marks past the capacity dropped from every list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <tuple>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/overlay/pass.hpp"
#include "vey-render/src/overlay/records.hpp"
#include "vey-render/tests/support/overlay_pass.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::overlay {
namespace {

namespace vk = vey_render::vk;
namespace vsc = vey_shader_common;

constexpr float kHalfTurn = std::numbers::pi_v<float>;
constexpr std::int32_t kViewer = 5;
constexpr std::array<std::uint32_t, 3> kStyleColours{0xFF00FF00u, 0xFFFF0000u, 0xFF0000FFu};  // own, friendly, enemy

// The built-in shape points, then the test's class outlines.
std::vector<std::array<float, 2>> built_in_points() {
  return {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1.2f}, {1.2f, 0}, {0, 1.2f}, {-1.2f, 0}, {0, -1}, {0, 1},
          {0, -1},  {0, 0},  {-1, 0}, {0, -7}, {5, 0},    {-5, 0},   {-6, -7},  {6, -7},   {0, 0}};
}

struct Ship {
  std::array<float, 3> position{0, 0, -10};
  float radius = 1.0f;  // of its kind, m
  std::uint32_t class_number = 0;
  std::int32_t owner = kViewer;
  std::uint32_t team = 0;
  bool drawn = true;
  std::array<std::int32_t, 3> velocity{};  // 1/64 m/s
};

struct Volley {
  std::array<std::int32_t, 3> origin{0, 0, -1280};  // grid steps
  std::uint32_t team = 0;
  std::uint32_t live = 4;  // missiles counted by the volley sum
};

struct ModelClass {
  float size = 5.0f;
  std::uint32_t flags = 0;
  std::uint32_t outline_points = 0;  // appended as a regular polygon
};

// One emitted mark as the model and the device both describe it.
using Emitted = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // list, head, colour

std::uint32_t list_of(std::uint32_t quads) {
  for (std::uint32_t i = 0; i < 8; ++i) {
    if ((1u << i) >= quads) return i;
  }
  return 7;
}

// The marks 0-2 of a lone ship with labels off, from the mark table: the outline or the shape
// of its state, the bar of a flagged class, the heading tick without class icons.
std::vector<Emitted> model(const Ship& ship, const std::vector<ModelClass>& classes, std::uint32_t switches) {
  const float pixels = ship.radius * (128.0f * 0.5f / -ship.position[2]);  // cot(45°) = 1
  const std::uint32_t relation = ship.owner == kViewer ? 0 : ship.team == 0 ? 1 : 2;
  std::uint32_t state = 0;
  if (ship.drawn && pixels < 14.0f) state = ship.owner == 0 ? 3 : relation == 2 ? 2 : 1;
  if (state == 0) return {};
  const ModelClass cls = ship.class_number < classes.size() ? classes[ship.class_number] : ModelClass{};
  const bool outline = (switches & 1) && cls.outline_points > 0 && state != 3;
  const std::uint32_t colour = kStyleColours[relation];
  std::vector<Emitted> out;
  const auto add = [&](MarkKind kind, std::uint32_t quads) {
    out.emplace_back(list_of(quads), mark_head(kind, 0, quads), colour);
  };
  if (outline) add(MarkKind::Shape, cls.outline_points);
  else if (state == 1) add(MarkKind::Ring, 1);
  else add(MarkKind::Shape, 4);  // the square or the diamond, closed
  if (!outline && cls.flags != 0) add(MarkKind::Shape, 1);
  if (!(switches & 1) && state != 3) add(MarkKind::Shape, 1);
  return out;
}

std::array<std::uint32_t, 16> read_row(const std::vector<std::uint32_t>& marks, std::uint32_t slot) {
  std::array<std::uint32_t, 16> row{};
  std::copy_n(marks.begin() + slot * 16, 16, row.begin());
  return row;
}

class OverlayMarksTest : public testing::BuiltOverlayPassTest {
 protected:
  // Runs ship_marks over `ships` and returns what each list holds.
  std::vector<Emitted> run(const std::vector<Ship>& ships, const std::vector<ModelClass>& classes, std::uint32_t switches,
                           std::uint32_t* written = nullptr, const std::function<void(OverlayParams&)>& adjust = {},
                           const std::vector<Volley>& volleys = {}, const std::vector<vsc::OverlayItem>& item_rows = {},
                           std::vector<MarkRow>* kept = nullptr) {
    auto& d = *device_;
    using namespace vk::BufferUsage;
    const vsc::View view = vsc::View::make({0, 0, 0}, vsc::vec4(0, 0, 0, 1), 0, 0.0f, kHalfTurn / 2.0f, 128.0f, 128.0f, 0.5f);
    auto view_buffer = d.create_buffer({"view", 192, kUniform | kCopyDst});
    d.queue().write_buffer(view_buffer, 0, std::as_bytes(std::span(&view, 1)));

    std::vector<std::array<float, 2>> points = built_in_points();
    std::vector<std::array<std::uint32_t, 4>> class_rows;
    for (const ModelClass& c : classes) {
      class_rows.push_back({std::bit_cast<std::uint32_t>(c.size), c.flags, std::uint32_t(points.size()), c.outline_points});
      for (std::uint32_t i = 0; i < c.outline_points; ++i) {
        const float a = 2.0f * kHalfTurn * float(i) / float(c.outline_points);
        points.push_back({6.0f * std::cos(a), 6.0f * std::sin(a)});
      }
    }
    std::vector<std::array<std::uint32_t, 28>> rows(ships.size());
    std::vector<std::array<std::uint32_t, 5>> decisions(ships.size());
    std::vector<std::array<float, 8>> poses(ships.size());
    std::vector<std::array<float, 16>> kinds(ships.size());
    for (std::size_t i = 0; i < ships.size(); ++i) {
      const Ship& s = ships[i];
      rows[i][7] = std::uint32_t(i) + 1;  // kind i + 1
      rows[i][23] = 1;
      rows[i][27] = s.class_number | s.team << 16 | std::uint32_t(s.owner) << 17;
      for (std::size_t k = 0; k < 3; ++k) rows[i][4 + k] = std::bit_cast<std::uint32_t>(s.velocity[k]);
      decisions[i][0] = s.drawn ? std::uint32_t(i) + 1 : 0;
      poses[i] = {s.position[0], s.position[1], s.position[2], 1.0f, 0, 0, 0, 1};
      kinds[i][3] = s.radius;
    }

    OverlayParams p;
    p.owner = kViewer;
    p.team = 0;
    for (std::size_t i = 0; i < 3; ++i) p.styles[i] = {kStyleColours[i], 1.5f, 0, 0};
    p.viewport = {0, 0, 128, 128};
    p.depth_rect = {0, 0, 128, 128};
    p.ship_rows = std::uint32_t(ships.size());
    p.class_rows = std::uint32_t(classes.size());
    p.switches = switches;
    p.mark_capacity = std::uint32_t(pass_->mark_capacity());
    p.pixel_scale = 1.0f;
    const vsc::Frustum frustum = vsc::Frustum::of(view.view_projection);
    for (std::size_t i = 0; i < 5; ++i) {
      p.planes[i] = {frustum.planes[i].x, frustum.planes[i].y, frustum.planes[i].z, frustum.planes[i].w};
    }
    if (adjust) adjust(p);
    auto params = d.create_buffer({"overlay params", 240, kUniform | kCopyDst});
    d.queue().write_buffer(params, 0, std::as_bytes(std::span(&p, 1)));
    auto label_params = d.create_buffer({"overlay label params", 176, kUniform | kCopyDst});
    auto [layout, r] = vsc::LabelParams::layout(64, vsc::vec4(0, 0, 128, 128), 0, 0, 0);
    d.queue().write_buffer(label_params, 0, std::as_bytes(std::span(&layout, 1)));
    auto words = d.create_buffer({"overlay label words", 16, kStorage});

    auto items = storage_of("items", item_rows);
    auto shapes = storage_of("shapes", points);
    auto class_buffer = storage_of("classes", class_rows);
    auto ship_buffer = storage_of("ships", rows);
    std::vector<std::array<std::uint32_t, 48>> chain_rows(volleys.size());
    std::vector<std::array<float, 8>> sum_rows(volleys.size());
    for (std::size_t i = 0; i < volleys.size(); ++i) {
      for (std::size_t k = 0; k < 3; ++k) chain_rows[i][40 + k] = std::bit_cast<std::uint32_t>(volleys[i].origin[k]);
      chain_rows[i][43] = volleys[i].team;
      sum_rows[i] = {0, 0, 0, std::bit_cast<float>(volleys[i].live), 10, 0, 0, 0};  // heading +x
    }
    p.chain_rows = std::uint32_t(volleys.size());
    p.item_count = std::uint32_t(item_rows.size());
    d.queue().write_buffer(params, 0, std::as_bytes(std::span(&p, 1)));
    auto chains = storage_of("chains", chain_rows);
    auto sums = storage_of("sums", sum_rows);
    auto decision_buffer = storage_of("decisions", decisions);
    auto pose_buffer = storage_of("poses", poses);
    auto kind_buffer = storage_of("kinds", kinds);

    const auto& l = pass_->layouts();
    using binding::whole;
    const auto g0 = binding::group(d, "overlay view", l.view,
                                   {whole(view_buffer), whole(params), whole(items), whole(shapes), whole(class_buffer),
                                    whole(pass_->marks()), whole(pass_->lists()), whole(pass_->counts()), whole(pass_->draws())});
    const auto g1 = binding::group(d, "overlay scene", l.scene, {whole(ship_buffer), whole(chains), whole(sums)});
    const auto g2 = binding::group(d, "overlay cull", l.cull, {whole(decision_buffer), whole(pose_buffer), whole(kind_buffer)});
    const auto g3 = binding::group(d, "overlay labels", l.labels, {whole(label_params), whole(words), whole(pass_->glyph_quads())});
    auto encoder = d.create_command_encoder("overlay");
    encoder.clear_buffer(pass_->counts());
    auto compute = encoder.begin_compute_pass("overlay");
    const auto kernels = *pass_->kernels().ready();
    for (const auto& [kernel, n] : {std::pair{Kernel::ship_marks, ships.size()}, std::pair{Kernel::item_marks, item_rows.size()},
                                    std::pair{Kernel::volley_marks, volleys.size()}}) {
      if (n == 0) continue;
      compute.set_pipeline(kernels[kernel]);
      for (std::uint32_t set = 0; const auto* g : {&g0, &g1, &g2, &g3}) compute.set_bind_group(set++, *g);
      compute.dispatch(std::uint32_t((n + 63) / 64));
    }
    compute.end();
    d.queue().submit(encoder.finish());

    const std::uint64_t capacity = pass_->mark_capacity();
    const auto counts = read_words(vk::test::storage_copy(d, pass_->counts()), 9);
    const auto marks = read_words(vk::test::storage_copy(d, pass_->marks()), capacity * 16);
    const auto lists = read_words(vk::test::storage_copy(d, pass_->lists()), capacity * 8);
    if (written) *written = counts[0];
    std::vector<Emitted> out;
    for (std::uint32_t list = 0; list < 8; ++list) {
      for (std::uint32_t k = 0; k < counts[1 + list]; ++k) {
        const std::uint32_t slot = lists[list * capacity + k];
        EXPECT_LT(slot, capacity);
        if (slot >= capacity) continue;
        out.emplace_back(list, marks[slot * 16], marks[slot * 16 + 1]);
        if (kept) kept->push_back(std::bit_cast<MarkRow>(read_row(marks, slot)));
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::vector<Emitted> expected(const std::vector<Ship>& ships, const std::vector<ModelClass>& classes,
                                       std::uint32_t switches) {
    std::vector<Emitted> out;
    for (const Ship& s : ships) {
      const auto marks = model(s, classes, switches);
      out.insert(out.end(), marks.begin(), marks.end());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

};

TEST_F(OverlayMarksTest, ShipMarksFollowTheMarkStateOfEachShip) {
  // At 10 m a metre covers 6.4 px: radius 1 is small, radius 3 (19.2 px) is not.
  const std::vector<ModelClass> classes{{}, {4.0f, 1, 0}};
  const std::vector<Ship> ships{
      {.owner = kViewer},                          // own: ring and heading tick
      {.owner = 9, .team = 0},                     // friendly: the same in the friendly colour
      {.owner = 7, .team = 1},                     // enemy: diamond and tick
      {.owner = 0},                                // owner 0: square, no tick
      {.owner = 7, .team = 1, .drawn = false},     // not drawn: nothing
      {.radius = 3.0f, .owner = kViewer},          // large on screen: nothing
      {.class_number = 1, .owner = kViewer},       // a flagged class: its bar too
      {.class_number = 40, .owner = 7, .team = 1}, // beyond the class rows: the default row
  };
  const auto got = run(ships, classes, 0);
  EXPECT_EQ(got, expected(ships, classes, 0));
  EXPECT_EQ(got.size(), 2u + 2u + 2u + 1u + 0u + 0u + 3u + 2u);
}

TEST_F(OverlayMarksTest, ClassOutlinesLandInTheListOfTheirQuadCount) {
  // With class icons on, a 9-point closed outline draws 9 quads (list 4), a 3-point one 3
  // quads (list 2); an owner-0 ship keeps its square (list 2).
  const std::vector<ModelClass> classes{{5.0f, 0, 9}, {5.0f, 0, 3}};
  const std::vector<Ship> ships{{.class_number = 0}, {.class_number = 1, .owner = 7, .team = 1},
                                {.class_number = 0, .owner = 0}};
  const auto got = run(ships, classes, 1);
  EXPECT_EQ(got, expected(ships, classes, 1));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::get<0>(got[0]), 2u);
  EXPECT_EQ(std::get<0>(got[1]), 2u);
  EXPECT_EQ(std::get<0>(got[2]), 4u);
}

TEST_F(OverlayMarksTest, MarksPastTheCapacityAreCountedButListedNowhere) {
  // 40 own ships ask for 80 marks of the 64 slots.
  const std::vector<Ship> ships(40, Ship{});
  std::uint32_t written = 0;
  const auto got = run(ships, {}, 0, &written);
  EXPECT_EQ(written, 80u);
  EXPECT_EQ(got.size(), 64u);
  const auto all = expected(ships, {}, 0);
  // Whatever was kept is a part of what was asked for.
  EXPECT_TRUE(std::includes(all.begin(), all.end(), got.begin(), got.end()));
}

// Drop lines reach the level of the target (a fixed position 5 m right and 3 m below): an arc in
// space whose quads follow the chord rule, or a straight segment while paths are edited, each
// with a filled dot at its foot, at 0.4 of the style's alpha; velocity leaders at 0.6.
TEST_F(OverlayMarksTest, DropLinesAndVelocityLeadersJoinTheShipsMarks) {
  const std::array<float, 3> target{5.0f, -3.0f, -10.0f};
  const auto aim = [&](std::uint32_t leader) {
    return [&, leader](OverlayParams& p) {
      p.target = {std::bit_cast<std::uint32_t>(std::int32_t(target[0] * 128)),
                  std::bit_cast<std::uint32_t>(std::int32_t(target[1] * 128)),
                  std::bit_cast<std::uint32_t>(std::int32_t(target[2] * 128)), 2, 0, 0, 0, 0};
      p.leader_time = float(leader);
    };
  };
  const Ship ship{.velocity = {64 * 5, 0, 0}};
  const std::uint32_t faint = (kStyleColours[0] & 0x00FFFFFFu) | 102u << 24;   // 0.4 × 255, rounded
  const std::uint32_t leader = (kStyleColours[0] & 0x00FFFFFFu) | 153u << 24;  // 0.6 × 255
  const std::uint32_t dot = mark_head(MarkKind::Ring, mark_flag::kFilled, 1);

  // The chord rule at the arc's nearest distance: 64 px a metre at 1 m (cot 45° × 128 ÷ 2).
  const double r = std::sqrt(25.0 + 9.0), sweep = std::atan2(3.0, 5.0);
  const double near = std::max(0.5, std::sqrt(25.0 + 9.0 + 100.0) - r);
  const double pixels = r * 64.0 / near;
  const auto quads = std::uint32_t(std::floor(std::min(128.0, sweep / (2.0 * std::acos(1.0 - 0.5 / pixels))))) + 1;
  ASSERT_EQ(quads, 3u) << "the case sits well inside one count";

  auto want = expected({ship}, {}, 2);
  want.emplace_back(list_of(quads), mark_head(MarkKind::Arc, 0, quads), faint);
  want.emplace_back(0, dot, faint);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(run({ship}, {}, 2, nullptr, aim(0)), want);

  want = expected({ship}, {}, 2 | 4 | 8);
  want.emplace_back(0, mark_head(MarkKind::Segment, 0, 1), faint);
  want.emplace_back(0, dot, faint);
  want.emplace_back(0, mark_head(MarkKind::Segment, 0, 1), leader);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(run({ship}, {}, 2 | 4 | 8, nullptr, aim(2)), want);

  // A ship the cull does not draw keeps its drop line only while the line comes near the view:
  // far behind the camera it draws none.
  const Ship behind{.position = {0, 0, 400}, .drawn = false};
  EXPECT_TRUE(run({behind}, {}, 2, nullptr, aim(0)).empty());
}

// A volley with live missiles on the grid gets one filled arrow head (one quad, list 0) in the own
// style for the viewer's team and the enemy style otherwise; without live missiles, or with its
// chain off the grid, none.
TEST_F(OverlayMarksTest, EachLiveVolleyGetsAFilledArrowHeadInItsTeamsStyle) {
  const std::vector<Volley> volleys{{.team = 0}, {.team = 1}, {.live = 0}, {.origin = {(1 << 30) + 1, 0, 0}}};
  const std::uint32_t head = mark_head(MarkKind::Shape, mark_flag::kFilled, 1);
  std::vector<Emitted> want{{0, head, kStyleColours[0]}, {0, head, kStyleColours[2]}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(run({}, {}, 0, nullptr, {}, volleys), want);
}


// Items on the device against a model of the item table: which marks each item kind draws, in
// which list, in the item's colour with its flags (and the flags the kinds add). Each item gets
// its own colour so that a mark names its item.
vsc::Anchor ship_anchor(std::uint32_t row) {
  vsc::Anchor a{};
  a.words[0] = vsc::kAnchorPose;
  a.words[1] = row;
  return a;
}
vsc::Anchor fixed_at(std::array<float, 3> metres) {
  vsc::Anchor a{};
  for (std::size_t k = 0; k < 3; ++k) a.signed_words[k] = std::int32_t(std::lround(metres[k] * 128.0f));
  a.words[0] = vsc::kAnchorFixed;
  return a;
}

struct ItemCase {
  vsc::OverlayItem item;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> marks;  // (head, how many)
};

vsc::OverlayItem item(std::uint32_t kind, const vsc::Anchor& a, float f1 = 0.0f, float f2 = 0.0f, std::uint32_t u1 = 0) {
  vsc::OverlayItem it{};
  it.anchor = a;
  it.item_kind = kind;
  it.style = {0xFF000000u | (kind + 1) << 8, 1.0f, 0, 0};
  it.progress = f1;
  it.value = f2;
  it.item_flags = u1;
  return it;
}

// The chord rule of an arc of radius r (m) around a centre `distance` m away, on the 128 px test
// view (64 px a metre at 1 m), at least `least` quads.
std::uint32_t chord_quads(double r, double distance, double sweep, std::uint32_t least) {
  const double big = r * 64.0 / std::max(0.5, distance - r);
  std::uint32_t n = 1;
  if (big > 0.5) n = std::uint32_t(std::floor(std::min(128.0, sweep / (2.0 * std::acos(1.0 - 0.5 / big))))) + 1;
  return std::clamp(std::max(n, least), 1u, 128u);
}

TEST_F(OverlayMarksTest, EachItemKindDrawsTheMarksOfItsKind) {
  using mark_flag::kBlinking;
  using mark_flag::kDashed;
  using mark_flag::kFilled;
  using mark_flag::kShortDashes;
  const vsc::Anchor ship = ship_anchor(0), here = fixed_at({1, 0, -10}), there = fixed_at({1, 0, -14});
  const auto shape = [](std::uint32_t flags, std::uint32_t quads) { return mark_head(MarkKind::Shape, flags, quads); };
  const std::uint32_t segment = mark_head(MarkKind::Segment, 0, 1), ring = mark_head(MarkKind::Ring, 0, 1);
  const std::uint32_t dot = mark_head(MarkKind::Ring, kFilled, 1);
  const std::uint32_t circle = chord_quads(2.0, 10.0, 2.0 * kHalfTurn, 8);
  const std::uint32_t wide_circle = chord_quads(0.2, 10.0, 2.0 * kHalfTurn, 8);
  ASSERT_EQ(wide_circle, 8u) << "a small circle keeps its floor of 8 quads";

  vsc::OverlayItem with_normal = item(0, ship, 2.0f, 0, 1);
  with_normal.values[1] = 1.0f;
  vsc::OverlayItem small_circle = item(0, ship, 0.2f);
  small_circle.values[0] = 1.0f;
  vsc::OverlayItem arrow = item(4, ship, 1.0f, 3.0f);
  arrow.values[0] = 1.0f;
  vsc::OverlayItem unresolved = item(3, vsc::Anchor{});
  unresolved.second_anchor = here;

  std::vector<ItemCase> cases{
      {with_normal, {{mark_head(MarkKind::Arc, 0, circle), 1}, {segment, 8}}},  // with four arrow heads
      {small_circle, {{mark_head(MarkKind::Arc, 0, wide_circle), 1}}},
      {item(1, ship, 20.0f, 3.0f), {{ring, 1}}},
      {item(2, here, 5.0f), {}},   // stops short of more than the distance: nothing
      {item(2, here, 1.0f), {{segment, 1}}},
      {item(3, here), {}},        // no second anchor: nothing
      {unresolved, {}},
      {arrow, {{segment, 1}}},
      {item(5, ship), {}},        // no target anchor in the params: no drop line
      {item(6, ship, 8.0f, 4.0f, 4), {{ring, 1}, {shape(0, 1), 2}}},
      {item(6, ship, 8.0f), {{ring, 1}}},
      {item(7, ship), {{shape(0, 2), 4}}},
      {item(8, ship), {{shape(kFilled, 1), 4}}},
      {item(9, ship, 1.0f, 0, 8), {{ring, 1}, {shape(0, 1), 4}}},
      {item(9, ship, 0.25f), {{mark_head(MarkKind::Ring, kDashed | kShortDashes, 1), 1}}},
      {item(10, ship, 0, 0, 16), {{shape(kFilled | kBlinking, 1), 1}}},
      {item(10, ship), {{shape(kFilled, 1), 1}}},
      {item(11, here), {{dot, 1}}},
  };
  cases[4].item.second_anchor = there;
  cases[5].item.second_anchor = {};
  cases[3].item.second_anchor = there;
  // The colours name the kinds; the cases that share a kind get one of their own.
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i].item.style.word_1 = 0xFF000000u | std::uint32_t(i + 1) << 8;

  std::vector<vsc::OverlayItem> rows;
  std::vector<Emitted> want;
  for (const ItemCase& c : cases) {
    rows.push_back(c.item);
    for (const auto& [head, n] : c.marks) {
      for (std::uint32_t k = 0; k < n; ++k) want.emplace_back(list_of(head >> 16), head, c.item.style.word_1);
    }
  }
  std::sort(want.begin(), want.end());
  // The ship sits large enough on screen for none of its own marks: only the items' remain.
  const std::vector<Ship> ships{{.radius = 3.0f}};
  EXPECT_EQ(run(ships, {}, 0, nullptr, {}, {}, rows), want);
}

// The sizes the item marks take from their target: the mark size is the larger of 11 px and the
// target's on-screen radius (a radius of 1 m at 10 m is 6.4 px; 3 m is 19.2 px).
TEST_F(OverlayMarksTest, LockAndBracketSizesFollowTheTargetsSizeOnScreen) {
  for (const float radius : {1.0f, 3.0f}) {
    const float size = std::max(11.0f, radius * 6.4f);
    std::vector<MarkRow> kept;
    run({{.radius = radius, .drawn = false}}, {}, 0, nullptr, {}, {}, {item(9, ship_anchor(0), 0.25f), item(7, ship_anchor(0))}, &kept);
    const auto lock = std::ranges::find_if(kept, [](const MarkRow& m) { return (m.head & 0xFF) == 3; });
    ASSERT_NE(lock, kept.end());
    EXPECT_NEAR(lock->p[3], size + 12.0f, 1e-3f);                 // radius
    EXPECT_NEAR(lock->q[3], -kHalfTurn / 2.0f, 1e-6f);            // from the top
    EXPECT_NEAR(lock->r[3], 2.0f * kHalfTurn * 0.25f, 1e-5f);     // a quarter of the way round
    EXPECT_NEAR(lock->reach, radius, 1e-6f);
    std::vector<float> brackets;
    for (const MarkRow& m : kept) {
      if ((m.head & 0xFF) != 2) continue;
      EXPECT_NEAR(m.q[0], size + 4.0f, 1e-3f);
      EXPECT_NEAR(m.q[1], size + 4.0f, 1e-3f);
      EXPECT_NEAR(m.q[2], std::max(4.0f, 0.4f * (size + 4.0f)), 1e-3f);
      brackets.push_back(m.p[3]);
    }
    std::ranges::sort(brackets);
    ASSERT_EQ(brackets.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(brackets[k], float(k) * kHalfTurn / 2.0f, 1e-5f);
  }
}

// A drop line reaches the target's level straight down, with its dot at the foot.
TEST_F(OverlayMarksTest, ADropLineItemReachesTheTargetLevel) {
  std::vector<MarkRow> kept;
  run({{.radius = 3.0f}}, {}, 0, nullptr,
      [](OverlayParams& p) {
        const vsc::Anchor level = fixed_at({5, -3, -10});
        std::memcpy(p.target.data(), &level, sizeof(level));
      },
      {}, {item(5, ship_anchor(0))}, &kept);
  ASSERT_EQ(kept.size(), 2u);
  std::ranges::sort(kept, {}, &MarkRow::head);
  EXPECT_EQ(kept[0].p, (std::array<float, 4>{0, 0, -10, 0}));
  EXPECT_EQ(kept[0].q, (std::array<float, 4>{0, -3, -10, 0}));
  EXPECT_EQ(kept[1].head, mark_head(MarkKind::Ring, mark_flag::kFilled, 1));
  EXPECT_EQ((std::array<float, 3>{kept[1].p[0], kept[1].p[1], kept[1].p[2]}), (std::array<float, 3>{0, -3, -10}));
  EXPECT_FLOAT_EQ(kept[1].p[3], 1.6f);
}

}  // namespace
}  // namespace vey_render::overlay
