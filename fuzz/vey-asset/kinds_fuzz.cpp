// The readers of the body, field, impostor, rock material, sky, smoke and credits files, chosen by
// the input's kind byte (a byte naming none of them goes to the body reader, which refuses it at
// the header), and the helpers that later code runs on a file that passes. No input may crash,
// read out of bounds or allocate beyond what its bytes justify.
//
// Oracle (field layouts): the play area's `holds`, `way_in` and `depth_m` agree with a plain
// reference in double precision at every spawn place, every rock and a point taken from the input's
// last bytes, and every spawn place lies the promised depth inside.
// FIXME: the other kinds are only read here; a round trip through the test forge's writers would
// give them an oracle.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "vey-asset/src/body.hpp"
#include "vey-asset/src/credits.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-asset/src/impostor.hpp"
#include "vey-asset/src/rock.hpp"
#include "vey-asset/src/sky.hpp"
#include "vey-asset/src/smoke.hpp"

namespace {

using namespace vey_asset;

void body_file(std::span<const std::uint8_t> bytes) {
  const auto body = body::BodyFile::decode(bytes);
  if (!body) return;
  const auto capsule = body->capsule();
  (void)capsule.signed_m(vey_shader_common::vec3(body->length_m(), 0, 0));
}

// The play area by hand: a grid step is exactly 1/128 m, and a coordinate below 2^30 steps rounds to
// the same float in double as in single precision, so the reference works in double throughout.
void check_play_area(const field::PlayArea& area, vey_shader_common::GridPos p) {
  const double half[3] = {area.x, area.y, area.z};
  const double at[3] = {static_cast<float>(p.x / 128.0), static_cast<float>(p.y / 128.0),
                        static_cast<float>(p.z / 128.0)};
  bool inside = true;
  double way[3];
  double depth = INFINITY;
  for (int axis = 0; axis < 3; ++axis) {
    inside = inside && std::fabs(at[axis]) <= half[axis];
    way[axis] = at[axis] < -half[axis] ? -half[axis] - at[axis] : at[axis] > half[axis] ? half[axis] - at[axis] : 0.0;
    depth = std::min(depth, half[axis] - std::fabs(at[axis]));
  }
  const vey_shader_common::vec3 found = area.way_in(p);
  if (area.holds(p) != inside) __builtin_trap();
  if (static_cast<float>(way[0]) != found.x || static_cast<float>(way[1]) != found.y ||
      static_cast<float>(way[2]) != found.z) {
    __builtin_trap();
  }
  if (area.depth_m(p) != static_cast<float>(depth)) __builtin_trap();
}

void field_layout(std::span<const std::uint8_t> bytes) {
  const auto field = field::FieldLayout::decode(bytes);
  if (!field) return;
  for (const auto& [place, pose] : field->spawns()) {
    check_play_area(field->play_area, pose.position);
    if (field->play_area.depth_m(pose.position) < field::kSpawnDepthM) __builtin_trap();
  }
  for (const auto& rock : field->rocks) check_play_area(field->play_area, rock.pose.position);
  if (bytes.size() >= 12) {
    int steps[3];
    std::memcpy(steps, bytes.data() + bytes.size() - 12, sizeof steps);
    for (int& step : steps) step %= vey_shader_common::kGridLimit + 1;
    check_play_area(field->play_area, {steps[0], steps[1], steps[2]});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto kind = size > 7 ? file::kind_of_byte(data[7]) : std::nullopt;
  switch (kind.value_or(file::FileKind::Body)) {
    case file::FileKind::Field:
      field_layout(bytes);
      break;
    case file::FileKind::Impostor:
      (void)impostor::ImpostorFile::decode(bytes);
      break;
    case file::FileKind::RockMaterial:
      (void)rock::RockMaterialFile::decode(bytes);
      break;
    case file::FileKind::Sky:
      (void)sky::SkyFile::decode(bytes);
      break;
    case file::FileKind::Smoke:
      (void)smoke::SmokeFile::decode(bytes);
      break;
    case file::FileKind::Credits:
      (void)credits::CreditsFile::decode(bytes);
      break;
    default:
      body_file(bytes);
      break;
  }
  return 0;
}
