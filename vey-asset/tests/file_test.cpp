#include "vey-asset/src/file.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "vey-asset/tests/json_forms.hpp"
#include "vey-common/src/error/debug_text.hpp"

#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/root_writer.hpp"

namespace vey_asset::file {
namespace {

using forge::Bytes;
using forge::ContainerSpec;
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

using testing::expected_json;
using testing::outcome;
using vey_common::error::json;

struct ReadCase {
  std::string name;
  Bytes file;
  FileKind expected;
  std::string json;  // "ok" or the error's JSON
};

ContainerSpec with(std::uint8_t kind, Bytes root, std::vector<Bytes> sections) {
  return ContainerSpec{.kind = kind, .root = std::move(root), .sections = std::move(sections)};
}

TEST(ContainerRead, HeaderSectionsAndLengths) {
  const Bytes three{1, 2, 3};
  const Bytes five{9, 9, 9, 9, 9};
  auto sound = with(1, five, {three});  // 16 + 8 + 5 = 29; the section starts at 32; ends at 35
  auto v2 = sound;
  v2.version = 2;
  v2.kind = 4;
  auto magic = sound;
  magic.magic = Bytes{0x89, 'V', 'E', 'Y', '\r', '\n', 0x1B};
  auto trailing = sound;
  trailing.trailing = {0};
  auto endless = with(1, {}, {three, three});
  endless.forged_lengths = {{1, kU64Max}};
  auto wraps = with(1, {}, {three, three});
  wraps.forged_lengths = {{0, kU64Max - 20}};
  auto table = sound;
  table.section_count = 40;
  auto root_long = sound;
  root_long.root_length = 1000;
  auto padded = sound;
  padded.padding = 0xEE;
  auto no_section_padding = with(1, five, {});
  no_section_padding.trailing = Bytes(3, 0);
  auto empty_sections = with(1, five, {{}, {}, three});
  auto cut_section = sound;
  cut_section.truncate_to = 34;

  const std::vector<ReadCase> cases{
      {"15 bytes", Bytes(15, 0), FileKind::Mesh,
       R"({"kind":"mesh","at":"Header","fault":{"Truncated":{"needed":16,"held":15}}})"},
      {"empty root, no sections", with(0, {}, {}).write(), FileKind::Mesh, "ok"},
      {"wrong magic", magic.write(), FileKind::Body,
       R"({"kind":"body","at":"Header","fault":"Magic"})"},
      {"version before kind", v2.write(), FileKind::Body,
       R"({"kind":"body","at":"Header","fault":{"Version":{"found":2,"expected":1}}})"},
      {"wrong kind", sound.write(), FileKind::Sky,
       R"({"kind":"sky","at":"Header","fault":{"WrongKind":{"found":1}}})"},
      {"section at 32, exactly 35 bytes", sound.write(), FileKind::Body, "ok"},
      {"padding may hold anything", padded.write(), FileKind::Body, "ok"},
      {"36 bytes", trailing.write(), FileKind::Body,
       R"({"kind":"body","at":"Header","fault":{"Trailing":{"used":35,"held":36}}})"},
      {"no padding after a root without sections", no_section_padding.write(), FileKind::Body,
       R"({"kind":"body","at":"Header","fault":{"Trailing":{"used":21,"held":24}}})"},
      {"empty sections still align", empty_sections.write(), FileKind::Body, "ok"},
      {"section table past the end", table.write(), FileKind::Body,
       R"({"kind":"body","at":"Header","fault":{"Truncated":{"needed":336,"held":35}}})"},
      {"root past the end", root_long.write(), FileKind::Body,
       R"({"kind":"body","at":"Root","fault":{"Truncated":{"needed":1024,"held":35}}})"},
      {"section cut short", cut_section.write(), FileKind::Body,
       R"({"kind":"body","at":{"Section":0},"fault":{"Truncated":{"needed":35,"held":34}}})"},
      {"section length 2^64-1", endless.write(), FileKind::Body,
       R"({"kind":"body","at":{"Section":1},"fault":{"Truncated":{"needed":18446744073709551615,"held":51}}})"},
      {"section end overflows", wraps.write(), FileKind::Body,
       R"({"kind":"body","at":{"Section":0},"fault":{"Truncated":{"needed":18446744073709551615,"held":51}}})"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(outcome(read(c.file, c.expected)), expected_json(c.json)) << c.name;
  }
}

TEST(ContainerRead, SectionsAreBorrowedAtTheirAlignedPlaces) {
  const Bytes a{1, 2, 3};
  const Bytes b{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  const Bytes file = with(5, {7, 7, 7, 7, 7}, {a, {}, b}).write();
  const auto parts = read(file, FileKind::RockMaterial);
  ASSERT_TRUE(parts.has_value()) << outcome(parts);
  ASSERT_EQ(parts->sections.size(), 3U);
  EXPECT_EQ(parts->root_bytes.data(), file.data() + 40);
  EXPECT_EQ(parts->sections[0].bytes.data(), file.data() + 48);
  EXPECT_EQ(parts->sections[1].bytes.size(), 0U);
  EXPECT_EQ(parts->sections[2].bytes.data(), file.data() + 64);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), parts->sections[2].bytes.begin()));
  EXPECT_EQ(parts->sections[2].index, 2);
  EXPECT_EQ(parts->sections[2].kind, FileKind::RockMaterial);
}

// A small root type: a name, a ranged count and a list.
struct Sample {
  std::string name;
  std::uint16_t count;
  std::vector<std::uint32_t> values;
  bool operator==(const Sample&) const = default;
};

}  // namespace
}  // namespace vey_asset::file

