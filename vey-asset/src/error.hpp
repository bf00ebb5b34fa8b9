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

#include "vey-common/src/error/describe.hpp"
#include "vey-asset/src/field_spawn.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/mesh_fault.hpp"
#include "vey-asset/src/texture_encoding.hpp"

namespace vey_asset::error {

// Why a root record did not decode.
//   End: the root bytes ended before the value was complete.
//   Refused: a value was read whole but its own rule refused it (a checked constructor, a ranged
//     number, an enumeration index past the last variant, a zero where non-zero is required).
//   Malformed: any other encoding error (an overlong or overflowing varint, an option or bool byte
//     other than 0 or 1, text that isn't UTF-8).
enum class RootFault : std::uint8_t { End, Refused, Malformed };
[[nodiscard]] vey_common::error::describing::UnitVariant describe(RootFault fault);

// Where a fault lies.
namespace at {
// The header, the section table or the file's overall length.
struct Header {
  bool operator==(const Header&) const = default;
};
// The root record.
struct Root {
  bool operator==(const Root&) const = default;
};
// One section, by its index in the section table.
struct Section {
  std::uint16_t value;
  bool operator==(const Section&) const = default;
};
// A content check that runs after every part was read.
struct Checks {
  bool operator==(const Checks&) const = default;
};
}  // namespace at
using DecodeAt = std::variant<at::Header, at::Root, at::Section, at::Checks>;

// Why a KTX2 texture was refused.
namespace ktx2_fault {
// The container, its header, its descriptor or its level index is not the accepted kind.
struct Header {
  bool operator==(const Header&) const = default;
};
// The Vulkan format is none of the eight encodings.
struct Format {
  std::uint32_t vk_format;
  bool operator==(const Format&) const = default;
};
// The level count is 0 or above the full chain's length.
struct Levels {
  std::uint32_t found;
  std::uint32_t expected;
  bool operator==(const Levels&) const = default;
};
// The size breaks the texture's invariants (zero, above 8192, or not a whole number of blocks).
struct Size {
  std::uint32_t width;
  std::uint32_t height;
  bool operator==(const Size&) const = default;
};
// A level holds another number of bytes than its size is due.
struct LevelBytes {
  std::uint32_t level;
  std::uint64_t bytes;
  std::uint64_t expected;
  bool operator==(const LevelBytes&) const = default;
};
// A level did not decompress (damaged data, or output that would not fit its due size).
struct Zstd {
  std::uint32_t level;
  bool operator==(const Zstd&) const = default;
};
}  // namespace ktx2_fault
using Ktx2Fault = std::variant<ktx2_fault::Header, ktx2_fault::Format, ktx2_fault::Levels,
                               ktx2_fault::Size, ktx2_fault::LevelBytes, ktx2_fault::Zstd>;

// The cause of a decode failure.
namespace fault {
// The first seven bytes are not the magic.
struct Magic {
  bool operator==(const Magic&) const = default;
};
// The container's version is not 1.
struct Version {
  std::uint16_t found;
  std::uint16_t expected;
  bool operator==(const Version&) const = default;
};
// The kind byte differs from the reader's kind (the error's `kind` stays the expected one).
struct WrongKind {
  std::uint8_t found;
  bool operator==(const WrongKind&) const = default;
};
// The file is shorter than a part it declares; `needed` is 2^64 − 1 when the end overflows.
struct Truncated {
  std::uint64_t needed;
  std::uint64_t held;
  bool operator==(const Truncated&) const = default;
};
// Bytes are left over: after the last section (at Header: used = its end, held = file length) or
// after the root record (at Root: used = root bytes consumed, held = root length).
struct Trailing {
  std::uint64_t used;
  std::uint64_t held;
  bool operator==(const Trailing&) const = default;
};
// The section count is not the one the reader requires (`found` capped at 65535).
struct Sections {
  std::uint16_t found;
  std::uint16_t expected;
  bool operator==(const Sections&) const = default;
};
// A section's length is not a multiple of its element's size.
struct SectionLength {
  std::uint64_t length;
  std::uint32_t element;
  bool operator==(const SectionLength&) const = default;
};
// The root record did not decode.
struct Root {
  RootFault value;
  bool operator==(const Root&) const = default;
};
// A texture section is not an acceptable KTX2 texture.
struct Ktx2 {
  Ktx2Fault value;
  bool operator==(const Ktx2&) const = default;
};
// A mesh failed a content check.
struct Mesh {
  MeshFault value;
  bool operator==(const Mesh&) const = default;
};
// A field's rock placement names a rock kind past the field's list of rock asset names.
struct RockKind {
  std::uint32_t rock;
  std::uint16_t kind;
  bool operator==(const RockKind&) const = default;
};
// A field's spawn place lies closer to the play area's edge than a spawn may (negative outside).
struct SpawnNearEdge {
  field::FieldSpawn spawn;
  float depth_m;
  bool operator==(const SpawnNearEdge&) const = default;
};
// No reader in this system raises CollisionPosition, NoTriangles, CollisionIndex or
// OpenCollision; they exist so that every report of the asset tools reads the same.
struct CollisionPosition {
  std::uint32_t position;
  bool operator==(const CollisionPosition&) const = default;
};
struct NoTriangles {
  bool operator==(const NoTriangles&) const = default;
};
struct CollisionIndex {
  std::uint32_t triangle;
  std::uint32_t index;
  bool operator==(const CollisionIndex&) const = default;
};
// An impostor texture does not have the side its grid needs.
struct ImpostorTarget {
  std::uint32_t target;
  std::array<std::uint32_t, 2> size;
  std::uint32_t expected;
  bool operator==(const ImpostorTarget&) const = default;
};
// An impostor texture's level count differs from what its side needs.
struct ImpostorLevels {
  std::uint32_t target;
  std::uint32_t levels;
  std::uint32_t expected;
  bool operator==(const ImpostorLevels&) const = default;
};
// An impostor's bounding sphere is not finite or its radius not positive.
struct ImpostorSphere {
  std::array<float, 3> centre;
  float radius;
  bool operator==(const ImpostorSphere&) const = default;
};
// A smoke file's count of frame runs is not between 1 and 8.
struct Sequences {
  std::uint32_t count;
  bool operator==(const Sequences&) const = default;
};
struct OpenCollision {
  std::uint32_t open_edges;
  bool operator==(const OpenCollision&) const = default;
};
// A texture's encoding is not the one its slot requires.
struct Encoding {
  std::uint16_t texture;
  texture::TextureEncoding encoding;
  bool operator==(const Encoding&) const = default;
};
// A smoke file's density and normal textures differ in size.
struct SmokeSize {
  std::array<std::uint32_t, 2> density;
  std::array<std::uint32_t, 2> normal;
  bool operator==(const SmokeSize&) const = default;
};
}  // namespace fault

using DecodeFault =
    std::variant<fault::Magic, fault::Version, fault::WrongKind, fault::Truncated, fault::Trailing,
                 fault::Sections, fault::SectionLength, fault::Root, fault::Ktx2, fault::Mesh,
                 fault::RockKind, fault::SpawnNearEdge,
                 fault::CollisionPosition, fault::NoTriangles, fault::CollisionIndex,
                 fault::ImpostorTarget, fault::ImpostorLevels, fault::ImpostorSphere,
                 fault::Sequences, fault::OpenCollision, fault::Encoding, fault::SmokeSize>;

struct DecodeError {
  file::FileKind kind;  // the kind the reader expected, also when the file carries another
  DecodeAt at;
  DecodeFault fault;
  bool operator==(const DecodeError&) const = default;
};

// The converter of a fault found by a kind's own checks, once the file read whole:
//   return VEY_TRY(make(…), error::at_checks(kind));
[[nodiscard]] inline auto at_checks(file::FileKind kind) {
  return [kind](DecodeFault&& fault) { return DecodeError{kind, at::Checks{}, std::move(fault)}; };
}

// The descriptions of the types above (JSON form and debug text).
namespace at {
[[nodiscard]] vey_common::error::describing::UnitVariant describe(const Header&);
[[nodiscard]] vey_common::error::describing::UnitVariant describe(const Root&);
[[nodiscard]] inline auto describe(const Section& s) {
  return vey_common::error::describing::newtype_variant("Section", s.value);
}
[[nodiscard]] vey_common::error::describing::UnitVariant describe(const Checks&);
}  // namespace at

namespace ktx2_fault {
using namespace vey_common::error::describing;
using vey_common::error::describing::field;  // not the namespace vey_asset::field
[[nodiscard]] inline auto describe(const Header&) { return unit_variant("Header"); }
[[nodiscard]] inline auto describe(const Format& f) {
  return variant("Format", field("vk_format", f.vk_format));
}
[[nodiscard]] inline auto describe(const Levels& f) {
  return variant("Levels", field("found", f.found), field("expected", f.expected));
}
[[nodiscard]] inline auto describe(const Size& f) {
  return variant("Size", field("width", f.width), field("height", f.height));
}
[[nodiscard]] inline auto describe(const LevelBytes& f) {
  return variant("LevelBytes", field("level", f.level), field("bytes", f.bytes),
                 field("expected", f.expected));
}
[[nodiscard]] inline auto describe(const Zstd& f) { return variant("Zstd", field("level", f.level)); }
}  // namespace ktx2_fault

namespace fault {
using namespace vey_common::error::describing;
using vey_common::error::describing::field;  // not the namespace vey_asset::field
[[nodiscard]] inline auto describe(const Magic&) { return unit_variant("Magic"); }
[[nodiscard]] inline auto describe(const Version& f) {
  return variant("Version", field("found", f.found), field("expected", f.expected));
}
[[nodiscard]] inline auto describe(const WrongKind& f) {
  return variant("WrongKind", field("found", f.found));
}
[[nodiscard]] inline auto describe(const Truncated& f) {
  return variant("Truncated", field("needed", f.needed), field("held", f.held));
}
[[nodiscard]] inline auto describe(const Trailing& f) {
  return variant("Trailing", field("used", f.used), field("held", f.held));
}
[[nodiscard]] inline auto describe(const Sections& f) {
  return variant("Sections", field("found", f.found), field("expected", f.expected));
}
[[nodiscard]] inline auto describe(const SectionLength& f) {
  return variant("SectionLength", field("length", f.length), field("element", f.element));
}
[[nodiscard]] inline auto describe(const Root& f) { return newtype_variant("Root", f.value); }
[[nodiscard]] inline auto describe(const Ktx2& f) { return newtype_variant("Ktx2", f.value); }
[[nodiscard]] inline auto describe(const Mesh& f) { return newtype_variant("Mesh", f.value); }
[[nodiscard]] inline auto describe(const RockKind& f) {
  return variant("RockKind", field("rock", f.rock), field("kind", f.kind));
}
[[nodiscard]] inline auto describe(const SpawnNearEdge& f) {
  return variant("SpawnNearEdge", field("spawn", f.spawn), field("depth_m", f.depth_m));
}
[[nodiscard]] inline auto describe(const CollisionPosition& f) {
  return variant("CollisionPosition", field("position", f.position));
}
[[nodiscard]] inline auto describe(const NoTriangles&) { return unit_variant("NoTriangles"); }
[[nodiscard]] inline auto describe(const CollisionIndex& f) {
  return variant("CollisionIndex", field("triangle", f.triangle), field("index", f.index));
}
[[nodiscard]] inline auto describe(const ImpostorTarget& f) {
  return variant("ImpostorTarget", field("target", f.target), field("size", f.size),
                 field("expected", f.expected));
}
[[nodiscard]] inline auto describe(const ImpostorLevels& f) {
  return variant("ImpostorLevels", field("target", f.target), field("levels", f.levels),
                 field("expected", f.expected));
}
[[nodiscard]] inline auto describe(const ImpostorSphere& f) {
  return variant("ImpostorSphere", field("centre", f.centre), field("radius", f.radius));
}
[[nodiscard]] inline auto describe(const Sequences& f) {
  return variant("Sequences", field("count", f.count));
}
[[nodiscard]] inline auto describe(const OpenCollision& f) {
  return variant("OpenCollision", field("open_edges", f.open_edges));
}
[[nodiscard]] inline auto describe(const Encoding& f) {
  return variant("Encoding", field("texture", f.texture), field("encoding", f.encoding));
}
[[nodiscard]] inline auto describe(const SmokeSize& f) {
  return variant("SmokeSize", field("density", f.density), field("normal", f.normal));
}
}  // namespace fault

// JSON: {"kind": …, "at": …, "fault": …}.
[[nodiscard]] inline auto describe(const DecodeError& e) {
  using namespace vey_common::error::describing;
  using vey_common::error::describing::field;  // not the namespace vey_asset::field
  return record("DecodeError", field("kind", e.kind), field("at", e.at), field("fault", e.fault));
}

}  // namespace vey_asset::error
