#pragma once
// The frame's enemy locks on the viewer's ships and their threats, shared by every panel that reads
// them: the record the frame lends through the view, else made once a pass in the panels' room.
//
//   const tactical::FrameLocks& locks = frame_locks(in, out);
//   for (const tactical::Threat& threat : locks.threats) …
//
// Valid until `out`'s next `clear`, which the panel pass makes at the start of each frame.
#include "vey-client/src/play/ui/panels/room.hpp"

namespace vey_client::play::ui::panels {

[[nodiscard]] const tactical::FrameLocks& frame_locks(const PanelsIn& in, PanelsOut& out);

}  // namespace vey_client::play::ui::panels
