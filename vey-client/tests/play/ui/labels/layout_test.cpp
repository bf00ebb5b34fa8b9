// The label writer and its searches: anchors, the rectangle tests, what a painted label records,
// the ring search under a camera looking straight down against a Python model of its fit, the
// spoke search, the searches kept from pass to pass, and the mark place.
#include "vey-client/src/play/ui/labels/out.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/labels/mark_place.hpp"
#include "vey-client/src/play/ui/labels/search.hpp"
#include "vey-client/src/play/ui/labels/search_memo.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/screen_mark.hpp"
#include "vey-client/tests/play/ui/marks_rig.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::ui::labels {
namespace {

using pass::testing::RecordingUiContext;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

constexpr float kWidth = 1280.0f;
constexpr float kHeight = 800.0f;
constexpr float kFov = 0.8726646f;
constexpr Premul kWhite{255, 255, 255, 255};

TEST(LabelLayout, AnAnchorPutsTheBoxsEdgeOrCentreOnItsPoint) {
  struct Case {
    Anchor anchor;
    Rect want;
  };
  const Vec2 at{100, 50};
  const Vec2 size{40, 20};
  const Case cases[] = {
      {Anchor::kTopLeft, {{100, 50}, {140, 70}}},
      {Anchor::kTop, {{80, 50}, {120, 70}}},
      {Anchor::kBottomRight, {{60, 30}, {100, 50}}},
      {Anchor::kBottomLeft, {{100, 30}, {140, 50}}},
      {Anchor::kCentre, {{80, 40}, {120, 60}}},
  };
  for (const Case& c : cases) EXPECT_EQ(placed(c.anchor, at, size), c.want);
}

TEST(LabelLayout, TouchingMeetsWhileTheSearchesWantASixPointGap) {
  const Rect panel{{100, 100}, {200, 200}};
  EXPECT_TRUE(meet(Rect{{200, 120}, {230, 140}}, panel)) << "edge on";
  EXPECT_FALSE(meet(Rect{{200.01f, 120}, {230, 140}}, panel));
  EXPECT_FALSE(free_of(Rect{{205.9f, 120}, {230, 140}}, {&panel, 1}));
  EXPECT_TRUE(free_of(Rect{{206, 120}, {230, 140}}, {&panel, 1}));
  EXPECT_TRUE(free_of(Rect{{0, 0}, {94, 94}}, {&panel, 1})) << "a diagonal neighbour: the larger gap counts";
  EXPECT_FALSE(free_of(Rect{{NAN, 0}, {10, 10}}, {&panel, 1})) << "a box that is not a number is never free";
  const Rect inner{{4, 4}, {1276, 796}};
  EXPECT_EQ(shifted_inside(Rect{{1260, -10}, {1300, 10}}, inner), (Rect{{1236, 4}, {1276, 24}}));
}

// The blocker's shortcut (the last blocking rectangle asked first) never changes an answer: over a
// walk of nearby boxes, a taken list that grows and shrinks under it, and a box that is not a
// number, it says what `free_of` says.
TEST(LabelLayout, ABlockerAnswersAsFreeOfOverAWalkOfBoxes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spot(0.0f, 400.0f);
  std::uniform_real_distribution<float> step(-12.0f, 12.0f);
  std::vector<Rect> taken;
  for (int i = 0; i < 30; ++i) {
    const float x = spot(random);
    const float y = spot(random);
    taken.push_back({{x, y}, {x + 40, y + 20}});
  }
  Blocker blocker;
  Vec2 at{200, 200};
  int blocked = 0;
  for (int i = 0; i < 2000; ++i) {
    at = {std::clamp(at.x + step(random), 0.0f, 400.0f), std::clamp(at.y + step(random), 0.0f, 400.0f)};
    Rect box{at, {at.x + 34, at.y + 19}};
    if (i % 97 == 0) box.min.x = NAN;
    if (i % 250 == 0) taken.pop_back();  // the last blocker may be gone, or past the end
    const bool expected = free_of(box, taken);
    ASSERT_EQ(blocker.free(box, taken), expected) << "box " << i;
    blocked += expected ? 0 : 1;
  }
  EXPECT_GT(blocked, 200);
  EXPECT_LT(blocked, 1800);
}

TEST(LabelLayout, PaintedLabelsRecordTheirBoxesAfterTheCallersRectangles) {
  RecordingUiContext ui({kWidth, kHeight});
  const Rect panel{{0, 0}, {50, 50}};
  Out out(ui, {kWidth, kHeight}, {&panel, 1});
  out.fixed("12 km", kWhite, Anchor::kTopLeft, std::string_view("a tip"), {100, 100});
  EXPECT_FALSE(out.beside("LAS", kWhite, Anchor::kBottomRight, {}, {&panel, 1}, {60, 60}))
      << "its box touches the panel";
  out.fixed("", kWhite, Anchor::kTopLeft, {}, {300, 300});

  // Five characters of 6 points and a row of 15 at 12 points, plus 4 each way.
  const Rect first{{100, 100}, {134, 119}};
  const Rect empty{{300, 300}, {304, 304}};  // no row: the padding alone
  EXPECT_EQ(out.taken, (std::vector<Rect>{panel, first, empty}));
  ASSERT_EQ(out.boxes.size(), 2u);
  EXPECT_EQ(out.boxes[0], (LabelBox{"12 km", std::string_view("a tip"), first}));
  EXPECT_EQ(out.boxes[1].rect, empty);

  const auto calls = ui.on(kLabelLayer);
  ASSERT_EQ(calls.size(), 3u) << "a box, its text, and the empty label's box alone";
  EXPECT_EQ(std::get<RecordingUiContext::RectFill>(calls[0]), (RecordingUiContext::RectFill{first, 0.0f, palette::kPanelFill}));
  const auto& text = std::get<RecordingUiContext::Text>(calls[1]);
  EXPECT_EQ(text.at, (Vec2{102, 102}));
  EXPECT_EQ(text.runs.at(0).text, "12 km");
  EXPECT_EQ(text.runs.at(0).style, (pass::TextStyle{pass::Family::Rajdhani600, 12.0f, kWhite}));
  EXPECT_TRUE(std::holds_alternative<RecordingUiContext::RectFill>(calls[2]));
}

// A camera straight above the grid's origin, high enough that a ring of 20 km round the origin
// projects to a circle of 200 points round the screen's centre; its right is +x, its up −z.
camera::Projection looking_down() {
  const float h = 20000.0f * 2.1445069f * 400.0f / 200.0f;
  const GridPos eye{0, int(std::lround(h * 128)), 0};
  const vec4 down(-0.70710678f, 0.0f, 0.0f, 0.70710678f);
  return camera::Projection{vey_render::view::CameraPose{1, h, eye, down, kFov}, kWidth, kHeight,
                            vey_shader_common::View::make(eye, down, 20, 0.0f, kFov, kWidth, kHeight, 0.5f)};
}

std::string bits(float v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", std::bit_cast<std::uint32_t>(v));
  return buffer;
}

TEST(LabelLayout, TheRingSearchFindsTheFreePlaceNearestItsBaseAsThePythonModelDoes) {
  const camera::Projection camera = looking_down();
  std::mt19937 random(1214);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::string cases;
  int found = 0;
  for (int scene = 0; scene < 200; ++scene) {
    RecordingUiContext ui({kWidth, kHeight});
    std::vector<Rect> blocks;
    const bool own = scene % 2 == 1;
    const float side = own ? -1.0f : 1.0f;
    // A few blocks round the base side of the ring, sometimes a wall over the whole screen.
    for (int i = 0; i < 1 + scene % 4; ++i) {
      const float x = 640 + side * (150 + 150 * unit(random));
      const float y = 400 + (unit(random) - 0.5f) * 500 * unit(random);
      const float w = 10 + 120 * unit(random);
      const float h = 10 + 200 * unit(random);
      blocks.push_back(Rect{{x - w / 2, y - h / 2}, {x + w / 2, y + h / 2}});
    }
    if (scene % 25 == 0) blocks.push_back(Rect{{0, 0}, {kWidth, kHeight}});
    Out out(ui, {kWidth, kHeight}, blocks);
    const Vec2 size = out.lay("12 km", kWhite).size;
    const auto got = search::round_ring(out, camera, search::Ring{GridPos{}, 20000.0f, own}, size);
    cases += "scene " + std::string(own ? "1 " : "0 ") + bits(size.x) + " " + bits(size.y) + "\n";
    for (const Rect& b : blocks) {
      cases += "block " + bits(b.min.x) + " " + bits(b.min.y) + " " + bits(b.max.x) + " " + bits(b.max.y) + "\n";
    }
    cases += "found " + (got ? bits(got->at) : std::string("none")) + "\nend\n";
    if (!got) continue;
    ++found;
    EXPECT_TRUE(free_of(got->box, blocks)) << "scene " << scene;
    const Rect inner = out.inner();
    EXPECT_TRUE(got->box.min.x >= inner.min.x && got->box.max.x <= inner.max.x && got->box.min.y >= inner.min.y &&
                got->box.max.y <= inner.max.y)
        << "scene " << scene;
  }
  EXPECT_GT(found, 100);
  std::string folder = (std::filesystem::temp_directory_path() / "vey-rings.XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
  std::ofstream(folder + "/cases.txt") << cases;
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-client/tests/play/ui/labels/ring_fit_reference.py " + folder + "/cases.txt";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove_all(folder);
}

TEST(LabelLayout, ARingLabelSitsBesideItsPointOnTheSideAwayFromTheCentre) {
  const camera::Projection camera = looking_down();
  RecordingUiContext ui({kWidth, kHeight});
  Out out(ui, {kWidth, kHeight}, {});
  const Vec2 size{34, 19};
  const auto plane = search::round_ring(out, camera, search::Ring{GridPos{}, 20000.0f, false}, size);
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->at, 0.0f);
  EXPECT_NEAR(plane->box.min.x, 840 + 4, 1e-2) << "right of the point at 0";
  EXPECT_NEAR(plane->box.max.y, 400 + 1, 1e-2) << "just above it";
  const auto own = search::round_ring(out, camera, search::Ring{GridPos{}, 20000.0f, true}, size);
  ASSERT_TRUE(own);
  EXPECT_NEAR(own->box.max.x, 440 - 4, 1e-2) << "left of the point at π";

  // A ring reaching past the screen's edge is shifted back inside the 4-point margin.
  const auto wide = search::round_ring(out, camera, search::Ring{GridPos{}, 63700.0f, false}, size);
  ASSERT_TRUE(wide);
  EXPECT_NEAR(wide->box.max.x, kWidth - 4, 1e-3);
}

TEST(LabelLayout, ARingWhoseCentreIsBehindTheCameraTakesItsSideFromItsKind) {
  // Looking level along −z from the origin: the ring's centre lies behind, its near side ahead.
  const vec4 level(0, 0, 0, 1);
  const camera::Projection camera{vey_render::view::CameraPose{1, 0, GridPos{}, level, kFov}, kWidth, kHeight,
                                  vey_shader_common::View::make(GridPos{}, level, 20, 0.0f, kFov, kWidth, kHeight, 0.5f)};
  RecordingUiContext ui({kWidth, kHeight});
  // The ring comes into view at the screen's edges; panels there keep the labels clear of the
  // edges, so that no shift hides their side.
  const Rect panels[] = {{{1000, 0}, {kWidth, kHeight}}, {{0, 0}, {280, kHeight}}};
  Out out(ui, {kWidth, kHeight}, panels);
  const GridPos behind{0, -50 * 128, 1000 * 128};
  const Vec2 size{34, 19};
  for (const bool own : {false, true}) {
    const auto got = search::round_ring(out, camera, search::Ring{behind, 1500.0f, own}, size);
    ASSERT_TRUE(got) << own;
    // The labelled point: U is +x and V is −z for a level camera.
    const vec3 metres(1500.0f * std::cos(got->at), 0.0f, -1500.0f * std::sin(got->at));
    const auto point = screen_point(camera.view, camera::offset_m(GridPos{}, *behind.moved(metres)));
    ASSERT_TRUE(point);
    if (own) {
      EXPECT_NEAR(got->box.max.x, point->x - 4, 1e-3) << "left of its point";
    } else {
      EXPECT_NEAR(got->box.min.x, point->x + 4, 1e-3) << "right of its point";
    }
  }
}

TEST(LabelLayout, TheSpokeSearchGoesInFromPastTheEndAndNeverNearerThanAFifth) {
  const camera::Projection camera = looking_down();
  const Vec2 size{34, 19};
  // A spoke of 20 km along +x: 200 points on screen, to the right of the centre.
  const search::Spoke spoke{GridPos{}, vec3(1, 0, 0), 20000.0f};
  {
    RecordingUiContext ui({kWidth, kHeight});
    Out out(ui, {kWidth, kHeight}, {});
    const auto got = search::along_spoke(out, camera, spoke, size);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->at, 1.05f);
    EXPECT_NEAR(got->box.min.x, 640 + 210 - 17, 1e-2);
    EXPECT_NEAR(got->box.max.y, 403, 1e-2);
  }
  {
    // A block over the spoke's outer half: the label comes in until it clears it by 6 points.
    RecordingUiContext ui({kWidth, kHeight});
    const Rect block{{740, 300}, {1000, 500}};
    Out out(ui, {kWidth, kHeight}, {&block, 1});
    const auto got = search::along_spoke(out, camera, spoke, size);
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->box.max.x, 734, 0.03 * 200 / 65536 * 2 + 1e-3) << "refined against the last failed fraction";
    EXPECT_TRUE(free_of(got->box, {&block, 1}));
  }
  {
    // Blocked down to a fifth of the spoke: no label.
    RecordingUiContext ui({kWidth, kHeight});
    const Rect block{{640 + 40 - 17 - 5, 300}, {1000, 500}};
    Out out(ui, {kWidth, kHeight}, {&block, 1});
    EXPECT_FALSE(search::along_spoke(out, camera, spoke, size));
  }
}

