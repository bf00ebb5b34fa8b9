/*
 * Decodes an impostor in two stages. The root codec refuses numbers that are out of range on their
 * own, such as a grid below 2 or a zero tile. `make` then checks what needs the textures and the
 * root together, along with the sphere, and is the only place that constructs an `ImpostorFile`.
 * `decode` joins the two and places the faults of `make` at the checks stage.
 */
#include "vey-asset/src/impostor.hpp"

#include <algorithm>
#include <limits>

#include "protocol/src/ranged.hpp"
#include "vey-asset/src/file.hpp"
#include "vey-asset/src/finite.hpp"
#include "vey-asset/src/root_values.hpp"
#include "vey-asset/src/slot_encodings.hpp"

namespace vey_asset::impostor {
namespace {

using texture::SlotPair;


struct ImpostorRoot {
  ImpostorGrid grid;
  std::uint16_t tile;
  mesh::Sphere sphere;
  std::array<float, 3> factors;
  std::array<hash::ContentHash, 2> hashes;
};

constexpr std::array<SlotPair, 4> kSlotPairs{SlotPair::Colour, SlotPair::TwoChannel,
                                             SlotPair::TwoChannel, SlotPair::Linear};

}  // namespace
}  // namespace vey_asset::impostor

// The root records are read before the readers that use them are defined.
namespace vey_asset::root {

using impostor::ImpostorGrid;
using impostor::ImpostorRoot;

template <>
struct Codec<ImpostorRoot> {
  // Reads fields in the order they are stored; moving one line would shift every later field. The
  // sphere is taken as it comes, because `make` checks it and reports the offending values.
  static Result<ImpostorRoot> read(Reader& r) {
    const auto grid = ImpostorGrid::make(VEY_TRY(r.u8()));
    if (!grid) return std::unexpected(RootFault::Refused);
    const std::uint16_t tile = VEY_TRY(r.u16());
    if (tile == 0) return std::unexpected(RootFault::Refused);
    const vey_shader_common::vec3 centre = VEY_TRY(r.read<vey_shader_common::vec3>());
    const float radius = VEY_TRY(r.f32());
    std::array<float, 3> factors{};
    for (float& factor : factors) factor = VEY_TRY(r.read<vey_protocol::Ranged<vey_protocol::ZeroToOne>>()).get();
    using Hashes = std::array<hash::ContentHash, 2>;
    const auto hashes = VEY_TRY(r.read<Hashes>());
    return ImpostorRoot{*grid, tile, mesh::Sphere{centre, radius}, factors, hashes};
  }
};

}  // namespace vey_asset::root

namespace vey_asset::impostor {

std::uint32_t levels_for_tile(std::uint16_t tile) {
  std::uint32_t levels = 1;
  // A tile of 48 counts 48 and 24, then stops at 12, which is below 16: three levels. An odd tile
  // stops at once with one.
  for (std::uint32_t side = tile; side % 2 == 0 && side >= 16; side /= 2) ++levels;
  return levels;
}

std::expected<ImpostorFile, error::DecodeError> ImpostorFile::decode(std::span<const std::uint8_t> bytes) {
  const file::Parts parts = VEY_TRY(file::read(bytes, kKind));
  // Textures are taken before the root, so when both are bad the texture's error is the one
  // returned.
  auto textures = VEY_TRY(parts.textures<4>());
  const ImpostorRoot root = VEY_TRY(parts.root<ImpostorRoot>());
  return VEY_TRY(make(std::move(textures), root.sphere, root.tile, root.grid, root.factors, root.hashes),
                 error::at_checks(kKind));
}

std::expected<ImpostorFile, error::DecodeFault> ImpostorFile::make(
    std::array<texture::Texture, 4> textures, mesh::Sphere sphere, std::uint16_t tile,
    ImpostorGrid grid, std::array<float, 3> factors, std::array<hash::ContentHash, 2> hashes) {
  // Widened to 32 bits because the product can exceed 16: the largest, 255 × 65535, is 16,711,425.
  const std::uint32_t side = std::uint32_t{grid.get()} * tile;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const texture::Texture& t = textures[i];
    if (t.width() != side || t.height() != side) {
      return std::unexpected(error::fault::ImpostorTarget{i, {t.width(), t.height()}, side});
    }
  }
  const std::uint32_t levels = levels_for_tile(tile);
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::size_t found = textures[i].levels().size();
    if (found != levels) {
      // The fault holds a 32-bit count, so a larger one is clamped to the maximum instead of
      // wrapping to a misleading small number.
      const auto capped = static_cast<std::uint32_t>(
          std::min<std::size_t>(found, std::numeric_limits<std::uint32_t>::max()));
      return std::unexpected(error::fault::ImpostorLevels{i, capped, levels});
    }
  }
  // `kSlotPairs` is indexed by slot, so its order must follow that of the textures.
  for (std::uint16_t i = 0; i < 4; ++i) VEY_TRY(texture::check_slot(i, kSlotPairs[i], textures[i]));
  const auto& c = sphere.centre;
  if (!finite(c.x) || !finite(c.y) || !finite(c.z) || !finite(sphere.radius) || !(sphere.radius > 0.0f)) {
    return std::unexpected(error::fault::ImpostorSphere{{c.x, c.y, c.z}, sphere.radius});
  }
  return ImpostorFile(std::move(textures), sphere, tile, grid, factors, hashes);
}

}  // namespace vey_asset::impostor
