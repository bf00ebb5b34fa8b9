/*
 * Checks the rules that decide whether a kind's assets can be installed and what follows from
 * them: whether its textures fit, whether its files or table inputs have changed, and which draw
 * slots, material looks and plain colours its mesh gives. The rules are called as plain functions
 * on small values and hand-built meshes, with no device. Most tests are tables of cases or single
 * changes to a common base, so a new rule usually needs one more row.
 */
#include "vey-render/src/assets/install_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "vey-render/src/assets/draw_slots.hpp"
#include "vey-render/src/assets/ribbons.hpp"
#include "vey-render/tests/units/assets/kind_meshes.hpp"

namespace vey_render::assets {
namespace {

using vey_asset::hash::ContentHash;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

TEST(FitTextures, CountsEveryOtherKindsTexturesAndTheFallbacks) {
  struct Case {
    std::vector<std::uint32_t> installed;
    std::optional<KindId> replacing;
    std::uint32_t needed;
    std::optional<InstallError> error;
  };
  // The free count is 1021 less the textures of all kinds but the replaced one. With 10 and 1000
  // installed and kind 1 replaced, 1021 - 10 leaves 1011, so 1011 fits and 1012 is refused. The
  // error gives the needed count first, then the free one. When the installed kinds already exceed
  // the limit the free count stops at 0 instead of wrapping round, and replacing a kind that is
  // not in the list, such as 5, frees nothing.
  const Case cases[] = {
      {{}, std::nullopt, 1021, std::nullopt},  // the first kind sees 1021 free slots
      {{}, std::nullopt, 1022, InstallError{InstallError::TextureSlots{1022, 1021}}},
      {{1021}, std::nullopt, 1, InstallError{InstallError::TextureSlots{1, 0}}},
      {{1021}, KindId{0}, 1021, std::nullopt},  // the replaced kind's own textures are not counted
      {{10, 1000}, KindId{1}, 1011, std::nullopt},
      {{10, 1000}, KindId{1}, 1012, InstallError{InstallError::TextureSlots{1012, 1011}}},
      {{1021, 1021}, KindId{5}, 0, std::nullopt},  // more than the slots already: 0 free, none needed
      {{1021, 1021}, std::nullopt, 1, InstallError{InstallError::TextureSlots{1, 0}}},
  };
  for (const Case& c : cases) {
    const auto fit = fit_textures(c.installed, c.replacing, c.needed);
    if (c.error) {
      // A fit must be ruled out before its error is read.
      ASSERT_FALSE(fit.has_value());
      EXPECT_EQ(fit.error(), *c.error);
    } else {
      EXPECT_TRUE(fit.has_value()) << c.needed;
    }
  }
}

// The arguments are a mesh hash and an optional impostor hash for one side, then the same for the
// other. An impostor that only one side has is a mismatch whichever side has it.
TEST(SameFiles, TheMeshAndTheImpostorMustMatch) {
  const ContentHash a(ContentHash::Bytes{1});
  const ContentHash b(ContentHash::Bytes{2});
  EXPECT_TRUE(same_files(a, std::nullopt, a, std::nullopt));
  EXPECT_TRUE(same_files(a, b, a, b));
  EXPECT_FALSE(same_files(a, std::nullopt, b, std::nullopt));
  EXPECT_FALSE(same_files(a, b, a, std::nullopt));
  EXPECT_FALSE(same_files(a, std::nullopt, a, b));
  // The meshes agree and both sides have an impostor, so only the impostors' hashes can tell these
  // apart.
  EXPECT_FALSE(same_files(a, a, a, b));
}

TEST(FeedsUnchanged, AnyChangeToWhatTheTablesReadCounts) {
  // The base has one of each thing that the changes below alter or remove, so each change has
  // something to act on.
  mounts::Mounts base;
  base.turrets.push_back({-0.5f, 1.0f, 2, vec4(0, 0, 0, 1), vec3(1, 0, 0), 2.0f});
  base.engines.push_back({{vec3(-5, 0, 0), vec4(0, 0, 1, 0)}, 1.0f});
  base.thrusters.push_back({{vec3(0, 2, 0), vec4(0, 0, 0, 1)}, 0.3f});
  base.ellipsoid = vey_asset::body::Ellipsoid{3, 1, 1};
  const vey_asset::look::PlumeLook plume{{1, 0, 0, 2, 7}};
  // The feeds point to the mounts and do not own them, so `base` has to outlive `old` and stay as
  // it is; every change is made to a copy.
  const TableFeeds old{&base, plume, ribbons::default_look(5.0f)};

  using Change = std::function<void(mounts::Mounts&, TableFeeds&)>;
  // Each entry makes one change, so a failure names the input that was overlooked. The extra
  // turret is an exact copy of the first, which means the number of turrets counts as well as
  // their contents.
  const std::vector<std::pair<const char*, Change>> changes{
      {"turret kind", [](mounts::Mounts& m, TableFeeds&) { m.turrets[0].kind = 3; }},
      {"turret arc", [](mounts::Mounts& m, TableFeeds&) { m.turrets[0].yaw_half_arc = 1.0f; }},
      {"turret NaN", [](mounts::Mounts& m, TableFeeds&) { m.turrets[0].pitch_low = NAN; }},
      {"one more turret", [](mounts::Mounts& m, TableFeeds&) { m.turrets.push_back(m.turrets[0]); }},
      {"engine size", [](mounts::Mounts& m, TableFeeds&) { m.engines[0].size = 2.0f; }},
      {"no thrusters", [](mounts::Mounts& m, TableFeeds&) { m.thrusters.clear(); }},
      {"ellipsoid", [](mounts::Mounts& m, TableFeeds&) { m.ellipsoid->y = 2; }},
      {"no ellipsoid", [](mounts::Mounts& m, TableFeeds&) { m.ellipsoid.reset(); }},
      {"plume", [](mounts::Mounts&, TableFeeds& f) { f.plume->numbers[4] = 8; }},
      {"no plume", [](mounts::Mounts&, TableFeeds& f) { f.plume.reset(); }},
      {"ribbon", [](mounts::Mounts&, TableFeeds& f) { f.ribbon = ribbons::default_look(6.0f); }},
      {"no ribbon", [](mounts::Mounts&, TableFeeds& f) { f.ribbon.reset(); }},
  };
  // A copy at another address must still count as unchanged: the contents are compared, not the
  // pointers.
  mounts::Mounts same = base;
  EXPECT_TRUE(feeds_unchanged(old, TableFeeds{&same, plume, ribbons::default_look(5.0f)}));
  // The frames of the cone mounts and the missile kind feed no table.
  same.missile_kind = 9;
  same.laser_frames.push_back({vec3(1, 1, 1), vec4(0, 0, 0, 1)});
  EXPECT_TRUE(feeds_unchanged(old, TableFeeds{&same, plume, ribbons::default_look(5.0f)}));
  for (const auto& [what, change] : changes) {
    // Copied anew for each change, or an earlier change would hide one that goes unnoticed.
    mounts::Mounts m = base;
    TableFeeds now{&m, plume, ribbons::default_look(5.0f)};
    change(m, now);
    EXPECT_FALSE(feeds_unchanged(old, now)) << what;
  }
}

TEST(DrawSlots, OneSlotPerPrimitiveAndNonEmptyTierWithTheKindsMaterialBase) {
  // Kind 0: two materials, no slots of its own drawn here but its materials count. Kind 1: a
  // double-sided material, a rock primitive and a primitive with an empty tier.
  testing::MeshShape shape;
  shape.positions = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)};
  shape.indices = {0, 1, 2, 0, 2, 1, 1, 2, 0};
  // Builds a mesh of two tiers and two nodes around the given materials and primitives. Each
  // primitive has one index range per tier, written as begin and end, so {3, 6} is three indices
  // starting at 3.
  auto parts_of = [&](std::vector<vey_asset::mesh::Material> materials,
                      std::vector<vey_asset::mesh::Primitive> primitives) {
    vey_asset::mesh::MeshParts parts;
    parts.tiers = {{1.0f, 3, 9}, {0.5f, 3, 6}};
    parts.primitives = std::move(primitives);
    parts.nodes = {{std::nullopt, vey_asset::mesh::Affine::identity(), 0},
                   {0, vey_asset::mesh::Affine::identity(), 0}};
    parts.materials = std::move(materials);
    for (const vec3 p : shape.positions) parts.vertices.push_back({{p.x, p.y, p.z, 0, 0, 1, 0, 0}});
    parts.indices.assign(shape.indices.begin(), shape.indices.end());
    parts.bounds = {vec3(0), 1.0f};
    auto mesh = vey_asset::mesh::MeshFile::make(std::move(parts));
    EXPECT_TRUE(mesh.has_value());
    return std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*mesh));
  };
  const auto material = [](const char* name, bool double_sided) {
    return vey_asset::mesh::Material{*vey_asset::mesh::MaterialName::make(name), {}, double_sided,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  };
  const auto first = parts_of({material("a", false), material("b", true)}, {{0, 0, {{0, 3}, {0, 3}}}});
  const auto second = parts_of({material("c", false), material("d", true)},
                               {{1, 1, {{0, 9}, {3, 6}}}, {std::nullopt, 0, {{3, 6}, {0, 0}}}, {0, 0, {{6, 9}, {6, 6}}}});
  // The kinds hold plain pointers, so `first` and `second` must live until the slots are made. The
  // number beside each is the base to which the tier is added: kind 1 starts at 3, so its tiers 0
  // and 1 give 3 and 4 in the sixth column.
  const std::vector<SlotKind> kinds{{first.get(), 0}, {second.get(), 3}};
  // Slots follow the order of kinds, then primitives, then tiers. The two full primitives give two
  // each and the two with an empty coarse range one each, six in all. A primitive without a
  // material is marked as rock and has material 0, with no base added.
  const std::vector<DrawSlot> expected{
      {false, false, 0, 0, 0, 0, 0, 3, 0},
      {false, false, 0, 0, 1, 1, 0, 3, 0},
      {false, true, 3, 1, 0, 3, 0, 9, 1},  // material base 2 (kind 0's two) + 1
      {false, true, 3, 1, 1, 4, 3, 3, 1},
      {true, false, 0, 1, 0, 3, 3, 3, 0},  // rock; its empty coarse tier gives nothing
      {false, false, 2, 1, 0, 3, 6, 3, 0},
  };
  EXPECT_EQ(draw_slots(kinds), expected);
}

