/*
 * Converts a file kind between its byte, its text form and its debug form. One table holds both
 * forms of each kind, and lookups index it by the enumerator's value; the reverse lookup and the
 * refusal message walk through it.
 */
#include "vey-asset/src/file_kind.hpp"

#include <fmt/format.h>

namespace vey_asset::file {
namespace {

struct KindNames {
  std::string_view text;
  std::string_view debug;
};

// Rows must stand in the order of the enumerator values, since the value is the index:
// `RockMaterial` is 5, so its names are the sixth row.
constexpr std::array<KindNames, kAllKinds.size()> kKindNames{{
    {"mesh", "Mesh"},
    {"body", "Body"},
    {"impostor", "Impostor"},
    {"collision", "Collision"},
    {"field", "Field"},
    {"rock_material", "RockMaterial"},
    {"sky", "Sky"},
    {"smoke", "Smoke"},
    {"credits", "Credits"},
}};

}  // namespace

std::optional<FileKind> kind_of_byte(std::uint8_t byte) {
  // With nine kinds, bytes 0 to 8 pass and 9 is the first refused; this relies on values running
  // from 0 without gaps.
  if (byte >= kAllKinds.size()) return std::nullopt;
  return static_cast<FileKind>(byte);
}

std::string_view name(FileKind kind) { return kKindNames[static_cast<std::size_t>(kind)].text; }

std::expected<FileKind, UnknownKind> kind_from_name(std::string_view text) {
  for (const FileKind kind : kAllKinds) {
    if (name(kind) == text) return kind;
  }
  return std::unexpected(UnknownKind{std::string(text)});
}

std::string message(const UnknownKind& refusal) {
  std::string listed;
  for (const auto& names : kKindNames) {
    listed += listed.empty() ? "" : ", ";
    listed += fmt::format("`{}`", names.text);
  }
  return fmt::format("unknown variant `{}`, expected one of {}", refusal.text, listed);
}

std::string_view debug_name(FileKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)].debug;
}

vey_common::error::describing::UnitVariant describe(FileKind kind) {
  return vey_common::error::describing::unit_variant(name(kind));
}

}  // namespace vey_asset::file
