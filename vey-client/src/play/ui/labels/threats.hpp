#pragma once
// The enemy locks on the viewer's own ships, counted per threatened ship in ascending id: how
// many are made and how many there are. Lockers are not filtered: any lock on an own ship counts.
// FIXME: the tactical overlays' `enemy_locks_on` and `threats` take over once they land.
#include <cstdint>
#include <vector>

#include "protocol/src/ids.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui::labels {

struct Threat {
  vey_protocol::ShipId ship;
  std::uint64_t made;
  std::uint64_t total;
};

[[nodiscard]] std::vector<Threat> own_threats(const PictureView& view);

}  // namespace vey_client::play::ui::labels
