// The scene's row records as the cull kernels read them, and the upload records that carry a
// changed row to its slot of a table.
//
//   PlacedRow     a placed object (a rock or a station): where it is, what it is, how it is turned
//   ShipUpload    a ShipRow and the row index it goes to
//   PlacedUpload  a PlacedRow and the row index it goes to
//
// An upload's three words after the slot are zero; they keep the records at a 16-byte stride.
#ifndef VEY_SHADER_COMMON_SCENE_ROWS
#define VEY_SHADER_COMMON_SCENE_ROWS

#ifdef __cplusplus
#include <cstddef>
#endif
#include "shader-common/src/view.hpp"

VEY_BEGIN

// 12 words: | 0 position (GridPos) | 12 kind index + 1 (0 none) | 16 rotation x, y, z, w |
// 32 scale | 36, 40, 44 zero |
struct PlacedRow {
  GridPos position;
  uint kind_word;
  float rotation[4];
  float scale;
  uint reserved[3];
};

// 32 words: | 0 ShipRow (112 bytes) | 112 slot | 116, 120, 124 zero |
struct ShipUpload {
  ShipRow row;
  uint slot;
  uint reserved[3];
};

// 16 words: | 0 PlacedRow (48 bytes) | 48 slot | 52, 56, 60 zero |
struct PlacedUpload {
  PlacedRow row;
  uint slot;
  uint reserved[3];
};

#ifdef __cplusplus
static_assert(sizeof(PlacedRow) == 48);
static_assert(offsetof(PlacedRow, kind_word) == 12);
static_assert(offsetof(PlacedRow, rotation) == 16);
static_assert(offsetof(PlacedRow, scale) == 32);
static_assert(offsetof(PlacedRow, reserved) == 36);
static_assert(sizeof(ShipUpload) == 128);
static_assert(offsetof(ShipUpload, slot) == 112);
static_assert(sizeof(PlacedUpload) == 64);
static_assert(offsetof(PlacedUpload, slot) == 48);
// The ship row's words that the empty row sets: the orientation's largest-component index.
static_assert(offsetof(ShipRow, orientation) + offsetof(Orientation, largest) == 60);
static_assert(offsetof(ShipRow, kind_word) == 28);
static_assert(offsetof(ShipRow, identity_word) == 108);
#endif

VEY_END

#endif
