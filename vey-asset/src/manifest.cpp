/*
 * Turns the manifest on disk, a single TOML file or a folder of them, into one map from asset and
 * file kind to content hash. Opening picks the form, reads each file whole, checks that it is
 * UTF-8, parses it, and compares the build identifier with the required stamp last, so a malformed
 * manifest is reported as such before a mismatch. Refusals raised while parsing carry a place in
 * the document and are flattened into text once the file's path is known. No state is shared
 * between calls; the first failure ends the opening and no partial manifest is returned.
 */
#include "vey-asset/src/manifest.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <fmt/format.h>
#include "vey-asset/src/prefault.hpp"
#include "vey-common/src/text/toml.hpp"

#include "vey-common/src/overloaded.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/text/text.hpp"

namespace vey_asset::manifest {
namespace {

namespace fs = std::filesystem;
using vey_common::error::FileOp;
using vey_common::error::IoFailure;

// [SECTION] Reading one manifest file

std::string_view type_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    // Dates, times and date-times share this one word.
    default: return "datetime";
  }
}

Place place_of(const toml::source_region& where) { return Place{where.begin.line, where.begin.column}; }

refusal::WrongType wrong_type(const toml::node& node, std::string_view expected) {
  return refusal::WrongType{std::string(type_name(node.type())), std::string(expected), place_of(node.source())};
}

// Looks up only `build` and `files`, so other top-level keys are ignored without a refusal.
// `build` is checked first: a document with a bad `build` and no `files` is refused for its
// `build`.
std::expected<Parsed, Refusal> parse_document(std::string_view text, const fs::path& path) {
  toml::table document;
  try {
    document = toml::parse(text, path.native());
  } catch (const toml::parse_error& error) {
    return std::unexpected(refusal::Syntax{std::string(error.description()), place_of(error.source())});
  }

  Parsed out;
  if (const toml::node* build = document.get("build")) {
    const auto* text_value = build->as_string();
    if (text_value == nullptr) return std::unexpected(wrong_type(*build, "a string"));
    // The cap counts bytes and is inclusive: 64 bytes pass, 65 are refused.
    if (text_value->get().size() > kBuildCap) return std::unexpected(refusal::PastCap{place_of(build->source())});
    out.build = text_value->get();
  }

  const toml::node* files = document.get("files");
  if (files == nullptr) return std::unexpected(refusal::MissingFiles{});
  const toml::table* assets = files->as_table();
  if (assets == nullptr) return std::unexpected(wrong_type(*files, "a table"));
  // toml++ keeps a table sorted by key, so with several bad entries the one reported is the first
  // in key order, not the first in the text.
  for (const auto& [asset_key, kinds_node] : *assets) {
    const auto asset = AssetName::make(asset_key.str());
    if (!asset) return std::unexpected(refusal::NotAnAssetName{place_of(asset_key.source())});
    const toml::table* kinds = kinds_node.as_table();
    if (kinds == nullptr) return std::unexpected(wrong_type(kinds_node, "a table"));
    for (const auto& [kind_key, hash_node] : *kinds) {
      const FileKind kind = VEY_TRY(file::kind_from_name(kind_key.str()), [&](file::UnknownKind&& refused) {
        return refusal::Kind{std::move(refused), place_of(kind_key.source())};
      });
      const auto* hash_text = hash_node.as_string();
      if (hash_text == nullptr) return std::unexpected(wrong_type(hash_node, "a string"));
      const ContentHash hash = VEY_TRY(ContentHash::from_text(hash_text->get()), [&](hash::NotAHash&& refused) {
        return refusal::Hash{refused, place_of(hash_node.source())};
      });
      out.files.emplace(std::pair{*asset, kind}, hash);
    }
  }
  return out;
}

// [SECTION] The folder form

struct Entry {
  std::string name;
  fs::path path;
};

// Lists the folder's entries without opening them. Subfolders are not filtered out here, so one
// fails later, when it is read as a file.
std::expected<std::vector<Entry>, ManifestError> list_entries(const fs::path& folder) {
  const auto failed = [&](const std::error_code& code) {
    return std::unexpected(ManifestError(
        manifest_error::File{FileError{folder, FileOp::ReadDir, IoFailure::of(code)}}));
  };
  std::error_code code;
  fs::directory_iterator it(folder, code);
  if (code) return failed(code);
  std::vector<Entry> kept;
  for (; it != fs::directory_iterator(); it.increment(code)) {
    const fs::path path = it->path();
    const std::string name = path.filename().native();
    // Checked before the skips below, so even a dot file with a name that is not UTF-8 fails the
    // whole listing.
    if (name.empty() || !vey_common::text::valid_utf8(name)) {
      return std::unexpected(ManifestError(manifest_error::NotUtf8Name{path}));
    }
    if (name.starts_with('.') || name.ends_with(kPreviewSuffix)) continue;
    kept.push_back({name, path});
  }
  // A failed increment turns the iterator into the end iterator, which ends the loop like a
  // finished listing; only `code` tells the two apart.
  if (code) return failed(code);
  // Directory order is unspecified. Sorting by name makes the same folder report the same first
  // failure on each run.
  std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return kept;
}

std::expected<Parsed, ManifestError> read_parsed(const fs::path& path) {
  const auto bytes = VEY_TRY(read_whole(path), [](FileError&& e) { return manifest_error::File{std::move(e)}; });
  return parse(path, bytes);
}

