#pragma once
// Writes ship classes field by field for decoder tests; every value starts valid and a test
// changes the one it is about.
#include <array>
#include <bit>
#include <optional>
#include <string>

#include "protocol/src/codec/bit_writer.hpp"
#include "shader-common/src/missile.hpp"

namespace vey_protocol::testing {

struct FlightSpec {
  std::array<float, 14> values = {2.0f, 100.0f, 50.0f, 30.0f, 1.5f, 500.0f, 0.5f,
                                  10.0f, 30.0f, 2.0f, 40.0f, 0.5f, 10.0f, 0.3f};
};

struct ClassSpec {
  std::string name = "Frigate";
  std::string asset = "frigate";
  bool station = false;
  std::uint64_t price = 10;
  std::uint64_t hull = 1000;
  std::uint64_t shield = 500;
  // thrust, thrust_share, drag, speed_cap, turn_rate, turn_acceleration, value 7, value 8
  std::array<float, 8> drive = {20.0f, 0.5f, 0.1f, 100.0f, 0.5f, 1.0f, 1.0f, 1.0f};
  std::uint64_t max_locks = 3;
  bool laser = false;
  bool point_defence = false;
  bool pd_fixed = true;  // fixed mounts that do not aim; false: turrets
  // range (m), seconds between rounds, value 2, value 3 (0 to 1), value 4
  std::array<float, 5> pd = {800.0f, 1.0f, 1.0f, 0.5f, 1.0f};
  std::optional<FlightSpec> launcher;
  std::uint64_t per_cell = 2;
  float launcher_value_1 = 5.0f;
  std::uint64_t salvo_cap = 8;
};

inline void f32(codec::BitWriter& w, float v) { w.bits(std::bit_cast<std::uint32_t>(v), 32); }

inline void text(codec::BitWriter& w, const std::string& t) {
  w.varint(t.size());
  for (char c : t) w.bits(static_cast<std::uint8_t>(c), 8);
}

inline void write_class(codec::BitWriter& w, const ClassSpec& c) {
  text(w, c.name);
  text(w, c.asset);
  f32(w, 1.0f);
  w.bits(c.station ? 1 : 0, 1);
  if (c.station) {
    f32(w, 1.0f);
    f32(w, 2.0f);
  } else {
    w.varint(c.price);
    w.varint(c.hull);
    w.varint(c.shield);
    for (float v : c.drive) f32(w, v);
    for (int i = 0; i < 16; ++i) f32(w, 1.0f + static_cast<float>(i));
    w.bits(1, 1);
    w.varint(c.max_locks);
    f32(w, 3.0f);
    f32(w, 0.5f);
  }
  f32(w, 2.0f);     // shield regen
  f32(w, 0.0f);     // class value 3
  f32(w, 5000.0f);  // radar range
  w.bits(c.laser ? 1 : 0, 1);
  if (c.laser) {
    for (float v : {3000.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.5f, 0.0f}) f32(w, v);
  }
  w.bits(c.launcher ? 1 : 0, 1);
  if (c.launcher) {
    w.varint(c.per_cell);
    f32(w, c.launcher_value_1);
    f32(w, 1.0f);
    w.varint(c.salvo_cap);
    f32(w, 1.0f);
    for (float v : c.launcher->values) f32(w, v);
  }
  w.bits(c.point_defence ? 1 : 0, 1);
  if (c.point_defence) {
    w.bits(c.pd_fixed ? 1 : 0, 1);
    for (float v : c.pd) f32(w, v);
  }
}

inline ClassSpec station_spec() {
  ClassSpec s;
  s.name = "Station";
  s.asset = "station";
  s.station = true;
  return s;
}

inline void write_classes(codec::BitWriter& w, const std::vector<ClassSpec>& classes) {
  w.varint(classes.size());
  for (const ClassSpec& c : classes) write_class(w, c);
}

}  // namespace vey_protocol::testing