// Two passes of a spoke search, a rectangle taken between, then a ring search: the second pass
// changes one input, and each of its answers must be what a fresh search of its inputs finds
// (the last pass's only where nothing it read changed).
TEST(LabelLayout, KeptSearchesAnswerOnlyWhatTheirInputsLeftUnchanged) {
  struct Pass {
    camera::Projection camera;
    Rect block;
    Rect between;
    Vec2 size;
  };
  const Pass first{looking_down(), {{740, 300}, {1000, 500}}, {{300, 380}, {470, 420}}, {34, 19}};
  Pass turned = first;
  turned.camera.view.view_projection[0][0] *= 1.5f;
  Pass block_moved = first;
  block_moved.block.min.x = 800;
  Pass between_moved = first;
  between_moved.between.max.x = 500;
  Pass wider = first;
  wider.size.x = 60;
  struct Case {
    const char* change;
    const Pass& second;
  };
  const Case cases[] = {{"none", first},
                        {"the camera", turned},
                        {"a caller's rectangle", block_moved},
                        {"a rectangle taken after the spoke's search", between_moved},
                        {"the label's size", wider}};
  const search::Spoke spoke{GridPos{}, vec3(1, 0, 0), 20000.0f};
  const search::Ring ring{GridPos{}, 18000.0f, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    search::Memo memo;
    for (const Pass* pass : {&first, &c.second}) {
      RecordingUiContext ui({kWidth, kHeight});
      Out out(ui, {kWidth, kHeight}, {&pass->block, 1});
      Out fresh(ui, {kWidth, kHeight}, {&pass->block, 1});
      memo.start();
      const auto got_spoke = memo.along_spoke(out, pass->camera, spoke, pass->size);
      const auto want_spoke = search::along_spoke(fresh, pass->camera, spoke, pass->size);
      ASSERT_TRUE(got_spoke && want_spoke);
      EXPECT_EQ(got_spoke->box, want_spoke->box);
      EXPECT_EQ(got_spoke->at, want_spoke->at);
      for (Out* o : {&out, &fresh}) {
        o->taken.push_back(got_spoke->box);
        o->taken.push_back(pass->between);
      }
      const auto got_ring = memo.round_ring(out, pass->camera, ring, pass->size);
      const auto want_ring = search::round_ring(fresh, pass->camera, ring, pass->size);
      ASSERT_TRUE(got_ring && want_ring);
      EXPECT_EQ(got_ring->box, want_ring->box);
      EXPECT_EQ(got_ring->at, want_ring->at);
      memo.finish(out.taken);
    }
  }
}

