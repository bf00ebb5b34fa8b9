#include "vey-asset/tests/forge/tiny_set.hpp"

#include "vey-asset/src/manifest.hpp"

#include "vey-asset/tests/forge/body_writer.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/field_writer.hpp"
#include "vey-asset/tests/forge/hull.hpp"
#include "vey-asset/tests/forge/impostor_bake.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"

namespace vey_asset::forge {
namespace {

constexpr std::int32_t kStepsPerM = 128;
constexpr std::array<float, 3> kFrigateAxes{30, 6, 6};

PoseSpec at_m(std::int32_t x, std::int32_t y, std::int32_t z) {
  return PoseSpec{.position = {x * kStepsPerM, y * kStepsPerM, z * kStepsPerM}};
}

Bytes frigate_body() {
  BodySpec body;
  body.ellipsoid = kFrigateAxes;
  body.laser_cones = {{.frame = {.position = {20, 0, 2}}, .half_angle = 0.6f}};
  body.launch_cells =
      CellsSpec{.cells = {{.position = {5, 3, 0}}, {.position = {5, -3, 0}}}, .model = "missile"};
  body.turrets = {{.frame = {.position = {0, 0, 5}}, .model = "turret"}};
  // Two engines side by side at the stern, pointing back. Nothing in the files gives the frigate
  // its ribbon look or its thrusters: the installer derives the look from the hull's size and
  // places the thrusters on the hull for any kind with engines.
  body.engines = {{.frame = {.position = {-30, 0, 2.5f}, .rotation = {0, 0, 1, 0}}, .size = 2},
                  {.frame = {.position = {-30, 0, -2.5f}, .rotation = {0, 0, 1, 0}}, .size = 2}};
  return body.write();
}

Bytes station_body() {
  BodySpec body;
  body.ellipsoid = {200, 200, 120};
  body.cone_mounts = {{.half_angle = 3.1415927f}};
  return body.write();
}

// A material-less primitive is drawn with the rock material; only the rocks are.
MeshSpec with_material(MeshSpec mesh) {
  mesh.materials = {MaterialSpec{}};
  for (PrimitiveSpec& primitive : mesh.primitives) primitive.material = 0;
  return mesh;
}

// The hulls match their bodies' ellipsoids: the frigate 60 m long, the station 400 m across. The
// frigate's engines burn orange with plumes 45 m long at full throttle, set apart from the pale
// blue of its ribbon.
MeshSpec frigate_mesh() {
  MeshSpec mesh = hull(kFrigateAxes, {{12, 16, 0.3f}, {8, 10, 0.08f}, {4, 6, 0.02f}});
  mesh.plume = kFrigatePlume;
  return mesh;
}
MeshSpec station_mesh() { return hull({200, 200, 120}, {{16, 24, 0.0f}}); }

// Its view atlas matches its mesh, so that the frigate keeps its shape as it recedes.
Bytes frigate_impostor() { return ellipsoid_impostor(kFrigateAxes, 8, 32).write(); }

Bytes missile_mesh() {
  MeshSpec mesh = with_material(MeshSpec::box());
  mesh.plume = {{0.8f, 0.5f, 0.2f, 4.0f, 1.0f}};
  return mesh.write();
}

Bytes arena() {
  FieldSpec field;
  field.play_area = {20000, 20000, 20000};
  field.alpha = {.station = at_m(-10000, 0, 0), .spawns = {{at_m(-9000, 100, 0), at_m(-9000, -100, 0)}}};
  field.bravo = {.station = at_m(10000, 0, 0), .spawns = {{at_m(9000, 100, 0), at_m(9000, -100, 0)}}};
  field.rock_kinds = {"rock-a"};
  field.rocks = {{.kind = 0, .pose = at_m(0, 2000, 500), .scale = 40}};
  return field.write();
}

Bytes licences() {
  CreditsSpec credits;
  credits.credits = {{"Frigate hull", "The model makers", "Mesh and textures", 0, ""},
                     {"Deep field", "The sky makers", "Sky image", 1, "Recoloured for the game"}};
  return credits.write();
}

}  // namespace

AssetsFolder write_tiny(const std::filesystem::path& folder, const std::string& build) {
  std::filesystem::remove_all(folder);
  AssetsFolder assets(folder);
  assets.add("frigate", "mesh", frigate_mesh().write());
  assets.add("frigate", "body", frigate_body());
  assets.add("frigate", "impostor", frigate_impostor());
  assets.add("missile", "mesh", missile_mesh());
  assets.add("turret", "mesh", with_material(MeshSpec::sphere(2, 4, 1.0f)).write());
  assets.add("station", "mesh", station_mesh().write());
  assets.add("station", "body", station_body());
  assets.add("arena", "field", arena());
  assets.add("rock-a", "mesh", MeshSpec::sphere(3, 5, 1.0f).write());
  assets.add("rocks", "rock_material", RockMaterialSpec{}.write());
  // Full-size, the size of the client's sky image. Its 179 MiB of levels take a while to make and
  // compress, so a process that writes the set again reuses the file.
  static const Bytes sky = SkySpec{.textures = {SkySpec::gradient_texture(8192, 4096)}}.write();
  assets.add("space", "sky", sky);
  assets.add("puff", "smoke", SmokeSpec::soft_puff().write());
  assets.add("licences", "credits", licences());
  assets.add("licences", "collision", ContainerSpec{.kind = 3}.write());
  assets.write_single(build);
  return assets;
}

AssetsFolder tiny_with_small_sky(const std::filesystem::path& tiny, const std::filesystem::path& folder) {
  AssetsFolder assets = AssetsFolder::sharing(tiny, folder);
  assets.add("space", "sky", SkySpec{}.write());
  assets.write_single(std::string(vey_protocol::BuildId::this_build().text()));
  return assets;
}

}  // namespace vey_asset::forge
