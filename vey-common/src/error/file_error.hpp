// `FileError`: a failed file operation, naming the file, the operation and the I/O failure.
// A file operation hands `FileError::at` to its error path so that every failure names both:
//
//     VEY_TRY(whole_file::write(path, fill), FileError::at(path, FileOp::Write));
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/io_failure.hpp"

namespace vey_common::error {

enum class FileOp : std::uint8_t { Create, CreateDir, Lock, Read, ReadDir, Write, Rename, Delete };

[[nodiscard]] std::string_view name(FileOp op) noexcept;

struct FileError {
  std::filesystem::path path;
  FileOp op = FileOp::Read;
  IoFailure source;

  // A converter from an I/O error to the `FileError` of `path` and `op` (the path is copied).
  [[nodiscard]] static auto at(const std::filesystem::path& path, FileOp op) {
    return [path, op](const std::error_code& error) { return FileError{path, op, IoFailure::of(error)}; };
  }
};

inline auto describe(FileOp op) { return describing::unit_variant(name(op)); }

inline auto describe(const FileError& e) {
  using namespace describing;
  return record("FileError", field("path", e.path), field("op", e.op), field("source", e.source));
}

}  // namespace vey_common::error
