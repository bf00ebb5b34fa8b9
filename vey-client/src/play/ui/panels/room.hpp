#pragma once
// The room the in-match panels keep across frames for the lists they work through (the ships, the
// locks, the rows' icons), held by the panel pass's record so that a frame like the last takes no
// heap. Each list belongs to one panel, which empties it before use; nothing here outlives a frame
// in meaning.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/panels/records.hpp"

namespace vey_client::play::ui::panels {

struct Room {
};

}  // namespace vey_client::play::ui::panels
