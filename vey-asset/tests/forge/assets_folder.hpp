#pragma once
// Writes manifests and assets folders for tests: built files stored under their content hashes,
// and the manifest in its single-file form (with any stamp) or its folder form. Names are plain
// texts here, so a test can write names the reader must refuse.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "vey-asset/tests/forge/bytes.hpp"

namespace vey_asset::forge {

// (asset, kind name) → 24-digit hash text.
using ManifestFiles = std::map<std::pair<std::string, std::string>, std::string>;

// A manifest file's TOML text: the optional build, then one table per asset.
[[nodiscard]] std::string manifest_toml(const std::optional<std::string>& build,
                                        const ManifestFiles& files);

class AssetsFolder {
 public:
  explicit AssetsFolder(std::filesystem::path folder);
  // A folder (emptied first) that shares the built files of `source`, a folder whose manifest is
  // stamped with this build, by hard link (a copy where the file system refuses the link), with
  // its own copy of the manifest, and lists them. The shared files are never written through:
  // `write_bytes` replaces a link with a file of its own.
  [[nodiscard]] static AssetsFolder sharing(const std::filesystem::path& source, std::filesystem::path folder);

  // Stores a built file under its content hash and lists it; gives the hash's text.
  std::string add(const std::string& asset, const std::string& kind, const Bytes& bytes);

  // The manifest as one file, with this build identifier (or none).
  void write_single(const std::optional<std::string>& build) const;
  // The manifest as a folder of per-asset files.
  void write_folder() const;

  [[nodiscard]] const std::filesystem::path& path() const { return folder_; }
  [[nodiscard]] const ManifestFiles& files() const { return files_; }

 private:
  std::filesystem::path folder_;
  ManifestFiles files_;
};

// Writes a new file at `path`, never into a file that another folder shares by hard link.
void write_bytes(const std::filesystem::path& path, const Bytes& bytes);
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace vey_asset::forge
