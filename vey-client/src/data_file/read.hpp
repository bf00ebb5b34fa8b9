// Reading a record's file: its text, parsed as TOML and handed to the record (data_file.hpp).
// Apart from data_file.hpp because it needs the whole TOML library, which the many files that
// only see a record's declaration do not.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "vey-common/src/text/toml.hpp"

#include "vey-client/src/data_file/data_file.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_client::data_file {

// The TOML document of `text`, or `Parse` with the reader's message and the place of its span.
[[nodiscard]] std::expected<toml::table, ReadFailure> parse_document(std::string_view text);

template <class T>
[[nodiscard]] std::expected<std::optional<T>, ReadFailure> read(const std::filesystem::path& path) {
  const auto text = VEY_TRY(read_text(path));
  if (!text) return std::optional<T>{};
  const auto document = VEY_TRY(parse_document(*text));
  auto record = T::from_toml(document);
  if (!record) {
    return std::unexpected(ReadFailure{read_failure::Parse{record.error().line, record.error().column,
                                                           std::move(record.error().message)}});
  }
  return std::optional<T>{std::move(*record)};
}

}  // namespace vey_client::data_file