// The file name is the authority on the asset: the name itself must be a valid asset name, and
// each key inside must repeat it. A file with an empty `files` table passes and adds nothing.
std::expected<Files, ManifestError> read_folder(const fs::path& folder) {
  Files files;
  for (const Entry& entry : VEY_TRY(list_entries(folder))) {
    const auto asset = AssetName::make(entry.name);
    if (!asset) return std::unexpected(manifest_error::NotAnAssetName{entry.path, entry.name});
    Parsed parsed = VEY_TRY(read_parsed(entry.path));
    if (parsed.build) return std::unexpected(manifest_error::StampedEntry{entry.path, *parsed.build});
    for (const auto& [key, hash] : parsed.files) {
      if (key.first != *asset) return std::unexpected(manifest_error::OtherAsset{entry.path, key.first});
    }
    // `merge` moves the map nodes over without copying and would leave a key that is already
    // present where it is. The check above ties this file's keys to its own name, so files of
    // different assets cannot collide.
    files.merge(parsed.files);
  }
  return files;
}

}  // namespace

std::string message(const Refusal& refused) {
  // The TOML reader's way of naming a place.
  const auto at_place = [](std::string_view text, Place where) {
    if (where.line == 0) return std::string(text);
    return fmt::format("{} at line {}, column {}", text, where.line, where.column);
  };
  return std::visit(
      vey_common::Overloaded{
          [&](const refusal::Syntax& r) { return at_place(r.description, r.where); },
          [&](const refusal::WrongType& r) {
            return at_place(fmt::format("invalid type: {}, expected {}", r.found, r.expected), r.where);
          },
          [&](const refusal::PastCap& r) { return at_place(kTextPastCap, r.where); },
          [&](const refusal::MissingFiles&) { return std::string(kMissingFiles); },
          [&](const refusal::NotAnAssetName& r) { return at_place(kRefusedAssetName, r.where); },
          [&](const refusal::Kind& r) { return at_place(file::message(r.refused), r.where); },
          [&](const refusal::Hash& r) { return at_place(hash::message(r.refused), r.where); },
      },
      refused);
}

Stamp Stamp::of(bool required) {
  return required ? Stamp::required(BuildId::this_build()) : Stamp::unstamped();
}

// Presence matters as well as content: an unstamped requirement refuses even an empty `build`
// string, because the key is there.
bool Stamp::met_by(const std::optional<std::string>& found) const {
  if (!build_) return !found.has_value();
  return found.has_value() && *found == build_->text();
}

std::expected<std::vector<std::uint8_t>, FileError> read_whole(const fs::path& path) {
  std::vector<std::uint8_t> bytes;
  VEY_TRY(read_whole_into(path, bytes));
  return bytes;
}

std::expected<void, FileError> read_whole_into(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  const auto failed = [&](int number) {
    return std::unexpected(FileError{path, FileOp::Read, IoFailure::os(number)});
  };
  // Clearing drops the old content but keeps the capacity, which is what lets one buffer serve
  // many files.
  bytes.clear();
  // The `e` asks glibc for close-on-exec, so a child process does not inherit the descriptor. The
  // pointer closes the file on every return below.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rbe"),
                                                            &std::fclose);
  if (!file) return failed(errno);
  // Room for the size the file has now: growing by doubling would copy a large file many times
  // over, each time into fresh pages. A file that changes meanwhile is still read to its end.
  struct stat info {};
  // Only a hint: when the size is unknown, zero or already fits, the loop below still reads
  // everything and the vector grows as needed.
  if (::fstat(::fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::uint64_t>(info.st_size) > bytes.capacity()) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    prefault::for_writing(bytes.data(), bytes.capacity());
  }
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.insert(bytes.end(), buffer, buffer + got);
    // A short read means end of file or an error, and `ferror` decides which. A file of 150000
    // bytes arrives as 65536, 65536 and 18928; one of exactly 65536 bytes needs a second read that
    // returns 0.
    if (got < sizeof buffer) {
      // An error must never be reported as number 0, which would read as success, hence the
      // fallback to EIO.
      if (std::ferror(file.get())) return failed(errno != 0 ? errno : EIO);
      break;
    }
  }
  return {};
}

std::expected<Parsed, ManifestError> parse(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A result equal to the text's size means that all of it is valid. Checking ahead of the TOML
  // reader gives this failure a byte index instead of a line and column.
  if (const std::size_t at = vey_common::text::first_invalid_utf8(text); at != text.size()) {
    return std::unexpected(manifest_error::Toml{
        path, fmt::format("invalid utf-8 sequence from index {}", at)});
  }
  return VEY_TRY(parse_document(text, path), [&](Refusal&& refused) { return manifest_error::Toml{path, message(refused)}; });
}

// In the folder form `build` stays empty, because stamped entries are refused there. A folder
// therefore opens only under an unstamped requirement, and a required build always ends in
// `StampMismatch`.
std::expected<Manifest, ManifestError> Manifest::open(const fs::path& assets, const Stamp& wanted) {
  const fs::path path = assets / kManifestEntry;
  std::error_code code;
  const fs::file_status status = fs::status(path, code);
  if (code) {
    return std::unexpected(manifest_error::File{FileError{path, FileOp::Read, IoFailure::of(code)}});
  }
  std::optional<std::string> build;
  Files files;
  if (fs::is_directory(status)) {
    files = VEY_TRY(read_folder(path));
  } else {
    Parsed parsed = VEY_TRY(read_parsed(path));
    build = std::move(parsed.build);
    files = std::move(parsed.files);
  }
  if (!wanted.met_by(build)) return std::unexpected(manifest_error::StampMismatch{wanted, build});
  return Manifest(std::move(build), std::move(files));
}

}  // namespace vey_asset::manifest
