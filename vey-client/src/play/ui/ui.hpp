#pragma once
// The in-match UI state of one shown match: made on the welcome, kept while a rejoin shows the
// match of the lost session, and framed once a redraw. Everything the player selects, drafts,
// drags and is told lives here; the match itself is read through the frame's `PictureView`, and
// every order leaves through `send`.
//
//   Ui ui = Ui::at(field_focus);                      // a new match
//   ui.new_field(other_focus);                        // the play field changed
//   ui.watch.kept_overlays.reset();                   // a rejoin's new scene on the same field
//   const CameraPose pose = ui.camera.rig.pose();
//   ui.input(input);                                  // an input the UI toolkit did not take
//   if (ui.send(order, in)) …                         // sent: its waypoints show as pending
//   ui.group(in.view, room, ships);                   // the selected ship, its followers with shift
//
// The weapon and lock orders work on it from play/ui/weapons/.
//
// Main thread only.
//
// [SECTION] The camera rig
// [SECTION] The state and its start values
// [SECTION] Sending orders and the selection's group
// [SECTION] Pick states
// [SECTION] Path drafts
// [SECTION] Orbit, facing and formation drafts
// [SECTION] Commands, acts and the radial menu
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shader-common/src/units.hpp"
#include "shader-common/src/view.hpp"
#include "vey-client/src/play/ui/act.hpp"
#include "vey-client/src/play/ui/buried/buried.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/camera/rig.hpp"
#include "vey-client/src/play/ui/drafting.hpp"
#include "vey-client/src/play/ui/drawn_places.hpp"
#include "vey-client/src/play/ui/frame_in.hpp"
#include "vey-client/src/play/ui/frame_state.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/label_box.hpp"
#include "vey-client/src/play/ui/marks.hpp"
#include "vey-client/src/play/ui/panels/notes/notes.hpp"
#include "vey-client/src/play/ui/panels_out.hpp"
#include "vey-client/src/play/ui/parts.hpp"
#include "vey-client/src/play/ui/pick_modes.hpp"
#include "vey-client/src/play/ui/pass/input.hpp"
#include "vey-client/src/play/ui/placing_start.hpp"
#include "vey-client/src/play/ui/radial.hpp"
#include "vey-client/src/play/ui/ship_ui.hpp"
#include "vey-client/src/play/ui/shown.hpp"
#include "vey-render/src/face/ui.hpp"
#include "vey-render/src/face/records.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {

namespace frame {
struct UiOut;
struct Derived;
struct FrameLists;
}

// [SECTION] The camera rig

using camera::CameraRig;

// [SECTION] The state and its start values

// The toasts and the warning of an order that didn't leave.
inline constexpr std::string_view kNotSentBackedUp = "Not sent: the link is backed up";
inline constexpr std::string_view kNotSentNoLink = "Not sent: no link";
inline constexpr std::string_view kOrderNotSent = "an order wasn't sent";

// The points of the ship's shown course into `points` (emptied first): its order on the way,
// else its standing movement, without passed waypoints; a waypoint being dragged shows where the
// drag has it.
void shown_points(const ShownOrders& shown, const Drafts& drafts, const picture::SeenShip& ship,
                  std::vector<PathPoint>& points);
// How many points `shown_points` gives, counted without a list.
[[nodiscard]] std::size_t shown_point_count(const ShownOrders& shown, const picture::SeenShip& ship);

class Ui {
 public:
  // The UI of a new match, its camera focused at `focus`; everything else empty, none or clear.
  [[nodiscard]] static Ui at(vey_shader_common::GridPos focus) { return Ui(CameraRig::placed_at(focus)); }
  // Resets what depends on the field: the camera goes back to its start at `focus`, the overlays
  // kept for the old field's scene and the burial cache go, and the match start counts as unseen.
  void new_field(vey_shader_common::GridPos focus);

  // Queues `input` for the in-match UI's next frame. A raw motion that follows a raw motion at the
  // queue's end is added into it (the deltas summed), so a fast mouse costs one input a frame.
  void input(const pass::UiInput& input);
  // The inputs queued since the queue was last emptied, in order.
  [[nodiscard]] const std::vector<pass::UiInput>& inputs() const { return inputs_; }
  // Drops the queued inputs unread: a screen that hides the match takes no input for it.
  void drop_inputs() { inputs_.clear(); }
  // The queued inputs, taken whole: the queue is left empty (its room kept in `taken`'s place).
  void take_inputs(std::vector<pass::UiInput>& taken) {
    taken.clear();
    std::swap(taken, inputs_);
  }
  // Whether the in-match UI holds the pointer (a camera drag under way, the radial menu open):
  // the UI toolkit then takes no press nor scroll.
  [[nodiscard]] bool holds_pointer() const { return camera.drag_anchor.has_value() || hover.radial.has_value(); }

