// vey-forge: writes asset files for tests and prints content hashes. Not part of the client.
//
//   vey-forge hash FILE…                         the 24-digit content hash of each file
//   vey-forge ktx2 FORMAT WIDTH HEIGHT LEVELS (plain|zstd) OUT
//                                                a KTX2 texture with patterned levels
//   vey-forge container KIND ROOT_HEX OUT [SECTION_FILE…]
//                                                a built file of kind byte KIND
//   vey-forge assets FOLDER (BUILD|-|folder) ASSET:KIND:FILE…
//                                                an assets folder: each file stored under its hash,
//                                                the manifest stamped with BUILD, unstamped (-), or
//                                                in its folder form
//   vey-forge tiny FOLDER [BUILD]                the "tiny" assets folder, stamped with BUILD or,
//                                                without one, with this build's identifier
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vey-asset/src/hash.hpp"
#include "vey-asset/tests/forge/assets_folder.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/tiny_set.hpp"
#include "protocol/src/build_id.hpp"

namespace {

using vey_asset::forge::Bytes;

constexpr const char* kUsage =
    "usage: vey-forge hash FILE...\n"
    "       vey-forge ktx2 FORMAT WIDTH HEIGHT LEVELS (plain|zstd) OUT\n"
    "       vey-forge container KIND ROOT_HEX OUT [SECTION_FILE...]\n"
    "       vey-forge assets FOLDER (BUILD|-|folder) ASSET:KIND:FILE...\n"
    "       vey-forge tiny FOLDER [BUILD]\n";

bool read_file(const char* path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool write_file(const char* path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vey-forge: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 2 && args[0] == "hash") {
      for (std::size_t i = 1; i < args.size(); ++i) {
        Bytes bytes;
        if (!read_file(args[i].c_str(), bytes)) return fail("cannot read " + args[i]);
        std::printf("%s  %s\n", vey_asset::hash::ContentHash::of(bytes).text().c_str(),
                    args[i].c_str());
      }
      return 0;
    }
    if (args.size() == 7 && args[0] == "ktx2") {
      vey_asset::forge::Ktx2Spec spec;
      spec.vk_format = static_cast<std::uint32_t>(std::stoul(args[1]));
      spec.width = static_cast<std::uint32_t>(std::stoul(args[2]));
      spec.height = static_cast<std::uint32_t>(std::stoul(args[3]));
      spec.levels = vey_asset::forge::pattern_levels(
          spec.vk_format, spec.width, spec.height, static_cast<std::uint32_t>(std::stoul(args[4])));
      spec.zstd = args[5] == "zstd";
      if (!write_file(args[6].c_str(), spec.write())) return fail("cannot write " + args[6]);
      return 0;
    }
    if (args.size() >= 4 && args[0] == "container") {
      vey_asset::forge::ContainerSpec spec;
      spec.kind = static_cast<std::uint8_t>(std::stoul(args[1]));
      spec.root = vey_asset::forge::hex(args[2]);
      for (std::size_t i = 4; i < args.size(); ++i) {
        Bytes section;
        if (!read_file(args[i].c_str(), section)) return fail("cannot read " + args[i]);
        spec.sections.push_back(std::move(section));
      }
      if (!write_file(args[3].c_str(), spec.write())) return fail("cannot write " + args[3]);
      return 0;
    }
    if (args.size() >= 3 && args[0] == "assets") {
      vey_asset::forge::AssetsFolder assets(args[1]);
      for (std::size_t i = 3; i < args.size(); ++i) {
        const auto first = args[i].find(':');
        const auto second = args[i].find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) return fail("not ASSET:KIND:FILE: " + args[i]);
        Bytes bytes;
        if (!read_file(args[i].c_str() + second + 1, bytes)) return fail("cannot read " + args[i].substr(second + 1));
        assets.add(args[i].substr(0, first), args[i].substr(first + 1, second - first - 1), bytes);
      }
      if (args[2] == "folder") {
        assets.write_folder();
      } else {
        assets.write_single(args[2] == "-" ? std::nullopt : std::optional<std::string>(args[2]));
      }
      return 0;
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == "tiny") {
      const std::string build =
          args.size() == 3 ? args[2] : std::string(vey_protocol::BuildId::this_build().text());
      vey_asset::forge::write_tiny(args[1], build);
      return 0;
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::fputs(kUsage, stderr);
  return 2;
}
