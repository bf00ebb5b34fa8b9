#pragma once
// The steps of the in-match frame that stand on their own, in the frame's order (`Ui::frame`,
// frame.cpp), each handed the parts of the UI state (parts.hpp) it reads and writes. The
// overlays' composition reads the whole state and takes it. Internal to the frame's files.
#include <span>

#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui::frame {
struct Derived;
}

namespace vey_client::play::ui::frame::steps {

// "ui.toasts": the order outcomes and the viewer's lost ships become toasts.
void toasts(Watch& watch, Notices& notices, const FrameIn& in);
// "ui.watch_paths": per-ship state follows the ships still seen; a changed path's end facing.
void watch_paths(Watch& watch, const FrameIn& in, std::span<const picture::SeenShip> own);
// "ui.keep_selection": the selection, the selected waypoint and the radial menu's item lose what
// the picture no longer holds.
void keep_selection(Selection& selection, Hover& hover, const Drafts& drafts, const Watch& watch, const FrameIn& in,
                    std::span<const picture::SeenShip> own);
// "ui.watch_station": both teams' stations as last seen in this match (`seen`: every seen ship,
// the viewer's first); the camera goes home once per match start while the viewer has a team.
void watch_station(Watch& watch, CameraState& camera, const FrameIn& in, std::span<const picture::SeenShip> seen);
// "ui.watch_edge": the edge runs of own ships outside the play area.
void watch_edge(Watch& watch, const FrameIn& in, std::span<const picture::SeenShip> own);
// "ui.follow": a placed point stays under a pointer the moving view slid away from; the reach cache.
void follow(Drafts& drafts, Watch& watch, const Selection& selection, const Hover& hover, const CameraState& camera,
            const FrameIn& in, const camera::Projection& projection);
// "ui.camera": the ships never folded into a group mark, into `never` (emptied first): the
// selected ship, the selected item when a ship, every seen ship of the station class and the
// ships the pick state names.
void never_grouped(const Selection& selection, const PictureView& view, std::span<const picture::SeenShip> seen,
                   const std::optional<PickLook>& look, std::vector<vey_protocol::ShipId>& never);
// "ui.look_under", and each pointer move of the dispatch: finds what lies under the pointer place
// (x, y) and keeps it as the hover: nothing over a toolkit layer or a panel; the course marks
// count only while no draft is open.
void look_under(Hover& hover, const Selection& selection, const Drafts& drafts, const LabelsAndMarks& labels,
                const Watch& watch, const pass::UiContext& context, const FrameIn& in,
                const camera::Projection& projection, float x, float y);
// "ui.overlays": the viewer, the viewer's team (Bravo for none), the relation styles, the velocity
// leaders and the switches.
void viewer_overlays(const Drafts& drafts, const FrameIn& in, vey_render::overlay::Overlays& overlays);
// "ui.overlays": the whole overlays of the frame, in place of `overlays` (its room kept): the
// entries of the drawn courses, marks, drafts, halos, locks and pick state in their order, the
// rings and bearing ticks of the reference plane, the viewer's part and the class marks.
void compose_overlays(const Ui& ui, const FrameIn& in, const camera::Projection& projection, const Derived& derived,
                      const Marks& marks, std::span<const picture::SeenShip> own,
                      vey_render::overlay::Overlays& overlays,
                      std::vector<std::vector<vey_shader_common::GridPos>>& spare_points);
// "ui.overlays": the label request of the frame, in place of `frame` (its room kept). `named` are
// the ships the labels named themselves this frame; `frame_time` the camera's time step.
void label_frame(const LabelsAndMarks& labels, const Hover& hover, pass::UiContext& context, const FrameIn& in,
                 std::span<const vey_protocol::ShipId> named, float frame_time, vey_render::labels::LabelFrame& frame);
// "ui.cursor": the radial menu, the crosshair of a camera drag and the pick state's word.
void cursor(const Hover& hover, const CameraState& camera, pass::UiContext& context, const std::optional<PickLook>& look);

// The viewer's own ships in ascending id order, the first of `seen` (the picture's ships, which
// don't change within a frame, so the frame asks once).
[[nodiscard]] std::span<const picture::SeenShip> own_ships(std::span<const picture::SeenShip> seen,
                                                           const PictureView& view);

}  // namespace vey_client::play::ui::frame::steps
