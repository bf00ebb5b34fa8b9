/*
 * Maps a `FileOp` to its text by indexing a table kept in the enum's declaration order; a value
 * past the table gives "?".
 */
#include "vey-common/src/error/file_error.hpp"

#include <array>

namespace vey_common::error {

std::string_view name(FileOp op) noexcept {
  static constexpr std::array<std::string_view, 8> kNames = {"Create", "CreateDir", "Lock",   "Read",
                                                             "ReadDir", "Write",    "Rename", "Delete"};
  const auto index = static_cast<std::size_t>(op);
  return index < kNames.size() ? kNames[index] : std::string_view("?");
}

}  // namespace vey_common::error
