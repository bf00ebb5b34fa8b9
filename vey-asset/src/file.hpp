#pragma once
// The container every built asset file shares, and the generic steps of its readers.
//
// Byte layout (integers little-endian):
//   0   7    magic 89 56 45 59 0D 0A 1A
//   7   1    kind byte (must be the reader's kind)
//   8   2    version (must be 1)
//   10  2    section count n
//   12  4    root length r
//   16  8n   section lengths (u64 each)
//   16+8n r  the root record, in the compact root encoding
//   then each section at the next multiple of 16 (from the file's first byte) after the previous
//   section's end (the root's, for section 0); padding is skipped unread; the file ends exactly
//   where the last section ends (with no sections, where the root ends).
//
// Readers work on a complete file held in memory and never look past its end. `Parts` and
// `Section` borrow the file's bytes: they live only while those bytes do.
//
//   auto parts = file::read(bytes, FileKind::Sky);
//   auto [sky] = VEY_TRY(parts->textures<1>());
#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/root.hpp"
#include "vey-asset/src/texture.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_asset::file {

using error::DecodeError;

inline constexpr std::array<std::uint8_t, 7> kMagic{0x89, 0x56, 0x45, 0x59, 0x0D, 0x0A, 0x1A};
inline constexpr std::uint16_t kContainerVersion = 1;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint64_t kSectionAlignment = 16;

// Whether a kind's textures store their levels zstd-compressed (sky and smoke only).
[[nodiscard]] bool zstd_textures(FileKind kind);

struct Section {
  std::span<const std::uint8_t> bytes;
  std::uint16_t index;
  FileKind kind;

  // The section read as a KTX2 texture, zstd levels exactly for the kinds that use them;
  // a refusal is `Ktx2` at this section.
  [[nodiscard]] std::expected<texture::Texture, DecodeError> texture() const;
};

struct Parts {
  std::vector<Section> sections;
  std::span<const std::uint8_t> root_bytes;
  FileKind kind;

  // Decodes the whole root as one T; a decoding failure is `Root` at Root, left-over bytes
  // `Trailing` at Root.
  template <class T>
  [[nodiscard]] std::expected<T, DecodeError> root() const {
    root::Reader reader(root_bytes);
    T value = VEY_TRY(reader.read<T>(), [this](error::RootFault&& fault) { return root_fault(std::move(fault)); });
    if (reader.remaining() != 0) return std::unexpected(root_trailing(reader.consumed()));
    return value;
  }

  // Exactly N sections, each read as a texture, in section order.
  template <std::size_t N>
  [[nodiscard]] std::expected<std::array<texture::Texture, N>, DecodeError> textures() const {
    if (sections.size() != N) return std::unexpected(section_count(N));
    return read_textures(std::make_index_sequence<N>{});
  }

  [[nodiscard]] DecodeError root_fault(error::RootFault fault) const;
  [[nodiscard]] DecodeError root_trailing(std::size_t consumed) const;
  [[nodiscard]] DecodeError section_count(std::uint16_t expected) const;

 private:
  template <std::size_t... I>
  std::expected<std::array<texture::Texture, sizeof...(I)>, DecodeError> read_textures(
      std::index_sequence<I...>) const {
    std::array<std::optional<texture::Texture>, sizeof...(I)> read;
    for (std::size_t i = 0; i < sizeof...(I); ++i) read[i] = VEY_TRY(sections[i].texture());
    return std::array<texture::Texture, sizeof...(I)>{std::move(*read[I])...};
  }
};

// Reads the container of a file that must be of kind `expected`.
[[nodiscard]] std::expected<Parts, DecodeError> read(std::span<const std::uint8_t> bytes,
                                                     FileKind expected);

// Where a part of a file lies, in bytes from its first.
struct Extent {
  std::uint64_t start;
  std::uint64_t length;
  [[nodiscard]] std::uint64_t end() const { return start + length; }
};

// Where the root and every section of a file lie: what `read` finds before it takes any part.
struct Layout {
  Extent root;
  std::vector<Extent> sections;
};

// For a reader that takes a file from disk part by part (a section straight into the storage that
// keeps it) rather than whole:
//
//   read min(held, kHeaderSize) bytes          →  head_size(them, held) bytes in all
//   read the rest of those                     →  layout(head, held, kind)
//   read each part where the layout puts it
//
// `layout` makes every check of `read`, in the same order, with the same error: `held` is the
// file's size and `head` its first `head_size` bytes (header, section table and root).
[[nodiscard]] std::uint64_t head_size(std::span<const std::uint8_t> header, std::uint64_t held);
[[nodiscard]] std::expected<Layout, DecodeError> layout(std::span<const std::uint8_t> head, std::uint64_t held,
                                                        FileKind expected);

// The error of a file with `found` sections where `expected` are required (`Parts::section_count`).
[[nodiscard]] DecodeError section_count(FileKind kind, std::size_t found, std::uint16_t expected);

// The whole reader of a root-only file: read, require zero sections, decode the root.
template <class T>
[[nodiscard]] std::expected<T, DecodeError> decode_root(std::span<const std::uint8_t> bytes,
                                                        FileKind kind) {
  const Parts parts = VEY_TRY(read(bytes, kind));
  if (!parts.sections.empty()) return std::unexpected(parts.section_count(0));
  return parts.root<T>();
}

// A built-file type: names its kind and decodes a whole file of that kind.
template <class T>
concept BuiltFile = requires(std::span<const std::uint8_t> bytes) {
  { T::kKind } -> std::convertible_to<FileKind>;
  { T::decode(bytes) } -> std::same_as<std::expected<T, DecodeError>>;
};

}  // namespace vey_asset::file
