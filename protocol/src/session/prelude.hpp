#pragma once
// The session prelude: the first bytes of a join, naming the build in the open exchange so that
// a server of another build can say so. Byte layout (bytes, not bits):
//
//   offset 0  4 bytes  magic "VEYp"
//   offset 4  2 bytes  version, unsigned 16-bit little-endian, 1
//   offset 6  1 byte   length n of the build identifier, at most 64
//   offset 7  n bytes  the build identifier, UTF-8
//
//   std::vector<std::uint8_t> out;
//   Prelude::this_build().write(out);
//   auto read = Prelude::read(out);   // the prelude and 7 + n
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/src/names.hpp"

namespace vey_protocol::session {

inline constexpr std::array<std::uint8_t, 4> kPreludeMagic = {'V', 'E', 'Y', 'p'};
inline constexpr std::uint16_t kPreludeVersion = 1;
inline constexpr std::size_t kPreludeHeadBytes = 7;

// Why bytes are not a prelude; each carries what was found so that a mismatch can be reported.
namespace prelude_fault {
struct Magic {  // 0: the first four bytes are not the magic
  std::array<std::uint8_t, 4> found;
  friend bool operator==(const Magic&, const Magic&) = default;
};
struct Version {  // 1: another version
  std::uint16_t found;
  friend bool operator==(const Version&, const Version&) = default;
};
struct BuildId {  // 2: a length above 64, or an identifier that is not UTF-8
  std::uint8_t length;
  friend bool operator==(const BuildId&, const BuildId&) = default;
};
}  // namespace prelude_fault
using PreludeFault = std::variant<prelude_fault::Magic, prelude_fault::Version, prelude_fault::BuildId>;

struct PreludeRead;

struct Prelude {
  BoundedString<64> build;

  // The prelude of the compiled-in build identifier.
  [[nodiscard]] static const Prelude& this_build();

  // Appends the 7 + n bytes of the layout.
  void write(std::vector<std::uint8_t>& out) const;

  // The prelude and the bytes it used; none while the bytes are too short to tell; or the fault.
  // Faults and shortness are judged in the order of the layout, so three bytes are too short
  // even when they are not the magic.
  [[nodiscard]] static std::expected<std::optional<PreludeRead>, PreludeFault> read(std::span<const std::uint8_t> bytes);

  friend bool operator==(const Prelude&, const Prelude&) = default;
};

struct PreludeRead {
  Prelude prelude;
  std::size_t used;
  friend bool operator==(const PreludeRead&, const PreludeRead&) = default;
};

}  // namespace vey_protocol::session
