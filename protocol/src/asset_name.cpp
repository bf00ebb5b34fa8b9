/*
 * Checks the length and characters of an asset name before building it, refusing upper case,
 * spaces and underscores instead of converting them, and formats its debug text.
 */
#include "protocol/src/asset_name.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vey_protocol {

std::optional<AssetName> AssetName::make(std::string_view text) {
  const auto allowed = [](char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); };
  if (text.empty() || text.size() > kMaxBytes || !std::all_of(text.begin(), text.end(), allowed)) {
    return std::nullopt;
  }
  return AssetName(text);
}

std::string AssetName::debug() const { return fmt::format("AssetName({})", text_); }

}  // namespace vey_protocol
