/*
 * Checks that mesh files are decoded faithfully and that each broken rule gives its own exact
 * error. Most inputs start as a valid box or sphere from the forge writer, are changed in one or
 * two places, written to bytes and decoded, and the outcome is compared as JSON. The table of
 * cases serves twice: once for decoding from memory, and once for reading from disk, where the
 * result must equal that of the same bytes in memory. Further tests move the file to odd
 * addresses, put a bad index at each place of a range and cut a file to each shorter length. The
 * last ones cover node transforms and material names.
 */
#include "vey-asset/src/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "vey-common/tests/scratch_folder.hpp"

#include "vey-asset/src/manifest.hpp"
#include "vey-asset/tests/forge/assets_folder.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/json_forms.hpp"

namespace vey_asset::mesh {
namespace {

using forge::Bytes;
using forge::MeshSpec;
using testing::expected_json;
using testing::outcome;
namespace vk = forge::vk;

// Twelve numbers: the images of the x, y and z axes, three numbers each, then the translation.
constexpr std::array<float, 12> kIdentityRest{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// `{"kind":"mesh","at":"Checks","fault":{"Mesh": <fault>}}`
std::string checks(const std::string& fault) {
  // The fault is put in as JSON text, so a fault that is a bare name must bring its own quotes, as
  // `"NoTiers"` does.
  return R"({"kind":"mesh","at":"Checks","fault":{"Mesh":)" + fault + "}}";
}
// The error for a value the root's own types refuse, such as a bad material name. It does not say
// which value it was.
constexpr const char* kRefused = R"({"kind":"mesh","at":"Root","fault":{"Root":"Refused"}})";

// One row: `json` is "ok" or the exact error the written spec must give.
struct Case {
  std::string name;
  MeshSpec spec;
  std::string json;
};

// Starts from a new box on each call, so changes never add up from row to row.
template <class Change>
MeshSpec box_with(Change change) {
  MeshSpec spec = MeshSpec::box();
  change(spec);
  return spec;
}

// Adds a second tier with these values; every primitive gets the range `range` for it.
void add_tier(MeshSpec& s, float coverage, std::uint32_t vertices, std::uint32_t indices,
              std::array<std::uint32_t, 2> range = {0, 3}) {
  // Tiers and ranges must grow together: a primitive whose number of ranges differs from the
  // number of tiers is refused as RangeCount.
  s.tiers.push_back({coverage, vertices, indices});
  for (auto& p : s.primitives) p.ranges.push_back(range);
}

// The box has 8 vertices, 36 indices, one tier of coverage 1 and one node, and no textures or
// materials; the numbers in the rows are measured against these. Rows that break two rules at once
// pin which check comes first.
std::vector<Case> fault_cases() {
  const Bytes rgba = forge::plain_texture(vk::kRgba8Srgb, 4, 4, 1);
  const Bytes snorm = forge::plain_texture(vk::kBc5Snorm, 4, 4, 1);
  return {
      {"no textures, no materials, two sections", MeshSpec::box(), "ok"},
      {"1021 textures pass", box_with([&](MeshSpec& s) { s.textures.assign(1021, rgba); }), "ok"},
      {"1022 textures, before any other check",
       box_with([&](MeshSpec& s) {
         // One texture more than the row that passes. Without tiers the mesh would also be refused
         // as NoTiers, so this answer shows that the textures are counted first.
         s.textures.assign(1022, rgba);
         s.tiers.clear();
       }),
       checks(R"({"Textures":{"count":1022}})")},
      {"65537 nodes", box_with([](MeshSpec& s) { s.nodes.assign(65537, {}); }),
       checks(R"({"Nodes":{"count":65537}})")},
      {"65537 materials",
       box_with([](MeshSpec& s) { s.materials.assign(65537, {}); }),
       checks(R"({"Materials":{"count":65537}})")},
      {"no tiers", box_with([](MeshSpec& s) { s.tiers.clear(); }), checks(R"("NoTiers")")},
      {"coarsest tier without vertices", box_with([](MeshSpec& s) { add_tier(s, 0.5f, 0, 36); }),
       checks(R"({"EmptyCoarsest":{"vertices":0,"indices":36}})")},
      {"first tier past the vertices", box_with([](MeshSpec& s) { s.tiers[0].vertices = 9; }),
       checks(R"({"PrefixPastData":{"vertices":9,"indices":36,"held_vertices":8,"held_indices":36}})")},
      {"equal prefixes pass", box_with([](MeshSpec& s) { add_tier(s, 0.5f, 8, 36); }), "ok"},
      {"a prefix that grows", box_with([](MeshSpec& s) { add_tier(s, 0.5f, 9, 3); }),
       checks(R"({"PrefixGrows":{"tier":1}})")},
      {"coverages 1, 0.5, 0.5",
       box_with([](MeshSpec& s) {
         // From 1 to 0.5 the coverage falls, from 0.5 to 0.5 it does not, so the third tier,
         // number 2, is named.
         add_tier(s, 0.5f, 8, 36);
         add_tier(s, 0.5f, 8, 36);
       }),
       checks(R"({"CoverageNotFalling":{"tier":2,"coverage":0.5}})")},
      {"coverages 1, 0.5, 0",
       box_with([](MeshSpec& s) {
         // Zero is allowed as a coverage as long as it is below the tier before it.
         add_tier(s, 0.5f, 8, 36);
         add_tier(s, 0.0f, 8, 36);
       }),
       "ok"},
      {"first coverage -0", box_with([](MeshSpec& s) { s.tiers[0].coverage = -0.0f; }), "ok"},
      {"first coverage -1", box_with([](MeshSpec& s) { s.tiers[0].coverage = -1.0f; }),
       checks(R"({"CoverageNotFalling":{"tier":0,"coverage":-1.0}})")},
      {"first coverage infinite", box_with([](MeshSpec& s) { s.tiers[0].coverage = INFINITY; }),
       checks(R"({"CoverageNotFalling":{"tier":0,"coverage":"inf"}})")},
      {"no primitives", box_with([](MeshSpec& s) { s.primitives.clear(); }), checks(R"("NoPrimitives")")},
      {"two ranges for one tier", box_with([](MeshSpec& s) { s.primitives[0].ranges.push_back({0, 3}); }),
       checks(R"({"RangeCount":{"primitive":0,"ranges":2}})")},
      {"an empty range passes", box_with([](MeshSpec& s) { s.primitives.push_back({.ranges = {{3, 3}}}); }), "ok"},
      {"range 3..5", box_with([](MeshSpec& s) { s.primitives.push_back({.ranges = {{3, 5}}}); }),
       checks(R"({"BadRange":{"primitive":1,"tier":0,"start":3,"end":5}})")},
      {"range 6..3", box_with([](MeshSpec& s) { s.primitives.push_back({.ranges = {{6, 3}}}); }),
       checks(R"({"BadRange":{"primitive":1,"tier":0,"start":6,"end":3}})")},
      {"range 1..4", box_with([](MeshSpec& s) { s.primitives[0].ranges[0] = {1, 4}; }),
       checks(R"({"BadRange":{"primitive":0,"tier":0,"start":1,"end":4}})")},
      {"range past its tier's indices",
       box_with([](MeshSpec& s) { add_tier(s, 0.5f, 8, 6, {0, 9}); }),
       checks(R"({"BadRange":{"primitive":0,"tier":1,"start":0,"end":9}})")},
      {"an index equal to the tier's vertices",
       box_with([](MeshSpec& s) { add_tier(s, 0.5f, 7, 36, {0, 36}); }),
       checks(R"({"IndexPastPrefix":{"primitive":0,"tier":1,"index":7}})")},
      {"every index below the tier's vertices", box_with([](MeshSpec& s) { add_tier(s, 0.5f, 7, 6, {0, 6}); }), "ok"},
      {"a material past the list", box_with([](MeshSpec& s) { s.primitives[0].material = 0; }),
       checks(R"({"NoMaterial":{"primitive":0,"material":0}})")},
      {"a node past the list", box_with([](MeshSpec& s) { s.primitives[0].node = 1; }),
       checks(R"({"NoNode":{"primitive":0,"node":1}})")},
      {"a node that is its own parent", box_with([](MeshSpec& s) { s.nodes[0].parent = 0; }),
       checks(R"({"ParentAfter":{"node":0,"parent":0}})")},
      {"a parent after its child",
       box_with([](MeshSpec& s) { s.nodes = {{.parent = std::nullopt}, {.parent = 2}, {.parent = 0}}; }),
       checks(R"({"ParentAfter":{"node":1,"parent":2}})")},
      {"rest scaled by 2", box_with([](MeshSpec& s) { s.nodes[0].rest = {2, 0, 0, 0, 2, 0, 0, 0, 2, 5, 6, 7}; }), "ok"},
      {"rest turned 90 degrees about z", box_with([](MeshSpec& s) { s.nodes[0].rest = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}; }), "ok"},
      {"rest mirrored",
       box_with([](MeshSpec& s) { s.nodes[0].rest = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}; }),
       checks(R"({"NodeRest":{"node":0,"rest":[-1,0,0,0,1,0,0,0,1,0,0,0]}})")},
      {"rest sheared",
       box_with([](MeshSpec& s) { s.nodes = {{}, {.rest = {1, 0, 0, 0.5f, 1, 0, 0, 0, 1, 0, 0, 0}}}; }),
       checks(R"({"NodeRest":{"node":1,"rest":[1,0,0,0.5,1,0,0,0,1,0,0,0]}})")},
      {"rest scaled unevenly",
       box_with([](MeshSpec& s) { s.nodes[0].rest = {2, 0, 0, 0, 2, 0, 0, 0, 2.5f, 0, 0, 0}; }),
       checks(R"({"NodeRest":{"node":0,"rest":[2,0,0,0,2,0,0,0,2.5,0,0,0]}})")},
      {"rest collapsed",
       box_with([](MeshSpec& s) { s.nodes[0].rest = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }),
       checks(R"({"NodeRest":{"node":0,"rest":[0,0,0,0,0,0,0,0,0,0,0,0]}})")},
      {"two materials named hull", box_with([](MeshSpec& s) { s.materials = {{}, {.name = "deck"}, {}}; }),
       checks(R"({"RepeatedName":{"name":"hull","first":0,"second":2}})")},
      {"a texture past the list", box_with([](MeshSpec& s) { s.materials = {{.emissive = 0}}; }),
       checks(R"({"NoTexture":{"material":0,"texture":0}})")},
      {"a normal map in Bc5Snorm",
       box_with([&](MeshSpec& s) {
         // Texture 0 suits the base colour, so the check gets as far as the normal map and names
         // texture 1.
         s.textures = {rgba, snorm};
         s.materials = {{.base_colour = 0, .normal = 1}};
       }),
       checks(R"({"WrongEncoding":{"material":0,"map":"Normal","texture":1,"encoding":"Bc5Snorm"}})")},
      {"maps checked in order: base colour first",
       box_with([&](MeshSpec& s) {
         // Normal map 7 is past the list and would be NoTexture, but the base colour is looked at
         // before it.
         s.textures = {snorm};
         s.materials = {{.base_colour = 0, .normal = 7}};
       }),
       checks(R"({"WrongEncoding":{"material":0,"map":"BaseColour","texture":0,"encoding":"Bc5Snorm"}})")},
      {"every map in an accepted encoding",
       box_with([](MeshSpec& s) {
         // Texture 0 serves both the base colour and the emissive map; a texture may be used more
         // than once.
         s.textures = {forge::plain_texture(vk::kBc7Srgb, 4, 4, 1), forge::plain_texture(vk::kRg8Unorm, 2, 2, 2),
                       forge::plain_texture(vk::kRgba8Unorm, 1, 1, 1)};
         s.materials = {{.base_colour = 0, .normal = 1, .metallic_roughness = 2, .emissive = 0}};
         s.primitives[0].material = 0;
       }),
       "ok"},
      {"radius 0", box_with([](MeshSpec& s) { s.radius = 0; }),
       checks(R"({"Bounds":{"centre":[0,0,0],"radius":0}})")},
      {"centre not finite", box_with([](MeshSpec& s) {
         // The radius is made good, so the centre alone is at fault. JSON has no infinity, so the
         // error writes it as the text "-inf".
         s.centre = {0, -INFINITY, 0};
         s.radius = 2;
       }),
       checks(R"({"Bounds":{"centre":[0,"-inf",0],"radius":2}})")},
      {"subnormal radius", box_with([](MeshSpec& s) { s.radius = std::numeric_limits<float>::denorm_min(); }), "ok"},
      {"material name with an upper-case letter", box_with([](MeshSpec& s) { s.materials = {{.name = "Hull"}}; }), kRefused},
      {"material name of 33 bytes", box_with([](MeshSpec& s) { s.materials = {{.name = std::string(33, 'a')}}; }), kRefused},
      {"material name of 32 bytes", box_with([](MeshSpec& s) { s.materials = {{.name = std::string(32, '_')}}; }), "ok"},
      {"a look number above 1", box_with([](MeshSpec& s) { s.materials = {{.look = {1.5f}}}; }), kRefused},
      {"the look's eighth number may exceed 1", box_with([](MeshSpec& s) { s.materials = {{.look = {0, 0, 0, 0, 0, 0, 0, 40}}}; }), "ok"},
      {"a plume number NaN", box_with([](MeshSpec& s) { s.plume = {{0, 0, NAN, 0, 0}}; }), kRefused},
      {"a node role past the third", box_with([](MeshSpec& s) { s.nodes[0].role = 3; }), kRefused},
      {"a vertex section of 33 bytes, before the root",
       box_with([](MeshSpec& s) {
         // One byte more than a 32-byte vertex. The missing tiers would be refused by the later
         // checks, so the section's length is seen to be checked before them.
         s.vertex_section = Bytes(33, 0);
         s.tiers.clear();
       }),
       R"({"kind":"mesh","at":{"Section":0},"fault":{"SectionLength":{"length":33,"element":32}}})"},
      {"an index section of 6 bytes", box_with([](MeshSpec& s) { s.index_section = Bytes(6, 0); }),
       R"({"kind":"mesh","at":{"Section":1},"fault":{"SectionLength":{"length":6,"element":4}}})"},
      {"a texture section that is no texture", box_with([](MeshSpec& s) { s.textures = {Bytes(90, 0)}; }),
       R"({"kind":"mesh","at":{"Section":2},"fault":{"Ktx2":"Header"}})"},
  };
}

// Compares whole errors, so the place, the fault and its numbers must all agree, not just the fact
// of a refusal.
TEST(MeshDecode, EveryContentCheckByOneRow) {
  for (const Case& c : fault_cases()) {
    EXPECT_EQ(outcome(MeshFile::decode(c.spec.write())), expected_json(c.json)) << c.name;
  }
}

// The vertex section is a whole 32-byte record and the root is good, so only the missing index
// section is at fault. The count is refused at the header.
TEST(MeshDecode, OneSectionIsTooFew) {
  forge::ContainerSpec one{.kind = 0, .root = MeshSpec::box().root(), .sections = {Bytes(32, 0)}};
  EXPECT_EQ(outcome(MeshFile::decode(one.write())),
            expected_json(R"({"kind":"mesh","at":"Header","fault":{"Sections":{"found":1,"expected":2}}})"));
}

// Each pair of rests lies on either side of the limit, which leaves room for rounding in the
// file's floats but not for a real stretch or shear.
TEST(MeshDecode, NearlySimilarRestsAtTheTolerance) {
  // True only when the mesh's own checks refuse the rest, not when the file fails in some other
  // way.
  const auto rest_fault = [](std::array<float, 12> rest) {
    const auto decoded = MeshFile::decode(box_with([&](MeshSpec& s) { s.nodes[0].rest = rest; }).write());
    return !decoded && std::holds_alternative<error::fault::Mesh>(decoded.error().fault);
  };
  // A third axis of 2.001 beside 2 is 0.05 percent too long and refused; 2.0001 is 0.005 percent
  // too long and passes.
  EXPECT_TRUE(rest_fault({2, 0, 0, 0, 2, 0, 0, 0, 2.001f, 0, 0, 0}));
  EXPECT_FALSE(rest_fault({2, 0, 0, 0, 2, 0, 0, 0, 2.0001f, 0, 0, 0}));
  // The same for shear: the y axis leaning by 0.0002 towards x is refused, by 0.00005 it passes.
  EXPECT_TRUE(rest_fault({1, 0, 0, 0.0002f, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_FALSE(rest_fault({1, 0, 0, 0.00005f, 1, 0, 0, 0, 1, 0, 0, 0}));
  // The axes are perfect here, so the NaN in the translation is what is refused.
  EXPECT_TRUE(rest_fault({1, 0, 0, 0, 1, 0, 0, 0, 1, NAN, 0, 0}));
}

// The vertex and index sections are copied as one block where the held bytes leave them aligned,
// and record by record where they do not: both give the file's own bytes.
TEST(MeshDecode, VerticesAndIndicesAreTheSectionsBytesWhereverTheFileIsHeld) {
  const MeshSpec spec = MeshSpec::sphere(6, 9, 3.0f);
  const Bytes file = spec.write();
  const Bytes vertices = spec.vertices_bytes();
  // The spare 16 bytes leave room for the largest shift, which is 7.
  std::vector<std::uint8_t> held(file.size() + 16);
  // Eight shifts in a row bring up each remainder of the address by 4, the size of a float or an
  // index, twice.
  for (std::size_t shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    std::copy(file.begin(), file.end(), held.begin() + static_cast<std::ptrdiff_t>(shift));
    // The span is cut to the file's exact size, because the spare bytes of the buffer would
    // otherwise count as bytes past the last section.
    const auto mesh = MeshFile::decode(std::span(held).subspan(shift, file.size()));
    ASSERT_TRUE(mesh.has_value()) << outcome(mesh);
    ASSERT_EQ(mesh->vertices().size() * kVertexBytes, vertices.size());
    // Compares raw bytes, which is stricter than comparing floats: 0 and -0 would differ.
    EXPECT_EQ(std::memcmp(mesh->vertices().data(), vertices.data(), vertices.size()), 0);
    EXPECT_TRUE(std::ranges::equal(mesh->indices(), spec.indices));
  }
}

// Gives the parts values of their own instead of the box's defaults, so a field that is dropped or
// swapped on the way shows up.
TEST(MeshDecode, PartsAreKeptAsRead) {
  MeshSpec spec = MeshSpec::box();
  spec.textures = {forge::plain_texture(vk::kBc7Srgb, 8, 8, 2)};
  spec.materials = {{.name = "hull_2", .double_sided = true, .base_colour = 0}};
  spec.primitives[0].material = 0;
  spec.plume = {{0.25f, 0.5f, 1, 3, 0}};
  spec.centre = {1, 2, 3};
  spec.radius = 2;
  const Bytes file = spec.write();
  const auto mesh = MeshFile::decode(file);
  ASSERT_TRUE(mesh.has_value()) << outcome(mesh);
  ASSERT_EQ(mesh->vertices().size(), 8U);
  // The last of the eight corners, so the positions are read right to the end of the section.
  EXPECT_EQ(mesh->vertices()[7].position(), vec3(1, 1, 1));
  // 3 * 0.125 + 1 is 1.375, which a float holds exactly, so plain equality is right.
  EXPECT_EQ(mesh->vertices()[3].values[4], 3 * 0.125f + 1);
  EXPECT_TRUE(std::ranges::equal(mesh->indices(), spec.indices));
  EXPECT_EQ(mesh->materials()[0].name.text(), "hull_2");
  EXPECT_TRUE(mesh->materials()[0].double_sided);
  // The spec sets no look here, so this 2 is the forge's default. It is above 1, which only the
  // eighth number was seen to allow in the table.
  EXPECT_EQ(mesh->materials()[0].look.numbers[7], 2.0f);
  EXPECT_EQ(mesh->textures().size(), 1U);
  EXPECT_EQ(mesh->textures()[0].levels().size(), 2U);
  EXPECT_EQ(mesh->plume(), (look::PlumeLook{{0.25f, 0.5f, 1, 3, 0}}));
  EXPECT_EQ(mesh->bounds(), (Sphere{vec3(1, 2, 3), 2}));
  // The box's 36 indices are its 12 triangles, all in the one range.
  EXPECT_EQ(mesh->primitives()[0].ranges, (std::vector<IndexRange>{{0, 36}}));
}

// Every index past its tier's prefix is found where it lies, wherever that is in the range (the
// range is reduced sixteen indices at a time, then a tail one by one), and the first one is named
// even when a later one is higher.
TEST(MeshDecode, TheFirstIndexPastThePrefixIsNamedWhereverItLies) {
  // Small, because the loops below write and decode a whole file for each position in each range.
  const MeshSpec sphere = MeshSpec::sphere(4, 6, 1.0f);
  const auto vertices = static_cast<std::uint32_t>(sphere.positions.size());
  const auto count = static_cast<std::uint32_t>(sphere.indices.size());
  // Keeps `count - 6` above 32, so the longest ranges hold at least two full groups of sixteen as
  // well as the short ones tried below.
  ASSERT_GT(count, 40U);
  // All ends are multiples of 3, as a range must hold whole triangles. An end of 18 is one group
  // of sixteen and a tail of two, while 15 and 3 are tail only.
  for (const std::uint32_t end : {count, count - 3, count - 6, 18U, 15U, 3U}) {
    for (std::uint32_t at = 0; at < end; ++at) {
      MeshSpec spec = sphere;
      spec.primitives[0].ranges[0] = {0, end};
      // Valid indices stop at `vertices - 1`, so this one is past the prefix by a clear margin.
      spec.indices[at] = vertices + 7;
      // At the last position there is no later index to spoil, and writing there would replace the
      // one under test.
      if (at + 1 < end) spec.indices[end - 1] = vertices + 900;  // higher, but later
      const auto decoded = MeshFile::decode(spec.write());
      // The answer must be `vertices + 7`; naming `vertices + 900` would mean that the highest
      // index was reported instead of the first. The doubled braces are fmt's way of writing
      // single ones.
      EXPECT_EQ(outcome(decoded),
                expected_json(checks(fmt::format(R"({{"IndexPastPrefix":{{"primitive":0,"tier":0,"index":{}}}}})",
                                                 vertices + 7))))
          << "range end " << end << ", index " << at;
    }
  }
  // The other side of the limit: the highest index the prefix allows still decodes.
  MeshSpec spec = sphere;
  spec.indices.back() = vertices - 1;
  EXPECT_EQ(outcome(MeshFile::decode(spec.write())), expected_json("ok"));
}

// What a file on disk gives: exactly what its bytes give in memory, for every content check, every
// damage to the container and every length the file may be cut to.
class MeshRead : public ::testing::Test {
 protected:
  // The file's outcome both ways; a failure to read the file is a failure of the test.
  void expect_same(const Bytes& file, const std::string& name) {
    // Each file goes to the same path and through the same buffer, so bytes left over from an
    // earlier, longer file would show as a difference.
    const auto path = scratch_.path / "mesh";
    forge::write_bytes(path, file);
    const auto read = MeshFile::read(path, buffer_);
    const auto decoded = MeshFile::decode(file);
    if (!read) {
      // A failed read holds either a decode error or a file error; only the first can be compared
      // with the outcome in memory.
      const auto* error = std::get_if<error::DecodeError>(&read.error());
      ASSERT_NE(error, nullptr) << name << ": " << vey_common::error::json(read.error()).dump();
      // If the bytes decode in memory, their outcome is "ok" and differs from the error, so a file
      // refused only when read from disk fails here.
      EXPECT_EQ(vey_common::error::json(*error), outcome(decoded)) << name;
      return;
    }
    // The opposite case: a file accepted from disk must be one that its bytes also make valid. The
    // parts are compared only once both sides exist.
    ASSERT_TRUE(decoded.has_value()) << name << ": read where the bytes do not decode";
    // By their bytes: a NaN a record holds equals nothing as a float.
    ASSERT_EQ(read->vertices().size(), decoded->vertices().size()) << name;
    // Relies on the sizes having been asserted equal, since the length is taken from one side
    // only.
    EXPECT_EQ(std::memcmp(read->vertices().data(), decoded->vertices().data(), read->vertices().size() * kVertexBytes), 0)
        << name;
    EXPECT_TRUE(std::ranges::equal(read->indices(), decoded->indices())) << name;
    EXPECT_EQ(read->tiers(), decoded->tiers()) << name;
    EXPECT_EQ(read->primitives(), decoded->primitives()) << name;
    EXPECT_EQ(read->nodes(), decoded->nodes()) << name;
    EXPECT_EQ(read->materials(), decoded->materials()) << name;
    EXPECT_EQ(read->plume(), decoded->plume()) << name;
    EXPECT_EQ(read->bounds(), decoded->bounds()) << name;
    EXPECT_EQ(read->textures(), decoded->textures()) << name;
  }

  const vey_common::testing::ScratchFolder scratch_{"vey-mesh-read"};
  std::vector<std::uint8_t> buffer_;  // one for every file, as a loading worker keeps it
};

// Runs the same table as the decoding test, so a row added there is checked from disk too.
TEST_F(MeshRead, EveryContentCheckGivesWhatTheBytesGive) {
  for (const Case& c : fault_cases()) expect_same(c.spec.write(), c.name);
}

TEST_F(MeshRead, EveryCutOfATexturedFileGivesWhatTheCutBytesGive) {
  MeshSpec spec = MeshSpec::sphere(3, 5, 2.0f);
  // Two textures give the file four sections, so cuts fall inside vertices, indices and textures
  // as well as in the header and the root.
  spec.textures = {forge::plain_texture(vk::kBc7Srgb, 8, 8, 2), forge::plain_texture(vk::kRg8Unorm, 4, 4, 1)};
  spec.materials = {{.base_colour = 0, .normal = 1}};
  spec.primitives[0].material = 0;
  const Bytes whole = spec.write();
  expect_same(whole, "the whole file");
  // Starts at 0, the empty file, and ends one byte short of the whole.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    expect_same(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)),
                fmt::format("the first {} bytes", length));
  }
  // The whole file was compared above, so this takes the lengths one past it.
  Bytes longer = whole;
  longer.push_back(0);
  expect_same(longer, "a byte past the end");
}

// Asks only that both ways agree. Which fault each damage gives is not pinned here.
TEST_F(MeshRead, ADamagedContainerGivesWhatTheBytesGive) {
  const Bytes root = MeshSpec::box().root();
  const MeshSpec box = MeshSpec::box();
  const Bytes vertices = box.vertices_bytes();
  // 36 indices of four bytes, as the box's tier needs. They are all 0, which is below any tier's
  // vertex count that is not zero.
  const Bytes indices(36 * 4, 0);
  // Builds a complete container and applies one damage just before it is written, so the damages
  // do not mix.
  const auto container = [&](auto change) {
    forge::ContainerSpec spec{.kind = 0, .root = root, .sections = {vertices, indices}};
    change(spec);
    return spec.write();
  };
  expect_same(container([](forge::ContainerSpec& s) { s.magic = Bytes(7, 0x89); }), "magic");
  expect_same(container([](forge::ContainerSpec& s) { s.kind = 2; }), "another kind");
  expect_same(container([](forge::ContainerSpec& s) { s.sections.resize(1); }), "one section");
  expect_same(container([](forge::ContainerSpec& s) { s.sections.clear(); }), "no section");
  // The pair is a section's number and the length claimed for it. Adding anything to the largest
  // 64-bit number wraps round, so a plain sum of offset and length would look small.
  expect_same(container([](forge::ContainerSpec& s) { s.forged_lengths = {{0, UINT64_MAX}}; }),
              "a section length that overflows");
  // 148 bytes are claimed where 144 are held. That is still a multiple of four, so the length
  // suits whole indices and only the end of the file is overrun.
  expect_same(container([](forge::ContainerSpec& s) { s.forged_lengths = {{1, 36 * 4 + 4}}; }),
              "a section past the end");
  expect_same(container([](forge::ContainerSpec& s) { s.trailing = {0}; }), "a trailing byte");
}

TEST_F(MeshRead, AFileThatCannotBeReadIsAFileError) {
  // The second path is the scratch folder itself: it exists, but cannot be read as a file.
  for (const auto& path : {scratch_.path / "missing", scratch_.path}) {
    const auto read = MeshFile::read(path, buffer_);
    ASSERT_FALSE(read.has_value());
    const auto* error = std::get_if<vey_common::error::FileError>(&read.error());
    ASSERT_NE(error, nullptr) << path;
    EXPECT_EQ(error->path, path);
    // The whole-file reader names the same failure.
    const auto whole = manifest::read_whole(path);
    ASSERT_FALSE(whole.has_value());
    // Comparing the JSON forms covers the path, the operation and the system's reason together.
    EXPECT_EQ(vey_common::error::json(*error), vey_common::error::json(whole.error()));
  }
}

TEST(MeshModel, NodeTransformsComposeParentFirst) {
  MeshSpec spec = MeshSpec::box();
  // Node 1: turned 90 degrees about z, 10 m along x. Node 2: child of 1, scaled by 2, 1 m along
  // its parent's x. Node 3: no parent, 5 m up.
  spec.nodes = {{},
                {.rest = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 0, 0}},
                {.parent = 1, .rest = {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 0, 0}},
                {.rest = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5}}};
  const auto mesh = MeshFile::decode(spec.write());
  ASSERT_TRUE(mesh.has_value()) << outcome(mesh);
  // Decoding refuses a node whose parent does not come before it, so a parent's transform can be
  // known by the time its child needs it.
  const auto model = mesh->model_from_node();
  ASSERT_EQ(model.size(), 4U);
  // Node 0 has the default rest and no parent, so it stays where it is.
  EXPECT_EQ(model[0], Affine{kIdentityRest});
  // A point at node 2's (1, 0, 0): scaled to (2, 0, 0), moved to (3, 0, 0) in node 1, turned to
  // (0, 3, 0) and moved to (10, 3, 0) in the model.
  EXPECT_EQ(model[2].apply(vec3(1, 0, 0)), vec3(10, 3, 0));
  // The point (0, 0, 1) is scaled to (0, 0, 2), moved to (1, 0, 2) in node 1, turned to (0, 1, 2)
  // and moved to (10, 1, 2). Whole numbers this small are exact in floats.
  EXPECT_EQ(model[2].apply(vec3(0, 0, 1)), vec3(10, 1, 2));
  // Node 3 follows the others in the list but has no parent, so nothing of nodes 1 and 2 may reach
  // it.
  EXPECT_EQ(model[3].apply(vec3(0, 0, 0)), vec3(0, 0, 5));
}

// Names are 1 to 32 bytes long; lower-case letters, digits and underscores pass, while capitals,
// hyphens, spaces and NUL bytes do not.
TEST(MaterialNames, Rule) {
  EXPECT_TRUE(MaterialName::make("hull_09").has_value());
  EXPECT_TRUE(MaterialName::make(std::string(32, 'z')).has_value());
  // The last name is given its length of 2, because a string made from the bare literal would stop
  // at the NUL and be the valid name `h`.
  for (const std::string& bad : std::vector<std::string>{"", "Hull", "hull-a", "hull a", std::string(33, 'a'), std::string("h\0", 2)}) {
    EXPECT_FALSE(MaterialName::make(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace vey_asset::mesh
