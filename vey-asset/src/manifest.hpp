#pragma once
// The assets manifest: for every asset and every file kind it has, the content hash of that built
// file, plus the identifier of the build that made the assets. Opening the manifest checks that
// identifier against the one the caller requires, so a client never runs on another build's
// assets.
//
// On disk, "manifest" in the assets folder is either one TOML file or a folder of per-asset TOML
// files named by their asset names:
//
//   build = "0123456789ab"
//   [files.frigate]
//   mesh = "0123456789abcdef01234567"
//   body = "89abcdef0123456789abcdef"
//
//   auto manifest = Manifest::open(assets, Stamp::of(true));
//   for (auto& credits : manifest->read_all<CreditsFile>(assets)) …
//
// Every failure is returned; nothing here logs or retries.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/build_id.hpp"
#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/hash.hpp"
#include "vey-asset/src/manifest_refusal.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/file_error.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_asset::manifest {

using file::FileKind;
using hash::ContentHash;
using vey_common::error::FileError;
using vey_protocol::AssetName;
using vey_protocol::BuildId;

inline constexpr std::string_view kManifestEntry = "manifest";
inline constexpr std::string_view kPreviewSuffix = ".preview";
inline constexpr std::size_t kBuildCap = 64;

// What the caller requires of the manifest's build identifier: exactly this build's (`Required`)
// or none at all (`Unstamped`).
class Stamp {
 public:
  // `Required` with this build's identifier when `required`, else `Unstamped`.
  [[nodiscard]] static Stamp of(bool required);
  [[nodiscard]] static Stamp unstamped() { return Stamp(std::nullopt); }
  [[nodiscard]] static Stamp required(BuildId build) { return Stamp(std::move(build)); }

  // The required identifier, or nothing for `Unstamped`.
  [[nodiscard]] const std::optional<BuildId>& build() const { return build_; }
  // Whether a manifest carrying `found` (or nothing) meets this stamp: byte for byte.
  [[nodiscard]] bool met_by(const std::optional<std::string>& found) const;

  friend bool operator==(const Stamp&, const Stamp&) = default;

 private:
  explicit Stamp(std::optional<BuildId> build) : build_(std::move(build)) {}
  std::optional<BuildId> build_;
};

// JSON "Unstamped" or {"Required": "…"}; debug Unstamped or Required(…).
[[nodiscard]] inline auto describe(const Stamp& stamp) {
  using namespace vey_common::error::describing;
  using vey_common::error::describing::field;  // not the namespace vey_asset::field
  using Node = std::variant<UnitVariant, NewtypeVariant<Shown>>;
  return stamp.build() ? Node(newtype_variant("Required", shown(std::string(stamp.build()->text()))))
                       : Node(unit_variant("Unstamped"));
}

// Why the manifest did not open. Every variant but `File` names the file or folder entry at fault
// first.
namespace manifest_error {
// The manifest, its folder or one of its entries cannot be examined, listed or read.
struct File {
  FileError error;
};
// A folder entry's name is missing or not UTF-8.
struct NotUtf8Name {
  std::filesystem::path path;
};
// A folder entry's name is not an asset name.
struct NotAnAssetName {
  std::filesystem::path path;
  std::string name;
};
// A per-asset file of the folder form carries a `build` key.
struct StampedEntry {
  std::filesystem::path path;
  std::string build;
};
// A per-asset file lists files of an asset other than the one it is named after.
struct OtherAsset {
  std::filesystem::path path;
  AssetName asset;
};
// A manifest file is not UTF-8, not TOML, or not of the manifest's form.
struct Toml {
  std::filesystem::path path;
  std::string error;
};
// The manifest's build identifier does not meet the required stamp (`found` null when absent).
struct StampMismatch {
  Stamp wanted;
  std::optional<std::string> found;
};

using namespace vey_common::error::describing;

using vey_common::error::describing::field;  // not the namespace vey_asset::field
[[nodiscard]] inline auto describe(const File& e) { return newtype_variant("File", e.error); }
[[nodiscard]] inline auto describe(const NotUtf8Name& e) {
  return variant("NotUtf8Name", field("path", e.path));
}
[[nodiscard]] inline auto describe(const NotAnAssetName& e) {
  return variant("NotAnAssetName", field("path", e.path), field("name", e.name));
}
[[nodiscard]] inline auto describe(const StampedEntry& e) {
  return variant("StampedEntry", field("path", e.path), field("build", e.build));
}
[[nodiscard]] inline auto describe(const OtherAsset& e) {
  return variant("OtherAsset", field("path", e.path),
                 field("asset", shown(std::string(e.asset.text()))));
}
[[nodiscard]] inline auto describe(const Toml& e) {
  return variant("Toml", field("path", e.path), field("error", e.error));
}
[[nodiscard]] inline auto describe(const StampMismatch& e) {
  return variant("Stamp", field("wanted", e.wanted), field("found", e.found));
}
}  // namespace manifest_error

using ManifestError =
    std::variant<manifest_error::File, manifest_error::NotUtf8Name, manifest_error::NotAnAssetName,
                 manifest_error::StampedEntry, manifest_error::OtherAsset, manifest_error::Toml,
                 manifest_error::StampMismatch>;

