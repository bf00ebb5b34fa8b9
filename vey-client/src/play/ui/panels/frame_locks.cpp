#include "vey-client/src/play/ui/panels/frame_locks.hpp"

namespace vey_client::play::ui::panels {

const LocksRoom& frame_locks(const PanelsIn& in, PanelsOut& out) {
  LocksRoom& locks = out.room().locks;
  if (locks.made) return locks;
  tactical::enemy_locks(in.view, locks.own, locks.enemy);
  tactical::threats(locks.enemy, locks.threats);
  locks.made = true;
  return locks;
}

}  // namespace vey_client::play::ui::panels
