// The draft figures: the leg being placed or dragged, and the facing, orbit and formation readouts,
// as texts and places under the recording context's fixed metrics.
#include "vey-client/src/play/ui/labels/figures.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/ui/screen_mark.hpp"
#include "vey-client/tests/play/ui/marks_rig.hpp"
#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::ui::labels {
namespace {

using pass::testing::RecordingUiContext;
using picture::testing::ship;
using vey_shader_common::GridPos;
using vey_shader_common::vec4;

// The marks rig's picture with ship 1 drawn 1000 m ahead, the viewer's selected ship.
struct FigureRig : testing::MarksRig {
  FigureRig() {
    add(1);
    draw(1, GridPos{0, 0, -1000 * 128});
    ui.selection.ship = ship(1);
  }
  // The figures of the frame, as (text, box) pairs.
  std::vector<LabelBox> frame() {
    RecordingUiContext context({testing::kRigWidth, testing::kRigHeight});
    Out out(context, {testing::kRigWidth, testing::kRigHeight}, {});
    const PictureView seen = view();
    std::vector<tactical::Drawn> courses;
    tactical::courses(courses, ui, settings, seen, time);
    const LabelIn in{seen, ui, settings, bindings, projection, time, rings, courses};
    figures(out, in);
    kept = std::move(out.text);  // what the boxes view, until the next frame
    return out.boxes;
  }
  static vey_protocol::Waypoint waypoint(std::uint8_t id, GridPos at) {
    return vey_protocol::Waypoint{vey_protocol::WaypointId{id}, *vey_protocol::WirePosition::round(at), std::nullopt};
  }

  Ui ui = Ui::at(GridPos{});
  settings::UiSettings settings;
  keys::Bindings bindings = keys::Bindings::of(keys::Preset{}, {});
  camera::Projection projection{vey_render::view::CameraPose{1, 0, GridPos{}, vec4(0, 0, 0, 1), testing::kRigFov},
                                testing::kRigWidth, testing::kRigHeight, camera};
  tactical::RingSet rings{};
  KeptText kept;
};

std::vector<std::string> texts(const std::vector<LabelBox>& boxes) {
  std::vector<std::string> out;
  for (const LabelBox& box : boxes) out.emplace_back(box.text);
  return out;
}

TEST(DraftFigures, TheLegBeingPlacedMeasuresFromThePointBeforeIt) {
  struct Case {
    const char* name;
    std::vector<GridPos> points;
    std::uint64_t selected;
    std::vector<std::string> want;
  };
  const GridPos first{0, 300 * 128, -2500 * 128};
  const Case cases[] = {
      // From the ship at 1000 m ahead: 1500 m on, 300 m up.
      {"the first waypoint, from the ship", {{0, 0, -2200 * 128}}, 0, {"leg 1.2 km"}},
      {"a climbing first leg", {{0, 300 * 128, -2470 * 128}}, 0, {"leg 1.5 km  climb +300 m"}},
      {"the third, from the second", {first, {0, 0, -3000 * 128}, {0, 300 * 128, -3500 * 128}}, 2,
       {"leg 583 m  climb +300 m"}},
      {"a point past the list", {first}, 1, {}},
  };
  for (const Case& c : cases) {
    FigureRig rig;
    PathDraft draft{{}, std::nullopt, ship(1), c.selected};
    for (std::size_t i = 0; i < c.points.size(); ++i) draft.points.push_back(FigureRig::waypoint(std::uint8_t(i + 1), c.points[i]));
    rig.ui.drafts.slot = drafting::Path{draft};
    EXPECT_EQ(texts(rig.frame()), c.want) << c.name;
  }
}

// Ship 1, 1000 m ahead, stands on a path straight on through 2000, 3000 and 4000 m.
TEST(DraftFigures, ADraggedWaypointsLegMeasuresFromThePointBeforeItToWhereItIsDragged) {
  struct Case {
    const char* name;
    MoveGesture move;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // 1300 m on and 400 m up from the first waypoint: 1360 m.
      {"the second, from the first",
       {MoveGesture::State::Dragging, ship(1), vey_protocol::WaypointId{2}, GridPos{0, 400 * 128, -3300 * 128}},
       {"leg 1.4 km  climb +400 m"}},
      // 500 m on and 50 m down from the ship: 502.5 m.
      {"the first, from the ship",
       {MoveGesture::State::Dragging, ship(1), vey_protocol::WaypointId{1}, GridPos{0, -50 * 128, -1500 * 128}},
       {"leg 502 m  climb -50 m"}},
      {"a waypoint the path does not hold",
       {MoveGesture::State::Dragging, ship(1), vey_protocol::WaypointId{9}, GridPos{0, 0, -1500 * 128}},
       {}},
      {"not yet dragged", {MoveGesture::State::Pending, ship(1), vey_protocol::WaypointId{2}, {}}, {}},
  };
  for (const Case& c : cases) {
    FigureRig rig;
    std::vector<vey_protocol::Waypoint> points;
    for (std::uint8_t id = 1; id <= 3; ++id) points.push_back(FigureRig::waypoint(id, GridPos{0, 0, -(1000 + 1000 * id) * 128}));
    rig.picture->contents.ships.standing(
        ship(1), vey_protocol::StandingOrders{vey_protocol::movement::Path{*vey_protocol::Path::make(std::move(points))},
                                              std::nullopt, std::nullopt, std::nullopt});
    rig.ui.drafts.move = c.move;
    EXPECT_EQ(texts(rig.frame()), c.want) << c.name;
  }
}

TEST(DraftFigures, TheLegFigureSitsAboveRightOfTheLegsEnd) {
  FigureRig rig;
  const GridPos end{100 * 128, 0, -2000 * 128};
  rig.ui.drafts.slot = drafting::Path{PathDraft{{FigureRig::waypoint(1, end)}, std::nullopt, ship(1), 0}};
  const auto boxes = rig.frame();
  ASSERT_EQ(boxes.size(), 1u);
  const auto at = screen_point(rig.camera, camera::offset_m(GridPos{}, end));
  ASSERT_TRUE(at);
  EXPECT_EQ(boxes[0].rect.min.x, at->x + 12);
  EXPECT_EQ(boxes[0].rect.max.y, at->y - 4);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(boxes[0].tip));
}

