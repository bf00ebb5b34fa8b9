#pragma once
// The credits (file kind "credits", no sections): the root is a list of credited works.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/root.hpp"

namespace vey_asset::credits {

enum class Licence : std::uint8_t {
  CcBy4,  // index 0, shown as "CC BY 4.0"
  Cc0,    // index 1, shown as "CC0"
};

inline constexpr std::string_view kCcBy4Text = "CC BY 4.0";
inline constexpr std::string_view kCc0Text = "CC0";

// How the credits list shows a licence.
[[nodiscard]] std::string_view shown(Licence licence);

struct Credit {
  std::string title;   // the list sorts by it, byte by byte, and shows it as the heading
  std::string author;  // shown after "by "
  std::string detail;  // shown under the entry
  Licence licence;
  std::string note;    // shown under the detail only when not empty
  bool operator==(const Credit&) const = default;
};

struct CreditsFile {
  static constexpr file::FileKind kKind = file::FileKind::Credits;

  std::vector<Credit> credits;  // in file order; may be empty

  [[nodiscard]] static std::expected<CreditsFile, error::DecodeError> decode(std::span<const std::uint8_t> bytes);
  bool operator==(const CreditsFile&) const = default;
};

}  // namespace vey_asset::credits

namespace vey_asset::root {
template <>
struct Codec<credits::Credit> {
  static Result<credits::Credit> read(Reader& r);
};
template <>
struct Codec<credits::CreditsFile> {
  static Result<credits::CreditsFile> read(Reader& r);
};
}  // namespace vey_asset::root
