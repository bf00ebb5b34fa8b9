#include "vey-asset/tests/forge/assets_folder.hpp"

#include <fstream>
#include <stdexcept>

#include "vey-asset/src/hash.hpp"
#include "vey-asset/src/manifest.hpp"

namespace vey_asset::forge {

std::string manifest_toml(const std::optional<std::string>& build, const ManifestFiles& files) {
  std::string out;
  if (build) out += "build = \"" + *build + "\"\n";
  out += "[files]\n";
  std::string current;
  for (const auto& [key, hash] : files) {
    if (key.first != current) {
      out += "[files." + key.first + "]\n";
      current = key.first;
    }
    out += key.second + " = \"" + hash + "\"\n";
  }
  return out;
}

AssetsFolder::AssetsFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

AssetsFolder AssetsFolder::sharing(const std::filesystem::path& source, std::filesystem::path folder) {
  auto manifest = manifest::Manifest::open(source, manifest::Stamp::of(true));
  if (!manifest) throw std::runtime_error("cannot open the manifest of " + source.string());
  std::filesystem::remove_all(folder);
  AssetsFolder shared(std::move(folder));
  for (const auto& [key, hash] : manifest->files()) {
    const std::string name(hash.text());
    std::error_code linked;
    std::filesystem::create_hard_link(source / name, shared.folder_ / name, linked);
    if (linked) std::filesystem::copy_file(source / name, shared.folder_ / name);
    shared.files_[{std::string(key.first.text()), std::string(file::name(key.second))}] = name;
  }
  std::filesystem::copy_file(source / "manifest", shared.folder_ / "manifest");
  return shared;
}

std::string AssetsFolder::add(const std::string& asset, const std::string& kind, const Bytes& bytes) {
  std::string hash = hash::ContentHash::of(bytes).text();
  write_bytes(folder_ / hash, bytes);
  files_[{asset, kind}] = hash;
  return hash;
}

void AssetsFolder::write_single(const std::optional<std::string>& build) const {
  std::filesystem::remove_all(folder_ / "manifest");
  write_text(folder_ / "manifest", manifest_toml(build, files_));
}

void AssetsFolder::write_folder() const {
  const auto folder = folder_ / "manifest";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::map<std::string, ManifestFiles> per_asset;
  for (const auto& [key, hash] : files_) per_asset[key.first][key] = hash;
  for (const auto& [asset, files] : per_asset) {
    write_text(folder / asset, manifest_toml(std::nullopt, files));
  }
}

void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  // Truncating a hard link would change the folder it was linked from, and a test reading that
  // folder at the same moment would find the file half written.
  std::filesystem::remove(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  write_bytes(path, bytes_of(text));
}

}  // namespace vey_asset::forge