namespace vey_asset::root {
template <>
struct Codec<file::Sample> {
  static Result<file::Sample> read(Reader& r) {
    file::Sample out;
    out.name = VEY_TRY(r.text());
    out.count = VEY_TRY(r.u16());
    if (out.count == 0) return std::unexpected(RootFault::Refused);
    out.values = VEY_TRY(r.list<std::uint32_t>());
    return out;
  }
};
}  // namespace vey_asset::root

namespace vey_asset::file {
namespace {

TEST(DecodeRoot, WholeRootMustBeConsumedAndSectionsAbsent) {
  const Bytes root = forge::RootWriter().text("ab").u16(3).count(2).u32(7).u32(300).bytes();
  Bytes long_root = root;
  long_root.insert(long_root.end(), {0, 0});

  const auto decoded = decode_root<Sample>(with(1, root, {}).write(), FileKind::Body);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, (Sample{"ab", 3, {7, 300}}));

  const auto left_over = decode_root<Sample>(with(1, long_root, {}).write(), FileKind::Body);
  EXPECT_EQ(json(left_over.error()),
            expected_json(R"({"kind":"body","at":"Root","fault":{"Trailing":{"used":8,"held":10}}})"));

  const auto with_section = decode_root<Sample>(with(1, root, {{1}}).write(), FileKind::Body);
  EXPECT_EQ(json(with_section.error()),
            expected_json(R"({"kind":"body","at":"Header","fault":{"Sections":{"found":1,"expected":0}}})"));

  const Bytes refused = forge::RootWriter().text("ab").u16(0).count(0).bytes();
  EXPECT_EQ(json(decode_root<Sample>(with(8, refused, {}).write(), FileKind::Credits).error()),
            expected_json(R"({"kind":"credits","at":"Root","fault":{"Root":"Refused"}})"));

