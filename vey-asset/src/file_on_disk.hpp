#pragma once
// A built file taken from disk part by part, for readers that put a large section straight into
// the storage that keeps it (the kernel's copy is then the only one) instead of reading the file
// whole into a buffer and copying the section out of it.
//
//   const DiskFile file = VEY_TRY(DiskFile::open(path));
//   const Layout layout = VEY_TRY(file.layout(FileKind::Mesh, scratch));  // header, table, root
//   VEY_TRY(file.read_part(layout.sections[0], FileKind::Mesh, 0, vertex_bytes));
//
// Every check of `file::read` is made on the layout, with the same error, before any section is
// read. A file that shrinks while it is read gives `Truncated` where its bytes ran out; one that
// grows is read to the size it had when it was opened.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <variant>
#include <vector>

#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file.hpp"
#include "vey-common/src/error/file_error.hpp"
#include "vey-common/src/file_descriptor.hpp"

namespace vey_asset::file {

// Why a file on disk gave no value: it cannot be opened, sized or read (`FileError`, operation
// Read), or its bytes do not decode (the `DecodeError` its reader gives for the same bytes held in
// memory).
using ReadError = std::variant<vey_common::error::FileError, DecodeError>;

class DiskFile {
 public:
  [[nodiscard]] static std::expected<DiskFile, vey_common::error::FileError> open(std::filesystem::path path);

  // The size the file had when it was opened.
  [[nodiscard]] std::uint64_t size() const { return size_; }

  // Reads the header, the section table and the root into `head` (resized to hold just them) and
  // checks the container as `file::read` does; a file of another kind is `WrongKind`.
  [[nodiscard]] std::expected<Layout, ReadError> layout(FileKind kind, std::vector<std::uint8_t>& head) const;

  // Reads the bytes of `part` (section `index` of a file of `kind`) into `into`, which holds
  // exactly `part.length` bytes.
  [[nodiscard]] std::expected<void, ReadError> read_part(const Extent& part, FileKind kind, std::uint16_t index,
                                                         std::span<std::uint8_t> into) const;

 private:
  DiskFile(std::filesystem::path path, vey_common::FileDescriptor descriptor, std::uint64_t size)
      : path_(std::move(path)), descriptor_(std::move(descriptor)), size_(size) {}

  // Reads from `at` until `into` is full or the file ends: the count read.
  [[nodiscard]] std::expected<std::size_t, vey_common::error::FileError> read_at(
      std::uint64_t at, std::span<std::uint8_t> into) const;

  std::filesystem::path path_;
  vey_common::FileDescriptor descriptor_;
  std::uint64_t size_;
};

}  // namespace vey_asset::file
