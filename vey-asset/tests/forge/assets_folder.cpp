#include "vey-asset/tests/forge/assets_folder.hpp"

#include <fstream>
#include <stdexcept>

#include "vey-asset/src/hash.hpp"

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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  write_bytes(path, bytes_of(text));
}

}  // namespace vey_asset::forge
