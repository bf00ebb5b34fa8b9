/*
 * Decodes impostor files built by the forge and checks the values kept, the exact fault for each
 * broken file, and the order in which the checks run. Most cases start from a sound default spec,
 * change one or two things, write it to bytes and compare the decoder's outcome as JSON. The
 * faults come from successive stages: header, texture sections, root, then checks across root and
 * textures. One test instead reads the texels of a baked ellipsoid and compares them with its
 * geometry.
 */
#include "vey-asset/src/impostor.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shader-common/src/impostor.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/impostor_bake.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-asset/tests/json_forms.hpp"

namespace vey_asset::impostor {
namespace {

using forge::Bytes;
using forge::ImpostorSpec;
using testing::expected_json;
using testing::outcome;
namespace vk = forge::vk;

// A refused root value gives this same fault whichever field was bad, so the case names are what
// tell grid, tile and factors apart.
constexpr const char* kRefused = R"({"kind":"impostor","at":"Root","fault":{"Root":"Refused"}})";
std::string checks(const std::string& fault) {
  return R"({"kind":"impostor","at":"Checks","fault":)" + fault + "}";
}

// The cases fit one rule: the tile is halved while it is even and the half is at least 8 texels.
// So 64 gives 64, 32, 16, 8, which is 4 levels; 48 stops at 12 after 3; 30 stops at the odd 15
// after 2; and 65535 is odd, so it has 1.
TEST(ImpostorLevels, FromTheTile) {
  const std::vector<std::pair<std::uint16_t, std::uint32_t>> cases{
      {64, 4}, {48, 3}, {32, 3}, {30, 2}, {16, 2}, {15, 1}, {8, 1}, {1, 1}, {2, 1}, {1024, 8}, {65535, 1}};
  for (const auto& [tile, levels] : cases) EXPECT_EQ(levels_for_tile(tile), levels) << tile;
}

TEST(ImpostorDecode, SoundFileKeepsItsValues) {
  ImpostorSpec spec;
  spec.grid = 4;
  spec.tile = 64;
  // The texture side must be grid × tile, 4 × 64 = 256, and a 64-texel tile takes 4 levels.
  // Changing the grid or tile alone would make the file fail its checks.
  spec.textures = ImpostorSpec::sound_textures(256, 4);
  spec.centre = {1, 2, 3};
  spec.factors = {-0.0f, 1, 0.25f};
  // The last byte of the second hash is set, so a reader that is off by a byte or swaps the hashes
  // is noticed.
  spec.hashes[1][11] = 0xAB;
  const auto impostor = ImpostorFile::decode(spec.write());
  ASSERT_TRUE(impostor.has_value()) << outcome(impostor);
  EXPECT_EQ(impostor->grid().get(), 4);
  EXPECT_EQ(impostor->tile(), 64);
  EXPECT_EQ(impostor->sphere(), (mesh::Sphere{mesh::vec3(1, 2, 3), 20}));
  EXPECT_EQ(impostor->factors()[2], 0.25f);
  // -0.0f compares equal to 0, so the sign bit is tested to show that the factor's bits are kept.
  EXPECT_TRUE(std::signbit(impostor->factors()[0]));
  EXPECT_EQ(impostor->hashes()[1].bytes()[11], 0xAB);
  EXPECT_EQ(impostor->textures()[3].encoding(), texture::TextureEncoding::Rgba8Linear);
  EXPECT_EQ(impostor->textures()[0].levels().size(), 4U);
}

// The forge's baked ellipsoid, as the reader takes it: every view's covered texels add up to the
// ellipsoid's projected area π √((b c nx)² + (a c ny)² + (a b nz)²), each covered texel's normal
// faces the view and its slab's front lies before its back.
TEST(ImpostorDecode, ABakedEllipsoidCoversItsProjectedAreaInEveryView) {
  namespace sc = vey_shader_common;
  constexpr std::array<float, 3> kAxes{30, 6, 6};
  constexpr std::uint8_t kGrid = 8;
  constexpr std::uint16_t kTile = 32;
  const auto impostor = ImpostorFile::decode(forge::ellipsoid_impostor(kAxes, kGrid, kTile).write());
  ASSERT_TRUE(impostor.has_value()) << outcome(impostor);
  EXPECT_EQ(impostor->textures()[0].levels().size(), levels_for_tile(kTile));
  const float radius = impostor->sphere().radius;
  // The sphere is a thousandth larger than the longest half-axis: 30 × 1.001. Each tile spans its
  // diameter, so a texel is 60.06 / 32, about 1.88 m.
  EXPECT_FLOAT_EQ(radius, 30.03f);
  const float texel_m = 2.0f * radius / kTile;
  const std::uint32_t side = std::uint32_t{kGrid} * kTile;
  const auto& albedo = impostor->textures()[0].levels()[0];
  const auto& normal = impostor->textures()[1].levels()[0];
  const auto& slab = impostor->textures()[2].levels()[0];
  for (std::uint32_t cy = 0; cy < kGrid; ++cy) {
    for (std::uint32_t cx = 0; cx < kGrid; ++cx) {
      const sc::vec3 n = sc::view_direction(sc::pack_cell(cx, cy), kGrid);
      int covered = 0;
      for (std::uint32_t j = 0; j < kTile; ++j) {
        for (std::uint32_t i = 0; i < kTile; ++i) {
          // The views share one 256-texel-wide atlas, so the row counts whole tiles above plus j,
          // and the column whole tiles to the left plus i. Cell (1, 2) with i = 3, j = 5 is row
          // 69, column 35: 69 × 256 + 35 = 17699.
          const std::size_t texel = std::size_t{cy * kTile + j} * side + cx * kTile + i;
          // An alpha of 0 marks a texel the ellipsoid does not cover; its normal and slab are not
          // checked.
          if (albedo.data()[texel * 4 + 3] == 0) continue;
          ++covered;
          // The two normal bytes are mapped from 0..255 to -1..1 and unfolded from octahedral
          // form. At the silhouette the true normal is at right angles to the view, so rounding to
          // 8 bits may tip it slightly away; the -0.05 below leaves room for that.
          const sc::vec3 facing = sc::octahedral_direction(
              sc::vec2(normal.data()[texel * 2] / 255.0f * 2.0f - 1.0f, normal.data()[texel * 2 + 1] / 255.0f * 2.0f - 1.0f));
          EXPECT_GT(sc::dot3(facing, n), -0.05f) << cx << "," << cy;
          EXPECT_LE(slab.data()[texel * 2], slab.data()[texel * 2 + 1]) << cx << "," << cy;
        }
      }
      const float a = kAxes[0], b = kAxes[1], c = kAxes[2];
      const float area = 3.14159265f * std::sqrt(b * c * n.x * b * c * n.x + a * c * n.y * a * c * n.y +
                                                  a * b * n.z * a * b * n.z);
      // The tolerance allows for whole texels along the outline. Seen end-on along x the area
      // would be π × 6 × 6, about 113 m² or 32 texels of 3.52 m², so 15% is about 5 texels.
      EXPECT_NEAR(float(covered) * texel_m * texel_m, area, 0.15f * area) << "view " << cx << "," << cy;
    }
  }
}

TEST(ImpostorDecode, RootAndContentChecksInOrder) {
  struct Case {
    std::string name;
    ImpostorSpec spec;
    std::string json;
  };
  const auto with = [](auto change) {
    ImpostorSpec spec;
    change(spec);
    return spec;
  };
  // 32 × 32 halved down to 1 × 1 is 6 levels, where a 16-texel tile allows 2.
  const Bytes full_chain = forge::plain_texture(vk::kRgba8Srgb, 32, 32, 6);
  const std::vector<Case> cases{
      {"grid 1", with([](ImpostorSpec& s) { s.grid = 1; }), kRefused},
      {"tile 0", with([](ImpostorSpec& s) { s.tile = 0; }), kRefused},
      {"factor 1.5", with([](ImpostorSpec& s) { s.factors[1] = 1.5f; }), kRefused},
      {"factor NaN", with([](ImpostorSpec& s) { s.factors[2] = NAN; }), kRefused},
      {"tile in three bytes: a 56-byte root", with([](ImpostorSpec& s) { s.tile_extra = 2; }), "ok"},
      {"three sections",
       with([](ImpostorSpec& s) { s.textures.pop_back(); }),
       R"({"kind":"impostor","at":"Header","fault":{"Sections":{"found":3,"expected":4}}})"},
      {"a zstd texture",
       with([](ImpostorSpec& s) { s.textures[2] = forge::zstd_texture(vk::kRg8Unorm, 32, 32, 2); }),
       R"({"kind":"impostor","at":{"Section":2},"fault":{"Ktx2":"Header"}})"},
      {"slot 1 with the full chain",
       with([](ImpostorSpec& s) { s.textures[1] = forge::plain_texture(vk::kRg8Unorm, 32, 32, 6); }),
       checks(R"({"ImpostorLevels":{"target":1,"levels":6,"expected":2}})")},
      {"every size before any level count",
       with([&](ImpostorSpec& s) {
         // Slot 0 has too many levels and slot 3 has the wrong height. The fault names slot 3,
         // which shows that all four sizes are checked before the first level count.
         s.textures[0] = full_chain;
         s.textures[3] = forge::plain_texture(vk::kRgba8Unorm, 32, 16, 2);
       }),
       checks(R"({"ImpostorTarget":{"target":3,"size":[32,16],"expected":32}})")},
      {"every level count before any encoding",
       with([](ImpostorSpec& s) {
         // Slot 0 has an encoding it may not have, yet the fault is slot 2's level count, so level
         // counts come before encodings.
         s.textures[0] = forge::plain_texture(vk::kBc5Unorm, 32, 32, 2);
         s.textures[2] = forge::plain_texture(vk::kRg8Unorm, 32, 32, 1);
       }),
       checks(R"({"ImpostorLevels":{"target":2,"levels":1,"expected":2}})")},
      {"slot 0 two-channel",
       with([](ImpostorSpec& s) { s.textures[0] = forge::plain_texture(vk::kBc5Unorm, 32, 32, 2); }),
       checks(R"({"Encoding":{"texture":0,"encoding":"Bc5Unorm"}})")},
      {"slot 3 colour",
       with([](ImpostorSpec& s) { s.textures[3] = forge::plain_texture(vk::kBc7Srgb, 32, 32, 2); }),
       checks(R"({"Encoding":{"texture":3,"encoding":"Bc7Srgb"}})")},
      {"slots 1 and 2 in BC5 pass",
       with([](ImpostorSpec& s) { s.textures[1] = s.textures[2] = forge::plain_texture(vk::kBc5Unorm, 32, 32, 2); }),
       "ok"},
      {"radius 0", with([](ImpostorSpec& s) { s.radius = 0; }),
       checks(R"({"ImpostorSphere":{"centre":[0,0,0],"radius":0}})")},
      {"radius -0", with([](ImpostorSpec& s) { s.radius = -0.0f; }),
       checks(R"({"ImpostorSphere":{"centre":[0,0,0],"radius":-0.0}})")},
      {"radius negative", with([](ImpostorSpec& s) { s.radius = -1; }),
       checks(R"({"ImpostorSphere":{"centre":[0,0,0],"radius":-1}})")},
      {"radius infinite", with([](ImpostorSpec& s) { s.radius = INFINITY; }),
       checks(R"({"ImpostorSphere":{"centre":[0,0,0],"radius":"inf"}})")},
      {"centre NaN", with([](ImpostorSpec& s) { s.centre[1] = NAN; }),
       checks(R"({"ImpostorSphere":{"centre":[0,"nan:7fc00000",0],"radius":20}})")},
      {"smallest subnormal radius", with([](ImpostorSpec& s) { s.radius = std::numeric_limits<float>::denorm_min(); }), "ok"},
      {"tile 30 needs 2 levels",
       with([](ImpostorSpec& s) {
         // The side follows the tile, 2 × 30 = 60, and 30 halves once to 15, giving 2 levels.
         s.tile = 30;
         s.textures = ImpostorSpec::sound_textures(60, 2);
       }),
       "ok"},
      {"tile 15 needs 1 level",
       with([](ImpostorSpec& s) {
         // 15 is odd and cannot be halved, so a second level is refused, and slot 0 is reported as
         // the first to have one.
         s.tile = 15;
         s.textures = ImpostorSpec::sound_textures(30, 2);
       }),
       checks(R"({"ImpostorLevels":{"target":0,"levels":2,"expected":1}})")},
  };
  // Non-finite floats appear in the expected JSON as strings, NaN with its bits, and -0.0 keeps
  // its sign, so the comparison also covers how a fault reports its values.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(ImpostorFile::decode(c.spec.write())), expected_json(c.json)) << c.name;
  }
}

TEST(ImpostorDecode, GridFourTileSixtyFour) {
  ImpostorSpec spec;
  spec.grid = 4;
  spec.tile = 64;
  spec.textures = ImpostorSpec::sound_textures(256, 4);
  EXPECT_EQ(outcome(ImpostorFile::decode(spec.write())), "ok");
  // 9 levels is the full chain of a 256-texel side, but the count follows the 64-texel tile, which
  // allows 4.
  spec.textures[2] = forge::plain_texture(vk::kRg8Unorm, 256, 256, 9);
  EXPECT_EQ(outcome(ImpostorFile::decode(spec.write())),
            expected_json(checks(R"({"ImpostorLevels":{"target":2,"levels":9,"expected":4}})")));
}

TEST(ImpostorDecode, RootLengthsAndLeftOvers) {
  ImpostorSpec spec;
  // One byte each for grid and tile, 12 for the centre, 4 for the radius, 12 for the factors and
  // 24 for the two hashes make 54. The two continuation bytes added next lengthen the tile's
  // varint without changing its value.
  EXPECT_EQ(spec.root().size(), 54U);
  spec.tile_extra = 2;
  EXPECT_EQ(spec.root().size(), 56U);
  // A 56-byte root whose tile takes one byte: two bytes are left over.
  ImpostorSpec shorter;
  Bytes root = shorter.root();
  root.insert(root.end(), {0, 0});
  // The container is assembled by hand because the spec's own write would build the root afresh,
  // without the change.
  const Bytes file = forge::ContainerSpec{.kind = 2, .root = root, .sections = shorter.textures}.write();
  EXPECT_EQ(outcome(ImpostorFile::decode(file)),
            expected_json(R"({"kind":"impostor","at":"Root","fault":{"Trailing":{"used":54,"held":56}}})"));
  // From 56 bytes down to 53 drops the two added bytes and also the last byte of the second hash,
  // so the read runs past the end instead of leaving bytes over.
  root.resize(53);
  const Bytes cut = forge::ContainerSpec{.kind = 2, .root = root, .sections = shorter.textures}.write();
  EXPECT_EQ(outcome(ImpostorFile::decode(cut)),
            expected_json(R"({"kind":"impostor","at":"Root","fault":{"Root":"End"}})"));
}

}  // namespace
}  // namespace vey_asset::impostor
