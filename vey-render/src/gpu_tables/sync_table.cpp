/*
 * Brings a GPU table in line with its CPU rows, either by one whole rebuild or by one queue write
 * per changed row.
 */
#include "vey-render/src/gpu_tables/sync_table.hpp"

#include "vey-common/src/error/try.hpp"

namespace vey_render::gpu_tables {

std::expected<void, memory::OutOfBudget> sync_table_bytes(const pass::ContextView& context,
                                                          const TableDescriptor& descriptor, Table& table,
                                                          std::span<const std::byte> rows,
                                                          std::span<const std::byte> filler,
                                                          const std::set<std::uint32_t>& changed) {
  const bool rebuilt = VEY_TRY(grow_padded_bytes(context, descriptor, table, rows, filler));
  if (rebuilt) return {};
  const std::uint64_t row_bytes = descriptor.row_bytes;
  // A zero row size gives no rows, which avoids the division and ends the loop at its first index.
  const std::uint64_t count = row_bytes == 0 ? 0 : rows.size() / row_bytes;
  for (const std::uint32_t index : changed) {
    if (index >= count) break;  // ascending: every later index is beyond the rows too
    // With 3 rows and changed {1, 5}, row 1 is written and 5 stops the loop.
    context.device.queue().write_buffer(table.get(), index * row_bytes, rows.subspan(index * row_bytes, row_bytes));
  }
  return {};
}

}  // namespace vey_render::gpu_tables
