// The UI settings in force: the player's fourteen values (from "settings.toml") and the fixed
// values of the UI that no file stores and nothing in the running program changes.
//
//   UiSettings ui;                    // every default
//   ui.take_player(file.player);      // once, on the run's first frame
//   settings.set_player(ui.player()); // what the settings screen saved
//
// The player's values are the base's fields, so they have the same names, types and defaults here
// as in the file.
#pragma once

#include "vey-client/src/play/ui/settings/player_settings.hpp"

namespace vey_client::play::ui::settings {

struct UiSettings : PlayerSettings {
  float smoothing = 0.08f;             // seconds: the camera rig's smoothing time
  float field_of_view = 50.0f;         // degrees: the camera's vertical field of view
  float label_join_distance = 20.0f;   // pixels under which labels join a group
  float label_hold_distance = 32.0f;   // pixels under which a label group holds together
  bool push_marks = true;              // crowded ship marks are pushed apart
  float push_spacing = 20.0f;          // the spacing they are pushed to
  bool loaded_hull_marks = false;      // every class mark from its loaded hull, built-in outlines too
  bool shown_order_courses = false;    // the drawn courses consult a ship's shown order
  bool lean = false;                   // an orbit draft keeps its lean as with alt held
  bool names_allowed = true;           // name labels need both this and `names`
  bool leader_lines = true;            // labels draw leader lines

  // The player's values (the rebinds copied) replace this one's; the fixed values stay.
  void take_player(const PlayerSettings& player) { static_cast<PlayerSettings&>(*this) = player; }

  // The player's values alone, for the settings file.
  [[nodiscard]] PlayerSettings player() const { return static_cast<const PlayerSettings&>(*this); }

  friend bool operator==(const UiSettings&, const UiSettings&) = default;
};

}  // namespace vey_client::play::ui::settings