  // A million elements announced in a 10-byte root: End, without reserving for them.
  const Bytes forged = forge::RootWriter().text("a").u16(1).count(1'000'000).u32(1).u32(2).bytes();
  EXPECT_EQ(json(decode_root<Sample>(with(1, forged, {}).write(), FileKind::Body).error()),
            expected_json(R"({"kind":"body","at":"Root","fault":{"Root":"End"}})"));
}

TEST(PartsTextures, CountThenEachSectionInOrder) {
  forge::Ktx2Spec sky{.vk_format = forge::vk::kB10g11r11Ufloat, .width = 4, .height = 2};
  sky.levels = forge::pattern_levels(sky.vk_format, 4, 2, 3);
  sky.zstd = true;
  const Bytes good = sky.write();
  auto plain = sky;
  plain.zstd = false;

  const Bytes one = with(6, {}, {good}).write();
  const auto parts = read(one, FileKind::Sky);
  ASSERT_TRUE(parts.has_value());
  const auto textures = parts->textures<1>();
  ASSERT_TRUE(textures.has_value()) << json(textures.error());
  EXPECT_EQ((*textures)[0].levels(), sky.levels);

  const Bytes two = with(6, {}, {good, good}).write();
  EXPECT_EQ(json(read(two, FileKind::Sky)->textures<1>().error()),
            expected_json(R"({"kind":"sky","at":"Header","fault":{"Sections":{"found":2,"expected":1}}})"));

  // Sky levels must be zstd; the second smoke texture is plain.
  const Bytes smoke = with(7, {}, {good, plain.write()}).write();
  EXPECT_EQ(json(read(smoke, FileKind::Smoke)->textures<2>().error()),
            expected_json(R"({"kind":"smoke","at":{"Section":1},"fault":{"Ktx2":"Header"}})"));

  // Every other kind wants plain levels.
  const Bytes impostor = with(2, {}, {good}).write();
  EXPECT_EQ(json(read(impostor, FileKind::Impostor)->sections[0].texture().error()),
            expected_json(R"({"kind":"impostor","at":{"Section":0},"fault":{"Ktx2":"Header"}})"));
}

TEST(DecodeErrorForms, DebugSpellsTheJsonNames) {
  const DecodeError error{.kind = FileKind::RockMaterial,
                          .at = error::at::Section{2},
                          .fault = error::fault::Ktx2{error::ktx2_fault::LevelBytes{1, 15, 16}}};
  EXPECT_EQ(vey_common::error::debug_text(error),
            "DecodeError { kind: rock_material, at: Section(2), fault: Ktx2(LevelBytes { level: 1, "
            "bytes: 15, expected: 16 }) }");
  const DecodeError sphere{.kind = FileKind::Impostor,
                           .at = error::at::Checks{},
                           .fault = error::fault::ImpostorSphere{{1.5F, -0.0F, INFINITY}, NAN}};
  EXPECT_EQ(json(sphere),
            expected_json(R"({"kind":"impostor","at":"Checks","fault":{"ImpostorSphere":{"centre":[1.5,-0.0,"inf"],"radius":"nan:7fc00000"}}})"));
}

TEST(FileKindNames, TextFormsAndRefusal) {
  for (const FileKind kind : kAllKinds) EXPECT_EQ(kind_from_name(name(kind)), kind);
  EXPECT_EQ(name(FileKind::RockMaterial), "rock_material");
  EXPECT_EQ(debug_name(FileKind::RockMaterial), "RockMaterial");
  EXPECT_EQ(json(FileKind::RockMaterial), "rock_material");
  const auto refused = kind_from_name("meshes");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), UnknownKind{"meshes"});
  EXPECT_EQ(message(refused.error()),
            "unknown variant `meshes`, expected one of `mesh`, `body`, `impostor`, `collision`, "
            "`field`, `rock_material`, `sky`, `smoke`, `credits`");
  EXPECT_EQ(json(refused.error()), expected_json(R"({"text":"meshes"})"));
  EXPECT_EQ(vey_common::error::debug_text(refused.error()), R"(UnknownKind { text: "meshes" })");
  EXPECT_FALSE(kind_of_byte(9).has_value());
}

}  // namespace
}  // namespace vey_asset::file