TEST(MaterialLooks, TheKindLookOverridesByNameAndTheQuadTakesTheMeanBaseColour) {
  vey_asset::mesh::MeshParts parts;
  parts.tiers = {{1.0f, 3, 3}};
  parts.primitives = {{0, 0, {{0, 3}}}};
  parts.nodes = {{std::nullopt, vey_asset::mesh::Affine::identity(), 0}};
  const auto material = [](const char* name, float red) {
    return vey_asset::mesh::Material{*vey_asset::mesh::MaterialName::make(name),
                                     {{red, 0.5f, 0.25f, 1, 0, 0, 0, 0, 0, 1}},
                                     false,
                                     std::nullopt,
                                     std::nullopt,
                                     std::nullopt,
                                     std::nullopt};
  };
  parts.materials = {material("hull", 0.2f), material("trim", 0.6f)};
  parts.vertices.assign(3, {{0, 0, 0, 0, 0, 1, 0, 0}});
  parts.indices = {0, 1, 2};
  parts.bounds = {vec3(0), 1.0f};
  const auto mesh = vey_asset::mesh::MeshFile::make(std::move(parts));
  ASSERT_TRUE(mesh.has_value());

  KindLook look;
  // "trim" matches the mesh's second material. "other" matches none, and must neither cause
  // trouble nor enter the mean below.
  look.materials.emplace("trim", vey_asset::look::MaterialLook{{1.0f, 1.0f, 1.0f, 1, 0, 0, 0, 0, 0, 1}});
  look.materials.emplace("other", vey_asset::look::MaterialLook{{0, 0, 0, 1, 0, 0, 0, 0, 0, 1}});
  // Compares addresses: a material the look does not name gets the mesh's own look back by
  // reference, not a copy.
  EXPECT_EQ(&material_look(mesh->materials()[0], look), &mesh->materials()[0].look);
  EXPECT_EQ(material_look(mesh->materials()[1], look).numbers[0], 1.0f);
  // The mean of the two reds, 0.2 and 0.6, is 0.4; green and blue are the same in both materials.
  EXPECT_EQ(plain_quad_colour(*mesh, std::nullopt), vec3(0.4f, 0.5f, 0.25f));
  // With "trim" overridden to white the means are (0.2 + 1) / 2 = 0.6, (0.5 + 1) / 2 = 0.75 and
  // (0.25 + 1) / 2 = 0.625.
  EXPECT_EQ(plain_quad_colour(*mesh, look), vec3(0.6f, 0.75f, 0.625f));

  testing::MeshShape bare;
  bare.positions = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)};
  bare.indices = {0, 1, 2};
  // This shape sets only positions and indices, and its colour is mid grey even though the look
  // names materials.
  EXPECT_EQ(plain_quad_colour(*testing::mesh_of(bare), look), vec3(0.5f, 0.5f, 0.5f));
}

TEST(CoarsestTier, IsTheLastTier) {
  testing::MeshShape shape;
  shape.positions = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)};
  shape.indices = {0, 1, 2};
  EXPECT_EQ(coarsest_tier(*testing::mesh_of(shape)), 0u);
  // The result is an index counted from 0, so four tiers give 3, where the shape's default tiers
  // gave 0.
  shape.tiers = {3, 2, 1, 0};
  EXPECT_EQ(coarsest_tier(*testing::mesh_of(shape)), 3u);
}

}  // namespace
}  // namespace vey_render::assets
