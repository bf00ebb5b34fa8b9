/*
 * Sizes, allocates and replaces the buffers behind row tables. Growth without contents goes
 * through shared_buffer at the exact row count, while growth with contents goes through
 * padded_table, which lays out rows and filler in host memory before uploading them. Both paths
 * assign the new buffer only once it has been granted.
 */
#include "vey-render/src/gpu_tables/tables.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/buffers.hpp"

namespace vey_render::gpu_tables {

namespace {
constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
constexpr memory::Subsystem kAccount = memory::Subsystem::Mesh;
}  // namespace

std::uint64_t table_bytes(const TableDescriptor& descriptor, std::uint64_t rows) {
  std::uint64_t bytes = 0;
  // The saturated size is larger than a real table, so an overflowing request can't pass for one
  // that already fits.
  if (__builtin_mul_overflow(rows, descriptor.row_bytes, &bytes)) return kAll;
  return bytes;
}

std::uint64_t padded_rows(std::uint64_t rows) {
  // std::bit_ceil is undefined when its result doesn't fit, which starts just above 2^63.
  if (rows > (std::uint64_t{1} << 63)) return std::uint64_t{1} << 63;
  // 0 and 1 give 1, 5 gives 8, and 8 stays 8.
  return std::bit_ceil(std::max<std::uint64_t>(rows, 1));
}

std::expected<Table, memory::OutOfBudget> shared_buffer(const pass::ContextView& context,
                                                        const TableDescriptor& descriptor, std::uint64_t rows) {
  return binding::buffer(context, descriptor.label, descriptor.usage, kAccount,
                         table_bytes(descriptor, std::max<std::uint64_t>(rows, 1)));
}

std::expected<bool, memory::OutOfBudget> grow(const pass::ContextView& context, Table& table,
                                              const TableDescriptor& descriptor, std::uint64_t rows) {
  if (table_bytes(descriptor, rows) <= table.size()) return false;
  // VEY_TRY returns on a refusal before the assignment happens.
  table = VEY_TRY(shared_buffer(context, descriptor, rows));
  return true;
}

std::expected<Table, memory::OutOfBudget> padded_table(const pass::ContextView& context,
                                                       const TableDescriptor& descriptor,
                                                       std::span<const std::byte> rows,
                                                       std::span<const std::byte> empty) {
  const std::uint64_t count = descriptor.row_bytes == 0 ? 0 : rows.size() / descriptor.row_bytes;
  const std::uint64_t bytes = table_bytes(descriptor, padded_rows(count));
  // A size no memory line grants is refused before the padding is built in host memory.
  if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) || bytes < rows.size()) {
    // Also reached when row_bytes is 0 but rows isn't empty: bytes is then 0 and the copy below
    // would overrun filled.
    return std::unexpected(memory::OutOfBudget{kAccount, {bytes}});
  }
  std::vector<std::byte> filled(bytes);
  std::copy(rows.begin(), rows.end(), filled.begin());
  // Five 16-byte rows pad to 8, or 128 bytes, so filler lands at 80, 96 and 112. An empty filler
  // must skip the loop, as `at` would never advance.
  for (std::uint64_t at = rows.size(); at + empty.size() <= bytes && !empty.empty(); at += empty.size()) {
    std::copy(empty.begin(), empty.end(), filled.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return binding::holding(context, descriptor.label, descriptor.usage, kAccount, filled);
}

std::expected<bool, memory::OutOfBudget> grow_padded_bytes(const pass::ContextView& context,
                                                           const TableDescriptor& descriptor, Table& table,
                                                           std::span<const std::byte> rows,
                                                           std::span<const std::byte> empty) {
  if (rows.size() <= table.size()) return false;
  table = VEY_TRY(padded_table(context, descriptor, rows, empty));
  return true;
}

}  // namespace vey_render::gpu_tables
