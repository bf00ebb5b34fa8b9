// `Ui::frame`: the seventeen steps of one in-match frame, each in its own trace span, in order.
// Later steps read what earlier ones wrote: the hover of "ui.look_under" is what the clicks of
// "ui.dispatch" act on, and the projection of "ui.camera" is the one every later step uses.
#include <chrono>

#include "vey-client/src/play/ui/frame/derived.hpp"
#include "vey-client/src/play/ui/frame/dispatch.hpp"
#include "vey-client/src/play/ui/frame/lists.hpp"
#include "vey-client/src/play/ui/frame/steps.hpp"
#include "vey-client/src/play/ui/frame/ui_out.hpp"
#include "vey-client/src/play/ui/labels/labels.hpp"
#include "vey-client/src/play/ui/panels/panels.hpp"
#include "vey-client/src/play/ui/pick.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play::ui::frame");

namespace vey_client::play::ui {

namespace {
using vey_common::logging::Level;

float seconds_between(std::optional<Instant> last, Instant now) {
  if (!last || now <= *last) return 0.0f;
  const auto step = now - *last;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(step);
  return static_cast<float>(whole.count()) +
         static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(step - whole).count()) / 1e9f;
}
}  // namespace

// The frame's lists are complete only here, so the UI state is made, moved and dropped here.
Ui::Ui(CameraRig rig) : camera{.rig = rig}, lists_(std::make_unique<frame::FrameLists>()) {}
Ui::Ui(Ui&&) noexcept = default;
Ui& Ui::operator=(Ui&&) noexcept = default;
Ui::~Ui() = default;

const frame::Derived& Ui::derived() const { return lists_->derived; }

void Ui::reuse(vey_render::labels::LabelFrame&& labels) { lists_->request = std::move(labels); }

// Each step runs inside a trace span of its name.
#define VEY_UI_STEP(name)                          \
  auto step_span_ = VEY_SPAN(Level::Trace, name);  \
  auto step_inside_ = step_span_.enter()