TEST(LabelLayout, AMarksPlaceAddsItsOffsetAndKeepsAnElevenPointRadius) {
  testing::MarksRig rig;
  rig.hull(10.0f);
  rig.add(1);
  rig.add(2);
  rig.add(3);
  rig.draw(1, testing::MarksRig::at_pixel(1000, 600, 380));
  rig.draw(2, testing::MarksRig::at_pixel(200, 640, 400));
  rig.draw(3, GridPos{0, 0, 5 * 128});  // behind the camera
  const camera::Projection camera{vey_render::view::CameraPose{1, 0, GridPos{}, vec4(0, 0, 0, 1), testing::kRigFov},
                                  testing::kRigWidth, testing::kRigHeight, rig.camera};
  push::Push push;
  push.offsets.set(picture::testing::ship(1), vey_shader_common::vec2(-5, 2));
  const auto far = mark_place(rig.view(), push, camera, rig.time, picture::testing::ship(1));
  ASSERT_TRUE(far);
  EXPECT_NEAR(far->at.x, 595, 1e-2);
  EXPECT_NEAR(far->at.y, 382, 1e-2);
  EXPECT_EQ(far->radius, 11.0f) << "8.6 points raised to 11";
  const auto near = mark_place(rig.view(), push, camera, rig.time, picture::testing::ship(2));
  ASSERT_TRUE(near);
  EXPECT_NEAR(near->radius, 2.1445069f * 400 / 200 * 10, 1e-2);
  EXPECT_FALSE(mark_place(rig.view(), push, camera, rig.time, picture::testing::ship(3)));
  EXPECT_FALSE(mark_place(rig.view(), push, camera, rig.time, picture::testing::ship(9))) << "not seen";
}

}  // namespace
}  // namespace vey_client::play::ui::labels