  Ui(Ui&&) noexcept;
  Ui& operator=(Ui&&) noexcept;
  ~Ui();

  // What the last frame worked out from its view: courses, rings, legs and buried lines.
  [[nodiscard]] const frame::Derived& derived() const;
  // What the last frame's panels reported: their rectangles, rows and tips.
  [[nodiscard]] const panels::PanelsOut& panels() const { return panels_; }

  // The state in parts (parts.hpp), each handed alone to the frame's steps that read or write it.
  Selection selection;
  Drafts drafts;
  CameraState camera;
  Hover hover;
  LabelsAndMarks labels;
  Notices notices;
  Watch watch;
  using LastCommand = Hover::LastCommand;

  // [SECTION] The frame (play/ui/frame/)

  // One drawn frame of the in-match UI, inside the toolkit's pass: watches the match, moves the
  // camera, finds what is under the pointer, dispatches the queued inputs, paints the cursor's
  // marks and hands out what the renderer needs. It has no error: a step that can't do its work
  // leaves its state as it was and the later steps run.
  [[nodiscard]] frame::UiOut frame(pass::UiContext& context, const FrameIn& in);
  // Hands back a label request that a frame gave out, once the renderer is done with it, so that
  // the next frame fills its room instead of making new lists.
  void reuse(vey_render::labels::LabelFrame&& labels);

  // [SECTION] Sending orders and the selection's group

  // Sends the order through the frame's `Orders`; true when it left. Sent, it shows as pending
  // until the spoke answers. Not sent (no `Orders`, or the link refused it): a flagged toast, and
  // for a refusal the warning `kOrderNotSent` naming it in `not_sent`; nothing is kept or retried.
  bool send(vey_protocol::Order order, const FrameIn& in);

  // Room for the three below, which a caller may keep across frames so that they take no heap.
  struct GroupRoom {
    std::vector<std::pair<vey_protocol::ShipId, vey_protocol::ShipId>> pairs;
    std::vector<vey_protocol::ShipId> found;
  };
  // The ships an order for the selection goes to, into `ships` (emptied first): the selected ship,
  // then, while shift is held, its followers; empty without a selected ship.
  void group(const PictureView& view, GroupRoom& room, std::vector<vey_protocol::ShipId>& ships) const;
  // The ships that follow `lead` in formation, directly or through other followers, in the order
  // found, into `ships` (emptied first); a ship's shown order, while it can be edited, counts in
  // place of the picture's. And the same among the `listed` ships only.
  void followers(vey_protocol::ShipId lead, const PictureView& view, GroupRoom& room,
                 std::vector<vey_protocol::ShipId>& ships) const;
  void followers_among(vey_protocol::ShipId lead, std::span<const picture::SeenShip> listed, GroupRoom& room,
                       std::vector<vey_protocol::ShipId>& ships) const;
  // `followers_among` in its two steps, for a caller that asks it of many leads among the same
  // ships at once (a row per ship): the formations among the `listed` ships, read once into the
  // room, then the followers of each lead through them.
  void formations_among(std::span<const picture::SeenShip> listed, GroupRoom& room) const;
  static void followers_in(vey_protocol::ShipId lead, GroupRoom& room, std::vector<vey_protocol::ShipId>& ships);

  // [SECTION] Pick states

  // The look of the pick state the drafting slot holds; none without a selected ship or a pick state.
  [[nodiscard]] std::optional<PickLook> pick_look(const PictureView& view) const;
  // Whether a pick state of kind `take` accepts `item` while `ship` is commanded.
  [[nodiscard]] bool takes(Take take, const Item& item, vey_protocol::ShipId ship, const PictureView& view) const;
  // Whether `lead` can lead `ship` in formation: another ship of the viewer's, with a motion, that
  // does not follow `ship` (directly or through others).
  [[nodiscard]] bool can_lead(vey_protocol::ShipId lead, vey_protocol::ShipId ship, const PictureView& view) const;

  // [SECTION] Path drafts

