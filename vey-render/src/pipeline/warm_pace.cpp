// The warm-up's batch from the last submission's measured time (see warm_pace.hpp).
#include "vey-render/src/pipeline/warm_pace.hpp"

#include <algorithm>

namespace vey_render::pipeline {

void WarmPace::ended(std::size_t count, Duration elapsed) {
  count = std::max<std::size_t>(count, 1);
  const std::size_t most = 2 * count;
  // count × budget / elapsed, in whole warm-ups: what fits at the last submission's time a warm-up.
  const std::size_t fit =
      elapsed.count() <= 0 ? most
                           : static_cast<std::size_t>(static_cast<double>(count) * static_cast<double>(budget_.count()) /
                                                      static_cast<double>(elapsed.count()));
  batch_ = std::clamp<std::size_t>(fit, 1, most);
}

}  // namespace vey_render::pipeline
