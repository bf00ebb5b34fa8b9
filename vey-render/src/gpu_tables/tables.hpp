#pragma once
// Row tables on the GPU: a buffer of fixed-size rows, made and grown under the memory line and
// counted under the Mesh account. Tables only grow, so a row index stays valid for the table's life.
//
//   constexpr TableDescriptor kShips{"ship table", 112, BufferUsage::kStorage};
//   Table table = VEY_TRY(shared_buffer(context, kShips, 1));
//   bool remade = VEY_TRY(grow(context, table, kShips, rows));            // new contents undefined…
//   bool filled = VEY_TRY(grow_padded(context, kShips, table, rows, empty));   // …or all rows written
//
// Growth makes a new buffer and drops the old one (its release waits for the GPU); nothing is
// copied. A refusal returns OutOfBudget {Mesh, the size asked for} and leaves the old table in place.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/memory/memory.hpp"

namespace vey_render::gpu_tables {

using Table = memory::Tracked<vk::Buffer>;

// What a table is made as: its label, the bytes of one row and the buffer usage.
struct TableDescriptor {
  std::string_view label;
  std::uint64_t row_bytes = 0;
  std::uint32_t usage = 0;
};

// rows × row bytes, saturating at 2^64 − 1.
[[nodiscard]] std::uint64_t table_bytes(const TableDescriptor& descriptor, std::uint64_t rows);

// The row count padded up to the next power of two, at least 1 (saturating at 2^63 for the rare
// count above it).
[[nodiscard]] std::uint64_t padded_rows(std::uint64_t rows);

// A new buffer of max(1, rows) rows, not mapped; its contents read as zeros.
[[nodiscard]] std::expected<Table, memory::OutOfBudget> shared_buffer(const pass::ContextView& context,
                                                                      const TableDescriptor& descriptor,
                                                                      std::uint64_t rows);

// When `table` holds fewer bytes than `rows` rows, replaces it by a buffer of max(1, rows) rows
// without copying; true when it did.
[[nodiscard]] std::expected<bool, memory::OutOfBudget> grow(const pass::ContextView& context, Table& table,
                                                            const TableDescriptor& descriptor, std::uint64_t rows);

// When `table` holds fewer bytes than `rows`, replaces it by a buffer holding `rows` followed by
// copies of `empty` up to the padded row count; true when it did. `empty` is one row of
// `descriptor.row_bytes` bytes and `rows` a whole number of rows.
[[nodiscard]] std::expected<bool, memory::OutOfBudget> grow_padded_bytes(const pass::ContextView& context,
                                                                         const TableDescriptor& descriptor,
                                                                         Table& table, std::span<const std::byte> rows,
                                                                         std::span<const std::byte> empty);

template <class Row>
[[nodiscard]] std::expected<bool, memory::OutOfBudget> grow_padded(const pass::ContextView& context,
                                                                   const TableDescriptor& descriptor, Table& table,
                                                                   std::span<const Row> rows, const Row& empty) {
  return grow_padded_bytes(context, descriptor, table, std::as_bytes(rows),
                           std::as_bytes(std::span<const Row, 1>(&empty, 1)));
}

// A new table holding `rows` and padding as `grow_padded` would make it, whatever its size.
[[nodiscard]] std::expected<Table, memory::OutOfBudget> padded_table(const pass::ContextView& context,
                                                                     const TableDescriptor& descriptor,
                                                                     std::span<const std::byte> rows,
                                                                     std::span<const std::byte> empty);

}  // namespace vey_render::gpu_tables
