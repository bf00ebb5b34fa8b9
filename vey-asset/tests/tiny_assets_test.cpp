// The "tiny" assets folder that the test build writes: every file opens, matches its manifest
// hash and decodes with its kind's reader, and the names the files give one another resolve.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vey-asset/src/body.hpp"
#include "vey-asset/src/credits.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-asset/src/impostor.hpp"
#include "vey-asset/src/manifest.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-asset/src/rock.hpp"
#include "vey-asset/src/sky.hpp"
#include "vey-asset/src/smoke.hpp"
#include "vey-asset/src/texture_encoding.hpp"
#include "vey-asset/tests/json_forms.hpp"
#include "vey-common/tests/command.hpp"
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

// The puff is a drawable flipbook: full-size atlases with their whole chains, one run of all
// frames, and frames whose balls grow.
TEST(TinyAssets, ThePuffHas256SquareAtlasesOfSixteenGrowingFrames) {
  const auto m = Manifest::open(kTiny, manifest::Stamp::of(true));
  ASSERT_TRUE(m.has_value());
  const auto name = *AssetName::make("puff");
  const auto puff = manifest::read<smoke::SmokeFile>(kTiny, name, m->files().at({name, FileKind::Smoke}));
  ASSERT_TRUE(puff.has_value());
  EXPECT_EQ(puff->density().encoding(), texture::TextureEncoding::Bc7Srgb);
  EXPECT_EQ(puff->normal().encoding(), texture::TextureEncoding::Bc5Snorm);
  for (const auto* t : {&puff->density(), &puff->normal()}) {
    EXPECT_EQ(t->width(), 256u);
    EXPECT_EQ(t->levels().size(), 9u) << "256 down to 1";
  }
  ASSERT_EQ(puff->runs().size(), 1u);
  EXPECT_EQ(puff->runs()[0].count, 16u);
  for (std::size_t f = 1; f < puff->stats().size(); ++f) {
    EXPECT_GT(puff->stats()[f].numbers[0], puff->stats()[f - 1].numbers[0]);
    EXPECT_GT(puff->stats()[f].numbers[1], 0.0f);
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

// The hulls are as large as their bodies, textured in the encodings each map takes, the frigate in
// three tiers, each tier a closed surface wound outwards.
TEST(TinyAssets, HullsMatchTheirBodiesWithTexturesAndTiers) {
  const auto m = Manifest::open(kTiny, manifest::Stamp::of(true));
  ASSERT_TRUE(m.has_value());
  struct Hull {
    const char* name;
    std::size_t tiers;
  };
  for (const Hull& h : {Hull{"frigate", 3}, Hull{"station", 1}}) {
    const auto name = *AssetName::make(h.name);
    const auto mesh = manifest::read<mesh::MeshFile>(kTiny, name, m->files().at({name, FileKind::Mesh}));
    const auto body = manifest::read<body::BodyFile>(kTiny, name, m->files().at({name, FileKind::Body}));
    ASSERT_TRUE(mesh.has_value() && body.has_value()) << h.name;
    const auto& e = body->ellipsoid;
    EXPECT_NEAR(mesh->bounds().radius, std::max({e.x, e.y, e.z}), 0.01f * std::max({e.x, e.y, e.z})) << h.name;
    ASSERT_EQ(mesh->tiers().size(), h.tiers) << h.name;
    ASSERT_EQ(mesh->materials().size(), 1U);
    const mesh::Material& material = mesh->materials()[0];
    ASSERT_TRUE(material.base_colour && material.normal && material.metallic_roughness) << h.name;
    EXPECT_EQ(mesh->textures().at(*material.base_colour).encoding(), texture::TextureEncoding::Bc7Srgb);
    EXPECT_EQ(mesh->textures().at(*material.normal).encoding(), texture::TextureEncoding::Bc5Unorm);
    EXPECT_EQ(mesh->textures().at(*material.metallic_roughness).encoding(), texture::TextureEncoding::Bc7Linear);
    for (std::size_t t = 0; t < h.tiers; ++t) {
      const auto range = mesh->primitives().at(0).ranges.at(t);
      ASSERT_GT(range.end, range.start) << h.name << " tier " << t;
      // Every triangle faces away from the centre, and every vertex lies on the body's ellipsoid.
      for (std::uint32_t i = range.start; i < range.end; i += 3) {
        const auto a = mesh->vertices().at(mesh->indices()[i]).position();
        const auto b = mesh->vertices().at(mesh->indices()[i + 1]).position();
        const auto c = mesh->vertices().at(mesh->indices()[i + 2]).position();
        const auto u = b - a;
        const auto v = c - a;
        const float nx = u.y * v.z - u.z * v.y;
        const float ny = u.z * v.x - u.x * v.z;
        const float nz = u.x * v.y - u.y * v.x;
        const float outwards = nx * (a.x + b.x + c.x) + ny * (a.y + b.y + c.y) + nz * (a.z + b.z + c.z);
        ASSERT_GT(outwards, 0.0f) << h.name << " tier " << t << " triangle at " << i;
        const float q = a.x * a.x / (e.x * e.x) + a.y * a.y / (e.y * e.y) + a.z * a.z / (e.z * e.z);
        ASSERT_NEAR(q, 1.0f, 1e-3f) << h.name;
      }
    }
    if (h.tiers > 1) {
      EXPECT_LT(mesh->tiers()[1].indices, mesh->tiers()[0].indices) << "coarser tiers draw fewer triangles";
    }
  }
}


// A hull far away samples the small levels of its textures: each must be the mean of the level
// above it (the colour as linear light), or a distant hull turns the colour of whatever texels a
// point sample hits. Pillow decodes the blocks (tests/python/level_means.py).
TEST(TinyAssets, HullTextureLevelsAreTheMeansOfTheLevelsAbove) {
  const auto m = Manifest::open(kTiny, manifest::Stamp::of(true));
  ASSERT_TRUE(m.has_value());
  const auto name = *AssetName::make("frigate");
  const auto mesh = manifest::read<mesh::MeshFile>(kTiny, name, m->files().at({name, FileKind::Mesh}));
  ASSERT_TRUE(mesh.has_value());
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t t = 0; t < mesh->textures().size(); ++t) {
    const texture::Texture& texture = mesh->textures()[t];
    const auto encoding = texture.encoding();
    ASSERT_TRUE(encoding == texture::TextureEncoding::Bc7Srgb || encoding == texture::TextureEncoding::Bc7Linear ||
                encoding == texture::TextureEncoding::Bc5Unorm);
    ASSERT_GT(texture.levels().size(), 4u) << "texture " << t;
    nlohmann::json levels = nlohmann::json::array();
    for (std::size_t l = 0; l < texture.levels().size(); ++l) {
      std::string hex;
      for (const std::uint8_t b : texture.levels()[l]) hex += fmt::format("{:02x}", b);
      levels.push_back({{"width", std::max(texture.width() >> l, 1u)},
                        {"height", std::max(texture.height() >> l, 1u)},
                        {"blocks", hex}});
    }
    list.push_back({{"name", std::to_string(t)},
                    {"format", encoding == texture::TextureEncoding::Bc5Unorm ? 5 : 7},
                    {"srgb", encoding == texture::TextureEncoding::Bc7Srgb},
                    {"levels", levels}});
  }
  const std::filesystem::path file =
      std::filesystem::path(vey_common::testing::test_path("VEY_TEST_SCRATCH")) / "hull_levels.json";
  std::ofstream(file) << list.dump();
  const std::string command =
      fmt::format("'{}' '{}/vey-asset/tests/python/level_means.py' '{}'", vey_common::testing::test_path("VEY_PYTHON"),
                  vey_common::testing::test_path("VEY_SOURCE_DIR"), file.string());
  const auto reading = vey_common::testing::run_command(command);
  ASSERT_EQ(reading.status, 0) << reading.out;
  const auto worst = nlohmann::json::parse(reading.out);
  ASSERT_EQ(worst.size(), mesh->textures().size()) << reading.out;
  // Block compression moves a texel by a few steps; a point sample would shift a whole level by
  // tens of steps towards the seams.
  for (const auto& [texture, difference] : worst.items()) {
    EXPECT_LE(difference["level"].get<double>(), 3.0) << "texture " << texture;
    EXPECT_LE(difference["texel"].get<double>(), 8.0) << "texture " << texture;
  }
}

}  // namespace
}  // namespace vey_asset
