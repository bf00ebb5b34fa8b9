#pragma once
// The missile flight that the guidance tests fly: a 10-tick rise, a 40-tick boost, then cruise
// until the 60 s lifetime.
#include "shader-common/src/missile.hpp"

namespace vey_shader_common::testing {

inline MissileFlight test_flight() {
  MissileFlight f{};
  f.boost_s = 2.0f;  // 40 ticks
  f.boost_acceleration = 50.0f;
  f.cruise_acceleration = 30.0f;
  f.cruise_lateral_limit = 20.0f;
  f.cruise_gain = 3.0f;
  f.terminal_range_m = 500.0f;
  f.drag = 0.1f;
  f.fuze_m = 5.0f;
  f.lifetime_s = 60.0f;
  f.spent_grace_s = 2.0f;
  f.eject_mps = 10.0f;
  f.rise_s = 0.5f;  // 10 ticks
  f.rise_acceleration = 20.0f;
  f.null_time_constant_s = 1.0f;
  return f;
}

}  // namespace vey_shader_common::testing
