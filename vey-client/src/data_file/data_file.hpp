// The client's small TOML files in the data folder: read whole, written whole.
//
//   auto read = data_file::read<SettingsFile>(dir / kSettingsFile);   // data_file/read.hpp
//   if (!read) ...                  // ReadFailure: Read, NotUtf8 or Parse
//   else if (!*read) ...            // no file: the record's defaults
//   auto written = data_file::write(path, record);   // through "<name>.part", never half-written
//
// A record takes part with
//   static std::expected<T, Refusal> from_toml(const toml::table& document);
//   std::string toml_text() const;
// and decides itself how strict it is (unknown keys refused or passed over).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vey-common/src/text/toml_fwd.hpp"

#include "vey-client/src/data_file/failure.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_client::data_file {

// A record's refusal of a parsed document: its words, and where in the text the fault starts.
struct Refusal {
  std::string message;
  std::uint32_t line = 1;
  std::uint32_t column = 1;

  // At the start of `node`'s text (the document's start when the node has no place).
  [[nodiscard]] static Refusal at(std::string message, const toml::node& node);
  [[nodiscard]] static Refusal at(std::string message, const toml::key& key);
};

// The texts records refuse with, naming what they expected ("struct SettingsFile", "enum Graphics").
[[nodiscard]] Refusal invalid_type(const toml::node& node, std::string_view expected);
[[nodiscard]] Refusal unknown_field(const toml::key& key, std::initializer_list<std::string_view> fields);
[[nodiscard]] Refusal unknown_variant(const toml::node& node, std::string_view given,
                                      std::initializer_list<std::string_view> variants);
[[nodiscard]] Refusal missing_field(const toml::node& document, std::string_view field);

// The text of the file as UTF-8: nothing when absent, else `Read` or `NotUtf8`.
[[nodiscard]] std::expected<std::optional<std::string>, ReadFailure> read_text(const std::filesystem::path& path);
// Writes `text` whole at `path` through its ".part" sibling; on failure the sibling is gone and the
// old file untouched.
[[nodiscard]] std::expected<void, WriteFailure> write_text(const std::filesystem::path& path, std::string_view text);

template <class T>
[[nodiscard]] std::expected<void, WriteFailure> write(const std::filesystem::path& path, const T& record) {
  return write_text(path, record.toml_text());
}

// A TOML basic string holding `text` (quotes and escapes included).
[[nodiscard]] std::string quoted(std::string_view text);

}  // namespace vey_client::data_file
