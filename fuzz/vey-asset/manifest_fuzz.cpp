// One manifest file's parse: no text may crash the reader.
//
// Oracle: what a parse accepts keeps the manifest's rules (a build identifier of at most 64 bytes,
// asset names of 1 to 64 bytes of '-', '0'-'9', 'a'-'z', hashes of 24 lowercase hex digits), and
// written again as a plain manifest (the build as an escaped TOML string, one table per asset)
// it parses back to the same build and files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vey-asset/src/manifest.hpp"

namespace {

using namespace vey_asset::manifest;

[[noreturn]] void differs() { __builtin_trap(); }

bool only(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

// A TOML basic string: quotes, backslashes and control characters escaped, the rest as it is.
std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\u{:04X}", byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string written(const Parsed& parsed) {
  std::string out;
  if (parsed.build) out += "build = " + toml_string(*parsed.build) + "\n";
  out += "[files]\n";
  std::string_view asset;
  for (const auto& [key, hash] : parsed.files) {
    if (key.first.text() != asset) {
      asset = key.first.text();
      out += fmt::format("[files.{}]\n", asset);
    }
    out += fmt::format("{} = \"{}\"\n", vey_asset::file::name(key.second), hash.text());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = parse("manifest", std::span<const std::uint8_t>(data, size));
  if (!parsed) return 0;
  if (parsed->build && parsed->build->size() > kBuildCap) differs();
  for (const auto& [key, hash] : parsed->files) {
    const std::string_view asset = key.first.text();
    if (asset.empty() || asset.size() > 64 || !only(asset, "-0123456789abcdefghijklmnopqrstuvwxyz")) differs();
    const std::string text = hash.text();
    if (text.size() != 24 || !only(text, "0123456789abcdef")) differs();
  }
  const std::string again = written(*parsed);
  const auto reparsed =
      parse("manifest", std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
  if (!reparsed || reparsed->build != parsed->build || reparsed->files != parsed->files) differs();
  return 0;
}
