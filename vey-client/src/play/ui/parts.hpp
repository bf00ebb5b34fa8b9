#pragma once
// The in-match UI's state in parts, one concern each, so that a step of the frame is handed the
// parts it reads and writes rather than the whole `Ui` (which owns one of each):
//
//   steps::keep_selection(ui.selection, ui.hover, ui.drafts, ui.watch, in, own);  // the steps
//   steps::cursor(ui.hover, ui.camera, context, look);                            // take parts
//   if (ui.selection.ship) …                                                       // and so read
//
// [SECTION] Selection: what the player selected
// [SECTION] Drafts: the open draft or pick state and a waypoint being moved
// [SECTION] Camera: the rig, a drag's anchor and what the last frame saw from it
// [SECTION] Hover and pick: the pointer, what lies under it, its records and the radial menu
// [SECTION] Labels and marks: the label boxes, the course marks, the group marks and their push
// [SECTION] Notes and toasts
// [SECTION] Follow and derived: what the frame keeps from watching the match
//
// Plain records with no rules of their own beyond those on their fields. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/src/orders.hpp"
#include "shader-common/src/view.hpp"
#include "vey-client/src/play/ui/buried/buried.hpp"
#include "vey-client/src/play/ui/camera/drag.hpp"
#include "vey-client/src/play/ui/camera/rig.hpp"
#include "vey-client/src/play/ui/drafting.hpp"
#include "vey-client/src/play/ui/frame_state.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/keys/command.hpp"
#include "vey-client/src/play/ui/kept_text.hpp"
#include "vey-client/src/play/ui/label_box.hpp"
#include "vey-client/src/play/ui/marks.hpp"
#include "vey-client/src/play/ui/panels/notes/notes.hpp"
#include "vey-client/src/play/ui/projected_volleys.hpp"
#include "vey-client/src/play/ui/radial.hpp"
#include "vey-client/src/play/ui/ship_ui.hpp"
#include "vey-client/src/play/ui/shown.hpp"
#include "vey-render/src/face/records.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {

// The team records of the station watch, Alpha first; none: not seen in this match.
using StationWatch = vey_protocol::PerTeam<std::optional<StationRecord>>;

// [SECTION] Selection: what the player selected

struct Selection {
  std::optional<vey_protocol::ShipId> ship;  // one of the viewer's own ships
  std::optional<Item> item;
  std::optional<SelectedWaypoint> waypoint;
};

// [SECTION] Drafts: the open draft or pick state and a waypoint being moved

struct Drafts {
  Drafting slot;                    // the one open draft or pick state; `drafting::None` when none
  std::optional<MoveGesture> move;  // a waypoint pressed on or dragged
};

// [SECTION] Camera: the rig, a drag's anchor and what the last frame saw from it

struct CameraState {
  camera::CameraRig rig;
  std::optional<camera::DragAnchor> drag_anchor;  // none: no camera drag under way
  std::optional<vey_shader_common::View> last_view;
  std::optional<Instant> last_frame;  // the previous frame's now
  vey_render::view::RenderTime last_time{0, 0.0f};
  // The start tick of the match whose start the camera last framed.
  std::optional<vey_protocol::Tick> match_start_seen;
};

// [SECTION] Hover and pick: the pointer, what lies under it, its records and the radial menu

struct Hover {
  Point pointer;
  Modifiers modifiers;
  std::optional<ClickRecord> click;
  std::optional<PressRecord> press;
  std::optional<Under> under;  // none: nothing under the pointer
  std::optional<std::pair<std::uint64_t, std::uint8_t>> handle;  // the waypoint handle under it
  std::optional<Radial> radial;  // none: closed
  // The last command pressed, for double presses; `at` is none after a double press.
  struct LastCommand {
    keys::Command command;
    std::optional<Instant> at;
  };
  std::optional<LastCommand> last_command;
};

// [SECTION] Labels and marks: the label boxes, the course marks, the group marks and their push

struct LabelsAndMarks {
  std::vector<LabelBox> boxes;  // the last label pass's, which the next frame's hover tips read
  KeptText texts;               // the texts and tips they view
  // The course marks the next frame's hover picks from, which only the frame writes: it keeps them
  // while the courses and camera they were made from (in its derived record) are unchanged.
  Marks marks;
  std::vector<Group> groups;
  std::vector<VolleyGroup> volley_groups;
  Push push;
};

// [SECTION] Notes and toasts

struct Notices {
  Notes notes;
  bool controls_shown = false;  // the controls sheet
};

// [SECTION] Follow and derived: what the frame keeps from watching the match

struct Watch {
  std::map<vey_protocol::ShipId, ShipUi> ships;
  ShownOrders shown;
  std::map<vey_protocol::ShipId, EdgeRun> edge_runs;
  StationWatch stations;
  std::vector<ShownVolley> volleys;  // the volleys shown this frame
  ui::volleys::KeptFacts kept_volleys;  // and those of the frame before, with the stamp of their facts
  ProjectedVolleys volley_marks;     // and on this frame's screen, for the hit tests
  buried::BuriedLegs burial;         // the drawn legs' buried stretches, by their exact ends
  std::optional<ReachCache> reach;   // the selected ship's missile reach
  // The overlays last handed to the renderer: only overlays that differ from them are handed out.
  // A new scene holds none, so a rejoin that keeps the UI clears them and the next frame hands the
  // overlays out whole.
  std::optional<vey_render::overlay::Overlays> kept_overlays;
  // The start tick of the match this state was last framed in: a session runs match after match
  // and may reuse ship ids, so what the player had of one match must not carry into the next.
  std::optional<vey_protocol::Tick> match_key;
};

}  // namespace vey_client::play::ui
