#pragma once
// Rows of a GPU table handed out in blocks of a power of two. A block of class c holds 2^c rows;
// blocks are never split or merged, so a block given back fits the next request of its class.
//
//   Ranges ranges;
//   const Block block = ranges.take(5);                          // class 3: 8 rows
//   ranges.free[block.size_class].push_back(block.start);        // given back by its holder
//   ranges.take_slot();                                          // one row (class 0)
//
// The most recently given back block of a class is taken first; `cursor` (the first row never
// handed out) is also the number of rows the table must hold. It saturates at u32::MAX.
#include <cstdint>
#include <map>
#include <vector>

namespace vey_render::missiles::alloc {

struct Block {
  std::uint32_t start = 0;
  std::uint32_t size_class = 0;
  friend bool operator==(const Block&, const Block&) = default;
};

// The class of a block of at least n rows: 0 below 2, else ceil(log2 n).
[[nodiscard]] std::uint32_t size_class(std::uint32_t n);

struct Ranges {
  // Per class, the starts given back, used as a stack.
  std::map<std::uint32_t, std::vector<std::uint32_t>> free;
  std::uint32_t cursor = 0;

  [[nodiscard]] Block take(std::uint32_t n);
  [[nodiscard]] std::uint32_t take_slot();
};

}  // namespace vey_render::missiles::alloc
