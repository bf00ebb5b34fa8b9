/*
 * Writes and reads the byte-aligned header that opens a join. `read` keeps no state: while the
 * bytes at hand cannot settle the next field it returns none, and the caller passes the whole
 * prefix again once it has grown. Each field is judged as soon as it is complete, so a mismatch
 * shows before the rest arrives.
 */
#include "protocol/src/session/prelude.hpp"

#include <algorithm>
#include <string>

#include "protocol/src/build_id.hpp"

namespace vey_protocol::session {

const Prelude& Prelude::this_build() {
  // Built once, on the first call. The result of `make` is dereferenced unchecked, so the
  // compiled-in identifier has to satisfy BoundedString<64>.
  static const Prelude prelude{*BoundedString<64>::make(std::string(BuildId::this_build().text()))};
  return prelude;
}

void Prelude::write(std::vector<std::uint8_t>& out) const {
  const std::string_view text = build.text();
  out.insert(out.end(), kPreludeMagic.begin(), kPreludeMagic.end());
  out.push_back(static_cast<std::uint8_t>(kPreludeVersion & 0xFF));
  out.push_back(static_cast<std::uint8_t>(kPreludeVersion >> 8));
  // One byte is enough because the string's bound is 64.
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

std::expected<std::optional<PreludeRead>, PreludeFault> Prelude::read(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  if (!std::equal(kPreludeMagic.begin(), kPreludeMagic.end(), bytes.begin())) {
    return std::unexpected(prelude_fault::Magic{{bytes[0], bytes[1], bytes[2], bytes[3]}});
  }
  if (bytes.size() < 6) return std::nullopt;
  // Low byte first: 01 00 is version 1, while 00 01 is 256 and a fault.
  const auto version = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
  if (version != kPreludeVersion) return std::unexpected(prelude_fault::Version{version});
  if (bytes.size() < kPreludeHeadBytes) return std::nullopt;
  const std::uint8_t length = bytes[6];
  // Judged before the wait for the text, so a length of 200 fails at once instead of asking for
  // 200 more bytes.
  if (length > BoundedString<64>::kMaxBytes) return std::unexpected(prelude_fault::BuildId{length});
  if (bytes.size() < kPreludeHeadBytes + length) return std::nullopt;
  const std::span<const std::uint8_t> text = bytes.subspan(kPreludeHeadBytes, length);
  auto build = BoundedString<64>::make(std::string(text.begin(), text.end()));
  if (!build) return std::unexpected(prelude_fault::BuildId{length});
  // A 12-byte identifier gives 19; bytes after that belong to whatever follows the prelude.
  return PreludeRead{Prelude{std::move(*build)}, kPreludeHeadBytes + length};
}

}  // namespace vey_protocol::session
