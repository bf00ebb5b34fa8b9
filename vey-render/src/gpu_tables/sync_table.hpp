#pragma once
// A table whose true contents live on the CPU: the GPU copy is written row by row as rows change,
// and rebuilt whole (padded to a power of two with a filler row) when it must grow.
//
//   VEY_TRY(sync_table(context, kFiringTable, table, std::span(rows), FiringRow{}, changed));
//   changed.clear();   // only after a success: a refusal leaves the rows to write next time
//
// When the table grows, the rebuilt buffer already holds every row, so `changed` is not replayed;
// otherwise each changed index below the row count is written alone through the queue, in order.
// A refusal returns OutOfBudget {Mesh, the new size} and leaves the old table in place.
#include <cstdint>
#include <expected>
#include <set>
#include <span>

#include "vey-render/src/gpu_tables/tables.hpp"

namespace vey_render::gpu_tables {

[[nodiscard]] std::expected<void, memory::OutOfBudget> sync_table_bytes(const pass::ContextView& context,
                                                                        const TableDescriptor& descriptor, Table& table,
                                                                        std::span<const std::byte> rows,
                                                                        std::span<const std::byte> filler,
                                                                        const std::set<std::uint32_t>& changed);

template <class Row>
[[nodiscard]] std::expected<void, memory::OutOfBudget> sync_table(const pass::ContextView& context,
                                                                  const TableDescriptor& descriptor, Table& table,
                                                                  std::span<const Row> rows, const Row& filler,
                                                                  const std::set<std::uint32_t>& changed) {
  static_assert(std::is_trivially_copyable_v<Row>);
  return sync_table_bytes(context, descriptor, table, std::as_bytes(rows),
                          std::as_bytes(std::span<const Row, 1>(&filler, 1)), changed);
}

}  // namespace vey_render::gpu_tables
