#pragma once
// The "tiny" assets folder: the smallest valid set of every kind, which later tests load end to end.
//
//   frigate   mesh (a 60 m hull of three tiers, textured: BC7 sRGB base colour, BC5 normal, BC7
//             linear metallic-roughness; a plume look), body (launch cells for "missile", a "turret",
//             a laser cone, two engines at the stern),
//             impostor (grid 2, tile 16: four 32 × 32 textures of 2 levels)
//   missile   mesh (the box with a plume);   turret   mesh (an 8-triangle octahedron)
//   station   mesh (a 400 m hull of one tier, textured as the frigate's) and body (no launch cells,
//             one cone mount)
//   arena     field: a 40 km cube, both stations and spawns deep inside, rock kind "rock-a" placed once
//   rock-a    mesh (a closed 20-triangle rock);   rocks   rock_material (4 × 4 textures)
//   space     sky (4 × 2, 3 levels);   puff   smoke (256 × 256 BC7 density and BC5 normal atlases of
//             4 × 4 soft frames with their chains, one run of 16 frames)
//   licences  credits (two works), and a collision file that no reader reads
//
// The manifest is stamped with the given build identifier.
#include <array>
#include <filesystem>
#include <string>

#include "vey-asset/tests/forge/assets_folder.hpp"

namespace vey_asset::forge {

// The frigate mesh's plume look: colour, strength, length in metres. Plumes are drawn only while
// the frigate is an impostor or a dot, from some 1.2 km out, where the plume is a pixel or two
// wide: at strength 1 it stayed a faint brown thread behind its bright nozzle, so it burns at 4, as
// the missile's does. The engine light of a thrusting hull takes the same colour.
inline constexpr std::array<float, 5> kFrigatePlume{1.0f, 0.62f, 0.3f, 4.0f, 45.0f};

// Writes the set into `folder` (emptied first) and gives the folder's listing.
AssetsFolder write_tiny(const std::filesystem::path& folder, const std::string& build);

// The set already written in `tiny` (stamped with this build) shared into `folder` (see
// `AssetsFolder::sharing`), its sky replaced by a 4 × 2 one: for tests that change the set or load it
// whole but do not look at the full-size sky, which takes seconds to decode.
AssetsFolder tiny_with_small_sky(const std::filesystem::path& tiny, const std::filesystem::path& folder);

}  // namespace vey_asset::forge