TEST(DraftFigures, EachDraftKindReadsItsFigures) {
  {
    FigureRig rig;  // a formation slot 250 m to the right of the lead
    rig.ui.hover.pointer = Point{300, 200};
    rig.ui.drafts.slot = drafting::FormationSlot{ship(1), {0.0f, 0.0f, 250.0f}};
    const auto boxes = rig.frame();
    ASSERT_EQ(texts(boxes), std::vector<std::string>{"slot 250 m · 090° off the bow"});
    EXPECT_EQ(boxes[0].rect.min, (Vec2{314, 202}));
  }
  {
    FigureRig rig;  // behind, to the left and below: the bearing comes into [0, 360)
    rig.ui.hover.pointer = Point{300, 200};
    rig.ui.drafts.slot = drafting::FormationSlot{ship(1), {-800.4f, -120.5f, -0.5f}};
    EXPECT_EQ(texts(rig.frame()), std::vector<std::string>{"slot 800 m · 180° off the bow · -121 m"});
  }
  for (const float port : {-0.3f, -5.0f}) {
    FigureRig rig;  // ahead and a hair to the left: a bearing that rounds to nothing has no sign
    rig.ui.hover.pointer = Point{300, 200};
    rig.ui.drafts.slot = drafting::FormationSlot{ship(1), {1000.0f, 0.0f, port}};
    EXPECT_EQ(texts(rig.frame()), std::vector<std::string>{"slot 1.0 km · 000° off the bow"}) << port;
  }
  {
    FigureRig rig;  // an orbit drafted level: its normal straight up
    rig.ui.hover.pointer = Point{300, 200};
    OrbitDraft draft;
    draft.radius_m = 1234.0f;
    draft.normal = *vey_protocol::Direction::of(0.0f, 1.0f, 0.0f);
    rig.ui.drafts.slot = drafting::OrbitRadius{draft};
    const auto reverse = rig.bindings.label(keys::Command{keys::CommandKind::Reverse});
    ASSERT_TRUE(reverse);
    const auto boxes = rig.frame();
    EXPECT_EQ(texts(boxes), (std::vector<std::string>{"r 1.2 km", "tilt 0° · hold Alt to tilt · " + *reverse + " reverses"}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rect.max.y, 198);
    EXPECT_EQ(boxes[1].rect.min.y, 202);
    draft.normal = *vey_protocol::Direction::of(1.0f, 0.0f, 0.0f);
    rig.ui.drafts.slot = drafting::OrbitRadius{draft};
    EXPECT_TRUE(rig.frame().at(1).text.starts_with("tilt 90° ")) << "a plane standing on edge";
  }
  {
    FigureRig rig;  // a facing along +x, rolled a quarter turn
    FacingDraft draft{};
    draft.direction = *vey_protocol::Direction::of(1.0f, 0.0f, 0.0f);
    draft.aim_place = GridPos{200 * 128, 0, -1000 * 128};
    draft.roll = 16384;
    rig.ui.drafts.slot = drafting::Facing{draft};
    const auto left = rig.bindings.label(keys::Command{keys::CommandKind::RollLeft});
    const auto right = rig.bindings.label(keys::Command{keys::CommandKind::RollRight});
    ASSERT_TRUE(left && right);
    EXPECT_EQ(texts(rig.frame()),
              std::vector<std::string>{"bearing 090°  elev 0°  roll 90° (" + *left + "/" + *right + ")"});
    rig.ui.selection.ship.reset();
    EXPECT_TRUE(rig.frame().empty()) << "no selected ship: no facing figure";
  }
  {
    FigureRig rig;  // the arm's end behind the camera
    FacingDraft draft{};
    draft.direction = *vey_protocol::Direction::of(1.0f, 0.0f, 0.0f);
    draft.aim_place = GridPos{0, 0, 100 * 128};
    rig.ui.drafts.slot = drafting::Facing{draft};
    EXPECT_TRUE(rig.frame().empty());
  }
}

}  // namespace
}  // namespace vey_client::play::ui::labels
