/*
 * Decodes a rock material in stages: the container is split into parts, the textures and the root
 * record are taken out, and `make` checks the encodings. The root is read through the `Codec`
 * specialisation below, which refuses a bad number on the spot, so `make` stores the numbers
 * without looking at them again. The first stage to fail ends the decode with its error.
 */
#include "vey-asset/src/rock.hpp"

#include "protocol/src/ranged.hpp"
#include "vey-asset/src/file.hpp"
#include "vey-asset/src/root_values.hpp"
#include "vey-asset/src/slot_encodings.hpp"

namespace vey_asset::rock {
namespace {

using texture::SlotPair;

// The root record: three above-zero numbers.
struct RockRoot {
  std::array<float, 3> params;
};

}  // namespace
}  // namespace vey_asset::rock

// The root records are read before the readers that use them are defined.
namespace vey_asset::root {
template <>
struct Codec<rock::RockRoot> {
  static Result<rock::RockRoot> read(Reader& r) {
    rock::RockRoot root{};
    for (float& param : root.params) {
      param = VEY_TRY(r.read<vey_protocol::Ranged<vey_protocol::AboveZero>>()).get();
    }
    return root;
  }
};
}  // namespace vey_asset::root

namespace vey_asset::rock {

std::expected<RockMaterialFile, error::DecodeError> RockMaterialFile::decode(std::span<const std::uint8_t> bytes) {
  const file::Parts parts = VEY_TRY(file::read(bytes, kKind));
  auto textures = VEY_TRY(parts.textures<3>());
  const RockRoot root = VEY_TRY(parts.root<RockRoot>());
  return VEY_TRY(make(std::move(textures), root.params), error::at_checks(kKind));
}

std::expected<RockMaterialFile, error::DecodeFault> RockMaterialFile::make(
    std::array<texture::Texture, 3> textures, std::array<float, 3> params) {
  constexpr std::array<SlotPair, 3> kPairs{SlotPair::Colour, SlotPair::TwoChannel, SlotPair::Linear};
  // The loop index is both the place in `textures` and the slot named in a fault, so `kPairs` must
  // stay in the file's slot order.
  for (std::uint16_t i = 0; i < 3; ++i) VEY_TRY(texture::check_slot(i, kPairs[i], textures[i]));
  return RockMaterialFile(std::move(textures), params);
}

}  // namespace vey_asset::rock