frame::UiOut Ui::frame(pass::UiContext& context, const FrameIn& in) {
  frame::UiOut out;
  // The seen ships are lent for the whole frame, the drawn places from the camera step to its end,
  // however it ends. The picture's ships don't change within a frame, so every step and pass reads
  // the one list made here.
  struct Lent {
    PictureView& view;
    ~Lent() {
      view.lend(nullptr);
      view.lend_seen(nullptr);
      view.lend_locks(nullptr);
    }
  } lent{in.view};
  frame::FrameLists& lists = *lists_;
  in.view.lend(nullptr);
  lists.seen_ships(in.view.contents());
  in.view.lend_seen(&lists.seen);
  tactical::make_locks(in.view, lists.locks);
  in.view.lend_locks(&lists.locks);
  const std::span<const picture::SeenShip> seen = lists.seen;
  const std::span<const picture::SeenShip> own = frame::steps::own_ships(seen, in.view);
  frame::steps::new_match(*this, in);
  {
    VEY_UI_STEP("ui.volleys");
    std::swap(watch.volleys, watch.kept_volleys.volleys);
    volleys::shown(in.read_back_volleys, in.read_back_time, in.time, in.view, watch.volleys, &watch.kept_volleys);
  }
  {
    VEY_UI_STEP("ui.toasts");
    frame::steps::toasts(watch, notices, in);
  }
  {
    VEY_UI_STEP("ui.watch_paths");
    frame::steps::watch_paths(watch, in, own);
  }
  {
    VEY_UI_STEP("ui.keep_selection");
    frame::steps::keep_selection(selection, hover, drafts, watch, in, own);
  }
  {
    VEY_UI_STEP("ui.watch_station");
    frame::steps::watch_station(watch, camera, in, seen);
  }
  {
    VEY_UI_STEP("ui.watch_edge");
    frame::steps::watch_edge(watch, in, own);
  }
  std::optional<camera::Projection> projection;
  float dt = 0.0f;
  {
    VEY_UI_STEP("ui.camera");
    dt = seconds_between(camera.last_frame, in.now);
    camera.last_frame = in.now;
    const auto focus = camera.rig.focus_place(in.view, watch.volleys, in.time);
    projection.emplace(camera.rig.step(focus, in.settings, dt, in.size.width, in.size.height));
    if (auto* orbit = std::get_if<drafting::OrbitRadius>(&drafts.slot)) {
      if (hover.modifiers.alt || in.settings.lean) {
        if (orbit->draft.lean) orbit->draft.lean_normal(*projection);
      } else {
        orbit->draft.lean = false;
      }
    }
    // Every later step places ships from this camera at this render time: once, here.
    lists.drawn_places.build(in.view, projection->view, in.time);
    in.view.lend(&lists.drawn_places);
    watch.volley_marks.build(*projection, watch.volleys);
    frame::steps::never_grouped(selection, pick_look(in.view), lists.never);
    labels.push.update(in.settings.push_marks, lists.never, in.view, in.time, projection->view,
                       in.settings.push_spacing);
    groups::groups(labels.groups, labels.push, in.label_groups(), lists.ship_pairs);
    groups::volley_groups(labels.volley_groups, in.label_groups(), lists.volley_pairs);
  }
  {
    VEY_UI_STEP("ui.look_under");
    frame::steps::look_under(hover, selection, drafts, labels, watch, context, in, *projection, hover.pointer.x,
                             hover.pointer.y);
  }
  {
    VEY_UI_STEP("ui.dispatch");
    take_inputs(lists.inputs);
    frame::Dispatch dispatch{*this, context, in, *projection};
    for (const pass::UiInput& input : lists.inputs) dispatch.event(input);
    out.cursor.restore = dispatch.restore();
  }
  {
    VEY_UI_STEP("ui.follow");
    frame::steps::follow(drafts, watch, selection, hover, camera, in, *projection);
  }
  // The hover above read the last frame's course marks: this frame's take their place, made in the
  // same record every frame beside the derived record that says what they were made from.
  Marks& frame_marks = labels.marks;
  frame::Derived& derived = lists.derived;
  {
    VEY_UI_STEP("ui.derived");
    frame::steps::derive(*this, watch.burial, in, *projection, own, frame_marks, derived);
  }
  const std::optional<PickLook>& look = derived.look;
  std::optional<panels::PanelsIn> panels_in;
  {
    VEY_UI_STEP("ui.view");
    // The panels read the UI as it stands now; their clicks become acts applied after the pass.
    panels_in.emplace(panels::PanelsIn{.now = in.now,
                                       .ui = *this,
                                       .settings = in.settings,
                                       .bindings = in.bindings,
                                       .view = in.view,
                                       .drawn_origin = projection->pose.eye,
                                       .problems = in.problems,
                                       .pick_banner = look,
                                       .time = in.time,
                                       .primary_press_on_ui = in.primary_press_on_ui,
                                       .secondary_press_on_ui = in.secondary_press_on_ui});
  }
  {
    VEY_UI_STEP("ui.panels");
    panels::panels(context, *panels_in, panels_);
    panels_in.reset();
    // The solid rectangles route the next frame's presses and picking; the tips are not kept.
    context.keep_panels(panels_.solid);
    panels_.tips.clear();
    // The acts in the order the panels made them; an act may change what the pass read.
    for (const panels::PanelAct& panel_act : panels_.acts) {
      if (const auto* done = std::get_if<Act>(&panel_act)) {
        act(*done, in, *projection);
      } else {
        const auto& radial_at = std::get<panels::panel_act::OpenRadial>(panel_act);
        open_radial(radial_at.item, true, in, radial_at.at.x, radial_at.at.y);
      }
    }
  }
  {
    VEY_UI_STEP("ui.labels");
    const labels::LabelIn label_in{.view = in.view,
                                   .ui = *this,
                                   .settings = in.settings,
                                   .bindings = in.bindings,
                                   .camera = *projection,
                                   .time = in.time,
                                   .rings = derived.rings,
                                   .courses = derived.courses,
                                   .path_pixels = derived.path_pixels};
    // The last frame's boxes and their texts served the panels' hover tips, which are drawn:
    // the pass writes over them, and the hover tips read this frame's in the next.
    labels::LabelRoom& room = lists.labels;
    room.out.boxes = std::move(labels.boxes);
    room.out.text = std::move(labels.texts);
    labels::labels(context, label_in, panels_.seen, room);
    labels.boxes = std::move(room.out.boxes);
    labels.texts = std::move(room.out.text);
  }
  {
    VEY_UI_STEP("ui.cursor");
    frame::steps::cursor(hover, camera, context, look);
  }
  {
    VEY_UI_STEP("ui.overlays");
    out.labels = std::move(lists.request);
    frame::steps::label_frame(labels, hover, context, in, lists.labels.out.named, dt, out.labels);
    frame::steps::compose_overlays(*this, in, *projection, derived, frame_marks, own, lists.composed, lists.points);
    // Handed out only when they differ from those handed out last, floats compared as values (so
    // a figure that is not a number hands them out every frame).
    if (!watch.kept_overlays || !(*watch.kept_overlays == lists.composed)) {
      watch.kept_overlays = lists.composed;
      out.overlays = lists.composed;
    }
  }
  {
    VEY_UI_STEP("ui.acts");
    camera.last_view = projection->view;
    camera.last_time = in.time;
    out.pose = projection->pose;
    out.cursor.grab = camera.drag_anchor.has_value();
    out.cursor.visible = !camera.drag_anchor.has_value();
  }
  return out;
}

