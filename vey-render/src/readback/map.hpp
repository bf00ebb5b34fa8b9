#pragma once
// The outcome of one slot's map request, set exactly once by the map callback and read by the
// main thread without blocking. The cell is shared by the slot and the callback, so a callback
// that completes after its ring is gone writes into a cell nobody reads. A slot keeps its one
// cell for all its requests.
#include <atomic>
#include <cstdint>
#include <optional>

namespace vey_render::readback {

enum class Map : std::uint8_t { Mapped, Failed };

class MapCell {
 public:
  // The first outcome stays; later ones are ignored.
  void set(Map outcome) {
    std::uint8_t empty = 0;
    state_.compare_exchange_strong(empty, outcome == Map::Mapped ? kMapped : kFailed, std::memory_order_acq_rel);
  }
  // Empties the cell for its slot's next request. Only once the previous request's callback has
  // run (its outcome was read): each callback sets the cell once, so none is left to set it late.
  void clear() { state_.store(0, std::memory_order_release); }
  [[nodiscard]] std::optional<Map> get() const {
    switch (state_.load(std::memory_order_acquire)) {
      case kMapped: return Map::Mapped;
      case kFailed: return Map::Failed;
      default: return std::nullopt;
    }
  }

 private:
  static constexpr std::uint8_t kMapped = 1;
  static constexpr std::uint8_t kFailed = 2;
  std::atomic<std::uint8_t> state_{0};
};

}  // namespace vey_render::readback
