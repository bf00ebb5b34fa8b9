#pragma once
// What must hold of the firing and part books after any change.
//
// Firing books: every firing's row lies in the table; each open mount names a firing of its own
// whose mount it is, no two mounts one row, and an open firing's end word is still its start −
// 2^31; rows without a firing are zero; the firings' generation words are set and distinct.
// Part books: each ship's block lies below the cursor, overlaps no other block and is named by the
// ship's base word (its first row + 1); ships without a block have a base word of 0; the target
// list covers every row handed out.
// Free of the test framework, so that fuzz targets can use it too.
#include <bit>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vey-render/src/missiles/firing.hpp"
#include "vey-render/src/missiles/parts.hpp"

namespace vey_render::missiles::testing {

[[nodiscard]] inline std::vector<std::string> broken_invariants(const firing::FiringBooks& books) {
  std::vector<std::string> broken;
  const auto fail = [&](const std::string& what, std::uint64_t n) { broken.push_back(what + " " + std::to_string(n)); };
  const auto rows = books.rows();
  std::set<std::uint32_t> generations;
  for (const auto& [row, firing] : books.firings()) {
    if (row >= rows.size()) {
      fail("a firing beyond the table at row", row);
      continue;
    }
    if (rows[row].generation == 0) fail("a firing without a generation at row", row);
    if (!generations.insert(rows[row].generation).second) fail("two firings share the generation of row", row);
  }
  std::set<std::uint32_t> open_rows;
  for (const auto& [mount, row] : books.mounts()) {
    if (!open_rows.insert(row).second) fail("two mounts name row", row);
    const auto found = books.firings().find(row);
    if (found == books.firings().end()) {
      fail("an open mount names a row without a firing:", row);
      continue;
    }
    if (!(found->second.mount == mount)) fail("an open mount names another mount's firing at row", row);
    if (row < rows.size() && rows[row].end_tick != rows[row].start_tick - 0x8000'0000u)
      fail("an open firing with an end word at row", row);
  }
  for (std::uint32_t row = 0; row < rows.size(); ++row) {
    if (books.firings().contains(row)) continue;
    if (std::bit_cast<std::array<std::uint32_t, 12>>(rows[row]) != std::array<std::uint32_t, 12>{})
      fail("a row without a firing that is not zero:", row);
  }
  return broken;
}

[[nodiscard]] inline std::vector<std::string> broken_invariants(const parts::PartBooks& books) {
  std::vector<std::string> broken;
  const auto fail = [&](const std::string& what, std::uint64_t n) { broken.push_back(what + " " + std::to_string(n)); };
  const auto ranges = books.ranges();
  const auto bases = books.bases();
  std::map<std::uint32_t, std::uint64_t> blocks;  // first row → end
  for (std::uint32_t ship = 0; ship < ranges.size(); ++ship) {
    if (!ranges[ship]) continue;
    const std::uint64_t end = std::uint64_t{ranges[ship]->base} + (std::uint64_t{1} << ranges[ship]->size_class);
    if (end > books.cursor()) fail("a part block past the cursor for ship row", ship);
    if (!blocks.emplace(ranges[ship]->base, end).second) fail("two ships share the part block of ship row", ship);
    if (ship >= bases.size() || bases[ship] != ranges[ship]->base + 1) fail("a base word off its block at ship row", ship);
  }
  std::uint64_t last_end = 0;
  for (const auto& [first, end] : blocks) {
    if (first < last_end) fail("overlapping part blocks at row", first);
    last_end = end;
  }
  for (std::uint32_t ship = 0; ship < bases.size(); ++ship) {
    if ((ship >= ranges.size() || !ranges[ship]) && bases[ship] != 0) fail("a base word without a block at ship row", ship);
  }
  if (books.targets().size() < books.cursor()) broken.push_back("the target list is shorter than the rows handed out");
  return broken;
}

}  // namespace vey_render::missiles::testing
