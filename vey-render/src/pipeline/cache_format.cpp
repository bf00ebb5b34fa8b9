/*
 * Checks, parses and writes the cache's two file contents in memory, so bad input shows up as an
 * absent payload or a skipped line, not as an error.
 */
#include "vey-render/src/pipeline/cache_format.hpp"

#include <charconv>
#include <system_error>

namespace vey_render::pipeline::cache {

namespace {
constexpr std::uint64_t kFnvPrime = 0x100000001b3u;
}  // namespace

// Chaining calls through `state` gives the same value as hashing the joined bytes in one call.
std::uint64_t fnv1a(std::span<const std::byte> bytes, std::uint64_t state) {
  for (std::byte b : bytes) state = (state ^ static_cast<std::uint8_t>(b)) * kFnvPrime;
  return state;
}

std::optional<Payload> check_pipelines(std::span<const std::uint8_t> file) {
  // Exactly 8 bytes is an empty payload, accepted only if the stored value is `kFnvStart`.
  if (file.size() < 8) return std::nullopt;
  std::uint64_t stored = 0;
  for (std::size_t i = 0; i < 8; ++i) stored |= static_cast<std::uint64_t>(file[i]) << (8 * i);
  const auto payload = file.subspan(8);
  if (fnv1a(std::as_bytes(payload)) != stored) return std::nullopt;
  return Payload{std::vector<std::uint8_t>(payload.begin(), payload.end()), stored};
}

Times read_build_times(std::string_view text) {
  Times times;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline must empty `text` here: `npos + 1` wraps to 0 and would read
    // that line forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view number = line.substr(tab + 1);
    if (number.starts_with('+')) number.remove_prefix(1);
    std::uint64_t nanoseconds = 0;
    const auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), nanoseconds);
    // `rest` must reach the end, so "12x" is skipped, as is a number too big for 64 bits.
    if (number.empty() || error != std::errc() || rest != number.data() + number.size()) continue;
    times.insert_or_assign(std::string(line.substr(0, tab)), Nanoseconds(nanoseconds));
  }
  return times;
}

std::string build_times_text(const Times& times) {
  std::string text;
  for (const auto& [label, time] : times) {
    text += label;
    text += '\t';
    text += std::to_string(time.count());
    text += '\n';
  }
  return text;
}

}  // namespace vey_render::pipeline::cache
