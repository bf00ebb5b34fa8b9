/*
 * A lent record bypasses the room altogether; without one, `made` turns each call after the first
 * into a plain read.
 */
#include "vey-client/src/play/ui/panels/frame_locks.hpp"

namespace vey_client::play::ui::panels {

const tactical::FrameLocks& frame_locks(const PanelsIn& in, PanelsOut& out) {
  if (const tactical::FrameLocks* lent = in.view.lent_locks()) return *lent;
  LocksRoom& room = out.room().locks;
  if (!room.made) {
    tactical::make_locks(in.view, room.locks);
    room.made = true;
  }
  return room.locks;
}

}  // namespace vey_client::play::ui::panels
