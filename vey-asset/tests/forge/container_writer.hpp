#pragma once
// Writes built-file containers, sound or damaged on purpose.
//
//   auto bytes = ContainerSpec{.kind = 6, .root = root, .sections = {sky}}.write();
//   ContainerSpec spec{...};
//   spec.forged_lengths = {{0, UINT64_MAX}};   // section 0's table entry lies
//   spec.trailing = {0};                        // one byte too many
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "vey-asset/tests/forge/bytes.hpp"

namespace vey_asset::forge {

struct ContainerSpec {
  std::uint8_t kind = 0;
  Bytes root;
  std::vector<Bytes> sections;

  // Ways to damage the file.
  std::optional<Bytes> magic;                       // replaces the seven magic bytes
  std::uint16_t version = 1;
  std::optional<std::uint16_t> section_count;       // the count written, whatever `sections` holds
  std::optional<std::uint32_t> root_length;         // the root length written
  std::map<std::size_t, std::uint64_t> forged_lengths;  // table entries that lie
  std::uint8_t padding = 0;                         // the value of skipped padding bytes
  Bytes trailing;                                   // bytes after the last section
  std::optional<std::size_t> truncate_to;           // cut the finished file

  [[nodiscard]] Bytes write() const;
};

}  // namespace vey_asset::forge
