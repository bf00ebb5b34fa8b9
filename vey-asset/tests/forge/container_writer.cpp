/*
 * Lays out a container: a header, a table of 8-byte section lengths, the root, then the aligned
 * sections; overrides change what is declared, not the data stored.
 */
#include "vey-asset/tests/forge/container_writer.hpp"

#include <algorithm>
#include <array>

namespace vey_asset::forge {

Bytes ContainerSpec::write() const {
  static constexpr std::array<std::uint8_t, 7> kSoundMagic{0x89, 'V', 'E', 'Y', '\r', '\n', 0x1A};
  Bytes out;
  if (magic) {
    append(out, *magic);
  } else {
    append(out, kSoundMagic);
  }
  out.push_back(kind);
  put_le(out, version, 2);
  put_le(out, section_count.value_or(static_cast<std::uint16_t>(sections.size())), 2);
  put_le(out, root_length.value_or(static_cast<std::uint32_t>(root.size())), 4);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto forged = forged_lengths.find(i);
    put_le(out, forged != forged_lengths.end() ? forged->second : sections[i].size(), 8);
  }
  append(out, root);
  // Alignment counts from the file's start: 16 header bytes, one table entry and a 5-byte root end
  // at 29, so the section starts at 32.
  for (const Bytes& section : sections) {
    while (out.size() % 16 != 0) out.push_back(padding);
    append(out, section);
  }
  append(out, trailing);
  if (truncate_to) out.resize(std::min(out.size(), *truncate_to));
  return out;
}

}  // namespace vey_asset::forge
