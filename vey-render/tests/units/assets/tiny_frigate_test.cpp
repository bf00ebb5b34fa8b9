// The tiny set's frigate as its files give it to the effects: read from the set the build writes,
// installed into its mounts, ribbon look and effect row the way an install does.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "vey-asset/src/body.hpp"
#include "vey-asset/src/manifest.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-asset/tests/forge/tiny_set.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-render/src/assets/mounts.hpp"
#include "vey-render/src/assets/ribbons.hpp"
#include "vey-render/src/assets/tables.hpp"

namespace vey_render::assets {
namespace {

using vey_asset::file::FileKind;
using vey_protocol::AssetName;
using vey_shader_common::vec3;
using vey_shader_common::vec3_of;

// Two engines at the stern pointing back (their mean the ribbon's anchor), the ten thrusters the
// installer places on any closed hull with engines, the ribbon look derived from the hull's size,
// the plume of the mesh's look and the shield of the body's ellipsoid.
TEST(TinyFrigate, ItsEffectRowHasTwoEnginesTenThrustersARibbonAndTheMeshsPlume) {
  const std::filesystem::path tiny = vey_common::testing::test_path("VEY_TINY_ASSETS");
  const auto m = vey_asset::manifest::Manifest::open(tiny, vey_asset::manifest::Stamp::of(true));
  ASSERT_TRUE(m.has_value());
  const auto name = *AssetName::make("frigate");
  auto mesh = vey_asset::manifest::read<vey_asset::mesh::MeshFile>(tiny, name, m->files().at({name, FileKind::Mesh}));
  const auto body = vey_asset::manifest::read<vey_asset::body::BodyFile>(tiny, name, m->files().at({name, FileKind::Body}));
  ASSERT_TRUE(mesh.has_value() && body.has_value());
  const auto shared = std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*mesh));

  const KindsByName installed{{*AssetName::make("turret"), 0}, {*AssetName::make("missile"), 1}};
  auto mounts = mounts::Mounts::of(*body, installed);
  ASSERT_TRUE(mounts.has_value());
  mounts->thrusters = mounts::placed_thrusters(*shared);
  const float radius = shared->bounds().radius;
  const ribbons::Ribbons looks = ribbons::Ribbons{}.installed(name, !mounts->engines.empty(), radius);
  const std::vector<ribbons::KindSource> sources{{&*mounts, std::nullopt, shared}};
  const auto parts = ribbons::kinds_parts(sources, ribbons::ribbon_looks({}, ribbons::NewKind{name, 0}, looks));
  ASSERT_EQ(parts.size(), 1u);
  std::vector<tables::EngineRow> engines;
  const tables::EffectKindRow row = tables::effect_row(parts[0], engines);

  EXPECT_EQ(row.engine_count, 2u);
  EXPECT_EQ(row.thruster_count, 10u);
  EXPECT_EQ(engines.size(), 12u);
  EXPECT_EQ(vec3_of(row.trail_origin), vec3(-30.0f, 0.0f, 0.0f));
  EXPECT_NEAR(row.trail_direction.x, -1.0f, 1e-6f);
  EXPECT_EQ(row.ribbon, ribbons::default_look(radius));
  const auto& plume = vey_asset::forge::kFrigatePlume;
  EXPECT_EQ(vec3_of(row.plume_colour), vec3(plume[0], plume[1], plume[2]) * plume[3]);
  EXPECT_EQ(row.plume_length, plume[4]);
  EXPECT_EQ(vec3_of(row.semi_axes), vec3(30.0f, 6.0f, 6.0f));
}

}  // namespace
}  // namespace vey_render::assets
