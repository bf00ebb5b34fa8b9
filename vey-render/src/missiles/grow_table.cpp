/*
 * Replaces a table's buffer with a larger one when the rows no longer fit, keeping its contents.
 */
#include "vey-render/src/missiles/grow_table.hpp"

#include "vey-common/src/error/try.hpp"

namespace vey_render::missiles {

std::expected<bool, memory::OutOfBudget> grow_table(const pass::ContextView& context, cull::Table& table,
                                                    const cull::TableDescriptor& descriptor, std::uint64_t rows) {
  if (cull::table_bytes(descriptor, rows) <= table.size()) return false;
  // On failure this returns the budget error with the old table untouched.
  auto grown = VEY_TRY(cull::shared_buffer(context, descriptor, cull::padded_rows(rows)));
  auto encoder = context.device.create_command_encoder(descriptor.label);
  encoder.copy_buffer_to_buffer(table.get(), 0, grown.get(), 0, table.size());
  context.device.queue().submit(encoder.finish());
  // Replaced only once the copy is submitted; true tells the caller that the table is now a
  // different buffer.
  table = std::move(grown);
  return true;
}

}  // namespace vey_render::missiles