#undef VEY_UI_STEP

namespace frame::steps {

void look_under(Hover& hover, const Selection& selection, const Drafts& drafts, const LabelsAndMarks& labels,
                const Watch& watch, const pass::UiContext& context, const FrameIn& in,
                const camera::Projection& projection, float x, float y) {
  const pass::Vec2 at{x, y};
  if (context.layer_under(at) || context.over_panels(at)) {
    hover.under.reset();
    hover.handle.reset();
    return;
  }
  static const Marks kNoMarks;
  const bool draft_open = !std::holds_alternative<drafting::None>(drafts.slot);
  const Marks& hovered_marks = draft_open ? kNoMarks : labels.marks;
  hover.under = pick::hit(projection, hovered_marks, watch.volleys,
                          {labels.push, labels.groups, labels.volley_groups, &watch.volley_marks}, x, y, in.time,
                          selection.ship, in.view);
  std::optional<pick::HandleId> excluded;
  if (const auto* path = std::get_if<drafting::Path>(&drafts.slot)) {
    const PathDraft& draft = path->draft;
    if (draft.selected < draft.points.size() && !drafts.move) {
      excluded = pick::HandleId{draft.ship, draft.points[draft.selected].id.value};
    }
  }
  const auto handle = pick::handle(hovered_marks, selection.ship, excluded, x, y);
  if (handle) {
    hover.handle = std::pair{handle->first.value(), handle->second};
  } else {
    hover.handle.reset();
  }
}

void never_grouped(const Selection& selection, const std::optional<PickLook>& look,
                   std::vector<vey_protocol::ShipId>& never) {
  never.clear();
  if (selection.ship) never.push_back(*selection.ship);
  if (selection.item) {
    if (const auto* ship = std::get_if<item::Ship>(&selection.item->is)) never.push_back(ship->ship);
  }
  if (look) {
    for (const Item& candidate : look->candidates) {
      if (const auto* ship = std::get_if<item::Ship>(&candidate.is)) never.push_back(ship->ship);
    }
  }
  std::ranges::sort(never);
  const auto [first, last] = std::ranges::unique(never);
  never.erase(first, last);
}

}  // namespace frame::steps

}  // namespace vey_client::play::ui
