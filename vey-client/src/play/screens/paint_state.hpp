#pragma once
// What the screens remember between frames: the typed name and feedback, the last refused button,
// the lobby's local fleet edit, the open overlay and menus. Painters change it while they paint;
// the acts after the frame change the rest. Main thread only.
//
//   PaintState& paint = screens.paint;
//   paint.now = frame_time;                           // set by the UI step before any painter runs
//   if (paint.button(ui, spec, refusal, enter)) acts.push_back(act::Play{paint.name});
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "protocol/src/ids.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"
#include "vey-client/src/play/ui/keys/kept_bindings.hpp"
#include "vey-client/src/play/ui/settings/ui_settings.hpp"

namespace vey_client::play::screens {

using Instant = std::chrono::steady_clock::time_point;
using ui::pass::Rect;
using ui::pass::UiContext;
using vey_protocol::ClassId;

// The lobby's picks: how many ships of each class; a class without ships may be absent.
using FleetPicks = std::map<ClassId, std::uint16_t>;

enum class Overlay : std::uint8_t { Settings, Credits, Feedback };

// The last button that refused, for its shake and its tip.
struct Refusal {
  std::string text;
  Instant at;
  std::uint64_t id = 0;  // the button's widget id
  Rect rect;             // before any shake
};

// The lobby's local fleet edit and when it was made: it wins over the server's picks for 1.5 s.
struct FleetEdit {
  FleetPicks picks;
  Instant at;
};

// The settings overlay's key capture: the command and its index; 255 in both while none.
struct Capture {
  std::uint8_t command = 255;
  std::uint8_t index = 255;
  [[nodiscard]] bool active() const { return command != 255; }
};

struct PaintState {
  ui::settings::UiSettings settings;  // the settings overlay's working copy
  ui::keys::KeptBindings keys;        // the working copy's bindings, for the key rows
  std::string name;                   // the main menu's name field
  std::string feedback;               // the feedback overlay's text
  std::optional<Refusal> refusal;     // never cleared: the next refusal replaces it
  Instant now{};                      // this frame's time
  std::optional<std::pair<std::uint8_t, Instant>> armed;  // the game menu's first leave (0) or quit (1) click
  std::optional<Instant> sent_at;     // the feedback overlay's last send
  std::optional<FleetEdit> fleet_edit;
  Capture capture;
  bool focus_feedback = false;
  bool game_menu = false;
  bool graphics_popup = false;
  bool link_failed = false;  // the last opened link found no opener
  // An overlay was opened by a painter this frame: the click that opened it lies outside its panel
  // and is no veil click. The overlay frame clears it.
  bool just_opened = false;
  std::optional<Overlay> overlay;

  // Whether an element that stands over the match is open: the game menu, its graphics popup, an
  // overlay or a key capture. It answers the keys it uses (Escape closes it), so the match takes
  // no key press while one is open: the Escape that closes the menu cancels no draft behind it.
  [[nodiscard]] bool modal() const { return game_menu || graphics_popup || overlay.has_value() || capture.active(); }

  // Opens `which`: the settings overlay works on a copy of the live settings; the feedback field
  // is to take the focus; any key capture ends. The overlay frame takes the keyboard focus from
  // whichever widget holds it in the frame it opens (`just_opened`).
  void open(Overlay which, const ui::settings::UiSettings& live) {
    if (which == Overlay::Settings) settings = live;
    focus_feedback = which == Overlay::Feedback;
    capture = Capture{};
    overlay = which;
    just_opened = true;
  }
};

}  // namespace vey_client::play::screens
