/*
 * Checks the ribbon looks kept by name, their defaults, and how both reach the parts of each kind.
 * Installing a kind returns a new Ribbons holding a look and a default for the name, or neither
 * when the kind has no engines. follow_defaults merges an edited look with a changed default,
 * ribbon_looks turns names into kind ids, and kinds_parts joins those looks with mounts, meshes
 * and residency.
 */
#include "vey-render/src/assets/ribbons.hpp"

#include <gtest/gtest.h>

#include "vey-render/tests/units/assets/kind_meshes.hpp"

namespace vey_render::assets::ribbons {
namespace {

// The text must be a valid asset name, since the result of make is dereferenced unchecked.
AssetName name(std::string_view text) { return *AssetName::make(text); }

// Builds a look from plain numbers so that cases can be written as one row; the words are zero
// unless given.
RibbonLook look(std::array<float, 9> values, std::array<std::uint32_t, 3> words = {}) {
  RibbonLook l{};
  std::copy(values.begin(), values.end(), l.values);
  std::copy(words.begin(), words.end(), l.words);
  return l;
}

// Value 3 is the width, 0.107 of the radius: 1.07 for a radius of 10. The literals are compared
// with a tolerance for rounding, while default_look must match exactly.
TEST(Ribbons, FirstInstallSetsTheDefaultOfTheRadiusInBothMaps) {
  const Ribbons ribbons = Ribbons{}.installed(name("frigate"), true, 10.0f);
  const RibbonLook expected = look({0.55f, 0.8f, 1.0f, 1.07f, 0.1f, 0.32f, 1.0f, 4.0f, 1.0f});
  ASSERT_TRUE(ribbons.look(name("frigate")).has_value());
  const RibbonLook found = *ribbons.look(name("frigate"));
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(found.values[i], expected.values[i]) << i;
  EXPECT_EQ(found, default_look(10.0f));
  EXPECT_EQ(ribbons.defaults().at(name("frigate")), found);
  EXPECT_EQ(ribbons.looks().size(), 1u);
}

TEST(Ribbons, ReinstallingWithAnotherRadiusMovesOnlyTheWidth) {
  const Ribbons first = Ribbons{}.installed(name("frigate"), true, 10.0f);
  const Ribbons second = first.installed(name("frigate"), true, 20.0f);
  const RibbonLook before = *first.look(name("frigate"));
  const RibbonLook after = *second.look(name("frigate"));
  // The width doubles with the radius, 2 × 1.07 = 2.14. The other eight values do not depend on
  // the radius, so they are compared exactly.
  EXPECT_FLOAT_EQ(after.values[3], 2.14f);
  for (int i = 0; i < 9; ++i) {
    if (i != 3) {
      EXPECT_EQ(after.values[i], before.values[i]) << i;
    }
  }
  EXPECT_EQ(second.defaults().at(name("frigate")), default_look(20.0f));
  // The earlier ribbons are left as they were.
  EXPECT_EQ(*first.look(name("frigate")), before);
}

// A name that never had engines gets no entry, and one that loses them on a later install has its
// existing entry removed from both maps.
TEST(Ribbons, AKindWithoutEnginesHasNoLookInEitherMap) {
  const Ribbons with = Ribbons{}.installed(name("frigate"), true, 10.0f).installed(name("rock"), false, 10.0f);
  EXPECT_EQ(with.look(name("rock")), std::nullopt);
  const Ribbons without = with.installed(name("frigate"), false, 10.0f);
  EXPECT_EQ(without.look(name("frigate")), std::nullopt);
  EXPECT_TRUE(without.looks().empty());
  EXPECT_TRUE(without.defaults().empty());
}

// The groups are values 0 to 2, values 3, 4 to 6, 7, and 8. A group is replaced when the whole of
// it equals the old default, and otherwise kept whole: with 50 at index 4, the untouched 6 and 7
// beside it stay and do not become 16 and 17.
TEST(FollowDefaults, FieldsStillAtTheirOldDefaultFollowTheNewOneByGroup) {
  const RibbonLook old = look({1, 2, 3, 4, 5, 6, 7, 8, 9});
  const RibbonLook fresh = look({11, 12, 13, 14, 15, 16, 17, 18, 19});
  struct Case {
    RibbonLook current;
    RibbonLook expected;
  };
  const Case cases[] = {
      {old, fresh},
      // One changed colour channel keeps all three; the other groups follow.
      {look({1, 2, 30, 4, 5, 6, 7, 8, 9}), look({1, 2, 30, 14, 15, 16, 17, 18, 19})},
      {look({1, 2, 3, 40, 5, 6, 7, 8, 9}), look({11, 12, 13, 40, 15, 16, 17, 18, 19})},
      {look({1, 2, 3, 4, 50, 6, 7, 8, 9}), look({11, 12, 13, 14, 50, 6, 7, 18, 19})},
      // The last two fields each on their own.
      {look({1, 2, 3, 4, 5, 6, 7, 80, 9}), look({11, 12, 13, 14, 15, 16, 17, 80, 19})},
      {look({1, 2, 3, 4, 5, 6, 7, 8, 90}), look({11, 12, 13, 14, 15, 16, 17, 18, 90})},
      // Words never survive.
      {look({1, 2, 3, 4, 5, 6, 7, 8, 9}, {7, 8, 9}), fresh},
  };
  for (const Case& c : cases) {
    const RibbonLook merged = follow_defaults(c.current, old, fresh);
    EXPECT_EQ(merged, c.expected);
    // The OR of the three words is zero exactly when each of them is zero.
    EXPECT_EQ(merged.words[0] | merged.words[1] | merged.words[2], 0u);
  }
}

// "rock" has a kind but no look, so it is left out. "corvette" has a look but is not in the map
// yet, so it gets in through the new kind alone; without that argument one entry remains.
TEST(RibbonLooks, MapsNamesWithALookToTheirKindsAndTheNewKind) {
  const Ribbons ribbons = Ribbons{}
                              .installed(name("frigate"), true, 10.0f)
                              .installed(name("rock"), false, 5.0f)
                              .installed(name("corvette"), true, 20.0f);
  const KindsByName kinds{{name("frigate"), 2}, {name("rock"), 0}};
  const auto looks = ribbon_looks(kinds, NewKind{name("corvette"), 3}, ribbons);
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_EQ(looks.at(2), default_look(10.0f));
  EXPECT_EQ(looks.at(3), default_look(20.0f));
  EXPECT_EQ(ribbon_looks(kinds, std::nullopt, ribbons).size(), 1u);
}

TEST(KindsParts, CarriesMountsLookAndRibbonAndDrawsThePendingTierUnlessSteady) {
  testing::MeshShape shape = testing::box_hull(vey_shader_common::vec3(1, 1, 1));
  const auto mesh = testing::mesh_of(shape);
  mounts::Mounts m;
  m.turrets.push_back({0, 1, 1, vey_shader_common::vec4(0, 0, 0, 1), vey_shader_common::vec3(1, 0, 0), 2});
  m.engines.push_back({{vey_shader_common::vec3(-1, 0, 0), vey_shader_common::vec4(0, 0, 1, 0)}, 0.5f});
  m.ellipsoid = vey_asset::body::Ellipsoid{3, 1, 1};
  const vey_asset::look::PlumeLook plume{{1, 0, 0, 2, 7}};
  // A source lists mounts, plume, mesh, state, resident tier, pending tier and the impostor flag.
  // It holds a plain pointer to the mounts, so m must outlive the call.
  const std::vector<KindSource> sources{
      {&m, plume, mesh, ResidencyState::Steady, 2, 5, true},
      {&m, std::nullopt, mesh, ResidencyState::Refined, 1, 2, false},
      {&m, std::nullopt, mesh, ResidencyState::Coarsening, 1, 3, false},
  };
  // Looks are keyed by kind id, which is the source's position in the list: this one belongs to
  // the second source, and the first gets no ribbon.
  const std::map<KindId, RibbonLook> looks{{1, default_look(4.0f)}};
  const auto parts = kinds_parts(sources, looks);
  ASSERT_EQ(parts.size(), 3u);
  // Steady takes the resident tier 2 and ignores the pending 5; the other two states take the
  // pending tier, 2 and 3. The box mesh has a single tier, so the number is passed on without
  // being limited to the tiers of the mesh.
  EXPECT_EQ(parts[0].drawn_tier, 2u);
  EXPECT_EQ(parts[1].drawn_tier, 2u);
  EXPECT_EQ(parts[2].drawn_tier, 3u);
  EXPECT_EQ(parts[0].plume, plume);
  EXPECT_EQ(parts[1].plume, std::nullopt);
  EXPECT_EQ(parts[0].ribbon, std::nullopt);
  EXPECT_EQ(parts[1].ribbon, default_look(4.0f));
  EXPECT_TRUE(parts[0].has_impostor);
  EXPECT_EQ(parts[0].turrets, m.turrets);
  EXPECT_EQ(parts[0].engines, m.engines);
  EXPECT_EQ(parts[0].ellipsoid, m.ellipsoid);
  // Comparing shared pointers compares addresses, so the part must share this very mesh and not
  // hold an equal copy.
  EXPECT_EQ(parts[0].mesh, mesh);
}

}  // namespace
}  // namespace vey_render::assets::ribbons
