#pragma once
// The label grouping worked out on the CPU, one label after another: the same 32-pixel cell grid
// and 3 × 3 cell windows as the kernels, but plain loops and a root walk where the device sorts
// labels into cells by a scan and walks each leader chain at most 128 links.
//
//   labels::reference::Memory memory(labels.size());
//   const Frame out = labels::reference::frame(labels, grid, memory);   // memory carries to the next
//
// Rules: a placed label leads to the lowest-numbered placed label of its kind (state 1) closer
// than the join distance, or closer than the hold distance when the two shared a group last frame;
// state 2 (owner 0) leads itself. Volley labels (from `ship_labels` on) join only once both have
// been crowded 0.3 s, and keep their last group's root while apart from it under 1 s and within
// three hold distances.
#include <array>
#include <cstdint>
#include <vector>

namespace vey_render::overlay::labels::reference {

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct Label {
  float x = 0, y = 0;           // screen point, pixels
  std::uint32_t kind = 0;       // 0-2 ships, 3-4 volleys
  std::uint32_t state = 0;      // 0 not placed, 1 placed, 2 placed and always its own root
  std::uint32_t count = 0;      // class number (ships) or missile count (volleys)
};

struct Grid {
  float origin_x = 0, origin_y = 0;  // the screen rectangle's top-left minus (32, 32)
  std::uint32_t cells_x = 0, cells_y = 0;
  float join = 0, hold = 0;          // pixels, join ≤ hold ≤ 32
  float dt = 0;                      // frame time, s
  std::uint32_t ship_labels = 0;     // labels from here on are volleys
};

// What the layout keeps from frame to frame, one entry a label.
struct Memory {
  explicit Memory(std::size_t n) : group(n, kNone), crowded(n, 0.0f), apart(n, 0.0f) {}
  std::vector<std::uint32_t> group;  // last frame's root, none when not placed
  std::vector<float> crowded, apart; // hold timers, s
};

// A group record as the device keeps it at its root: member count, sums of x × 4 and y × 4
// (quarter pixels from the grid's origin), four counters, and the box (0xFFFFFFFF − min x,
// 0xFFFFFFFF − min y, max x, max y).
using GroupRecord = std::array<std::uint32_t, 11>;

struct Frame {
  std::vector<std::uint32_t> roots;   // every label's root, none when not placed
  std::vector<GroupRecord> groups;    // at each root's index; zero elsewhere
};

// One frame of the grouping over `labels`, updating `memory`.
[[nodiscard]] Frame frame(const std::vector<Label>& labels, const Grid& grid, Memory& memory);

}  // namespace vey_render::overlay::labels::reference
