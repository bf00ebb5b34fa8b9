// The look of a kind's ribbon (its trail): nine floats and three words, 48 bytes. The trails and
// effects passes read it; the kind tables place it in each kind's effect row.
#ifndef VEY_SHADER_COMMON_RIBBON
#define VEY_SHADER_COMMON_RIBBON

#include "shader-common/src/prelude.hpp"

VEY_BEGIN

// 12 words: | 0..35 nine floats | 36..47 three words |
struct RibbonLook {
  float values[9];
  uint words[3];
#ifdef __cplusplus
  // Floats compare as numbers (a NaN equals nothing, +0 equals −0), the words bit for bit.
  friend bool operator==(const RibbonLook& a, const RibbonLook& b) {
    for (int i = 0; i < 9; ++i)
      if (!(a.values[i] == b.values[i])) return false;
    for (int i = 0; i < 3; ++i)
      if (a.words[i] != b.words[i]) return false;
    return true;
  }
#endif
};

#ifdef __cplusplus
static_assert(sizeof(RibbonLook) == 12 * 4);
#endif

VEY_END

#endif
