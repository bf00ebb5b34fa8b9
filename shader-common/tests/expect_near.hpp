#pragma once
// Component-wise closeness of the shared maths' vectors, naming the component that differs.
#include <gtest/gtest.h>

#include "shader-common/src/glsl.hpp"

namespace vey_shader_common::testing {

inline void expect_near(vec4 got, vec4 want, float tolerance = 1e-6f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}
inline void expect_near(vec3 got, vec3 want, float tolerance = 1e-6f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

}  // namespace vey_shader_common::testing
