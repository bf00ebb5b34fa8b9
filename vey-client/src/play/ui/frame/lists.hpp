#pragma once
// The lists one in-match frame makes, in one record that `Ui` keeps from frame to frame for their
// room alone: a steady frame writes into the room of the last and takes no heap. Each step is lent
// only the lists it writes and empties them itself, in place (the overlays are a whole record,
// rebuilt where it stands), so nothing here is cleared twice.
//
//   frame::FrameLists& lists = *lists_;
//   lists.seen_ships(contents);                                  // once a frame, lent to every step
//   frame::steps::never_grouped(selection, look, lists.never);
//
// What must outlast the frame is not here: the queued inputs, the last panel pass (its rows stay
// for the next frame's tips) and the state's parts, the last label boxes and course marks among
// them. Main thread only.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/src/play/picture/ships.hpp"
#include "vey-client/src/play/ui/drawn_places.hpp"
#include "vey-client/src/play/ui/frame/derived.hpp"
#include "vey-client/src/play/ui/labels/labels.hpp"
#include "vey-client/src/play/ui/marks.hpp"
#include "vey-client/src/play/ui/pass/input.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-render/src/face/records.hpp"
#include "vey-render/src/face/ui.hpp"

namespace vey_client::play::ui::frame {

struct FrameLists {
  // Every seen ship (`Ships::seen_all`), made anew only when the ship table's stamp or the viewer
  // differs from those it was made under: a frame over an unchanged table keeps the last frame's.
  void seen_ships(const picture::Contents& contents) {
    const SeenUnder under{contents.ships.stamp(), contents.viewer};
    if (seen_under == under) return;
    contents.ships.seen_all(contents.viewer, seen);
    seen_under = under;
  }

  std::vector<pass::UiInput> inputs;          // the queued inputs, taken whole for the dispatch
  std::vector<picture::SeenShip> seen;        // every seen ship, made once and lent to the view
  // The stamp and the viewer `seen` was made under; none before the first frame.
  using SeenUnder = std::pair<std::uint64_t, picture::PlayerId>;
  std::optional<SeenUnder> seen_under;
  tactical::FrameLocks locks;                 // the viewer's enemy locks, made once and lent too
  std::vector<vey_protocol::ShipId> never;    // the ships never folded into a group mark
  DrawnPlaces drawn_places;                   // lent to the picture view from the camera step on
  Derived derived;                            // what "ui.derived" works out; read until the next frame
                                              // (and what the kept course marks were made from)
  vey_render::overlay::Overlays composed;     // the frame's overlays
  std::vector<std::vector<vey_shader_common::GridPos>> points;  // their paths' point lists
  labels::LabelRoom labels;                   // the label pass's lists; its boxes and texts
                                              // pass through into the kept ones
  vey_render::labels::LabelFrame request;     // a label request handed back, for its room
  std::vector<vey_render::labels::ShipPair> ship_pairs;  // the groups' scratch room
  std::vector<vey_render::labels::VolleyPair> volley_pairs;
};

}  // namespace vey_client::play::ui::frame
