/*
 * Reads and writes small TOML files and words the refusals that records give. A read goes from raw
 * bytes through a UTF-8 check to the TOML parser, and each stage reports its own kind of
 * ReadFailure, while an absent file comes through as an empty optional. Places taken from TOML
 * nodes, keys and parse errors all pass through one conversion, so they are at least 1.
 */
#include "vey-client/src/data_file/data_file.hpp"
#include "vey-client/src/data_file/read.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include <fmt/format.h>

#include "vey-common/src/text/text.hpp"
#include "vey-common/src/text/utf8.hpp"
#include "vey-common/src/whole_file.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_client::data_file {

namespace {

using vey_common::error::IoFailure;

std::uint32_t position(toml::source_index index) {
  // A node without a place has index 0; the document's start stands for it.
  if (index == 0) return 1;
  // Clamped rather than cut off, so an index too large for 32 bits can't wrap round to a small,
  // misleading place.
  return index > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(index);
}

std::string_view type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "datetime";
    case toml::node_type::none: break;
  }
  return "nothing";
}

// Two names a and b come out as `a`, `b`; an empty list gives an empty text.
std::string listed(std::initializer_list<std::string_view> names) {
  std::string out;
  for (const auto name : names) {
    if (!out.empty()) out += ", ";
    out += fmt::format("`{}`", name);
  }
  return out;
}

// Reads the whole file; "not found" is an absent file.
std::expected<std::optional<std::string>, IoFailure> read_bytes(const std::filesystem::path& path) {
  // A folder in the file's place opens without error here and fails at the first read instead.
  // O_CLOEXEC keeps the descriptor from leaking into a program started by exec in the meantime.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int number = errno;
    // Only ENOENT counts as absent; any other error, such as a missing permission, must reach the
    // caller as a failure so that it isn't taken for a file that was never written.
    if (number == ENOENT) return std::optional<std::string>{};
    return std::unexpected(IoFailure::os(number));
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal came before any byte was read, so the same read is tried again and nothing is
      // lost.
      if (errno == EINTR) continue;
      // Saved before close, which may set errno itself and hide the read's error.
      const int number = errno;
      ::close(fd);
      return std::unexpected(IoFailure::os(number));
    }
    if (n == 0) break;
    // A read may return fewer bytes than the buffer holds, so just n bytes are taken and a short
    // read doesn't end the loop.
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>{std::move(bytes)};
}

}  // namespace

Refusal Refusal::at(std::string message, const toml::node& node) {
  const auto& begin = node.source().begin;
  return Refusal{std::move(message), position(begin.line), position(begin.column)};
}

Refusal Refusal::at(std::string message, const toml::key& key) {
  const auto& begin = key.source().begin;
  return Refusal{std::move(message), position(begin.line), position(begin.column)};
}

Refusal invalid_type(const toml::node& node, std::string_view expected) {
  return Refusal::at(fmt::format("invalid type: {}, expected {}", type_name(node), expected), node);
}

Refusal unknown_field(const toml::key& key, std::initializer_list<std::string_view> fields) {
  return Refusal::at(fmt::format("unknown field `{}`, expected one of {}", key.str(), listed(fields)), key);
}

Refusal unknown_variant(const toml::node& node, std::string_view given, std::initializer_list<std::string_view> variants) {
  return Refusal::at(fmt::format("unknown variant `{}`, expected one of {}", given, listed(variants)), node);
}

Refusal missing_field(const toml::node& document, std::string_view field) {
  (void)document;  // a missing key has no place of its own: the document's start
  return Refusal{fmt::format("missing field `{}`", field), 1, 1};
}

std::expected<std::optional<std::string>, ReadFailure> read_text(const std::filesystem::path& path) {
  auto bytes = VEY_TRY(read_bytes(path), [](auto&& error) { return ReadFailure{read_failure::Read{std::move(error)}}; });
  if (!bytes) return std::optional<std::string>{};
  const std::string& text = *bytes;
  if (const std::size_t bad = vey_common::text::first_invalid_utf8(text); bad != text.size()) {
    // The offset was found in the original bytes but is used in the lossy text. That works because
    // everything before the first bad byte is valid and stays unchanged there.
    const auto place = vey_common::text::line_column(vey_common::text::lossy_utf8(text), bad);
    return std::unexpected(ReadFailure{read_failure::NotUtf8{place.line, place.column}});
  }
  return bytes;
}

std::expected<toml::table, ReadFailure> parse_document(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    // toml++ counts columns in code points, which is what we report.
    const auto& begin = error.source().begin;
    // The description is a view into the exception, so it is copied before the exception goes away
    // with this block.
    return std::unexpected(
        ReadFailure{read_failure::Parse{position(begin.line), position(begin.column), std::string(error.description())}});
  }
}

std::expected<void, WriteFailure> write_text(const std::filesystem::path& path, std::string_view text) {
  VEY_TRY(vey_common::whole_file::write(path, [&](vey_common::whole_file::Writer& out) { return out.write(text); }),
          [](auto&& error) { return WriteFailure{write_failure::Write{IoFailure::of(error)}}; });
  return {};
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, the bytes of non-ASCII characters are negative and would pass for
    // control characters below 0x20. As unsigned values they reach the last branch and are copied
    // unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (u < 0x20 || u == 0x7f) {
      // TOML forbids most raw control characters in a basic string. A newline, 0x0A, becomes a
      // backslash, a "u" and 000A; a tab takes this form too, though TOML would allow it raw.
      out += fmt::format("\\u{:04X}", u);
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace vey_client::data_file
