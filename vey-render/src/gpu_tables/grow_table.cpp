/*
 * Enlarges a GPU-held table by making a bigger buffer, copying the old bytes across and only then
 * swapping the handle.
 */
#include "vey-render/src/gpu_tables/grow_table.hpp"

#include "vey-common/src/error/try.hpp"

namespace vey_render::gpu_tables {

std::expected<bool, memory::OutOfBudget> grow_table(const pass::ContextView& context, gpu_tables::Table& table,
                                                    const gpu_tables::TableDescriptor& descriptor, std::uint64_t rows) {
  if (gpu_tables::table_bytes(descriptor, rows) <= table.size()) return false;
  // Asking for 5 rows allocates 8, so later requests up to 8 return early.
  auto grown = VEY_TRY(gpu_tables::shared_buffer(context, descriptor, gpu_tables::padded_rows(rows)));
  auto encoder = context.device.create_command_encoder(descriptor.label);
  encoder.copy_buffer_to_buffer(table.get(), 0, grown.get(), 0, table.size());
  context.device.queue().submit(encoder.finish());
  // Drops the copy's source, hence only after the submit.
  table = std::move(grown);
  return true;
}

}  // namespace vey_render::gpu_tables
