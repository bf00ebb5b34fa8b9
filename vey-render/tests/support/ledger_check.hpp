#pragma once
// What must hold of a missile ledger after any change: every row it holds (missile rows, chain
// rows, member blocks) is below its allocator's cursor, held once and off the free lists; each held
// missile's chain exists and, when it has a member entry, the entry lies in the chain's block at
// its index; `held_count` and `instances` are recounts of the held missiles; `idle` is exactly the
// chains that hold none; the volley list names each chain at its row and nothing at free rows.
// Free of the test framework, so that fuzz targets can use it too.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vey-render/src/missiles/ledger.hpp"

namespace vey_render::missiles::ledger::testing {

[[nodiscard]] inline std::vector<std::string> broken_invariants(const Ledger& ledger) {
  std::vector<std::string> broken;
  const auto fail = [&](const std::string& what, std::uint64_t n) { broken.push_back(what + " " + std::to_string(n)); };

  // Rows in use: each once, below the cursor, not free.
  const auto check_rows = [&](const alloc::Ranges& ranges, const std::multiset<std::pair<std::uint32_t, std::uint32_t>>& used,
                              const std::string& name) {
    std::set<std::uint32_t> freed;
    for (const auto& [size_class, list] : ranges.free) {
      for (const std::uint32_t start : list)
        if (!freed.insert(start).second) fail(name + " block freed twice:", start);
    }
    std::set<std::uint32_t> starts;
    for (const auto& [start, size_class] : used) {
      if (!starts.insert(start).second) fail(name + " block held twice:", start);
      if (std::uint64_t{start} + (std::uint64_t{1} << size_class) > ranges.cursor) fail(name + " block past the cursor:", start);
      if (freed.contains(start)) fail(name + " block both held and free:", start);
    }
  };

  std::multiset<std::pair<std::uint32_t, std::uint32_t>> missile_rows, chain_rows, member_blocks;
  std::map<MissileId, std::uint32_t> held_counts;
  std::map<std::optional<KindId>, std::uint32_t> instances;
  for (const auto& [id, held] : ledger.held()) {
    missile_rows.emplace(held.slot, 0);
    const auto chain = ledger.chains().find(held.chain);
    if (chain == ledger.chains().end()) {
      fail("a held missile without its chain:", id.value());
      continue;
    }
    ++held_counts[held.chain];
    ++instances[chain->second.model];
    if (held.has_member) {
      const Chain& c = chain->second;
      if (id < held.chain || held.member != std::uint64_t{c.member_base} + (id.value() - held.chain.value()) ||
          held.member - c.member_base >= (std::uint32_t{1} << c.member_class))
        fail("a member entry outside its chain's block:", id.value());
    }
  }
  const auto& volleys = *ledger.volley_chains();
  std::set<std::uint32_t> volley_rows;
  for (const auto& [id, chain] : ledger.chains()) {
    chain_rows.emplace(chain.slot, 0);
    member_blocks.emplace(chain.member_base, chain.member_class);
    if (chain.member_class > 12) fail("a member block above 4096 rows:", id.value());
    const auto counted = held_counts.find(id);
    if (chain.held_count != (counted == held_counts.end() ? 0 : counted->second))
      fail("a held count that is not a recount:", id.value());
    if ((chain.held_count == 0) != ledger.idle().contains(id)) fail("idle is not the empty chains at", id.value());
    if (chain.slot >= volleys.size() || !volleys[chain.slot] || volleys[chain.slot]->id != id)
      fail("the volley list misses chain", id.value());
    volley_rows.insert(chain.slot);
  }
  for (const MissileId& id : ledger.idle())
    if (!ledger.chains().contains(id)) fail("idle names a freed chain", id.value());
  for (std::uint32_t row = 0; row < volleys.size(); ++row)
    if (volleys[row] && !volley_rows.contains(row)) fail("the volley list names a free chain row", row);
  if (instances != ledger.instances()) broken.push_back("instances differ from a recount");

  check_rows(ledger.missile_ranges(), missile_rows, "missile");
  check_rows(ledger.chain_ranges(), chain_rows, "chain");
  check_rows(ledger.member_ranges(), member_blocks, "member");
  return broken;
}

}  // namespace vey_render::missiles::ledger::testing
