#pragma once
// Writes field layouts from plain numbers and texts, so a test can write values the reader must
// refuse. The defaults make a sound field: a 20 km cube, each station 10 km from the centre on x.
//
//   FieldSpec field;
//   field.alpha.spawns = {{PoseSpec{.position = {0, 0, 384000}}}};
//   Bytes file = field.write();
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vey-asset/tests/forge/bytes.hpp"
#include "vey-asset/tests/forge/root_writer.hpp"

namespace vey_asset::forge {

struct PoseSpec {
  std::array<std::int32_t, 3> position{};  // grid steps of 1/128 m
  std::array<float, 4> rotation{0, 0, 0, 1};
};

struct SideSpec {
  PoseSpec station;
  std::vector<std::vector<PoseSpec>> spawns;
};

struct RockSpec {
  std::uint16_t kind = 0;
  PoseSpec pose;
  float scale = 1.0f;
};

struct FieldSpec {
  std::array<float, 3> play_area{20000, 20000, 20000};
  SideSpec alpha{.station = {.position = {-1'280'000, 0, 0}}};
  SideSpec bravo{.station = {.position = {1'280'000, 0, 0}}};
  std::vector<std::string> rock_kinds;
  std::vector<RockSpec> rocks;
  std::vector<Bytes> sections;  // a sound field has none

  [[nodiscard]] Bytes root() const;
  // The whole file, kind field.
  [[nodiscard]] Bytes write() const;
};

void write_pose(RootWriter& out, const PoseSpec& pose);

}  // namespace vey_asset::forge
