// The rock material, sky and smoke readers.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vey-asset/src/rock.hpp"
#include "vey-asset/src/sky.hpp"
#include "vey-asset/src/smoke.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-asset/tests/json_forms.hpp"

namespace vey_asset {
namespace {

using forge::Bytes;
using testing::expected_json;
using testing::outcome;
namespace vk = forge::vk;

// Writes rock material, sky and smoke files in memory from forge specs, decodes them and compares
// each outcome, as JSON, with the one expected. Each test first decodes a sound file and checks
// values read from it, then runs a table of cases. This helper default-constructs a spec, lets the
// case alter it and returns it by value, so write() can be chained and the case differs from the
// defaults only in what it sets. Cases with two faults at once fix which one the reader reports
// first.
template <class Spec, class Change>
Spec with(Change change) {
  Spec spec;
  change(spec);
  return spec;
}

// The name is printed when the case fails; json holds either "ok" or the kind, stage and fault
// that decoding must give.
struct Case {
  std::string name;
  Bytes file;
  std::string json;
};

TEST(RockMaterialDecode, SectionsNumbersAndSlots) {
  using forge::RockMaterialSpec;
  const auto rock = rock::RockMaterialFile::decode(RockMaterialSpec{}.write());
  // ASSERT ends the test here on a fault, because the lines below dereference the result.
  ASSERT_TRUE(rock.has_value()) << outcome(rock);
  // Exact comparison works because 1, 0.5 and 2 are all exact in binary floating point.
  EXPECT_EQ(rock->params(), (std::array<float, 3>{1.0f, 0.5f, 2.0f}));
  EXPECT_EQ(rock->textures()[1].encoding(), texture::TextureEncoding::Rg8);

  // The numbers must be above zero, with no larger minimum: 0 is refused at Root, while 1e-45f,
  // which rounds to the smallest subnormal float, passes.
  const std::vector<Case> cases{
      {"two sections", with<RockMaterialSpec>([](auto& s) { s.textures.pop_back(); }).write(),
       R"({"kind":"rock_material","at":"Header","fault":{"Sections":{"found":2,"expected":3}}})"},
      {"second number 0", with<RockMaterialSpec>([](auto& s) { s.params[1] = 0; }).write(),
       R"({"kind":"rock_material","at":"Root","fault":{"Root":"Refused"}})"},
      {"a subnormal number", with<RockMaterialSpec>([](auto& s) { s.params[2] = 1e-45f; }).write(), "ok"},
      {"slot 2 in Bc7Srgb",
       with<RockMaterialSpec>([](auto& s) { s.textures[2] = forge::plain_texture(vk::kBc7Srgb, 4, 4, 1); }).write(),
       R"({"kind":"rock_material","at":"Checks","fault":{"Encoding":{"texture":2,"encoding":"Bc7Srgb"}}})"},
      {"slots checked from 0",
       with<RockMaterialSpec>([](auto& s) {
         // Slots 1 and 2 are both wrong, yet only slot 1 is reported: the check goes upwards and
         // stops at the first fault.
         s.textures[1] = forge::plain_texture(vk::kRgba8Srgb, 4, 4, 1);
         s.textures[2] = forge::plain_texture(vk::kBc7Srgb, 4, 4, 1);
       }).write(),
       R"({"kind":"rock_material","at":"Checks","fault":{"Encoding":{"texture":1,"encoding":"Rgba8Srgb"}}})"},
      {"BC slots pass",
       with<RockMaterialSpec>([](auto& s) {
         // The encoding rule belongs to the slot: Bc7Srgb passes in slot 0 here but is refused in
         // slot 2 above.
         s.textures = {forge::plain_texture(vk::kBc7Srgb, 4, 4, 1), forge::plain_texture(vk::kBc5Unorm, 4, 4, 1),
                       forge::plain_texture(vk::kBc7Unorm, 4, 4, 1)};
       }).write(),
       "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(rock::RockMaterialFile::decode(c.file)), expected_json(c.json)) << c.name;
}

TEST(SkyDecode, EmptyRootEncodingAndFullChain) {
  using forge::SkySpec;
  const auto sky = sky::SkyFile::decode(SkySpec{}.write());
  ASSERT_TRUE(sky.has_value()) << outcome(sky);
  EXPECT_EQ(sky->texture().levels().size(), 3U);

  // A full chain halves the larger side down to 1: 4 x 2 needs 3 levels (4, 2, 1) and 2048 x 1024
  // needs 12, since 2048 is 2 to the power 11. Uncompressed levels fail earlier, while section 0
  // is read.
  const std::vector<Case> cases{
      {"a 1-byte root before the wrong encoding",
       with<SkySpec>([](auto& s) {
         // The root must be empty, so its one byte is left over; that is reported before the wrong
         // encoding, which waits for Checks.
         s.root = {0};
         s.textures = {forge::zstd_texture(vk::kRgba8Srgb, 4, 2, 3)};
       }).write(),
       R"({"kind":"sky","at":"Root","fault":{"Trailing":{"used":0,"held":1}}})"},
      {"the wrong encoding",
       with<SkySpec>([](auto& s) { s.textures = {forge::zstd_texture(vk::kRgba8Srgb, 4, 2, 3)}; }).write(),
       R"({"kind":"sky","at":"Checks","fault":{"Encoding":{"texture":0,"encoding":"Rgba8Srgb"}}})"},
      {"a short chain",
       with<SkySpec>([](auto& s) { s.textures = {forge::zstd_texture(vk::kB10g11r11Ufloat, 4, 2, 2)}; }).write(),
       R"({"kind":"sky","at":"Checks","fault":{"Ktx2":{"Levels":{"found":2,"expected":3}}}})"},
      {"plain levels",
       with<SkySpec>([](auto& s) { s.textures = {forge::plain_texture(vk::kB10g11r11Ufloat, 4, 2, 3)}; }).write(),
       R"({"kind":"sky","at":{"Section":0},"fault":{"Ktx2":"Header"}})"},
      {"no section", with<SkySpec>([](auto& s) { s.textures.clear(); }).write(),
       R"({"kind":"sky","at":"Header","fault":{"Sections":{"found":0,"expected":1}}})"},
      {"2048 x 1024 with 11 levels",
       with<SkySpec>([](auto& s) { s.textures = {forge::zstd_texture(vk::kB10g11r11Ufloat, 2048, 1024, 11)}; }).write(),
       R"({"kind":"sky","at":"Checks","fault":{"Ktx2":{"Levels":{"found":11,"expected":12}}}})"},
      {"2048 x 1024 with 12 levels",
       with<SkySpec>([](auto& s) { s.textures = {SkySpec::sound_texture(2048, 1024)}; }).write(), "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(sky::SkyFile::decode(c.file)), expected_json(c.json)) << c.name;
}

TEST(SmokeDecode, RunsStatsAndTextures) {
  using forge::SmokeSpec;
  SmokeSpec sound;
  // A run is a first frame and a count within 16 frames. Runs may overlap and repeat, and (15, 1)
  // just fits, since 15 + 1 = 16.
  sound.runs = {{0, 16}, {3, 2}, {15, 1}, {0, 1}};
  // Negative zero compares equal to zero, so it passes where -1 is refused below.
  sound.stats[15] = {0.5f, -0.0f, 7};
  const auto smoke = smoke::SmokeFile::decode(sound.write());
  ASSERT_TRUE(smoke.has_value()) << outcome(smoke);
  EXPECT_EQ(smoke->runs(), (std::vector<smoke::FrameRun>{{0, 16}, {3, 2}, {15, 1}, {0, 1}}));
  EXPECT_EQ(smoke->stats()[15].numbers[2], 7.0f);
  EXPECT_EQ(smoke->density().encoding(), texture::TextureEncoding::Bc7Srgb);

  const auto refused = R"({"kind":"smoke","at":"Root","fault":{"Root":"Refused"}})";
  // Run (15, 2) would end at 17, and (16, 0) starts past the last frame even though it is empty.
  // Run (250, 10) adds up to 260, which would wrap to 4 in one byte and seem to fit. A bad run or
  // stat fails at Root, but a wrong number of runs, outside 1 to 8, only at Checks.
  const std::vector<Case> cases{
      {"run (15, 2)", with<SmokeSpec>([](auto& s) { s.runs = {{15, 2}}; }).write(), refused},
      {"run (16, 0)", with<SmokeSpec>([](auto& s) { s.runs = {{16, 0}}; }).write(), refused},
      {"run (250, 10)", with<SmokeSpec>([](auto& s) { s.runs = {{250, 10}}; }).write(), refused},
      {"a negative stat", with<SmokeSpec>([](auto& s) { s.stats[3][1] = -1; }).write(), refused},
      {"an infinite stat", with<SmokeSpec>([](auto& s) { s.stats[0][0] = INFINITY; }).write(), refused},
      {"9 runs", with<SmokeSpec>([](auto& s) { s.runs.assign(9, {0, 1}); }).write(),
       R"({"kind":"smoke","at":"Checks","fault":{"Sequences":{"count":9}}})"},
      {"8 runs", with<SmokeSpec>([](auto& s) { s.runs.assign(8, {2, 3}); }).write(), "ok"},
      {"no runs", with<SmokeSpec>([](auto& s) { s.runs.clear(); }).write(),
       R"({"kind":"smoke","at":"Checks","fault":{"Sequences":{"count":0}}})"},
      {"sizes differ",
       with<SmokeSpec>([](auto& s) {
         // Both encodings are right and the widths agree, so the heights alone cause the fault.
         s.textures = {forge::zstd_texture(vk::kBc7Srgb, 512, 512, 1), forge::zstd_texture(vk::kBc5Snorm, 512, 256, 1)};
       }).write(),
       R"({"kind":"smoke","at":"Checks","fault":{"SmokeSize":{"density":[512,512],"normal":[512,256]}}})"},
      {"density's encoding before the sizes",
       with<SmokeSpec>([](auto& s) {
         // The same unequal sizes with a wrong density encoding as well: the encoding is reported,
         // so it is checked before the sizes.
         s.textures = {forge::zstd_texture(vk::kRgba8Srgb, 512, 512, 1), forge::zstd_texture(vk::kBc5Snorm, 512, 256, 1)};
       }).write(),
       R"({"kind":"smoke","at":"Checks","fault":{"Encoding":{"texture":0,"encoding":"Rgba8Srgb"}}})"},
      {"normal in Bc5Unorm",
       with<SmokeSpec>([](auto& s) { s.textures[1] = forge::zstd_texture(vk::kBc5Unorm, 4, 4, 1); }).write(),
       R"({"kind":"smoke","at":"Checks","fault":{"Encoding":{"texture":1,"encoding":"Bc5Unorm"}}})"},
      {"stats cut short",
       forge::ContainerSpec{.kind = 7, .root = Bytes(1 + 2 + 191, 1), .sections = SmokeSpec{}.textures}.write(),
       R"({"kind":"smoke","at":"Root","fault":{"Root":"End"}})"},
  };
  // In the last case above, the root holds a run count of 1, the run (1, 1) and 191 bytes, one
  // short of the 192 that 16 frames of three 4-byte floats take.
  for (const Case& c : cases) EXPECT_EQ(outcome(smoke::SmokeFile::decode(c.file)), expected_json(c.json)) << c.name;
}

}  // namespace
}  // namespace vey_asset
