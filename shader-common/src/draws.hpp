// The per-draw uniform records that dynamic offsets step through: one record per draw, each at a
// stride of the device's uniform offset alignment.
//
//   DrawUniform   mesh draws: which "mesh draws" record and which material (all ones: none)
//   QuadUniform   impostor quads: the draw record and where the quad's cell lies in the atlas
#ifndef VEY_SHADER_COMMON_DRAWS
#define VEY_SHADER_COMMON_DRAWS

#include "shader-common/src/prelude.hpp"

VEY_BEGIN

// 8 words, one per draw slot: | 0 index count | 4 instance count | 8 first index | 12 base vertex |
// 16 first instance | (the indexed indirect draw's arguments) 20 first visible row | 24 tier row |
// 28 node word |. Install writes the slot's index range, tier row and node; the cull pass writes
// the instance count and the first visible row each frame.
struct MeshDraw {
  uint index_count;
  uint instance_count;
  uint first_index;
  int base_vertex;
  uint first_instance;
  uint first_visible;
  uint tier_row;
  uint node;
};

// 4 words: | 0 draw index | 4 material index | 8, 12 zero |
struct DrawUniform {
  uint draw_index;
  uint material_index;
  uint reserved[2];
};

// 12 words: | 0 draw record index | 4 views per atlas side | 8 cell size (pixels) | 12 mip levels
// of a cell | 16 bounding centre (model space) | 28 bounding radius | 32 mean colour | 44 zero |
struct QuadUniform {
  uint draw_record;
  uint views_per_side;
  uint cell_size;
  uint mip_levels;
  Float3 centre;
  float radius;
  Float3 mean_colour;
  uint reserved;
};

#ifdef __cplusplus
static_assert(sizeof(MeshDraw) == 32);
static_assert(sizeof(DrawUniform) == 16);
static_assert(sizeof(QuadUniform) == 48);
#endif

VEY_END

#endif