  // The waypoints of the ship's path that the player edits: those of its order on the way, else
  // those of its standing path; without the waypoints it has passed. Empty without either.
  [[nodiscard]] std::vector<vey_protocol::Waypoint> editable_waypoints(vey_protocol::ShipId ship,
                                                                       const PictureView& view) const;
  // Opens a path draft (any other draft goes): a new path or an extension of the selected ship's,
  // a point inserted on a leg, or an existing waypoint reopened. Does nothing when the point
  // cannot be placed.
  void start_placing(const PlacingStart& start, const FrameIn& in, const camera::Projection& projection);
  // Reopens the waypoint with its heading being aimed.
  void start_heading(vey_protocol::ShipId ship, vey_protocol::WaypointId waypoint, const FrameIn& in,
                     const camera::Projection& projection);
  // Sends the ship's path (its passed waypoints left out; none left: it holds), remembering the
  // movement it replaces for undo; true when it went out. A path that is too long is refused
  // with a note and not sent.
  bool send_path(vey_protocol::ShipId ship, std::span<const vey_protocol::Waypoint> waypoints, const FrameIn& in);
  // Deletes the waypoint from the ship's path and sends the rest; an open draft of the ship
  // loses the point too (and closes when it was the selected one).
  void delete_point(vey_protocol::ShipId ship, vey_protocol::WaypointId waypoint, const FrameIn& in);
  // The moved waypoint's place, turning a pending gesture into a drag; none (the gesture ended)
  // when its waypoint is no longer on the path.
  [[nodiscard]] vey_protocol::GridPos* drag_moving(const PictureView& view);

  // [SECTION] Orbit, facing and formation drafts

  // Opens the orbit radius draft for the selected ship round `centre`, its plane that of the ship's
  // motion about it. Nothing happens when either cannot be placed.
  void orbit(const vey_protocol::OrbitCentre& centre, const FrameIn& in, const camera::Projection& projection);
  // The drawn ships of other teams into `found` (emptied first), nearest first from the selected
  // ship (else the camera's focus), each with its distance in metres, ships placed from `eye`, the
  // eye of the frame's pose; ties keep the picture's order. Empty while the viewer's team is unknown.
  void contacts(const PictureView& view, vey_shader_common::GridPos eye, vey_render::view::RenderTime time,
                std::vector<std::pair<float, picture::SeenShip>>& found) const;
  // Selects the contact after (or before) the selected one, wrapping; the nearest (or furthest)
  // when the selected item is not a contact.
  void next_contact(bool forward, const FrameIn& in, const camera::Projection& projection);
  // Opens the facing draft for the selected ship, its arm along the ship's facing or heading.
  void start_facing(const FrameIn& in, const camera::Projection& projection);

  // The drafts' share of the frame's dispatch. Each takes one input while its state is open and
  // answers whether the input ends there (true) or goes on to the frame's general handling. A
  // pointer move reads the pointer before the frame stores the new one: `pointer` is the last.
  bool pick_event(const pass::UiInput& input, const FrameIn& in, const camera::Projection& projection);
  bool orbit_radius_event(const pass::UiInput& input, const FrameIn& in, const camera::Projection& projection);
  bool formation_slot_event(const pass::UiInput& input, const FrameIn& in, const camera::Projection& projection);
  bool facing_event(const pass::UiInput& input, const FrameIn& in);

  // [SECTION] Commands, acts and the radial menu (play/ui/frame/commands.cpp, play/ui/radial.cpp)

  // Performs one bound command, pressed now; `SelectShip` carries its number, 1 to 10.
  void command(keys::Command command, const FrameIn& in, const camera::Projection& projection);
  // Performs one act of a radial entry, an item button or a clicked panel row.
  void act(const Act& act, const FrameIn& in, const camera::Projection& projection);
  // Opens the radial menu for `item` at the pointer place (x, y), replacing an open one; nothing
  // while a pointer button is held. From a panel the hub keeps clear of the screen's edges and
  // picking an entry selects the item; from the picture the item is selected at once.
  void open_radial(const Item& item, bool from_panel, const FrameIn& in, float x, float y);
  // The camera follows `item`, at a distance fitted to its size when the size is known.
  void follow_item(const Item& item, const FrameIn& in);

 private:
  explicit Ui(CameraRig rig);
  std::vector<pass::UiInput> inputs_;
  // The last panel pass: its rows stay until the next pass, and its lists keep their room.
  panels::PanelsOut panels_;
  // The frame's own lists (play/ui/frame/lists.hpp), the derived record among them, kept for
  // their room.
  std::unique_ptr<frame::FrameLists> lists_;
};

}  // namespace vey_client::play::ui
