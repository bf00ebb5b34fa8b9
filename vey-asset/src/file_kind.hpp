#pragma once
// The kind byte of a built file. Its name ("mesh", "rock_material", …) is the text form used in
// reports, log fields and as the manifest's key; its debug form is the upper-camel-case variant
// name.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "vey-common/src/error/describe.hpp"

namespace vey_asset::file {

enum class FileKind : std::uint8_t {
  Mesh = 0,
  Body = 1,
  Impostor = 2,
  Collision = 3,  // no reader in this system reads this kind
  Field = 4,
  RockMaterial = 5,
  Sky = 6,
  Smoke = 7,
  Credits = 8,
};

inline constexpr std::array<FileKind, 9> kAllKinds{
    FileKind::Mesh,  FileKind::Body,         FileKind::Impostor, FileKind::Collision, FileKind::Field,
    FileKind::RockMaterial, FileKind::Sky, FileKind::Smoke,    FileKind::Credits,
};

// The kind of a byte, or nothing for a byte past the last kind.
[[nodiscard]] std::optional<FileKind> kind_of_byte(std::uint8_t byte);

// "mesh", "body", …: the text form.
[[nodiscard]] std::string_view name(FileKind kind);

// A text that is not one of the nine text forms.
struct UnknownKind {
  std::string text;
  friend bool operator==(const UnknownKind&, const UnknownKind&) = default;
};

// The unknown-variant message, as the TOML reader words it: it names the text and lists the nine
// names ("unknown variant `meshes`, expected one of `mesh`, `body`, …").
[[nodiscard]] std::string message(const UnknownKind& refusal);

[[nodiscard]] inline auto describe(const UnknownKind& refusal) {
  using namespace vey_common::error::describing;
  return record("UnknownKind", vey_common::error::describing::field("text", refusal.text));
}

// Reads the text form; any other text is refused.
[[nodiscard]] std::expected<FileKind, UnknownKind> kind_from_name(std::string_view text);

// The debug form: the upper-camel-case variant name ("RockMaterial").
[[nodiscard]] std::string_view debug_name(FileKind kind);

// Described by its text form, so that reports, log fields and map keys all read "mesh".
[[nodiscard]] vey_common::error::describing::UnitVariant describe(FileKind kind);

}  // namespace vey_asset::file
