#include "vey-asset/src/field.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vey-asset/tests/forge/bytes.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/field_writer.hpp"
#include "vey-asset/tests/json_forms.hpp"

namespace vey_asset::field {
namespace {

using forge::Bytes;
using forge::FieldSpec;
using forge::PoseSpec;
using testing::expected_json;
using testing::outcome;
using vey_protocol::Team;

constexpr std::int32_t kStepsPerM = 128;
constexpr const char* kRefused = R"({"kind":"field","at":"Root","fault":{"Root":"Refused"}})";

PoseSpec at_m(float x, float y, float z) {
  return PoseSpec{.position = {std::int32_t(x * kStepsPerM), std::int32_t(y * kStepsPerM),
                               std::int32_t(z * kStepsPerM)}};
}

TEST(FieldDecode, SoundLayoutAndSpawnOrder) {
  FieldSpec spec;
  spec.alpha.spawns = {{at_m(-5000, 0, 0), at_m(-5000, 100, 0)}, {at_m(-4000, 0, 0)}};
  spec.bravo.spawns = {{}, {at_m(5000, 0, 0)}};
  spec.rock_kinds = {"rock-a", "rock-b"};
  spec.rocks = {{.kind = 1, .pose = at_m(0, 0, 0), .scale = 2.5f}};

  const auto field = FieldLayout::decode(spec.write());
  ASSERT_TRUE(field.has_value()) << outcome(field);
  EXPECT_EQ(field->play_area, (PlayArea{20000, 20000, 20000}));
  EXPECT_EQ(field->rock_kinds.size(), 2U);
  EXPECT_EQ(field->rock_kinds[1].text(), "rock-b");
  EXPECT_EQ(field->rocks[0].kind, 1);
  EXPECT_EQ(field->rocks[0].scale, 2.5f);

  std::vector<std::pair<FieldSpawn, GridPos>> places;
  for (const auto& [place, pose] : field->spawns()) places.emplace_back(place, pose.position);
  const std::vector<std::pair<FieldSpawn, GridPos>> expected{
      {spawn::Station{Team::Alpha}, {-1'280'000, 0, 0}},
      {spawn::Spawn{Team::Alpha, 0, 0}, {-640'000, 0, 0}},
      {spawn::Spawn{Team::Alpha, 0, 1}, {-640'000, 12'800, 0}},
      {spawn::Spawn{Team::Alpha, 1, 0}, {-512'000, 0, 0}},
      {spawn::Station{Team::Bravo}, {1'280'000, 0, 0}},
      {spawn::Spawn{Team::Bravo, 1, 0}, {640'000, 0, 0}},
  };
  EXPECT_EQ(places, expected);
}

TEST(FieldDecode, LayoutChecksInOrder) {
  struct Case {
    std::string name;
    FieldSpec spec;
    std::string json;
  };
  const auto with = [](auto change) {
    FieldSpec spec;
    spec.play_area = {20000, 20000, 10000};
    change(spec);
    return spec;
  };
  const std::vector<Case> cases{
      {"depth 7000", with([](FieldSpec& s) { s.alpha.spawns = {{at_m(0, 0, 3000)}}; }),
       R"({"kind":"field","at":"Checks","fault":{"SpawnNearEdge":{"spawn":{"Spawn":{"team":"Alpha","layer":0,"index":0}},"depth_m":7000.0}}})"},
      {"depth exactly 7500", with([](FieldSpec& s) { s.alpha.spawns = {{at_m(0, 0, 2500)}}; }), "ok"},
      {"depth one step short of 7500",
       with([](FieldSpec& s) { s.bravo.spawns = {{}, {{.position = {0, 0, -320'001}}}}; }),
       R"({"kind":"field","at":"Checks","fault":{"SpawnNearEdge":{"spawn":{"Spawn":{"team":"Bravo","layer":1,"index":0}},"depth_m":7499.9921875}}})"},
      {"station outside the box", with([](FieldSpec& s) { s.bravo.station = at_m(25000, 0, 0); }),
       R"({"kind":"field","at":"Checks","fault":{"SpawnNearEdge":{"spawn":{"Station":{"team":"Bravo"}},"depth_m":-5000.0}}})"},
      {"only the first of two is reported",
       with([](FieldSpec& s) {
         s.bravo.station = at_m(19000, 0, 0);
         s.alpha.spawns = {{at_m(0, 0, 0)}, {at_m(0, 19999, 0)}};
       }),
       R"({"kind":"field","at":"Checks","fault":{"SpawnNearEdge":{"spawn":{"Spawn":{"team":"Alpha","layer":1,"index":0}},"depth_m":1.0}}})"},
      {"station before its spawns",
       with([](FieldSpec& s) {
         s.alpha.station = at_m(0, 0, 9000);
         s.alpha.spawns = {{at_m(0, 0, 9500)}};
       }),
       R"({"kind":"field","at":"Checks","fault":{"SpawnNearEdge":{"spawn":{"Station":{"team":"Alpha"}},"depth_m":1000.0}}})"},
      {"rock kind past the list, before any spawn",
       with([](FieldSpec& s) {
         s.rock_kinds = {"a", "b", "c"};
         s.rocks = {{.kind = 2}, {.kind = 3}};
         s.alpha.station = at_m(0, 0, 9000);
       }),
       R"({"kind":"field","at":"Checks","fault":{"RockKind":{"rock":1,"kind":3}}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(FieldLayout::decode(c.spec.write())), expected_json(c.json)) << c.name;
  }
}

TEST(FieldDecode, ValuesRefusedWhileReading) {
  struct Case {
    std::string name;
    FieldSpec spec;
    std::string json;
  };
  const auto with = [](auto change) {
    FieldSpec spec;
    change(spec);
    return spec;
  };
  constexpr std::int32_t kLimit = (1 << 30) - 1;
  const std::vector<Case> cases{
      {"half-extent 0", with([](FieldSpec& s) { s.play_area = {20000, 0, 20000}; }), kRefused},
      {"half-extent infinite", with([](FieldSpec& s) { s.play_area = {INFINITY, 1, 1}; }), kRefused},
      {"rock scale 0", with([](FieldSpec& s) { s.rock_kinds = {"a"}; s.rocks = {{.scale = 0}}; }), kRefused},
      {"rock scale NaN", with([](FieldSpec& s) { s.rock_kinds = {"a"}; s.rocks = {{.scale = NAN}}; }), kRefused},
      {"coordinate 2^30", with([](FieldSpec& s) { s.rock_kinds = {"a"}; s.rocks = {{.pose = {.position = {0, 1 << 30, 0}}}}; }), kRefused},
      {"coordinate 2^30 - 1", with([](FieldSpec& s) { s.rock_kinds = {"a"}; s.rocks = {{.pose = {.position = {kLimit, 0, -kLimit}}}}; }), "ok"},
      {"coordinate -2^30", with([](FieldSpec& s) { s.rock_kinds = {"a"}; s.rocks = {{.pose = {.position = {0, 0, -(1 << 30)}}}}; }), kRefused},
      {"rotation squared 1.0003", with([](FieldSpec& s) { s.alpha.station.rotation = {std::sqrt(1.0003f), 0, 0, 0}; }), kRefused},
      {"rotation squared 0.9999", with([](FieldSpec& s) { s.alpha.station.rotation = {std::sqrt(0.9999f), 0, 0, 0}; }), "ok"},
      {"rock kind not an asset name", with([](FieldSpec& s) { s.rock_kinds = {"Rock"}; }), kRefused},
      {"one section", with([](FieldSpec& s) { s.sections = {{1, 2}}; }),
       R"({"kind":"field","at":"Header","fault":{"Sections":{"found":1,"expected":0}}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(FieldLayout::decode(c.spec.write())), expected_json(c.json)) << c.name;
  }

  // A fifth varint byte above 15 for a coordinate, a third byte above 3 for a rock kind.
  FieldSpec rocky;
  rocky.rock_kinds = {"a"};
  rocky.rocks = {{}};
  const Bytes root = rocky.root();
  const std::size_t rock_at = root.size() - (1 + 3 + 16 + 4);  // kind, three coordinates, rotation, scale
  Bytes wide_kind(root.begin(), root.begin() + rock_at);
  forge::append(wide_kind, forge::hex("FF FF 04"));
  wide_kind.insert(wide_kind.end(), root.begin() + rock_at + 1, root.end());
  Bytes wide_step(root.begin(), root.begin() + rock_at + 1);
  forge::append(wide_step, forge::hex("FF FF FF FF 10"));
  wide_step.insert(wide_step.end(), root.begin() + rock_at + 2, root.end());
  const auto decode = [](const Bytes& r) {
    return outcome(FieldLayout::decode(forge::ContainerSpec{.kind = 4, .root = r}.write()));
  };
  EXPECT_EQ(decode(root), "ok");
  EXPECT_EQ(decode(wide_kind), expected_json(R"({"kind":"field","at":"Root","fault":{"Root":"Malformed"}})"));
  EXPECT_EQ(decode(wide_step), expected_json(R"({"kind":"field","at":"Root","fault":{"Root":"Malformed"}})"));
}

TEST(PlayArea, HoldsWayInAndEdgeDamage) {
  const PlayArea area{20000, 20000, 10000};
  EXPECT_TRUE(area.holds({0, 0, 0}));
  EXPECT_TRUE(area.holds({2'560'000, -2'560'000, 1'280'000}));  // exactly on three faces
  EXPECT_FALSE(area.holds({2'560'001, 0, 0}));                  // one step beyond x
  EXPECT_FALSE(area.holds({0, 0, -1'280'001}));
  EXPECT_EQ(area.way_in({3'200'000, 5, -7}), vec3(-5000, 0, 0));
  EXPECT_EQ(area.way_in({-3'200'000, 0, 1'408'000}), vec3(5000, 0, -1000));
  EXPECT_EQ(area.way_in({100, 200, 300}), vec3(0, 0, 0));

  EXPECT_EQ(edge_grace_ticks(), 200U);
  EXPECT_EQ(edge_damage_from(1000), 1200U);
  EXPECT_EQ(edge_damage_from(std::numeric_limits<vey_protocol::Tick>::max() - 200),
            std::numeric_limits<vey_protocol::Tick>::max());
  EXPECT_EQ(edge_damage_from(std::numeric_limits<vey_protocol::Tick>::max()), std::nullopt);
}

}  // namespace
}  // namespace vey_asset::field
