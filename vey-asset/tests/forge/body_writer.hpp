#pragma once
// Writes body files from plain numbers and texts, so a test can write values the reader must
// refuse. The defaults make a sound frigate-like body with no mounts.
//
//   BodySpec body;
//   body.launch_cells = CellsSpec{.cells = {FrameSpec{}, FrameSpec{}}, .model = "missile"};
//   Bytes file = body.write();
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "vey-asset/tests/forge/bytes.hpp"
#include "vey-asset/tests/forge/root_writer.hpp"

namespace vey_asset::forge {

struct FrameSpec {
  std::array<float, 3> position{};
  std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w
};

struct ConeSpec {
  FrameSpec frame;
  float half_angle = 0.5f;
};

struct TurretSpec {
  FrameSpec frame;
  float half_turn = 3.0f;
  float low = -0.5f;
  float high = 1.0f;
  std::string model = "turret";
};

struct CellsSpec {
  std::vector<FrameSpec> cells;
  std::string model = "missile";
};

struct EngineSpec {
  FrameSpec frame;
  float size = 1.0f;
};

struct BodySpec {
  std::array<float, 3> ellipsoid{30, 6, 6};
  std::vector<ConeSpec> laser_cones;
  std::optional<CellsSpec> launch_cells;
  std::vector<TurretSpec> turrets;
  std::vector<ConeSpec> cone_mounts;
  std::vector<EngineSpec> engines;

  [[nodiscard]] Bytes root() const;
  // The whole file, kind body, no sections.
  [[nodiscard]] Bytes write() const;
};

void write_frame(RootWriter& out, const FrameSpec& frame);

}  // namespace vey_asset::forge
