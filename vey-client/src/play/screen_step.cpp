// The screens' part of the play root: which screen the frame shows, its painting inside the UI
// pass, and the acts applied after it. The rest of `Play` is in the files play.cpp names.
#include <string>
#include <utility>

#include "vey-client/src/os/linux/open_with.hpp"
#include "vey-client/src/play/graphics/graphics.hpp"
#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/screens/corner.hpp"
#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/live.hpp"
#include "vey-client/src/play/screens/paint/end.hpp"
#include "vey-client/src/play/screens/paint/lobby.hpp"
#include "vey-client/src/play/screens/paint/menu.hpp"
#include "vey-client/src/play/screens/overlays/show.hpp"
#include "vey-client/src/play/screens/store.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/overloaded.hpp"

// The same target as in acts.cpp, so the log lines about acts can be filtered together.
VEY_LOG_TARGET("vey_client::play::screens::acts");

namespace vey_client::play {

namespace {

using vey_common::Overloaded;
namespace view = screens::view;

// The modifier keys come with every key press as its modifiers; pressed alone they are no key a
// capture waits for.
bool modifier(ui::keys::KeyCode key) {
  using ui::keys::KeyCode;
  switch (key) {
    case KeyCode::ShiftLeft:
    case KeyCode::ShiftRight:
    case KeyCode::ControlLeft:
    case KeyCode::ControlRight:
    case KeyCode::AltLeft:
    case KeyCode::AltRight:
    case KeyCode::SuperLeft:
    case KeyCode::SuperRight:
    case KeyCode::Meta:
    case KeyCode::Hyper:
    case KeyCode::Fn: return true;
    default: return false;
  }
}

// This frame's keys that the screens answer, from the UI pass's key-press log.
screens::FrameKeys keys_of(const ui::pass::UiPass& pass) {
  // The flags add up over the whole frame, while `first` keeps the earliest press that is no
  // modifier. Shift, R, F10 in one frame set `r` and `f10`, and `first` is the press of R.
  screens::FrameKeys keys;
  for (const ui::pass::KeyPress& press : pass.key_presses()) {
    const ui::keys::KeyCode key = press.key;
    if (key == ui::keys::KeyCode::Enter || key == ui::keys::KeyCode::NumpadEnter) keys.enter = true;
    if (key == ui::keys::KeyCode::Escape) keys.escape = true;
    if (key == ui::keys::KeyCode::KeyR) keys.r = true;
    if (key == ui::keys::KeyCode::F10) keys.f10 = true;
    if (!keys.first && !modifier(key)) keys.first = press;
  }
  return keys;
}

}  // namespace

// Null unless a match is welcomed. The pointer leads into `state_`, so look it up anew for each
// act: after `become` replaces the state, an old one would dangle.
vey_transport::client::LinkSender* Play::lobby_link() {
  auto* welcomed = std::get_if<state::Welcomed>(&state_);
  return welcomed != nullptr ? &welcomed->link : nullptr;
}

// Builds the data for the chosen screen. `Lobby` and `End` need `state_` to be `Welcomed`, and
// `End` also a status of `Ended`, or `std::get` throws; the other kinds can be built in any state.
view::Shown Play::shown_screen(PlayParts& parts, const FrameInputs& inputs, ui_step::ScreenKind kind) {
  screens::Screens& s = parts.screens;
  using ui_step::ScreenKind;
  switch (kind) {
    case ScreenKind::Menu:
      return view::shown::Menu{view::MenuView{s.spoke(), parts.settings.why, s.note, s.successor()}};
    case ScreenKind::Reconnecting: return view::shown::Reconnecting{};
    case ScreenKind::Connecting: {
      // The wanted join's name first: it replaces the join under way once its backoff ends.
      std::string name;
      if (parts.wanted) {
        name = parts.wanted->login.name;
      } else if (const auto* joining = std::get_if<state::Joining>(&state_)) {
        name = joining->login.name;
      } else if (const auto* linked = std::get_if<state::Linked>(&state_)) {
        name = linked->login.name;
      }
      return view::shown::Connecting{view::ConnectingView{s.spoke(), std::move(name), s.retries}};
    }
    // The corner's view keeps its defaults here; `paint_screens` fills in the frame rate and the
    // top bar.
    case ScreenKind::Match: return view::shown::Match{};
    // Both need the welcomed match, so they leave the switch and share the set-up below.
    case ScreenKind::Lobby:
    case ScreenKind::End: break;
  }
  // The welcomed match's lobby or end: the kind was chosen from this match's status and seat.
  auto& welcomed = std::get<state::Welcomed>(state_);
  // Null while no assets are there; the match is then read without their tables.
  const picture::AssetTables* tables = parts.assets ? &parts.assets->tables : nullptr;
  const auto match = screens::live::LiveMatch::of(welcomed.shown.picture.contents, tables);
  // The frame's time is mapped through the shown match's clock, because the views set it beside
  // the match's own times, such as `ended.at`.
  const RenderTime now = welcomed.shown.clock.at(inputs.now);
  if (kind == ScreenKind::End) {
    const auto& ended = std::get<vey_protocol::match_status::Ended>(match.status);
    return view::shown::End{screens::live::end_view(match, ended.at, ended.result, now)};
  }
  return view::shown::Lobby{screens::live::lobby_view(match, now, s, acts_)};
}

// The order is fixed: build the view, paint the screen, clear the paint state that does not belong
// to it, then paint the overlays and last the tip. The painters change no play state themselves;
// they get `acts_`, and `screen_act` carries out what they leave there.
void Play::paint_screens(PlayParts& parts, const FrameInputs& inputs, ui::pass::UiContext& ui,
                         ui_step::ScreenKind kind) {
  screens::Screens& s = parts.screens;
  screens::PaintState& paint = s.paint;
  s.frame_at(inputs.now);
  const view::Shown frame_shown = shown_screen(parts, inputs, kind);
  paint.now = inputs.now;
  // Holds pointers into the pass and the screens, so it is good for this call only. `typing` is
  // read before anything is painted here, so it tells of the keyboard focus as the screens found
  // it.
  const screens::FrameContext frame{
      .now = inputs.now,
      .settings = &inputs.pass.settings(),
      .credits = &s.credits,
      .window_mode = parts.settings.file.window_mode.value_or(window_mode::WindowMode::Fullscreen),
      .graphics = parts.settings.file.graphics,
      .saves_settings = parts.settings.saves(),
      .keys = keys_of(inputs.pass),
      .typing = ui.wants_keyboard(),
  };
  // Under an overlay the screen is still painted but does not answer. This is read once, before
  // painting, so an overlay that the screen opens now blocks it from the next frame on.
  const bool interactable = !paint.overlay;
  std::visit(Overloaded{
                 [&](const view::shown::Menu& m) { screens::paint::menu(ui, paint, frame, m.view, interactable, acts_); },
                 [&](const view::shown::Connecting& c) {
                   screens::paint::connecting(ui, paint, frame, c.view, interactable, acts_);
                 },
                 [&](const view::shown::Reconnecting&) { screens::paint::reconnecting(ui, paint, interactable, acts_); },
                 [&](const view::shown::Lobby& l) {
                   // The veil comes first so that the content lies over it. Each `begin_area` here
                   // needs its `end_area` before the branch ends.
                   screens::kit::veil(ui, ui::palette::kLobbyVeil);
                   ui.begin_area("screens lobby", screens::kit::content(ui));
                   screens::paint::lobby::show(ui, paint, l.view, frame, interactable, acts_);
                   ui.end_area();
                 },
                 [&](const view::shown::End& e) {
                   screens::kit::veil(ui, ui::palette::kEndVeil);
                   ui.begin_area("screens end", screens::kit::content(ui));
                   screens::paint::end::show(ui, paint, e.view, interactable, acts_);
                   ui.end_area();
                 },
                 [&](const view::shown::Match& m) {
                   // The view is const inside the visitor, so a copy takes the values known only
                   // now.
                   view::CornerView corner = m.view;
                   corner.fps = s.fps();
                   // The top bar as this frame's panel pass drew it, which ran before the screens.
                   if (const Shown* drawn = shown()) {
                     for (const auto& panel : drawn->ui.panels().rows) {
                       if (panel.name == "top") corner.top = panel.rect;
                     }
                   }
                   screens::corner::show(ui, paint, frame, corner, interactable, acts_);
                 },
             },
             frame_shown);
  // These two belong to the match screen. Without the reset, a menu left open would be open again
  // when the next match is shown.
  if (!std::holds_alternative<view::shown::Match>(frame_shown)) {
    paint.game_menu = false;
    paint.graphics_popup = false;
  }
  // Done before the overlays are painted, so that an overlay open when the link went is gone in
  // this very frame, and a key capture no longer waits for a press.
  if (std::holds_alternative<view::shown::Reconnecting>(frame_shown)) {
    paint.overlay.reset();
    paint.capture = screens::Capture{};
  }
  // The note that the browser did not open lives in the feedback form, beside the link.
  if (paint.overlay != screens::Overlay::Feedback) paint.link_failed = false;
  // Overlays can leave acts too, so `acts_` is complete only after this call.
  screens::overlays::show(ui, paint, frame, acts_);
  // Painted last, on its own layer, to lie over the overlays. `paint.refusal` is read unchecked:
  // `tip_due` must be true only while a refusal is set.
  if (screens::kit::tip_due(paint)) screens::kit::Pen::on_screen(ui, ui::kRefusalTipLayer).tip_under(paint.refusal->rect, paint.refusal->text);
}

// Carries out one act. Only `Play` returns a name, the one to join with; every other act returns
// nothing. The act comes by mutable reference because some branches move its contents out, so
// apply it once only.
std::optional<std::string> Play::screen_act(PlayParts& parts, const FrameInputs& inputs, screens::ScreenAct& act) {
  namespace a = screens::act;
  screens::Screens& s = parts.screens;
  return std::visit(
      Overloaded{
          [&](a::Play& play) -> std::optional<std::string> {
            // An old note has to go now: a join cancelled before its first retry sets no note, and
            // the menu would then show the earlier one again.
            s.note.reset();
            s.set_successor(false);
            // The tries of an earlier join are not this one's: it would open on "Trying again".
            s.retries = 0;
            return std::move(play.name);
          },
          [&](a::CancelJoin&) -> std::optional<std::string> {
            // Dropped whatever the state, since a join can be wanted even while a match is shown.
            parts.wanted.reset();
            // A welcomed match stays, and the cancel only withdraws the wanted join. Any other
            // state gives way to `Idle`, together with the previous match it kept.
            if (!std::holds_alternative<state::Welcomed>(state_)) become(state::Idle{});
            // Reads the count before the next line clears it: after 2 retries the menu says there
            // was no answer, after 0 its note stays as it was.
            if (s.retries > 0) s.note = screens::view::note::NoAnswer{};
            s.retries = 0;
            return std::nullopt;
          },
          [&](a::JoinSide& j) -> std::optional<std::string> {
            // The link is looked up when the act is applied, not when it was made; if the match is
            // gone by then, null is passed on.
            screens::lobby_action(lobby_link(), vey_protocol::lobby_action::ChooseTeam{j.team});
            return std::nullopt;
          },
          [&](a::SetFleet& f) -> std::optional<std::string> {
            screens::set_fleet(lobby_link(), f.picks);
            return std::nullopt;
          },
          [&](a::Ready& r) -> std::optional<std::string> {
            screens::lobby_action(lobby_link(), vey_protocol::lobby_action::Ready{r.ready});
            return std::nullopt;
          },
          [&](a::Leave&) -> std::optional<std::string> {
            // The goodbye goes by the transport; a poisoned transport is logged and the leave completes here.
            if (auto said = parts.transport.goodbye(vey_protocol::GoodbyeReason::Quit); !said) {
              VEY_WARN(screens::kLeavePoisoned, "poisoned"_f = vey_common::error::json(said.error()));
            }
            // A join still wanted would otherwise outlive the leave. The state is replaced only
            // after the goodbye, because it holds the link.
            parts.wanted.reset();
            become(state::Idle{});
            return std::nullopt;
          },
          [&](a::Quit&) -> std::optional<std::string> {
            // Only a flag for the play root; unlike `Leave`, this branch says no goodbye and keeps
            // the state.
            parts.quit_asked = true;
            return std::nullopt;
          },
          [&](a::PlayerSettings& p) -> std::optional<std::string> {
            // The player's part must be read first, as the next line moves the settings away.
            parts.settings.set_player(p.settings.player());
            inputs.pass.set_settings(std::move(p.settings));
            return std::nullopt;
          },
          [&](a::SetGraphics& g) -> std::optional<std::string> {
            // Set before `save()`, which takes no argument and so can only write what
            // `parts.settings` holds.
            parts.settings.file.graphics = g.level;
            parts.settings.save();
            return std::nullopt;
          },
          [&](a::SetWindowMode& w) -> std::optional<std::string> {
            graphics::set_window_mode(parts.settings, w.mode, inputs.window);
            return std::nullopt;
          },
          [&](a::SaveFeedback& f) -> std::optional<std::string> {
            // At most one of these tests matches. In `Idle` none does, and the feedback is saved
            // with an empty name.
            std::string name;
            if (auto* j = std::get_if<state::Joining>(&state_)) name = j->login.name;
            if (auto* l = std::get_if<state::Linked>(&state_)) name = l->login.name;
            if (auto* w = std::get_if<state::Welcomed>(&state_)) name = w->login.name;
            if (auto* st = std::get_if<state::Stopped>(&state_)) name = st->login.name;
            auto saved = screens::store::save_feedback(parts.data_folder, name, s.spoke(), f.text);
            // The text is moved only after it was written, and goes along so that a failed save
            // can put it back into the form.
            screens::feedback_saved(s.paint, std::move(f.text), saved);
            return std::nullopt;
          },
          [&](a::OpenLink& l) -> std::optional<std::string> {
            // Only ever set here; `paint_screens` clears it once the feedback form is not open.
            if (!screens::open_with(s.openers, os::linux::kSystemOpener, l.link)) s.paint.link_failed = true;
            return std::nullopt;
          },
      },
      act);
}

}  // namespace vey_client::play
