// The readers of the body, field, impostor, rock material, sky, smoke and credits files, chosen by
// the input's kind byte (a byte naming none of them goes to the body reader, which refuses it at
// the header), and the helpers that later code runs on a file that passes. No input may crash,
// read out of bounds or allocate beyond what its bytes justify.
//
// Oracle (field layouts): the play area's `holds`, `way_in` and `depth_m` agree with a plain
// reference in double precision at every spawn place, every rock and a point taken from the input's
// last bytes, and every spawn place lies the promised depth inside.
// Oracle (the other kinds): a file that reads is written again by the test forge's writers (which
// lay files out from their own code, not the readers') from the values read, and that file reads
// to the same values, floats bit for bit and every texture level byte for byte.
#include <bit>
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
#include "vey-asset/tests/forge/body_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"

namespace {

using namespace vey_asset;

// Floats as their bits: what was read must come back exactly, and NaN must not pass as unequal.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

template <std::size_t N>
bool same_bits(const std::array<float, N>& a, const std::array<float, N>& b) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!same_bits(a[i], b[i])) return false;
  }
  return true;
}

std::array<float, 3> three(vey_shader_common::vec3 v) { return {v.x, v.y, v.z}; }

// Decodes the file the forge wrote; a refusal of what the reader itself accepted is a finding.
template <class File>
File read_back(const forge::Bytes& written) {
  auto again = File::decode(written);
  if (!again) __builtin_trap();
  return std::move(*again);
}

forge::Bytes ktx2_of(const texture::Texture& texture, bool zstd) {
  forge::Ktx2Spec spec{.vk_format = texture::facts(texture.encoding()).vk_format,
                       .width = texture.width(),
                       .height = texture.height(),
                       .zstd = zstd,
                       .zstd_level = 1};
  for (const auto& level : texture.levels()) spec.levels.emplace_back(level.begin(), level.end());
  return spec.write();
}

forge::FrameSpec frame_of(const body::MountFrame& frame) {
  return {{frame.position.x, frame.position.y, frame.position.z},
          {frame.rotation.x, frame.rotation.y, frame.rotation.z, frame.rotation.w}};
}

std::vector<forge::ConeSpec> cones_of(const std::vector<body::ConeMount>& cones) {
  std::vector<forge::ConeSpec> out;
  for (const auto& cone : cones) out.push_back({frame_of(cone.frame), cone.half_angle});
  return out;
}

// Every float of a body sits in a checked finite range, so `==` on the whole is exact.
void body_round_trip(const body::BodyFile& body) {
  forge::BodySpec spec{.ellipsoid = {body.ellipsoid.x, body.ellipsoid.y, body.ellipsoid.z},
                       .laser_cones = cones_of(body.laser_cones),
                       .cone_mounts = cones_of(body.cone_mounts)};
  if (body.launch_cells) {
    forge::CellsSpec cells{.model = std::string(body.launch_cells->model.text())};
    for (const auto& cell : body.launch_cells->cells) cells.cells.push_back(frame_of(cell));
    spec.launch_cells = std::move(cells);
  }
  for (const auto& turret : body.turrets) {
    spec.turrets.push_back(
        {frame_of(turret.frame), turret.half_turn, turret.low, turret.high, std::string(turret.model.text())});
  }
  for (const auto& engine : body.engines) spec.engines.push_back({frame_of(engine.frame), engine.size});
  if (read_back<body::BodyFile>(spec.write()) != body) __builtin_trap();
}

void body_file(std::span<const std::uint8_t> bytes) {
  const auto body = body::BodyFile::decode(bytes);
  if (!body) return;
  const auto capsule = body->capsule();
  (void)capsule.signed_m(vey_shader_common::vec3(body->length_m(), 0, 0));
  body_round_trip(*body);
}

void impostor_file(std::span<const std::uint8_t> bytes) {
  const auto impostor = impostor::ImpostorFile::decode(bytes);
  if (!impostor) return;
  forge::ImpostorSpec spec{.grid = impostor->grid().get(),
                           .tile = impostor->tile(),
                           .centre = three(impostor->sphere().centre),
                           .radius = impostor->sphere().radius,
                           .factors = impostor->factors(),
                           .hashes = {impostor->hashes()[0].bytes(), impostor->hashes()[1].bytes()},
                           .textures = {}};
  for (const auto& texture : impostor->textures()) spec.textures.push_back(ktx2_of(texture, false));
  const auto again = read_back<impostor::ImpostorFile>(spec.write());
  if (again.grid() != impostor->grid() || again.tile() != impostor->tile() ||
      !same_bits(three(again.sphere().centre), three(impostor->sphere().centre)) ||
      !same_bits(again.sphere().radius, impostor->sphere().radius) ||
      !same_bits(again.factors(), impostor->factors()) || again.hashes() != impostor->hashes() ||
      again.textures() != impostor->textures()) {
    __builtin_trap();
  }
}

void rock_material_file(std::span<const std::uint8_t> bytes) {
  const auto rock = rock::RockMaterialFile::decode(bytes);
  if (!rock) return;
  forge::RockMaterialSpec spec{.params = rock->params(), .textures = {}};
  for (const auto& texture : rock->textures()) spec.textures.push_back(ktx2_of(texture, false));
  const auto again = read_back<rock::RockMaterialFile>(spec.write());
  if (!same_bits(again.params(), rock->params()) || again.textures() != rock->textures()) __builtin_trap();
}

void sky_file(std::span<const std::uint8_t> bytes) {
  const auto sky = sky::SkyFile::decode(bytes);
  if (!sky) return;
  const forge::SkySpec spec{.textures = {ktx2_of(sky->texture(), true)}, .root = {}};
  if (read_back<sky::SkyFile>(spec.write()).texture() != sky->texture()) __builtin_trap();
}

void smoke_file(std::span<const std::uint8_t> bytes) {
  const auto smoke = smoke::SmokeFile::decode(bytes);
  if (!smoke) return;
  forge::SmokeSpec spec{.runs = {}, .stats = {}, .textures = {ktx2_of(smoke->density(), true), ktx2_of(smoke->normal(), true)}};
  for (const auto& run : smoke->runs()) spec.runs.emplace_back(run.start, run.count);
  for (std::size_t i = 0; i < smoke::kFrames; ++i) spec.stats[i] = smoke->stats()[i].numbers;
  const auto again = read_back<smoke::SmokeFile>(spec.write());
  bool same = again.runs() == smoke->runs() && again.density() == smoke->density() && again.normal() == smoke->normal();
  for (std::size_t i = 0; i < smoke::kFrames; ++i) same = same && same_bits(again.stats()[i].numbers, smoke->stats()[i].numbers);
  if (!same) __builtin_trap();
}

void credits_file(std::span<const std::uint8_t> bytes) {
  const auto credits = credits::CreditsFile::decode(bytes);
  if (!credits) return;
  forge::CreditsSpec spec;
  for (const auto& credit : credits->credits) {
    spec.credits.push_back({credit.title, credit.author, credit.detail, static_cast<std::uint32_t>(credit.licence), credit.note});
  }
  if (read_back<credits::CreditsFile>(spec.write()) != *credits) __builtin_trap();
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
      impostor_file(bytes);
      break;
    case file::FileKind::RockMaterial:
      rock_material_file(bytes);
      break;
    case file::FileKind::Sky:
      sky_file(bytes);
      break;
    case file::FileKind::Smoke:
      smoke_file(bytes);
      break;
    case file::FileKind::Credits:
      credits_file(bytes);
      break;
    default:
      body_file(bytes);
      break;
  }
  return 0;
}
