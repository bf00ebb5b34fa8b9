#pragma once
// Why one manifest document was refused, before it becomes the `Toml` failure of its file. The
// failure carries the TOML reader's message as text; `message` words every refusal that way, with
// the place it points at when there is one:
//
//   message(refusal::MissingFiles{})                     → missing field `files`
//   message(refusal::PastCap{{3, 9}})                    → a text past its cap at line 3, column 9
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/hash.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_asset::manifest {

inline constexpr std::string_view kTextPastCap = "a text past its cap";
inline constexpr std::string_view kRefusedAssetName = "an asset name that `AssetName::new` refuses";
inline constexpr std::string_view kMissingFiles = "missing field `files`";

// Where in the document a refusal points: lines and columns count from 1; line 0 means nowhere
// (the message then names no place).
struct Place {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

[[nodiscard]] inline auto describe(const Place& p) {
  using namespace vey_common::error::describing;
  return record("Place", vey_common::error::describing::field("line", p.line),
                vey_common::error::describing::field("column", p.column));
}

namespace refusal {
// The text is not TOML at all: the reader's own description of what it could not read.
struct Syntax {
  std::string description;
  Place where;
  friend bool operator==(const Syntax&, const Syntax&) = default;
};
// A value is TOML but of another type than the form wants there (`found` and `expected` name the
// types as the reader does: "integer", "a string").
struct WrongType {
  std::string found;
  std::string expected;
  Place where;
  friend bool operator==(const WrongType&, const WrongType&) = default;
};
// `build` is a string, but longer than its cap.
struct PastCap {
  Place where;
  friend bool operator==(const PastCap&, const PastCap&) = default;
};
// The document has no `files` key at all (an empty `files` table is accepted).
struct MissingFiles {
  friend bool operator==(const MissingFiles&, const MissingFiles&) = default;
};
// A key of `files` is not an asset name.
struct NotAnAssetName {
  Place where;
  friend bool operator==(const NotAnAssetName&, const NotAnAssetName&) = default;
};
// A key of an asset's table names no file kind.
struct Kind {
  file::UnknownKind refused;
  Place where;
  friend bool operator==(const Kind&, const Kind&) = default;
};
// A string under a kind key is not a content hash's text form.
struct Hash {
  hash::NotAHash refused;
  Place where;
  friend bool operator==(const Hash&, const Hash&) = default;
};

using vey_common::error::describing::field;  // not the namespace vey_asset::field
[[nodiscard]] inline auto describe(const Syntax& e) {
  using namespace vey_common::error::describing;
  return variant("Syntax", field("description", e.description), field("where", e.where));
}
[[nodiscard]] inline auto describe(const WrongType& e) {
  using namespace vey_common::error::describing;
  return variant("WrongType", field("found", e.found), field("expected", e.expected), field("where", e.where));
}
[[nodiscard]] inline auto describe(const PastCap& e) {
  using namespace vey_common::error::describing;
  return variant("PastCap", field("where", e.where));
}
[[nodiscard]] inline auto describe(const MissingFiles&) {
  return vey_common::error::describing::unit_variant("MissingFiles");
}
[[nodiscard]] inline auto describe(const NotAnAssetName& e) {
  using namespace vey_common::error::describing;
  return variant("NotAnAssetName", field("where", e.where));
}
[[nodiscard]] inline auto describe(const Kind& e) {
  using namespace vey_common::error::describing;
  return variant("Kind", field("refused", e.refused), field("where", e.where));
}
[[nodiscard]] inline auto describe(const Hash& e) {
  using namespace vey_common::error::describing;
  return variant("Hash", field("refused", e.refused), field("where", e.where));
}
}  // namespace refusal

using Refusal = std::variant<refusal::Syntax, refusal::WrongType, refusal::PastCap, refusal::MissingFiles,
                             refusal::NotAnAssetName, refusal::Kind, refusal::Hash>;

// The refusal in the TOML reader's words, with " at line L, column C" when it points somewhere.
[[nodiscard]] std::string message(const Refusal& refusal);

}  // namespace vey_asset::manifest
