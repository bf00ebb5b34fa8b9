// The container reader and the textures of its sections, for every kind: no input may crash,
// read out of bounds or allocate beyond what its bytes justify.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vey-asset/src/file.hpp"

namespace {

struct Anything {
  std::vector<std::uint64_t> values;
  std::string name;
};

}  // namespace

namespace vey_asset::root {
template <>
struct Codec<Anything> {
  static Result<Anything> read(Reader& r) {
    Anything out;
    out.values = VEY_TRY(r.list<std::uint64_t>());
    out.name = VEY_TRY(r.text());
    return out;
  }
};
}  // namespace vey_asset::root

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey_asset::file;
  const std::span<const std::uint8_t> bytes(data, size);
  const FileKind kind = size > 7 ? kind_of_byte(data[7]).value_or(FileKind::Mesh) : FileKind::Mesh;
  const auto parts = read(bytes, kind);
  if (!parts) return 0;
  (void)parts->root<Anything>();
  for (const Section& section : parts->sections) (void)section.texture();
  return 0;
}
