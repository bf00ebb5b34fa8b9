#include "vey-asset/src/texture_encoding.hpp"

#include <string>
#include <vector>

namespace vey_asset::texture {
namespace {

constexpr std::array<EncodingFacts, kAllEncodings.size()> kEncodingFacts{{
    {"Bc7Srgb", 146, 4, 16},
    {"Bc7Linear", 145, 4, 16},
    {"Bc5Unorm", 141, 4, 16},
    {"Bc5Snorm", 142, 4, 16},
    {"Rgba8Srgb", 43, 1, 4},
    {"Rgba8Linear", 37, 1, 4},
    {"Rg8", 16, 1, 2},
    {"Rg11b10Float", 122, 1, 4},
}};

// Each descriptor as 32-bit words: the total size, then the basic block (vendor/type, version and
// block size, model/primaries/transfer/flags, texel block dimensions, bytes per plane 0–3 and
// 4–7), then four words per sample (bit offset/length/channel, positions, lower, upper). These are
// the descriptors the KTX tools write: BT.709 primaries, straight alpha, linear alpha in sRGB
// formats, float samples bounded by 0.0 and 1.0.
using Words = std::vector<std::uint32_t>;
const std::array<Words, kAllEncodings.size()> kDescriptorWords{{
    // Bc7Srgb: model BC7 (134), sRGB, 4×4 blocks of 16 bytes, one 128-bit colour sample.
    {44, 0, 0x00280002, 0x00020186, 0x00000303, 16, 0,  //
     0x007F0000, 0, 0, 0xFFFFFFFF},
    // Bc7Linear
    {44, 0, 0x00280002, 0x00010186, 0x00000303, 16, 0,  //
     0x007F0000, 0, 0, 0xFFFFFFFF},
    // Bc5Unorm: model BC5 (132), red and green samples of 64 bits each.
    {60, 0, 0x00380002, 0x00010184, 0x00000303, 16, 0,  //
     0x003F0000, 0, 0, 0xFFFFFFFF,                      //
     0x013F0040, 0, 0, 0xFFFFFFFF},
    // Bc5Snorm: the same samples, signed.
    {60, 0, 0x00380002, 0x00010184, 0x00000303, 16, 0,  //
     0x403F0000, 0, 0x80000000, 0x7FFFFFFF,             //
     0x413F0040, 0, 0x80000000, 0x7FFFFFFF},
    // Rgba8Srgb: model RGBSDA (1), four 8-bit samples, alpha linear.
    {92, 0, 0x00580002, 0x00020101, 0, 4, 0,  //
     0x00070000, 0, 0, 0xFF,                  //
     0x01070008, 0, 0, 0xFF,                  //
     0x02070010, 0, 0, 0xFF,                  //
     0x1F070018, 0, 0, 0xFF},
    // Rgba8Linear
    {92, 0, 0x00580002, 0x00010101, 0, 4, 0,  //
     0x00070000, 0, 0, 0xFF,                  //
     0x01070008, 0, 0, 0xFF,                  //
     0x02070010, 0, 0, 0xFF,                  //
     0x0F070018, 0, 0, 0xFF},
    // Rg8
    {60, 0, 0x00380002, 0x00010101, 0, 2, 0,  //
     0x00070000, 0, 0, 0xFF,                  //
     0x01070008, 0, 0, 0xFF},
    // Rg11b10Float: red 11 bits at 0, green 11 at 11, blue 10 at 22, unsigned float samples.
    {76, 0, 0x00480002, 0x00010101, 0, 4, 0,  //
     0x800A0000, 0, 0, 0x3F800000,            //
     0x810A000B, 0, 0, 0x3F800000,            //
     0x82090016, 0, 0, 0x3F800000},
}};

std::array<std::vector<std::uint8_t>, kAllEncodings.size()> descriptor_bytes() {
  std::array<std::vector<std::uint8_t>, kAllEncodings.size()> out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (const std::uint32_t word : kDescriptorWords[i]) {
      for (int shift = 0; shift < 32; shift += 8) {
        out[i].push_back(static_cast<std::uint8_t>(word >> shift));
      }
    }
  }
  return out;
}

constexpr std::array<std::string_view, 4> kMapNames{"BaseColour", "Normal", "MetallicRoughness",
                                                    "Emissive"};

}  // namespace

const EncodingFacts& facts(TextureEncoding encoding) {
  return kEncodingFacts[static_cast<std::size_t>(encoding)];
}

std::optional<TextureEncoding> encoding_of_vk_format(std::uint32_t vk_format) {
  for (const TextureEncoding encoding : kAllEncodings) {
    if (facts(encoding).vk_format == vk_format) return encoding;
  }
  return std::nullopt;
}

std::span<const std::uint8_t> descriptor(TextureEncoding encoding) {
  static const auto bytes = descriptor_bytes();
  return bytes[static_cast<std::size_t>(encoding)];
}

vey_common::error::describing::UnitVariant describe(TextureEncoding encoding) {
  return vey_common::error::describing::unit_variant(facts(encoding).name);
}
vey_common::error::describing::UnitVariant describe(Map map) {
  return vey_common::error::describing::unit_variant(kMapNames[static_cast<std::size_t>(map)]);
}

}  // namespace vey_asset::texture
