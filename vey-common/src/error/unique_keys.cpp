/*
 * Hands out distinct keys by remembering the taken ones in a set and, for each repeated key, the
 * suffix number to try next.
 */
#include "vey-common/src/error/unique_keys.hpp"

#include <fmt/format.h>

namespace vey_common::error {
namespace {

constexpr std::string_view kSuffixed = "{}~{}";

}  // namespace

void UniqueKeys::take(std::string key) { taken_.insert(std::move(key)); }

std::string UniqueKeys::insert(std::string key) {
  if (taken_.insert(key).second) return key;
  const auto slot = next_suffix_.try_emplace(key, 2).first;
  std::uint64_t& n = slot->second;
  for (;;) {
    std::string candidate = fmt::format(kSuffixed, key, n);
    // Advanced before the insert, so a number found taken is not tried again for this key.
    ++n;
    if (taken_.insert(candidate).second) return candidate;
  }
}

}  // namespace vey_common::error
