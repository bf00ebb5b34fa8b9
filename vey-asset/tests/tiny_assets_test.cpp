// The "tiny" assets folder that the test build writes: every file opens, matches its manifest
// hash and decodes with its kind's reader, and the names the files give one another resolve.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "vey-asset/src/body.hpp"
#include "vey-asset/src/credits.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-asset/src/impostor.hpp"
#include "vey-asset/src/manifest.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-asset/src/rock.hpp"
#include "vey-asset/src/sky.hpp"
#include "vey-asset/src/smoke.hpp"
#include "vey-asset/tests/json_forms.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_asset {
namespace {

using file::FileKind;
using manifest::Manifest;
using vey_protocol::AssetName;

const std::filesystem::path kTiny = vey_common::testing::test_path("VEY_TINY_ASSETS");

template <file::BuiltFile T>
std::set<std::string> read_every(const Manifest& m) {
  std::set<std::string> names;
  auto all = m.read_all<T>(kTiny);
  while (auto item = all.next()) {
    EXPECT_TRUE(item->has_value()) << name(T::kKind) << ": " << testing::outcome(*item);
    if (item->has_value()) names.emplace((*item)->first.text());
  }
  return names;
}

TEST(TinyAssets, StampedWithThisBuildAndEveryFileMatchesItsHash) {
  const auto opened = Manifest::open(kTiny, manifest::Stamp::of(true));
  ASSERT_TRUE(opened.has_value()) << vey_common::error::json(opened.error());
  EXPECT_EQ(opened->build(), std::string(vey_protocol::BuildId::this_build().text()));
  EXPECT_EQ(opened->files().size(), 14U);
  for (const auto& [key, hash] : opened->files()) {
    const auto bytes = manifest::read_whole(kTiny / hash.text());
    ASSERT_TRUE(bytes.has_value()) << key.first.text();
    EXPECT_EQ(hash::ContentHash::of(*bytes), hash) << key.first.text() << " " << name(key.second);
  }
}

TEST(TinyAssets, EveryFileDecodesAndItsNamesResolve) {
  const auto m = Manifest::open(kTiny, manifest::Stamp::of(true));
  ASSERT_TRUE(m.has_value());
  const auto meshes = read_every<mesh::MeshFile>(*m);
  EXPECT_EQ(meshes, (std::set<std::string>{"frigate", "missile", "rock-a", "station", "turret"}));
  EXPECT_EQ(read_every<body::BodyFile>(*m), (std::set<std::string>{"frigate", "station"}));
  EXPECT_EQ(read_every<impostor::ImpostorFile>(*m), (std::set<std::string>{"frigate"}));
  EXPECT_EQ(read_every<field::FieldLayout>(*m), (std::set<std::string>{"arena"}));
  EXPECT_EQ(read_every<rock::RockMaterialFile>(*m), (std::set<std::string>{"rocks"}));
  EXPECT_EQ(read_every<sky::SkyFile>(*m), (std::set<std::string>{"space"}));
  EXPECT_EQ(read_every<smoke::SmokeFile>(*m), (std::set<std::string>{"puff"}));
  EXPECT_EQ(read_every<credits::CreditsFile>(*m), (std::set<std::string>{"licences"}));
  EXPECT_EQ(m->files().count({*AssetName::make("licences"), FileKind::Collision}), 1U);

  // The frigate's missiles and turret, and the field's rocks, name meshes of the set.
  const auto frigate_name = *AssetName::make("frigate");
  const auto frigate =
      manifest::read<body::BodyFile>(kTiny, frigate_name, m->files().at({frigate_name, FileKind::Body}));
  ASSERT_TRUE(frigate.has_value());
  ASSERT_TRUE(frigate->launch_cells.has_value());
  EXPECT_TRUE(meshes.contains(std::string(frigate->launch_cells->model.text())));
  EXPECT_TRUE(meshes.contains(std::string(frigate->turrets.at(0).model.text())));
  const auto arena_name = *AssetName::make("arena");
  const auto arena =
      manifest::read<field::FieldLayout>(kTiny, arena_name, m->files().at({arena_name, FileKind::Field}));
  ASSERT_TRUE(arena.has_value());
  EXPECT_EQ(arena->rocks.size(), 1U);
  for (const auto& rock : arena->rock_kinds) EXPECT_TRUE(meshes.contains(std::string(rock.text())));
}

// A primitive without a material is drawn with the rock material, which the client sets only
// after the model kinds; so only the rocks may have one.
TEST(TinyAssets, OnlyTheRockMeshIsDrawnWithTheRockMaterial) {
  const auto m = Manifest::open(kTiny, manifest::Stamp::of(true));
  ASSERT_TRUE(m.has_value());
  auto all = m->read_all<mesh::MeshFile>(kTiny);
  std::set<std::string> with_rock;
  while (auto item = all.next()) {
    ASSERT_TRUE(item->has_value());
    const auto& [name, mesh] = **item;
    for (const auto& primitive : mesh.primitives()) {
      if (!primitive.material) with_rock.emplace(name.text());
    }
  }
  EXPECT_EQ(with_rock, (std::set<std::string>{"rock-a"}));
}

}  // namespace
}  // namespace vey_asset
