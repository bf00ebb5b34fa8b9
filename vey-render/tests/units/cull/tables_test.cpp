// The sizes of grown tables: rows padded to a power of two, byte sizes that saturate.
#include "vey-render/src/gpu_tables/tables.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vey_render::cull {
namespace {

constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();

TEST(Tables, RowsPadToAPowerOfTwoOfAtLeastOne) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1025, 2048}, {(1ull << 63) + 1, 1ull << 63}, {kAll, 1ull << 63}};
  for (const auto& [rows, padded] : cases) EXPECT_EQ(gpu_tables::padded_rows(rows), padded) << rows;
}

TEST(Tables, ByteSizesSaturate) {
  const gpu_tables::TableDescriptor ships{"ship table", 112, 0};
  EXPECT_EQ(gpu_tables::table_bytes(ships, 0), 0u);
  EXPECT_EQ(gpu_tables::table_bytes(ships, 8), 896u);
  EXPECT_EQ(gpu_tables::table_bytes(ships, kAll / 112), kAll / 112 * 112);
  EXPECT_EQ(gpu_tables::table_bytes(ships, kAll / 112 + 1), kAll);
}

}  // namespace
}  // namespace vey_render::cull
