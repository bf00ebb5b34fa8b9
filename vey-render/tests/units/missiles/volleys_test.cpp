/*
 * Checks how volleys joins a snapshot of chains with the raw bytes of the sums. Entry i of the
 * snapshot belongs to the i-th sum, and the shorter of the two ends the list. An entry becomes a
 * volley if it has a chain and a count above zero, and if its origin, moved by the sum's offset,
 * stays on the grid.
 */
#include "vey-render/src/missiles/volleys.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace vey_render::missiles {
namespace {

namespace sc = vey_shader_common;

vey_protocol::MissileId chain_id(std::uint64_t id) { return *vey_protocol::MissileId::make(id); }

std::vector<std::byte> bytes_of(const std::vector<sc::VolleySum>& sums) {
  std::vector<std::byte> bytes(sums.size() * sizeof(sc::VolleySum));
  std::memcpy(bytes.data(), sums.data(), bytes.size());
  return bytes;
}

TEST(VolleyList, RowsWithAChainAndMissilesGiveVolleysAtTheMovedOrigin) {
  const sc::GridPos origin{1280, 0, -128};
  const sc::GridPos edge{sc::kGridLimit - 64, 0, 0};
  ledger::VolleyChains snapshot{ledger::VolleyChain{chain_id(10), origin},
                                std::nullopt,
                                ledger::VolleyChain{chain_id(30), origin},
                                ledger::VolleyChain{chain_id(40), origin},
                                ledger::VolleyChain{chain_id(50), edge},
                                ledger::VolleyChain{chain_id(60), origin}};
  const std::vector<sc::VolleySum> sums{
      {{1.0f, 2.0f, -0.5f}, 3, {10.0f, 0.0f, 0.0f}, 0},  // a volley
      {{0.0f, 0.0f, 0.0f}, 5, {0.0f, 0.0f, 0.0f}, 0},    // no chain at the row
      {{0.0f, 0.0f, 0.0f}, 0, {0.0f, 0.0f, 0.0f}, 0},    // nothing summed
      {{0.0f, 0.0f, 0.0f}, 70000, {0.0f, 1.0f, 0.0f}, 0},
      {{1.0f, 0.0f, 0.0f}, 1, {0.0f, 0.0f, 0.0f}, 0},    // moved off the grid
  };  // chain 60 has no sums: the bytes end first
  const std::vector<std::byte> bytes = bytes_of(sums);
  const std::vector<Volley> list = volleys(snapshot, bytes);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, chain_id(10));
  // A metre is 128 grid steps, so (1, 2, -0.5) moves the origin by 128, 256 and -64.
  EXPECT_EQ(list[0].position, (sc::GridPos{1280 + 128, 256, -128 - 64}));
  EXPECT_EQ(list[0].velocity.x, 10.0f);
  EXPECT_EQ(list[0].count, 3u);
  EXPECT_EQ(list[1].id, chain_id(40));
  // The count of 70000 is held at the largest 16-bit value instead of wrapping to 4464.
  EXPECT_EQ(list[1].count, 65535u);

  // The incomplete second sum must be left unread.
  const std::vector<std::byte> cut(bytes.begin(), bytes.begin() + 40);  // one row and a part
  EXPECT_EQ(volleys(snapshot, cut).size(), 1u);
  EXPECT_TRUE(volleys(ledger::VolleyChains{}, bytes).empty());
}

}  // namespace
}  // namespace vey_render::missiles