// Why one built file named by the manifest was not read.
namespace built_file_error {
// The built file cannot be read.
struct Read {
  AssetName asset;
  FileKind kind;
  FileError file;
};
// The built file does not decode. Both hashes let a report tell a damaged or replaced file
// (`actual` differs from `expected`) from a file the reader refuses as it was built (equal).
struct Decode {
  AssetName asset;
  FileKind kind;
  error::DecodeError error;
  ContentHash expected;
  ContentHash actual;
};

using namespace vey_common::error::describing;

using vey_common::error::describing::field;  // not the namespace vey_asset::field
[[nodiscard]] inline auto describe(const Read& e) {
  return variant("Read", field("asset", shown(std::string(e.asset.text()))), field("kind", e.kind),
                 field("file", e.file));
}
[[nodiscard]] inline auto describe(const Decode& e) {
  return variant("Decode", field("asset", shown(std::string(e.asset.text()))),
                 field("kind", e.kind), field("error", e.error), field("expected", e.expected),
                 field("actual", e.actual));
}
}  // namespace built_file_error

using BuiltFileError = std::variant<built_file_error::Read, built_file_error::Decode>;

using Files = std::map<std::pair<AssetName, FileKind>, ContentHash>;

// One manifest file's content.
struct Parsed {
  std::optional<std::string> build;
  Files files;
};

// Parses one manifest file; any failure is `Toml` with `path` and the reader's message.
[[nodiscard]] std::expected<Parsed, ManifestError> parse(const std::filesystem::path& path,
                                                         std::span<const std::uint8_t> bytes);

// The whole bytes of a file, or the `FileError` (operation Read) of the failure.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileError> read_whole(
    const std::filesystem::path& path);

// The same into `bytes`, which then holds the file's whole bytes (on a failure, some prefix of
// them). Its storage is kept when it is large enough, so a caller that reads many files through
// one buffer takes the pages of the largest once instead of fresh pages for every file.
[[nodiscard]] std::expected<void, FileError> read_whole_into(const std::filesystem::path& path,
                                                             std::vector<std::uint8_t>& bytes);

// Decodes the bytes of the built file named by `hash`, already held in memory. Only when they do
// not decode are they hashed, in place: the report's `actual` costs no second read and no copy.
template <file::BuiltFile T>
[[nodiscard]] std::expected<T, BuiltFileError> decode_held(std::span<const std::uint8_t> bytes,
                                                           const AssetName& asset,
                                                           const ContentHash& hash) {
  return VEY_TRY(T::decode(bytes), [&](error::DecodeError&& e) {
    return built_file_error::Decode{asset, T::kKind, std::move(e), hash, ContentHash::of(bytes)};
  });
}

// Reads and decodes the built file named by `hash`; the hash is computed only when decoding fails.
template <file::BuiltFile T>
[[nodiscard]] std::expected<T, BuiltFileError> read(const std::filesystem::path& folder,
                                                    const AssetName& asset,
                                                    const ContentHash& hash) {
  const auto bytes = VEY_TRY(read_whole(folder / hash.text()), [&](FileError&& e) {
    return built_file_error::Read{asset, T::kKind, std::move(e)};
  });
  return decode_held<T>(bytes, asset, hash);
}

class Manifest {
 public:
  [[nodiscard]] static std::expected<Manifest, ManifestError> open(
      const std::filesystem::path& assets, const Stamp& wanted);

  [[nodiscard]] const std::optional<std::string>& build() const { return build_; }
  [[nodiscard]] const Files& files() const { return files_; }

  // Every entry of T's kind, in the manifest's order, read one at a time as the sequence is
  // walked: the asset name with its file, or the file's error; a failure does not end the walk.
  template <file::BuiltFile T>
  class ReadAll {
   public:
    using Item = std::expected<std::pair<AssetName, T>, BuiltFileError>;

    // The next entry's result, or nothing at the end.
    [[nodiscard]] std::optional<Item> next() {
      while (at_ != end_ && at_->first.second != T::kKind) ++at_;
      if (at_ == end_) return std::nullopt;
      const auto& [key, hash] = *at_++;
      auto read_file = read<T>(folder_, key.first, hash);
      if (!read_file) return Item(std::unexpect, std::move(read_file.error()));
      return Item(std::in_place, key.first, std::move(*read_file));
    }

   private:
    friend class Manifest;
    ReadAll(std::filesystem::path folder, Files::const_iterator at, Files::const_iterator end)
        : folder_(std::move(folder)), at_(at), end_(end) {}
    std::filesystem::path folder_;
    Files::const_iterator at_;
    Files::const_iterator end_;
  };

  // The sequence borrows the manifest: it must not outlive it.
  template <file::BuiltFile T>
  [[nodiscard]] ReadAll<T> read_all(const std::filesystem::path& assets) const {
    return ReadAll<T>(assets, files_.begin(), files_.end());
  }

 private:
  Manifest(std::optional<std::string> build, Files files)
      : build_(std::move(build)), files_(std::move(files)) {}
  std::optional<std::string> build_;
  Files files_;
};

}  // namespace vey_asset::manifest
