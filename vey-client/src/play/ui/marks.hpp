#pragma once
// The marks over the picture that the in-match UI keeps from frame to frame: the screen offsets
// of crowded ship marks, the group marks of ships and volleys, and the volleys shown this frame.
//
// FIXME: no volley is shown until the volley list lands.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/groups.hpp"
#include "vey-client/src/play/ui/push.hpp"

namespace vey_client::play::ui {

using push::Push;

// One volley shown this frame.
struct ShownVolley {
  vey_protocol::MissileId id;
  std::uint32_t launcher_kind = 0;
  std::optional<vey_protocol::ShipId> launcher;
  std::uint8_t team = 0;
  vey_shader_common::GridPos at;
};

namespace volleys {
// FIXME: the read-back volleys become shown volleys with the volley list.
[[nodiscard]] inline std::vector<ShownVolley> shown() { return {}; }
}  // namespace volleys

}  // namespace vey_client::play::ui
