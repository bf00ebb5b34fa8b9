/*
 * Builds KTX2 files with the forge writer, damages one property at a time, and checks that the
 * texture reader accepts the sound ones and names the exact fault of the others. Table rows hold
 * the file, the mode asked for and the outcome as JSON, so a new case is usually one more row. The
 * same faults are then checked through the level-by-level decoder, which writes into the caller's
 * memory. The zstd command-line tool serves as an outside check on compression in both directions,
 * so it must be installed. The last tests cover level ownership, encoding descriptors and textures
 * built without a file.
 */
#include "vey-asset/src/texture.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <vulkan/vulkan_core.h>

#include "vey-asset/tests/json_forms.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/tests/command.hpp"
#include "vey-common/tests/scratch_folder.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"

namespace vey_asset::texture {
namespace {

using forge::Bytes;
using forge::Ktx2Spec;
namespace vk = forge::vk;

using testing::expected_json;
using testing::outcome;

// The level count is used as given, even when it is more than the dimensions allow, so that tests
// can forge chains that are too long.
Ktx2Spec spec(std::uint32_t format, std::uint32_t width, std::uint32_t height,
              std::uint32_t levels, bool zstd = false) {
  Ktx2Spec out{.vk_format = format, .width = width, .height = height};
  out.levels = forge::pattern_levels(format, width, height, levels);
  out.zstd = zstd;
  return out;
}

// The spec is taken by value, so a change never reaches the shared base and each row differs from
// a sound file only by its own edit.
template <class Change>
Bytes changed(Ktx2Spec base, Change change) {
  change(base);
  return base.write();
}

// The flag is the mode asked of the reader, which may differ from the file's own scheme. The
// expected text is either ok or the fault as JSON.
struct Case {
  std::string name;
  Bytes file;
  bool zstd;
  std::string expected;
};

TEST(TextureFromKtx2, HeaderAndDescriptorChecks) {
  const Ktx2Spec base = spec(vk::kRgba8Srgb, 4, 4, 3);
  const Bytes good = base.write();
  // Several ranges are chosen to wrap when offset and length are added. In 32 bits, 0xFFFFFFF0
  // plus the 92-byte descriptor is 76, and 200 + 0xFFFFFFFF is 199; in 64 bits, 0xFFFFFFFFFFFFFFF0
  // + 0x20 is 0x10. A bounds check on the wrapped sum would let them through. The 79-byte row is
  // one byte short of the fixed 80-byte header.
  const std::vector<Case> cases{
      {"sound", good, false, "ok"},
      {"79 bytes", Bytes(good.begin(), good.begin() + 79), false, R"("Header")"},
      {"identifier", changed(base, [](auto& s) { s.identifier = Bytes(12, 0xAB); }), false, R"("Header")"},
      {"width 0", changed(base, [](auto& s) { s.width = 0; }), false, R"("Header")"},
      {"no faces", changed(base, [](auto& s) { s.faces = 0; }), false, R"("Header")"},
      {"a cube", changed(base, [](auto& s) { s.faces = 6; }), false, R"("Header")"},
      {"depth", changed(base, [](auto& s) { s.depth = 1; }), false, R"("Header")"},
      {"array layers", changed(base, [](auto& s) { s.layers = 1; }), false, R"("Header")"},
      {"zstd asked, scheme 0", good, true, R"("Header")"},
      {"plain asked, scheme 2", changed(base, [](auto& s) { s.zstd = true; }), false, R"("Header")"},
      {"another scheme", changed(base, [](auto& s) { s.scheme = 1; }), false, R"("Header")"},
      {"unknown format", changed(base, [](auto& s) { s.vk_format = 7; s.dfd = forge::dfd_bytes(forge::dfd_fields(vk::kRgba8Srgb)); }),
       false, R"({"Format":{"vk_format":7}})"},
      {"descriptor of another format", changed(base, [](auto& s) { s.dfd = forge::dfd_bytes(forge::dfd_fields(vk::kRgba8Unorm)); }),
       false, R"("Header")"},
      {"descriptor one byte off", changed(base, [](auto& s) {
         // Only one field differs, so the descriptor keeps its length and the fault must come from
         // comparing its contents.
         auto fields = forge::dfd_fields(vk::kRgba8Srgb);
         fields.transfer = 1;
         s.dfd = forge::dfd_bytes(fields);
       }), false, R"("Header")"},
      {"descriptor length", changed(base, [](auto& s) { s.dfd_length = 91; }), false, R"("Header")"},
      {"descriptor past the end", changed(base, [](auto& s) { s.dfd_offset = 0xFFFFFFF0; }), false, R"("Header")"},
      {"level count 0", changed(base, [](auto& s) { s.level_count = 0; }), false,
       R"({"Levels":{"found":0,"expected":3}})"},
      {"key/value data past the end", changed(base, [](auto& s) { s.kvd_range = {{200, 0xFFFFFFFF}}; }), false, R"("Header")"},
      {"global data past the end", changed(base, [](auto& s) { s.sgd_range = {{0xFFFFFFFFFFFFFFF0, 0x20}}; }), false, R"("Header")"},
      {"key/value data inside", changed(base, [](auto& s) { s.kvd = Bytes(12, 1); }), false, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(Texture::from_ktx2(c.file, c.zstd)), expected_json(c.expected)) << c.name;
}

TEST(TextureFromKtx2, SizesAndLevelCounts) {
  // A full chain halves down to 1x1: 1024 is 2^10, so 1024x256 has at most 11 levels. Width and
  // height of block formats must be multiples of 4, which refuses 6x6 for BC5 but not for RGBA8.
  // The zstd 16384x16 row holds three junk bytes as its level, yet Size is due, so dimensions are
  // checked before anything is decompressed.
  const std::vector<Case> cases{
      {"4x4 BC7 with three one-block levels", spec(vk::kBc7Srgb, 4, 4, 3).write(), false, "ok"},
      {"6x6 BC5", spec(vk::kBc5Unorm, 6, 6, 1).write(), false, R"({"Size":{"width":6,"height":6}})"},
      {"6x6 RGBA8", spec(vk::kRgba8Unorm, 6, 6, 3).write(), false, "ok"},
      {"1024x256 with 11 levels", spec(vk::kRg8Unorm, 1024, 256, 11).write(), false, "ok"},
      {"1024x256 with 12 levels", spec(vk::kRg8Unorm, 1024, 256, 12).write(), false,
       R"({"Levels":{"found":12,"expected":11}})"},
      {"zstd 16384x16", changed(spec(vk::kRg8Unorm, 16384, 16, 1, true),
                                [](auto& s) { s.stored[0] = Bytes{1, 2, 3}; }),
       true, R"({"Size":{"width":16384,"height":16}})"},
      {"plain 16384x16", spec(vk::kRg8Unorm, 16384, 16, 1).write(), false,
       R"({"Size":{"width":16384,"height":16}})"},
      {"height 0", changed(spec(vk::kRg8Unorm, 4, 1, 1), [](auto& s) { s.height = 0; }), false,
       R"({"Size":{"width":4,"height":0}})"},
      {"1x1 zstd", spec(vk::kRgba8Unorm, 1, 1, 1, true).write(), true, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(Texture::from_ktx2(c.file, c.zstd)), expected_json(c.expected)) << c.name;

  const auto bc7 = Texture::from_ktx2(spec(vk::kBc7Srgb, 4, 4, 3).write(), false);
  ASSERT_TRUE(bc7.has_value());
  EXPECT_EQ(bc7->encoding(), TextureEncoding::Bc7Srgb);
  // The 2x2 and 1x1 levels still take a whole 4x4 block of 16 bytes.
  for (const auto& level : bc7->levels()) EXPECT_EQ(level.size(), 16U);
}

// At four bytes a pixel the levels of 8x4 are 128, 32 and 8 bytes, the sizes expected below. The
// chain stops at 2x1, so these rows also show that a partial chain is accepted.
TEST(TextureFromKtx2, LevelBytesRangesAndZstd) {
  const Ktx2Spec plain = spec(vk::kRgba8Unorm, 8, 4, 3);
  const Ktx2Spec packed = spec(vk::kRgba8Unorm, 8, 4, 3, true);
  // Output that is too short gives LevelBytes with the count really decoded, while output past the
  // due size gives Zstd, as does a broken frame. An empty stored level is reported as 0 bytes, not
  // as a bad frame. The range starting at 0xFFFFFFFFFFFFFFFF with length 2 would wrap to end at 1.
  const std::vector<Case> cases{
      {"level outside the file", changed(plain, [](auto& s) { s.forged_range[1] = {4000, 32}; }), false, R"("Header")"},
      {"level range overflows", changed(plain, [](auto& s) { s.forged_range[0] = {0xFFFFFFFFFFFFFFFF, 2}; }), false, R"("Header")"},
      {"plain lengths disagree", changed(plain, [](auto& s) { s.forged_uncompressed[1] = 33; }), false,
       R"({"LevelBytes":{"level":1,"bytes":32,"expected":33}})"},
      {"plain level of the wrong size", changed(plain, [](auto& s) { s.levels[2].push_back(0); }), false,
       R"({"LevelBytes":{"level":2,"bytes":9,"expected":8}})"},
      {"zstd sound", packed.write(), true, "ok"},
      {"zstd length one byte short", changed(packed, [](auto& s) { s.forged_uncompressed[1] = 31; }), true,
       R"({"LevelBytes":{"level":1,"bytes":31,"expected":32}})"},
      {"garbage zstd", changed(packed, [](auto& s) { s.stored[2] = Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0, 1, 2}; }), true,
       R"({"Zstd":{"level":2}})"},
      {"zstd output too short", changed(packed, [](auto& s) { s.stored[0] = forge::zstd_compress(Bytes(100, 1)); }), true,
       R"({"LevelBytes":{"level":0,"bytes":100,"expected":128}})"},
      {"zstd output too long", changed(packed, [](auto& s) { s.stored[1] = forge::zstd_compress(Bytes(33, 1)); }), true,
       R"({"Zstd":{"level":1}})"},
      {"zstd frame cut", changed(packed, [](auto& s) {
         // Losing just the last byte must be refused, even though nearly the whole frame is there.
         Bytes frame = forge::zstd_compress(s.levels[0]);
         frame.pop_back();
         s.stored[0] = frame;
       }), true, R"({"Zstd":{"level":0}})"},
      {"zstd level empty", changed(packed, [](auto& s) { s.stored[2] = Bytes{}; }), true,
       R"({"LevelBytes":{"level":2,"bytes":0,"expected":8}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(Texture::from_ktx2(c.file, c.zstd)), expected_json(c.expected)) << c.name;

  const auto read = Texture::from_ktx2(packed.write(), true);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->levels(), packed.levels);
}

// A highly compressible level takes the path whose buffer grows with the output.
TEST(TextureFromKtx2, HighlyCompressedLevelsDecode) {
  Ktx2Spec flat{.vk_format = vk::kRgba8Unorm, .width = 512, .height = 512, .zstd = true};
  // 512 is 2^9, so ten levels reach 1x1. One repeated byte makes them shrink far more than
  // patterned levels would.
  for (std::uint32_t i = 0; i < 10; ++i) {
    flat.levels.push_back(Bytes(forge::due_size(vk::kRgba8Unorm, 512, 512, i), 0x42));
  }
  flat.zstd_level = 19;
  const auto read = Texture::from_ktx2(flat.write(), true);
  ASSERT_TRUE(read.has_value()) << outcome(read);
  EXPECT_EQ(read->levels(), flat.levels);

  auto too_long = flat;
  // One byte more than the 1,048,576 due: a buffer that grows with the output must still stop at
  // the level's size.
  too_long.stored[0] = forge::zstd_compress(Bytes(512 * 512 * 4 + 1, 0x42), 19);
  EXPECT_EQ(outcome(Texture::from_ktx2(too_long.write(), true)), expected_json(R"({"Zstd":{"level":0}})"));
}

// Returns only what the command printed, not its exit status. Callers therefore append "&& echo
// done" and compare the output, which shows done only if the tool succeeded.
std::string shell(const std::string& command) { return vey_common::testing::run_command(command).out; }

// A file that cannot be opened yields empty bytes instead of an error, so a failure shows up in
// the comparison that follows.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a shell command reads it.
void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The zstd command-line tool is a second zstd implementation: levels it writes must decode, and
// levels our writer compresses must decompress with it.
TEST(TextureFromKtx2, InteroperatesWithTheZstdTool) {
  const vey_common::testing::ScratchFolder scratch("vey-asset-zstd");
  const auto& folder = scratch.path;
  Ktx2Spec sky = spec(vk::kB10g11r11Ufloat, 64, 32, 7, true);
  for (std::size_t i = 0; i < sky.levels.size(); ++i) {
    const auto raw = folder / ("level" + std::to_string(i));
    write_file(raw, sky.levels[i]);
    ASSERT_EQ(shell("zstd -q -19 -f -o " + raw.string() + ".zst " + raw.string() + " && echo done"), "done\n");
    // The tool's frame takes the place of the one the writer would have made, while the raw levels
    // stay in the spec as the expected result.
    sky.stored[i] = read_file(raw.string() + ".zst");
  }
  const auto read = Texture::from_ktx2(sky.write(), true);
  ASSERT_TRUE(read.has_value()) << outcome(read);
  EXPECT_EQ(read->levels(), sky.levels);

  // Compressed from a pipe, a frame states no content size and asks for the tool's default window
  // (2 MiB at level 3), larger than these levels; a flat level also compresses far beyond the
  // ratio up to which the reader trusts a level's stated size.
  Ktx2Spec piped{.vk_format = vk::kRgba8Unorm, .width = 512, .height = 512, .zstd = true};
  piped.levels = forge::pattern_levels(vk::kRgba8Unorm, 512, 512, 10);
  piped.levels[0] = Bytes(piped.levels[0].size(), 0x42);
  for (std::size_t i = 0; i < piped.levels.size(); ++i) {
    const auto raw = folder / ("piped" + std::to_string(i));
    write_file(raw, piped.levels[i]);
    ASSERT_EQ(shell("zstd -q -3 -c < " + raw.string() + " > " + raw.string() + ".zst && echo done"), "done\n");
    piped.stored[i] = read_file(raw.string() + ".zst");
  }
  // Guards the premise of this case: the flat level must have shrunk more than 32-fold even with
  // 64 KiB taken off its size. For 1,048,576 bytes that means a frame under 30,720 bytes; a larger
  // one would no longer exercise the intended path.
  ASSERT_LT(piped.stored[0].size() * 32, piped.levels[0].size() - 64 * 1024);
  const auto from_pipe = Texture::from_ktx2(piped.write(), true);
  ASSERT_TRUE(from_pipe.has_value()) << outcome(from_pipe);
  EXPECT_EQ(from_pipe->levels(), piped.levels);

  // The other direction: the tool unpacks a frame made by the forge's compressor.
  const auto ours = folder / "ours.zst";
  write_file(ours, forge::zstd_compress(sky.levels[0]));
  ASSERT_EQ(shell("zstd -q -d -f -o " + (folder / "ours").string() + " " + ours.string() + " && echo done"), "done\n");
  EXPECT_EQ(read_file(folder / "ours"), sky.levels[0]);
}

// Levels decoded one at a time into the caller's memory are the levels the forge wrote, in both
// modes, and the refusals are those of the whole reader.
TEST(Ktx2Levels, DecodesEachLevelIntoTheCallersSpan) {
  // One block-compressed file in zstd mode and one plain file, both with full chains: 64 gives 7
  // levels and 16 gives 5.
  for (const Ktx2Spec& file : {spec(vk::kBc7Srgb, 64, 32, 7, true), spec(vk::kRg8Unorm, 16, 4, 5, false)}) {
    const Bytes bytes = file.write();
    auto levels = Ktx2Levels::read(bytes, file.zstd);
    ASSERT_TRUE(levels.has_value()) << outcome(levels);
    ASSERT_EQ(levels->count(), file.levels.size());
    for (std::uint32_t i = 0; i < levels->count(); ++i) {
      // The decoder sees only the middle of the buffer, so a write one byte before or after its
      // span would change a guard.
      Bytes staging(levels->level_size(i) + 2, 0xA5);  // a guard byte either side
      ASSERT_TRUE(levels->decode(i, std::span(staging).subspan(1, staging.size() - 2))) << i;
      EXPECT_EQ(Bytes(staging.begin() + 1, staging.end() - 1), file.levels[i]) << i;
      EXPECT_EQ(staging.front(), 0xA5);
      EXPECT_EQ(staging.back(), 0xA5);
    }
  }

  const Ktx2Spec packed = spec(vk::kRgba8Unorm, 8, 4, 3, true);
  // The span size is given by the row, not taken from the level, because some rows pass a wrong
  // size or a level that does not exist.
  struct Row {
    std::string name;
    Bytes file;
    bool zstd;
    std::uint32_t level;
    std::size_t span;  // bytes given to the decoder
    std::string expected;
  };
  // For a level past the count, found is the index asked for and expected is the count, hence 3
  // and 3. The span rows miss the due 32 and 128 bytes by one, since a span must match its level
  // exactly, not merely be large enough.
  const std::vector<Row> rows{
      {"a span one byte short", packed.write(), true, 1, 31, R"({"LevelBytes":{"level":1,"bytes":31,"expected":32}})"},
      {"a span one byte long", packed.write(), true, 0, 129, R"({"LevelBytes":{"level":0,"bytes":129,"expected":128}})"},
      {"a level past the count", packed.write(), true, 3, 8, R"({"Levels":{"found":3,"expected":3}})"},
      {"garbage zstd", changed(packed, [](auto& s) { s.stored[2] = Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0, 1, 2}; }), true, 2,
       8, R"({"Zstd":{"level":2}})"},
      {"zstd output too short", changed(packed, [](auto& s) { s.stored[0] = forge::zstd_compress(Bytes(100, 1)); }),
       true, 0, 128, R"({"LevelBytes":{"level":0,"bytes":100,"expected":128}})"},
      {"zstd output too long", changed(packed, [](auto& s) { s.stored[1] = forge::zstd_compress(Bytes(33, 1)); }), true,
       1, 32, R"({"Zstd":{"level":1}})"},
      {"stated size not due", changed(packed, [](auto& s) { s.forged_uncompressed[1] = 31; }), true, 1, 32,
       R"({"LevelBytes":{"level":1,"bytes":31,"expected":32}})"},
      {"plain lengths disagree", changed(spec(vk::kRgba8Unorm, 8, 4, 3), [](auto& s) { s.forged_uncompressed[1] = 33; }),
       false, 1, 32, R"({"LevelBytes":{"level":1,"bytes":32,"expected":33}})"},
      {"6x6 BC5", spec(vk::kBc5Unorm, 6, 6, 1).write(), false, 0, 64, R"({"Size":{"width":6,"height":6}})"},
  };
  for (const Row& row : rows) {
    auto levels = Ktx2Levels::read(row.file, row.zstd);
    // Opening succeeds for each row, even for 6x6 BC5 or disagreeing lengths; these faults surface
    // only when a level is decoded.
    ASSERT_TRUE(levels.has_value()) << row.name;
    Bytes staging(row.span);
    EXPECT_EQ(outcome(levels->decode(row.level, staging)), expected_json(row.expected)) << row.name;
    // A refused level does not stop the others.
    Bytes first(levels->level_size(0));
    // Level 0 is the retry, so rows that aim at level 0 are left out: their file may be damaged
    // there or refused for its size.
    if (row.name != "6x6 BC5" && row.level != 0) {
      EXPECT_TRUE(levels->decode(0, first)) << row.name;
    }
  }
}

// The original must keep its 1 after the copy's first byte becomes 9, which fails if the two share
// storage. Assignment then replaces existing contents, and a move leaves its source empty.
TEST(LevelBytes, CopiesOwnTheirBytesAndMovesLeaveNothing) {
  Texture::Level original(Bytes{1, 2, 3});
  Texture::Level copy = original;
  copy.writable()[0] = 9;
  EXPECT_EQ(original, (Bytes{1, 2, 3}));
  EXPECT_EQ(copy, (Bytes{9, 2, 3}));
  copy = original;
  EXPECT_EQ(copy, original);
  Texture::Level moved = std::move(copy);
  EXPECT_EQ(moved, (Bytes{1, 2, 3}));
  EXPECT_TRUE(copy.empty());  // NOLINT: the moved-from state is what is checked
  // With parentheses the arguments are a count and a fill value, so this is four sevens and not
  // the bytes 4 and 7.
  EXPECT_EQ(Texture::Level(4, 7), (Bytes{7, 7, 7, 7}));
  // Only the size is checked, since the contents are meant to be overwritten.
  EXPECT_EQ(Texture::Level::for_overwrite(5).size(), 5U);
}

// Checks the mapping in both directions, from encoding to Vulkan number and back, so an encoding
// added to one side only would fail once it has a row here.
TEST(TextureEncodings, DescriptorsAndFormatNumbers) {
  struct Row {
    TextureEncoding encoding;
    VkFormat format;
    std::size_t descriptor_size;
  };
  // The descriptor sizes are 28 bytes plus 16 for each sample described: 28 + 16 = 44 for BC7, and
  // 28 + 4 × 16 = 92 for RGBA8.
  for (const Row& row : std::vector<Row>{
           {TextureEncoding::Bc7Srgb, VK_FORMAT_BC7_SRGB_BLOCK, 44},
           {TextureEncoding::Bc7Linear, VK_FORMAT_BC7_UNORM_BLOCK, 44},
           {TextureEncoding::Bc5Unorm, VK_FORMAT_BC5_UNORM_BLOCK, 60},
           {TextureEncoding::Bc5Snorm, VK_FORMAT_BC5_SNORM_BLOCK, 60},
           {TextureEncoding::Rgba8Srgb, VK_FORMAT_R8G8B8A8_SRGB, 92},
           {TextureEncoding::Rgba8Linear, VK_FORMAT_R8G8B8A8_UNORM, 92},
           {TextureEncoding::Rg8, VK_FORMAT_R8G8_UNORM, 60},
           {TextureEncoding::Rg11b10Float, VK_FORMAT_B10G11R11_UFLOAT_PACK32, 76},
       }) {
    const auto vk_format = static_cast<std::uint32_t>(row.format);
    EXPECT_EQ(facts(row.encoding).vk_format, vk_format);
    EXPECT_EQ(encoding_of_vk_format(vk_format), row.encoding);
    // The reader's descriptor is compared byte for byte with one the forge composes from separate
    // fields.
    const auto ours = descriptor(row.encoding);
    const Bytes composed = forge::dfd_bytes(forge::dfd_fields(vk_format));
    EXPECT_EQ(Bytes(ours.begin(), ours.end()), composed) << vey_common::error::json(row.encoding);
    EXPECT_EQ(ours.size(), row.descriptor_size);
  }
}

TEST(TextureMake, InvariantsInOrder) {
  // Levels are zero-filled because only their sizes matter to these checks.
  const auto levels = [](std::initializer_list<std::size_t> sizes) {
    std::vector<Texture::Level> out;
    for (const std::size_t size : sizes) out.emplace_back(size, 0);
    return out;
  };
  struct Row {
    TextureEncoding encoding;
    std::uint32_t width, height;
    std::vector<Texture::Level> levels;
    std::string expected;
  };
  // BC5 at 8x4 is two blocks, 32 bytes, and each smaller level is one block of 16. The 8192x8193
  // row also has a level of the wrong length, yet Size is due, so dimensions are judged before
  // levels. 8192 itself is allowed, and as 2^13 it gives 14 levels, from 16384 bytes down to 2.
  for (const Row& row : std::vector<Row>{
           {TextureEncoding::Bc5Snorm, 8, 4, levels({32, 16, 16, 16}), "ok"},
           {TextureEncoding::Bc5Snorm, 8, 4, levels({32, 16, 16, 16, 16}), R"({"Levels":{"found":5,"expected":4}})"},
           {TextureEncoding::Bc5Snorm, 8, 4, levels({}), R"({"Levels":{"found":0,"expected":4}})"},
           {TextureEncoding::Bc5Snorm, 8, 4, levels({32, 15}), R"({"LevelBytes":{"level":1,"bytes":15,"expected":16}})"},
           {TextureEncoding::Rg11b10Float, 8192, 8193, levels({4}), R"({"Size":{"width":8192,"height":8193}})"},
           {TextureEncoding::Rg8, 8192, 1, levels({16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2}), "ok"},
       }) {
    EXPECT_EQ(outcome(Texture::make(row.encoding, row.width, row.height, row.levels)), expected_json(row.expected));
  }
}

}  // namespace
}  // namespace vey_asset::texture
