#pragma once
// Why a built asset file did not decode: `DecodeError` = the kind the reader expected, the place
// of the fault (`DecodeAt`) and its cause (`DecodeFault`). Every reader of built files returns it;
// the manifest and the asset loader carry it into reports through its JSON form:
//
//   {"kind": "mesh", "at": {"Section": 2}, "fault": {"Ktx2": {"Zstd": {"level": 0}}}}
//
// Enumerations are written as the variant's name for a variant without data, {name: value} for a
// variant holding one unnamed value, and {name: {fields in order}} for named fields.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "vey-asset/src/describe.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/texture_encoding.hpp"

namespace vey_asset::error {

using describe::field;

// Why a root record did not decode.
//   End: the root bytes ended before the value was complete.
//   Refused: a value was read whole but its own rule refused it (a checked constructor, a ranged
//     number, an enumeration index past the last variant, a zero where non-zero is required).
//   Malformed: any other encoding error (an overlong or overflowing varint, an option or bool byte
//     other than 0 or 1, text that isn't UTF-8).
enum class RootFault : std::uint8_t { End, Refused, Malformed };
[[nodiscard]] std::string json_of(RootFault fault);
[[nodiscard]] std::string debug_of(RootFault fault);

// Where a fault lies.
namespace at {
// The header, the section table or the file's overall length.
struct Header {
  static constexpr std::string_view name = "Header";
  bool operator==(const Header&) const = default;
};
// The root record.
struct Root {
  static constexpr std::string_view name = "Root";
  bool operator==(const Root&) const = default;
};
// One section, by its index in the section table.
struct Section {
  static constexpr std::string_view name = "Section";
  std::uint16_t value;
  bool operator==(const Section&) const = default;
};
// A content check that runs after every part was read.
struct Checks {
  static constexpr std::string_view name = "Checks";
  bool operator==(const Checks&) const = default;
};
}  // namespace at
using DecodeAt = std::variant<at::Header, at::Root, at::Section, at::Checks>;

// Why a KTX2 texture was refused.
namespace ktx2_fault {
// The container, its header, its descriptor or its level index is not the accepted kind.
struct Header {
  static constexpr std::string_view name = "Header";
  bool operator==(const Header&) const = default;
};
// The Vulkan format is none of the eight encodings.
struct Format {
  static constexpr std::string_view name = "Format";
  std::uint32_t vk_format;
  auto fields() const { return std::tuple{field("vk_format", vk_format)}; }
  bool operator==(const Format&) const = default;
};
// The level count is 0 or above the full chain's length.
struct Levels {
  static constexpr std::string_view name = "Levels";
  std::uint32_t found;
  std::uint32_t expected;
  auto fields() const { return std::tuple{field("found", found), field("expected", expected)}; }
  bool operator==(const Levels&) const = default;
};
// The size breaks the texture's invariants (zero, above 8192, or not a whole number of blocks).
struct Size {
  static constexpr std::string_view name = "Size";
  std::uint32_t width;
  std::uint32_t height;
  auto fields() const { return std::tuple{field("width", width), field("height", height)}; }
  bool operator==(const Size&) const = default;
};
// A level holds another number of bytes than its size is due.
struct LevelBytes {
  static constexpr std::string_view name = "LevelBytes";
  std::uint32_t level;
  std::uint64_t bytes;
  std::uint64_t expected;
  auto fields() const {
    return std::tuple{field("level", level), field("bytes", bytes), field("expected", expected)};
  }
  bool operator==(const LevelBytes&) const = default;
};
// A level did not decompress (damaged data, or output that would not fit its due size).
struct Zstd {
  static constexpr std::string_view name = "Zstd";
  std::uint32_t level;
  auto fields() const { return std::tuple{field("level", level)}; }
  bool operator==(const Zstd&) const = default;
};
}  // namespace ktx2_fault
using Ktx2Fault = std::variant<ktx2_fault::Header, ktx2_fault::Format, ktx2_fault::Levels,
                               ktx2_fault::Size, ktx2_fault::LevelBytes, ktx2_fault::Zstd>;

// The cause of a decode failure.
namespace fault {
// The first seven bytes are not the magic.
struct Magic {
  static constexpr std::string_view name = "Magic";
  bool operator==(const Magic&) const = default;
};
// The container's version is not 1.
struct Version {
  static constexpr std::string_view name = "Version";
  std::uint16_t found;
  std::uint16_t expected;
  auto fields() const { return std::tuple{field("found", found), field("expected", expected)}; }
  bool operator==(const Version&) const = default;
};
// The kind byte differs from the reader's kind (the error's `kind` stays the expected one).
struct WrongKind {
  static constexpr std::string_view name = "WrongKind";
  std::uint8_t found;
  auto fields() const { return std::tuple{field("found", found)}; }
  bool operator==(const WrongKind&) const = default;
};
// The file is shorter than a part it declares; `needed` is 2^64 − 1 when the end overflows.
struct Truncated {
  static constexpr std::string_view name = "Truncated";
  std::uint64_t needed;
  std::uint64_t held;
  auto fields() const { return std::tuple{field("needed", needed), field("held", held)}; }
  bool operator==(const Truncated&) const = default;
};
// Bytes are left over: after the last section (at Header: used = its end, held = file length) or
// after the root record (at Root: used = root bytes consumed, held = root length).
struct Trailing {
  static constexpr std::string_view name = "Trailing";
  std::uint64_t used;
  std::uint64_t held;
  auto fields() const { return std::tuple{field("used", used), field("held", held)}; }
  bool operator==(const Trailing&) const = default;
};
// The section count is not the one the reader requires (`found` capped at 65535).
struct Sections {
  static constexpr std::string_view name = "Sections";
  std::uint16_t found;
  std::uint16_t expected;
  auto fields() const { return std::tuple{field("found", found), field("expected", expected)}; }
  bool operator==(const Sections&) const = default;
};
// A section's length is not a multiple of its element's size.
struct SectionLength {
  static constexpr std::string_view name = "SectionLength";
  std::uint64_t length;
  std::uint32_t element;
  auto fields() const { return std::tuple{field("length", length), field("element", element)}; }
  bool operator==(const SectionLength&) const = default;
};
// The root record did not decode.
struct Root {
  static constexpr std::string_view name = "Root";
  RootFault value;
  bool operator==(const Root&) const = default;
};
// A texture section is not an acceptable KTX2 texture.
struct Ktx2 {
  static constexpr std::string_view name = "Ktx2";
  Ktx2Fault value;
  bool operator==(const Ktx2&) const = default;
};
// A field's rock placement names a rock kind past the field's list of rock asset names.
struct RockKind {
  static constexpr std::string_view name = "RockKind";
  std::uint32_t rock;
  std::uint16_t kind;
  auto fields() const { return std::tuple{field("rock", rock), field("kind", kind)}; }
  bool operator==(const RockKind&) const = default;
};
// No reader in this system raises CollisionPosition, NoTriangles, CollisionIndex or
// OpenCollision; they exist so that every report of the asset tools reads the same.
struct CollisionPosition {
  static constexpr std::string_view name = "CollisionPosition";
  std::uint32_t position;
  auto fields() const { return std::tuple{field("position", position)}; }
  bool operator==(const CollisionPosition&) const = default;
};
struct NoTriangles {
  static constexpr std::string_view name = "NoTriangles";
  bool operator==(const NoTriangles&) const = default;
};
struct CollisionIndex {
  static constexpr std::string_view name = "CollisionIndex";
  std::uint32_t triangle;
  std::uint32_t index;
  auto fields() const { return std::tuple{field("triangle", triangle), field("index", index)}; }
  bool operator==(const CollisionIndex&) const = default;
};
// An impostor texture does not have the side its grid needs.
struct ImpostorTarget {
  static constexpr std::string_view name = "ImpostorTarget";
  std::uint32_t target;
  std::array<std::uint32_t, 2> size;
  std::uint32_t expected;
  auto fields() const {
    return std::tuple{field("target", target), field("size", size), field("expected", expected)};
  }
  bool operator==(const ImpostorTarget&) const = default;
};
// An impostor texture's level count differs from what its side needs.
struct ImpostorLevels {
  static constexpr std::string_view name = "ImpostorLevels";
  std::uint32_t target;
  std::uint32_t levels;
  std::uint32_t expected;
  auto fields() const {
    return std::tuple{field("target", target), field("levels", levels), field("expected", expected)};
  }
  bool operator==(const ImpostorLevels&) const = default;
};
// An impostor's bounding sphere is not finite or its radius not positive.
struct ImpostorSphere {
  static constexpr std::string_view name = "ImpostorSphere";
  std::array<float, 3> centre;
  float radius;
  auto fields() const { return std::tuple{field("centre", centre), field("radius", radius)}; }
  bool operator==(const ImpostorSphere&) const = default;
};
// A smoke file's count of frame runs is not between 1 and 8.
struct Sequences {
  static constexpr std::string_view name = "Sequences";
  std::uint32_t count;
  auto fields() const { return std::tuple{field("count", count)}; }
  bool operator==(const Sequences&) const = default;
};
struct OpenCollision {
  static constexpr std::string_view name = "OpenCollision";
  std::uint32_t open_edges;
  auto fields() const { return std::tuple{field("open_edges", open_edges)}; }
  bool operator==(const OpenCollision&) const = default;
};
// A texture's encoding is not the one its slot requires.
struct Encoding {
  static constexpr std::string_view name = "Encoding";
  std::uint16_t texture;
  texture::TextureEncoding encoding;
  auto fields() const { return std::tuple{field("texture", texture), field("encoding", encoding)}; }
  bool operator==(const Encoding&) const = default;
};
// A smoke file's density and normal textures differ in size.
struct SmokeSize {
  static constexpr std::string_view name = "SmokeSize";
  std::array<std::uint32_t, 2> density;
  std::array<std::uint32_t, 2> normal;
  auto fields() const { return std::tuple{field("density", density), field("normal", normal)}; }
  bool operator==(const SmokeSize&) const = default;
};
}  // namespace fault

// FIXME: the mesh reader adds `Mesh` (a MeshFault) and the field reader `SpawnNearEdge` (a
// FieldSpawn and its depth) with their own types, between SectionLength/Ktx2 and RockKind's
// neighbours; the JSON form names variants, so their place in this list does not matter.
using DecodeFault =
    std::variant<fault::Magic, fault::Version, fault::WrongKind, fault::Truncated, fault::Trailing,
                 fault::Sections, fault::SectionLength, fault::Root, fault::Ktx2, fault::RockKind,
                 fault::CollisionPosition, fault::NoTriangles, fault::CollisionIndex,
                 fault::ImpostorTarget, fault::ImpostorLevels, fault::ImpostorSphere,
                 fault::Sequences, fault::OpenCollision, fault::Encoding, fault::SmokeSize>;

struct DecodeError {
  static constexpr std::string_view name = "DecodeError";
  file::FileKind kind;  // the kind the reader expected, also when the file carries another
  DecodeAt at;
  DecodeFault fault;
  auto fields() const {
    return std::tuple{field("kind", kind), field("at", at), field("fault", fault)};
  }
  bool operator==(const DecodeError&) const = default;
};

// JSON: {"kind": …, "at": …, "fault": …} (the record itself is not wrapped in its name).
[[nodiscard]] describe::Json json_of(const DecodeError& error);

}  // namespace vey_asset::error
