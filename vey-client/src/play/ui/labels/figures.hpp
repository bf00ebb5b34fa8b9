#pragma once
// The draft figures: while the player drafts an order, small readouts beside the draft tell its
// figures, never dropped and never moved for room: the length and climb of the path leg being
// placed or dragged, then one readout of the draft (a facing's bearing, elevation and roll, an
// orbit's radius and tilt on two lines, or a formation slot's distance, bearing and climb).
//
//   labels::figures(out, in);    // "leg 1.5 km  climb +300 m", "slot 250 m · 090° off the bow"
//
// A missing piece (no selected ship, a ship not drawn, a place off the grid or behind the camera,
// an unbound key) drops the figure or the part of its text concerned.
#include "vey-client/src/play/ui/labels/label_in.hpp"
#include "vey-client/src/play/ui/labels/out.hpp"

namespace vey_client::play::ui::labels {


void figures(Out& out, const LabelIn& in);

}  // namespace vey_client::play::ui::labels
