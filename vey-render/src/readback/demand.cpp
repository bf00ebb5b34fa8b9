/*
 * Folds the demand results of several frames into one list and hands it over once, after which the
 * next result starts a fresh merge.
 */
#include "vey-render/src/readback/demand.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vey_render::readback {

void DemandMerge::operator()(Uploads meta, std::span<const std::byte> bytes) {
  if (!demand_) {
    demand_ = Demand{{}, meta.stamp};
  } else {
    demand_->stamp = std::min(demand_->stamp, meta.stamp);
  }
  auto& words = demand_->words;
  const std::size_t count = bytes.size() / 4;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + i * 4, 4);
    if (i < words.size()) {
      // Lists may differ in length: [3, 1] merged with [2, 4, 5] gives [2, 1, 5].
      words[i] = std::min(words[i], word);
    } else {
      words.push_back(word);
    }
  }
}

// Moving the optional out alone would leave it engaged with a moved-from list; the exchange
// empties it.
std::optional<Demand> DemandMerge::take() { return std::exchange(demand_, std::nullopt); }

}  // namespace vey_render::readback
