#pragma once
// The marks over the picture that the in-match UI keeps from frame to frame: the screen offsets
// of crowded ship marks and the group marks of ships and volleys (the volleys shown this frame are
// in volleys.hpp).
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/groups.hpp"
#include "vey-client/src/play/ui/push.hpp"
#include "vey-client/src/play/ui/volleys.hpp"

namespace vey_client::play::ui {

using push::Push;

}  // namespace vey_client::play::ui
