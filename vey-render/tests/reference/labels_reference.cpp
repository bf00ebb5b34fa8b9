/*
 * Groups nearby screen labels of one kind and sums up each group for drawing. A frame first sorts
 * the placed labels into a cell grid, so that neighbours are found by looking at a few cells. It
 * then advances the volley timers, picks a leader for each placed label, follows the leaders to a
 * root and adds the label to the root's record. Memory ties frames together: the groups of the
 * last frame are read throughout and replaced at the very end.
 */
#include "vey-render/tests/reference/labels_reference.hpp"

#include <algorithm>
#include <cmath>

namespace vey_render::overlay::labels::reference {

namespace {

// Two labels less than 32 pixels apart differ by at most one cell on each axis, so a 3 × 3 window
// covers the join and hold distances as long as neither exceeds this size.
constexpr float kCellPx = 32.0f;
constexpr float kCrowdedBeforeJoining = 0.3f;
constexpr float kApartBeforeLeaving = 1.0f;

struct Cells {
  std::vector<std::uint32_t> start;   // cells_x × cells_y + 1 offsets into `sorted`
  std::vector<std::uint32_t> sorted;  // placed labels by cell, in label order within a cell
  std::vector<std::uint32_t> cell;    // of each label
  std::uint32_t cells_x = 0, cells_y = 0;
};

// A counting sort. The grid needs at least one cell each way, or the clamp limits would be
// reversed. Labels outside the grid go to the nearest edge cell, and unplaced ones get a cell
// number but are left out of `sorted`.
Cells bin(const std::vector<Label>& labels, const Grid& grid) {
  Cells c;
  c.cells_x = grid.cells_x;
  c.cells_y = grid.cells_y;
  const std::size_t n = labels.size();
  c.cell.assign(n, 0);
  c.start.assign(std::size_t{grid.cells_x} * grid.cells_y + 1, 0);
  for (std::size_t x = 0; x < n; ++x) {
    const float cx = std::floor((labels[x].x - grid.origin_x) / kCellPx);
    const float cy = std::floor((labels[x].y - grid.origin_y) / kCellPx);
    const auto ux = std::uint32_t(std::clamp(cx, 0.0f, float(grid.cells_x) - 1.0f));
    const auto uy = std::uint32_t(std::clamp(cy, 0.0f, float(grid.cells_y) - 1.0f));
    c.cell[x] = uy * grid.cells_x + ux;
    if (labels[x].state != 0) ++c.start[c.cell[x] + 1];
  }
  // Counts were stored one slot late, so the running sum gives start offsets: 2, 0 and 3 labels
  // become 0, 2, 2, 5.
  for (std::size_t i = 1; i < c.start.size(); ++i) c.start[i] += c.start[i - 1];
  c.sorted.resize(c.start.back());
  std::vector<std::uint32_t> cursor(c.start.begin(), c.start.end() - 1);
  for (std::size_t x = 0; x < n; ++x) {
    if (labels[x].state != 0) c.sorted[cursor[c.cell[x]]++] = std::uint32_t(x);
  }
  return c;
}

// Calls `visit(o)` for every placed label in the 3 × 3 cells around label x's cell.
template <class Visit>
void around(const Cells& c, std::uint32_t x, Visit&& visit) {
  const std::uint32_t cx = c.cell[x] % c.cells_x, cy = c.cell[x] / c.cells_x;
  // Taking the maximum with 1 before subtracting keeps row 0 at 0 instead of wrapping.
  for (std::uint32_t y = std::max(cy, 1u) - 1; y <= std::min(cy + 1, c.cells_y - 1); ++y) {
    for (std::uint32_t xx = std::max(cx, 1u) - 1; xx <= std::min(cx + 1, c.cells_x - 1); ++xx) {
      const std::uint32_t cell = y * c.cells_x + xx;
      for (std::uint32_t s = c.start[cell]; s < c.start[cell + 1]; ++s) visit(c.sorted[s]);
    }
  }
}

float distance(const Label& a, const Label& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

Frame frame(const std::vector<Label>& labels, const Grid& grid, Memory& memory) {
  const auto n = std::uint32_t(labels.size());
  const Cells cells = bin(labels, grid);
  // The kNone test stops two labels that had no group from counting as former partners.
  const auto shared = [&](std::uint32_t x, std::uint32_t o) {
    return memory.group[x] != kNone && memory.group[x] == memory.group[o];
  };

  // Hold timers of the volley labels.
  const float step = std::min(grid.dt, 0.1f);
  // All timers are advanced before leaders are chosen, since a volley's choice also reads its
  // neighbour's timer. The step is capped at 0.1 s, so one long frame cannot by itself reach the
  // 0.3 s needed to join.
  for (std::uint32_t x = grid.ship_labels; x < n; ++x) {
    if (labels[x].state == 0) {
      memory.crowded[x] = memory.apart[x] = 0.0f;
      continue;
    }
    bool crowded = false, together = false;
    around(cells, x, [&](std::uint32_t o) {
      if (o == x || labels[o].kind != labels[x].kind) return;
      const float d = distance(labels[x], labels[o]);
      crowded = crowded || d < grid.join;
      together = together || (shared(x, o) && d < grid.hold);
    });
    memory.crowded[x] = crowded ? std::min(10.0f, memory.crowded[x] + step) : 0.0f;
    memory.apart[x] = together ? 0.0f : std::min(10.0f, memory.apart[x] + step);
  }

  // Leaders: the lowest qualifying index.
  std::vector<std::uint32_t> leader(n, kNone);
  for (std::uint32_t x = 0; x < n; ++x) {
    const Label& l = labels[x];
    if (l.state == 0) continue;
    leader[x] = x;
    if (l.state != 1) continue;
    const bool volley = x >= grid.ship_labels;
    const bool ready = !volley || memory.crowded[x] >= kCrowdedBeforeJoining;
    around(cells, x, [&](std::uint32_t o) {
      // Skipping anything not below the current leader makes the result the lowest qualifying
      // index, whatever order the cells are visited in.
      if (o >= leader[x] || labels[o].state != 1 || labels[o].kind != l.kind) return;
      const float d = distance(l, labels[o]);
      const bool join = d < grid.join && (!volley || (ready && memory.crowded[o] >= kCrowdedBeforeJoining));
      if (join || (shared(x, o) && d < grid.hold)) leader[x] = o;
    });
    const std::uint32_t g = memory.group[x];
    // The old root is looked up by index because it may lie outside the cell window: with a hold
    // of 24 it counts up to 72 pixels away. It must still have been its own root last frame.
    if (volley && g != kNone && g < n && labels[g].state != 0 && labels[g].kind == l.kind && memory.group[g] == g &&
        memory.apart[x] < kApartBeforeLeaving && distance(l, labels[g]) < 3.0f * grid.hold) {
      leader[x] = std::min(leader[x], g);
    }
  }

  // Roots and group records.
  Frame out;
  out.roots.assign(n, kNone);
  out.groups.assign(n, GroupRecord{});
  for (std::uint32_t x = 0; x < n; ++x) {
    if (labels[x].state == 0) continue;
    // A leader is never numbered above its label, so the walk descends and must end. If 7 leads to
    // 4 and 4 to 1, the root is 1, even when 7 and 1 are far apart.
    std::uint32_t r = leader[x];
    while (r != kNone && leader[r] != r) r = leader[r];
    if (r == kNone || labels[r].state == 0) r = x;
    out.roots[x] = r;
    GroupRecord& g = out.groups[r];
    const auto qx = std::uint32_t(std::max((labels[x].x - grid.origin_x) * 4.0f, 0.0f));
    const auto qy = std::uint32_t(std::max((labels[x].y - grid.origin_y) * 4.0f, 0.0f));
    g[0] += 1;
    g[1] += qx;
    g[2] += qy;
    // Ships are counted by class, with class 3 and above sharing g[6]; volleys add up their
    // missiles in g[3].
    if (x < grid.ship_labels) g[3 + std::min(labels[x].count, 3u)] += 1;
    else g[3] += labels[x].count;
    // Storing the complement turns a minimum into a maximum, so a zeroed record is a valid start
    // for all four sides of the box.
    g[7] = std::max(g[7], 0xFFFFFFFFu - qx);
    g[8] = std::max(g[8], 0xFFFFFFFFu - qy);
    g[9] = std::max(g[9], qx);
    g[10] = std::max(g[10], qy);
  }
  memory.group = out.roots;
  return out;
}

}  // namespace vey_render::overlay::labels::reference
