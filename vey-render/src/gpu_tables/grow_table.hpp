#pragma once
// Growth of a table whose rows the GPU keeps: the new buffer holds the next power of two of the
// rows asked for, and the old rows are copied into it on the GPU, so nothing is lost and nothing
// has to be written again from the CPU.
//
//   bool grew = VEY_TRY(grow_table(context, rings, kRibbonRings, ship_rows * 41));
//
// The table's usage must allow copies from and to it. A refusal leaves the old table in place.
#include <cstdint>
#include <expected>

#include "vey-render/src/gpu_tables/tables.hpp"

namespace vey_render::gpu_tables {

// True when the table was replaced; the copy is submitted at once, ahead of the next frame.
[[nodiscard]] std::expected<bool, memory::OutOfBudget> grow_table(const pass::ContextView& context, gpu_tables::Table& table,
                                                                  const gpu_tables::TableDescriptor& descriptor,
                                                                  std::uint64_t rows);

}  // namespace vey_render::gpu_tables
