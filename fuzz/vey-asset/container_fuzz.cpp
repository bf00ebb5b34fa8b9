// The container reader and the textures of its sections, for every kind: no input may crash,
// read out of bounds or allocate beyond what its bytes justify.
//
// Oracle: a plain walk of the layout (header, section table, root, each section at the next multiple
// of 16 after the previous end, nothing after the last) accepts exactly what the reader accepts,
// and every section the reader hands out lies inside the input, starts 16-byte aligned from the
// file's first byte, after the previous one's end, with its table length.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vey-asset/src/file.hpp"

namespace {

struct Anything {
  std::vector<std::uint64_t> values;
  std::string name;
};

struct Layout {
  std::size_t root_at;
  std::size_t root_length;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sections;  // offset, length
};

std::uint64_t le(const std::uint8_t* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes; i-- > 0;) value = value << 8 | at[i];
  return value;
}

// The layout of a well-formed container whose kind byte is `kind`, or nothing. Lengths are summed in
// 128 bits so that no overflow can hide a section past the end.
std::optional<Layout> plain_layout(const std::uint8_t* data, std::size_t size, std::uint8_t kind) {
  static constexpr std::uint8_t kMagic[7] = {0x89, 0x56, 0x45, 0x59, 0x0D, 0x0A, 0x1A};
  if (size < 16) return std::nullopt;
  for (int i = 0; i < 7; ++i) {
    if (data[i] != kMagic[i]) return std::nullopt;
  }
  if (data[7] != kind || le(data + 8, 2) != 1) return std::nullopt;
  const std::uint64_t count = le(data + 10, 2);
  const unsigned __int128 root_at = 16 + 8 * count;
  if (root_at > size) return std::nullopt;
  Layout layout{.root_at = static_cast<std::size_t>(root_at), .root_length = le(data + 12, 4), .sections = {}};
  unsigned __int128 end = root_at + layout.root_length;
  if (end > size) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t length = le(data + 16 + 8 * i, 8);
    const unsigned __int128 start = (end + 15) / 16 * 16;
    end = start + length;
    if (end > size) return std::nullopt;
    layout.sections.emplace_back(static_cast<std::uint64_t>(start), length);
  }
  if (end != size) return std::nullopt;
  return layout;
}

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
  const auto layout = plain_layout(data, size, static_cast<std::uint8_t>(kind));
  if (parts.has_value() != layout.has_value()) __builtin_trap();
  if (!parts) return 0;
  if (parts->root_bytes.data() != data + layout->root_at || parts->root_bytes.size() != layout->root_length ||
      parts->sections.size() != layout->sections.size()) {
    __builtin_trap();
  }
  const std::uint8_t* previous_end = parts->root_bytes.data() + parts->root_bytes.size();
  for (std::size_t i = 0; i < parts->sections.size(); ++i) {
    const auto& section = parts->sections[i].bytes;
    const std::uintptr_t offset = static_cast<std::uintptr_t>(section.data() - data);
    const bool inside = section.data() >= data && section.size() <= size && offset <= size - section.size();
    if (!inside || offset % 16 != 0 || section.data() < previous_end || offset != layout->sections[i].first ||
        section.size() != layout->sections[i].second || parts->sections[i].index != i) {
      __builtin_trap();
    }
    previous_end = section.data() + section.size();
  }
  (void)parts->root<Anything>();
  for (const Section& section : parts->sections) (void)section.texture();
  return 0;
}
