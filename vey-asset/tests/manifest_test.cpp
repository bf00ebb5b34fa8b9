/*
 * Checks how a manifest is opened, how its refusals read and how the built files it lists are read
 * and decoded. Each fixture test works in a scratch folder of its own: it writes a manifest or
 * built files there with the forge writers, opens or reads them through the public functions, and
 * compares the result with an expected value, often as JSON. The manifest is tried in two forms at
 * the same path, one file called `manifest` or a folder of that name with one entry for each
 * asset. Tests that damage, replace or delete a file do so after its hash has been taken, so the
 * name and the bytes disagree on purpose.
 */
#include "vey-asset/src/manifest.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "vey-common/tests/command.hpp"
#include "vey-common/tests/scratch_folder.hpp"

#include "vey-asset/tests/forge/assets_folder.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/root_writer.hpp"
#include "vey-asset/tests/json_forms.hpp"
#include "vey-common/src/error/debug_text.hpp"

namespace vey_asset::manifest {
namespace {

namespace fs = std::filesystem;
using forge::AssetsFolder;
using forge::Bytes;
using testing::expected_json;
using vey_common::error::json;

// A root-only built file of one text, standing in for the credits reader.
struct Note {
  // Also handed to decode_root, so a refused note names the kind `credits` in its error.
  static constexpr FileKind kKind = FileKind::Credits;
  std::string text;
  // The container's error is passed on unchanged, which is how the Decode error of a damaged note
  // can report the `Truncated` fault below.
  static std::expected<Note, error::DecodeError> decode(std::span<const std::uint8_t> bytes) {
    auto text = file::decode_root<std::string>(bytes, kKind);
    if (!text) return std::unexpected(text.error());
    return Note{std::move(*text)};
  }
};

// Kind 8 has to agree with Note::kKind: counting from 0 in the order of the unknown-variant
// message below, `mesh` is 0 and `credits` is 8.
Bytes note_file(const std::string& text) {
  return forge::ContainerSpec{.kind = 8, .root = forge::RootWriter().text(text).bytes()}.write();
}

// Held as a string so that manifest texts and expected JSON can be joined around it.
const std::string this_build(BuildId::this_build().text());
// A well-formed hash of 24 lowercase hex digits. The tests that put it in a manifest write no file
// of that name, since opening a manifest does not need the listed files to exist.
const std::string kHashA = "0123456789abcdef01234567";

// Gives each test a fresh folder named after the test, so that tests do not meet each other's
// files.
class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("vey-manifest-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    folder_ = scratch_->path;
  }
  void TearDown() override { scratch_.reset(); }

  // Opens a single-file manifest of this text.
  std::expected<Manifest, ManifestError> open_text(const std::string& text, const Stamp& stamp) {
    // Each call writes to the same path, so one test can try many texts in turn, each replacing
    // the last.
    forge::write_text(folder_ / "manifest", text);
    return Manifest::open(folder_, stamp);
  }

  // Optional because the folder's name is only put together in SetUp, from the running test's
  // name.
  std::optional<vey_common::testing::ScratchFolder> scratch_;
  // A copy of the scratch folder's path, kept for short use in the tests.
  fs::path folder_;
};

// A stamp has two forms, and each refuses what the other accepts: a required build must be found
// exactly, and an unstamped manifest must have no build at all.
TEST_F(ManifestTest, SingleFileStamps) {
  const std::string files = "[files.frigate]\nmesh = \"" + kHashA + "\"\n";
  const auto unstamped = open_text(files, Stamp::of(true));
  EXPECT_EQ(testing::outcome(unstamped),
            expected_json(R"({"Stamp":{"wanted":{"Required":")" + this_build + R"("},"found":null}})"));
  ASSERT_TRUE(open_text(files, Stamp::unstamped()).has_value());

  // One character more than this build's text, so a comparison by prefix alone would wrongly
  // accept it.
  const auto other = open_text("build = \"" + this_build + "x\"\n" + files, Stamp::of(true));
  EXPECT_EQ(testing::outcome(other),
            expected_json(R"({"Stamp":{"wanted":{"Required":")" + this_build + R"("},"found":")" +
                          this_build + R"(x"}})"));
  // Even this very build is refused when the manifest is wanted unstamped; the stamp is not
  // ignored.
  EXPECT_EQ(testing::outcome(open_text("build = \"" + this_build + "\"\n" + files, Stamp::unstamped())),
            expected_json(R"({"Stamp":{"wanted":"Unstamped","found":")" + this_build + R"("}})"));

  const auto ours = open_text("build = \"" + this_build + "\"\n" + files, Stamp::of(true));
  ASSERT_TRUE(ours.has_value());
  EXPECT_EQ(ours->build(), this_build);
  ASSERT_EQ(ours->files().size(), 1U);
  // The map's key is the pair of asset name and kind, and its value is the content hash.
  EXPECT_EQ(ours->files().begin()->first.first.text(), "frigate");
  EXPECT_EQ(ours->files().begin()->first.second, FileKind::Mesh);
  EXPECT_EQ(ours->files().begin()->second.text(), kHashA);
}

// Pins the wording of each refusal, since these texts are what the Toml error of an opened
// manifest contains.
TEST(ManifestRefusal, MessagesInTheReadersWordsWithTheirPlace) {
  const struct {
    Refusal refusal;
    std::string_view message;
  } cases[] = {
      {refusal::MissingFiles{}, "missing field `files`"},
      {refusal::PastCap{{1, 9}}, "a text past its cap at line 1, column 9"},
      {refusal::WrongType{"integer", "a table", {2, 9}}, "invalid type: integer, expected a table at line 2, column 9"},
      {refusal::NotAnAssetName{{3, 8}}, "an asset name that `AssetName::new` refuses at line 3, column 8"},
      {refusal::Kind{file::UnknownKind{"meshes"}, {2, 1}},
       "unknown variant `meshes`, expected one of `mesh`, `body`, `impostor`, `collision`, `field`, "
       "`rock_material`, `sky`, `smoke`, `credits` at line 2, column 1"},
      {refusal::Hash{hash::not_a_hash::Length{3}, {2, 8}},
       "a content hash that isn't 24 lowercase hex characters at line 2, column 8"},
      {refusal::Syntax{"expected ']'", {}}, "expected ']'"},
  };
  // A refusal with a place ends in its line and column. The Syntax row has an empty place and
  // gives its own words alone, and MissingFiles has no place to give.
  for (const auto& c : cases) EXPECT_EQ(message(c.refusal), c.message);
  // The JSON form keeps the cause, here the digit at 4, while the message of the Length row above
  // does not say which length was found.
  EXPECT_EQ(json(Refusal(refusal::Hash{hash::not_a_hash::Digit{4}, {2, 8}})),
            expected_json(R"({"Hash":{"refused":{"Digit":{"at":4}},"where":{"line":2,"column":8}}})"));
  EXPECT_EQ(vey_common::error::debug_text(Refusal(refusal::PastCap{{1, 9}})),
            "PastCap { where: Place { line: 1, column: 9 } }");
}

// Rows pair a text just outside a rule with one just inside it where the rule has a limit: a build
// of 65 bytes is refused for its length and one of 64 is not.
TEST_F(ManifestTest, SingleFileFormRefusals) {
  struct Case {
    std::string name;
    std::string text;
    std::string message_holds;  // empty: the manifest opens
  };
  // Starts at the equals sign, so a row writes the key straight before it: `mesh` and this line
  // give `mesh = "0123…"`.
  const std::string hash_line = " = \"" + kHashA + "\"\n";
  const std::vector<Case> cases{
      {"a build of 65 bytes", "build = \"" + std::string(65, 'a') + "\"\n[files]\n", "a text past its cap"},
      {"a build of 64 bytes", "build = \"" + std::string(64, 'a') + "\"\n[files]\n", ""},
      {"a build that is no string", "build = 12\n[files]\n", "invalid type: integer, expected a string"},
      {"no files", "build = \"x\"\n", "missing field `files`"},
      {"empty files", "[files]\n", ""},
      {"an empty asset table", "[files.frigate]\n", ""},
      {"other top-level keys", "colour = 3\n[files]\n", ""},
      {"an upper-case asset", "[files.Frigate]\nmesh" + hash_line, "an asset name that `AssetName::new` refuses"},
      {"a plural kind", "[files.frigate]\nmeshes" + hash_line, "unknown variant `meshes`, expected one of `mesh`, `body`"},
      {"an upper-case hash", "[files.frigate]\nmesh = \"0123456789ABCDEF01234567\"\n",
       "a content hash that isn't 24 lowercase hex characters"},
      {"a hash that is no string", "[files.frigate]\nmesh = 5\n", "invalid type: integer, expected a string"},
      {"files that is no table", "files = 3\n", "invalid type: integer, expected a table"},
      {"not TOML", "[files\n", "at line 1"},
      {"dotted keys", "files.frigate.mesh" + hash_line, ""},
      {"inline tables", "files = { frigate = { mesh = \"" + kHashA + "\" } }\n", ""},
  };
  // The rows are opened as unstamped, so those whose text has a valid build still end in a stamp
  // mismatch.
  for (const Case& c : cases) {
    const auto opened = open_text(c.text, Stamp::unstamped());
    if (c.message_holds.empty()) {
      // A stamp mismatch counts as passing here: the row with a build of 64 bytes is refused for
      // having a stamp, which shows that its form was accepted first.
      EXPECT_TRUE(opened.has_value() || std::holds_alternative<manifest_error::StampMismatch>(opened.error()))
          << c.name << ": " << testing::outcome(opened);
      continue;
    }
    ASSERT_FALSE(opened.has_value()) << c.name;
    // A fault of form must arrive as a Toml error; another kind of error fails the row before its
    // text is looked at.
    const auto* toml = std::get_if<manifest_error::Toml>(&opened.error());
    ASSERT_NE(toml, nullptr) << c.name << ": " << testing::outcome(opened);
    EXPECT_EQ(toml->path, folder_ / "manifest") << c.name;
    // Only a part of the message is looked for, so the place at its end may differ from row to
    // row.
    EXPECT_NE(toml->error.find(c.message_holds), std::string::npos) << c.name << ": " << toml->error;
  }

  // `[files]` and its newline take bytes 0 to 7, the hash sign 8 and the space 9. Byte 10 is 0xC3,
  // which must be followed by a continuation byte, and 0x28 is none, so index 10 is named.
  const auto bad_utf8 = open_text("[files]\n# \xC3\x28\n", Stamp::unstamped());
  ASSERT_FALSE(bad_utf8.has_value());
  EXPECT_EQ(std::get<manifest_error::Toml>(bad_utf8.error()).error, "invalid utf-8 sequence from index 10");
}

// The missing file is reported ahead of any stamp mismatch, although a stamp is required here.
TEST_F(ManifestTest, MissingManifestIsAFileError) {
  const auto opened = Manifest::open(folder_, Stamp::of(true));
  ASSERT_FALSE(opened.has_value());
  const auto& file = std::get<manifest_error::File>(opened.error()).error;
  EXPECT_EQ(file.path, folder_ / "manifest");
  EXPECT_EQ(json(file.op), "Read");
  EXPECT_EQ(json(file.source)["kind"], "NotFound");
}

// In the folder form an entry's file name is its asset's name, and the entry may list files of
// that asset only. The good entries stay in place throughout, so each later refusal comes from the
// one entry just added.
TEST_F(ManifestTest, FolderForm) {
  const fs::path entries = folder_ / "manifest";
  fs::create_directories(entries);
  const auto entry = [&](const std::string& name, const std::string& text) {
    forge::write_text(entries / name, text);
  };
  entry("frigate", "[files.frigate]\nmesh = \"" + kHashA + "\"\nbody = \"" + kHashA + "\"\n");
  entry("arena", "files.arena.field = \"" + kHashA + "\"\n");
  // These two must be passed over by name: neither holds TOML, so reading either would refuse the
  // whole folder. A dot in the name is not enough to be skipped, as `corvette.toml` below is
  // refused.
  entry(".DS_Store", "\x01\x02 not TOML");
  entry("corvette.preview", "not TOML");

  // The folder form has no stamp, so a required build finds null even though the entries are good.
  const auto client = Manifest::open(folder_, Stamp::of(true));
  EXPECT_EQ(testing::outcome(client),
            expected_json(R"({"Stamp":{"wanted":{"Required":")" + this_build + R"("},"found":null}})"));
  const auto opened = Manifest::open(folder_, Stamp::unstamped());
  ASSERT_TRUE(opened.has_value()) << testing::outcome(opened);
  EXPECT_FALSE(opened->build().has_value());
  // Collects the keys in the map's own order: assets by name, then kinds in FileKind's order
  // rather than by spelling, which puts `mesh` before `body`.
  std::vector<std::string> keys;
  for (const auto& [key, hash] : opened->files()) {
    keys.push_back(std::string(key.first.text()) + "/" + std::string(file::name(key.second)));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"arena/field", "frigate/mesh", "frigate/body"}));

  struct Case {
    std::string name;
    std::string entry;
    std::string text;
    std::string expected;
  };
  // The expected JSON contains full paths, so the entries folder is put in front of each entry's
  // name.
  const std::string p = entries.string() + "/";
  for (const Case& c : std::vector<Case>{
           {"a dot in the name", "corvette.toml", "[files]\n",
            R"({"NotAnAssetName":{"path":")" + p + R"(corvette.toml","name":"corvette.toml"}})"},
           {"another asset", "corvette", "[files.frigate]\nmesh = \"" + kHashA + "\"\n",
            R"({"OtherAsset":{"path":")" + p + R"(corvette","asset":"frigate"}})"},
           {"a stamped entry", "corvette", "build = \"abc\"\n[files]\n",
            R"({"StampedEntry":{"path":")" + p + R"(corvette","build":"abc"}})"},
           {"not TOML", "corvette", "[[",
            ""},
       }) {
    // Written for one row and removed at the end of it; an entry left behind would make the next
    // row fail for the wrong reason.
    entry(c.entry, c.text);
    const auto refused = Manifest::open(folder_, Stamp::unstamped());
    ASSERT_FALSE(refused.has_value()) << c.name;
    // The row without expected JSON checks only the kind of error, leaving the TOML parser's own
    // wording open.
    if (c.expected.empty()) {
      EXPECT_TRUE(std::holds_alternative<manifest_error::Toml>(refused.error())) << c.name;
    } else {
      EXPECT_EQ(json(refused.error()), expected_json(c.expected)) << c.name;
    }
    fs::remove(entries / c.entry);
  }

  // A name that is not UTF-8 is refused before the skipping rules look at it, a hidden one too.
  for (const std::string name : {"corvette\xFF", ".\xC3\x28"}) {
    // The second name starts with a dot and would be skipped as hidden if the encoding were looked
    // at later. The file system under the scratch folder has to accept such names.
    entry(name, "[files]\n");
    const auto refused = Manifest::open(folder_, Stamp::unstamped());
    ASSERT_FALSE(refused.has_value()) << name;
    const auto* not_utf8 = std::get_if<manifest_error::NotUtf8Name>(&refused.error());
    ASSERT_NE(not_utf8, nullptr) << testing::outcome(refused);
    EXPECT_EQ(not_utf8->path, entries / name);
    fs::remove(entries / name);
  }

  // With two malformed entries, the first by name is named.
  entry("b", "[[");
  // Written after `b`, so the order of writing cannot be what puts `a` first.
  entry("a", "[[");
  const auto first = Manifest::open(folder_, Stamp::unstamped());
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(std::get<manifest_error::Toml>(first.error()).path, entries / "a");
}

// A file is stored under its hash, but reading trusts the name as long as the bytes decode; the
// hash is worked out only to explain a failure.
TEST_F(ManifestTest, ReadChecksHashesOnlyWhenDecodingFails) {
  AssetsFolder assets(folder_);
  // `add` stores the bytes and returns the hash text, which is also the file's name in the folder.
  const auto hash = *ContentHash::from_text(assets.add("licences", "credits", note_file("first")));
  const auto asset = *AssetName::make("licences");

  // Another valid file of the same kind under the same name is read without a hash check.
  forge::write_bytes(folder_ / hash.text(), note_file("replaced"));
  const auto replaced = read<Note>(folder_, asset, hash);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->text, "replaced");

  // Three bytes cannot hold the 16-byte header, hence `needed` 16 and `held` 3 in the expected
  // error.
  const Bytes damaged{1, 2, 3};
  forge::write_bytes(folder_ / hash.text(), damaged);
  const auto refused = read<Note>(folder_, asset, hash);
  ASSERT_FALSE(refused.has_value());
  const auto& decode = std::get<built_file_error::Decode>(refused.error());
  // `expected` is the hash the file was asked for by, and `actual` the hash of the bytes found
  // there.
  EXPECT_EQ(decode.expected, hash);
  EXPECT_EQ(decode.actual, ContentHash::of(damaged));
  EXPECT_EQ(json(refused.error()),
            expected_json(R"({"Decode":{"asset":"licences","kind":"credits","error":{"kind":"credits","at":"Header",
              "fault":{"Truncated":{"needed":16,"held":3}}},"expected":")" + hash.text() +
                          R"(","actual":")" + ContentHash::of(damaged).text() + R"("}})"));

  // With the file gone there are no bytes to hash, so the error is a Read with the path and no
  // pair of hashes.
  fs::remove(folder_ / hash.text());
  const auto missing = read<Note>(folder_, asset, hash);
  ASSERT_FALSE(missing.has_value());
  const auto& failed = std::get<built_file_error::Read>(missing.error());
  EXPECT_EQ(failed.file.path, folder_ / hash.text());
  EXPECT_EQ(json(missing.error())["Read"]["file"]["op"], "Read");
}

// The bytes held for decoding are what a damaged file's `actual` hashes: checked against b3sum on
// the same bytes, for a file of several BLAKE3 chunks damaged in its last byte.
TEST_F(ManifestTest, DecodeHeldHashesTheHeldBytesOnlyWhenTheyDoNotDecode) {
  const auto asset = *AssetName::make("licences");
  // Not the hash of the sound bytes, yet they decode below: a mismatch alone is no error.
  const ContentHash named = *ContentHash::from_text(kHashA);
  // BLAKE3 works in chunks of 1024 bytes, so a text of 5000 bytes spreads the file over at least
  // five.
  const Bytes sound = note_file(std::string(5000, 'n'));
  const auto decoded = decode_held<Note>(sound, asset, named);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->text.size(), 5000U);

  Bytes damaged = sound;
  damaged.push_back(0);  // a trailing byte past the last section
  const auto refused = decode_held<Note>(damaged, asset, named);
  ASSERT_FALSE(refused.has_value());
  const auto& decode = std::get<built_file_error::Decode>(refused.error());
  EXPECT_EQ(decode.expected, named);
  // The same bytes go to disk only so that the command-line tool can hash them.
  forge::write_bytes(folder_ / "held", damaged);
  const std::string b3sum =
      vey_common::testing::run_command("b3sum -l 12 --no-names " + (folder_ / "held").string()).out;
  // Twelve bytes of hash are 24 hex digits, and the newline makes 25. A missing tool gives another
  // length and stops the test here.
  ASSERT_EQ(b3sum.size(), 25U) << "b3sum is needed: " << b3sum;
  EXPECT_EQ(decode.actual.text(), b3sum.substr(0, 24));
}

// One buffer read through many files holds exactly each file in turn: a larger file before a
// smaller one leaves no tail behind, an empty file empties it, and a missing file is the Read
// error of its path.
TEST_F(ManifestTest, ReadWholeIntoOneBufferHoldsEachFileExactly) {
  // `i * 7` repeats every 256 bytes, so the last term adds 1 for every 2048 bytes. A 64 KiB step
  // put one step out of place is then off by 65,536 / 2048 = 32 and cannot pass unseen.
  const auto file_of = [](std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 11));
    return bytes;
  };
  // Past the 64 KiB read steps and the prefault's smallest range, exactly on a step, and empty.
  const std::vector<Bytes> files = {file_of(1'300'001, 1), file_of(65'536, 2), file_of(3, 3), file_of(0, 4),
                                    file_of(2'000'000, 5), file_of(700'000, 6)};
  // Never cleared between files: fitting its size to each one is the reader's work.
  std::vector<std::uint8_t> buffer;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path path = folder_ / ("file-" + std::to_string(i));
    forge::write_bytes(path, files[i]);
    ASSERT_TRUE(read_whole_into(path, buffer).has_value());
    // Vector equality compares the sizes too, so a tail left by a longer file would fail.
    EXPECT_EQ(buffer, files[i]) << "file " << i;
    EXPECT_EQ(read_whole(path).value(), files[i]) << "file " << i;
  }
  const auto missing = read_whole_into(folder_ / "missing", buffer);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().path, folder_ / "missing");
  EXPECT_EQ(missing.error().op, vey_common::error::FileOp::Read);
}

// A walk over one kind gives an item for each listed file of that kind, failed or not, and goes on
// to the next.
TEST_F(ManifestTest, ReadAllGoesOnPastAFailure) {
  AssetsFolder assets(folder_);
  assets.add("alpha", "credits", note_file("a"));
  const std::string missing = assets.add("bravo", "credits", note_file("b"));
  assets.add("charlie", "credits", note_file("c"));
  // The collision and mesh files hold bytes that are no note. Were the walk to read other kinds as
  // well, they would show up as extra items.
  assets.add("charlie", "collision", Bytes{9});
  assets.add("alpha", "mesh", Bytes{7});
  assets.write_single(this_build);
  // Deleted after the manifest is written, so the manifest still lists it.
  fs::remove(folder_ / missing);

  const auto manifest = Manifest::open(folder_, Stamp::of(true));
  ASSERT_TRUE(manifest.has_value()) << testing::outcome(manifest);
  auto walk = manifest->read_all<Note>(folder_);
  std::vector<std::string> seen;
  // An empty item ends the walk; a failed read is an item holding an error.
  while (auto item = walk.next()) {
    const auto& result = *item;
    if (result) {
      seen.push_back(std::string(result->first.text()) + ":" + result->second.text);
    } else {
      seen.push_back(std::holds_alternative<built_file_error::Read>(result.error()) ? "read failed" : "?");
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"alpha:a", "read failed", "charlie:c"}));
}

// An unstamped stamp is met by no build, and a required one only by its own text, never by a
// missing build.
TEST(StampForms, JsonAndMet) {
  const auto other = *BuildId::parse("0123456789ab");
  EXPECT_EQ(json(Stamp::unstamped()), "Unstamped");
  EXPECT_EQ(json(Stamp::required(other)), expected_json(R"({"Required":"0123456789ab"})"));
  EXPECT_EQ(vey_common::error::debug_text(Stamp::required(other)), "Required(0123456789ab)");
  EXPECT_TRUE(Stamp::required(other).met_by(std::string("0123456789ab")));
  EXPECT_FALSE(Stamp::required(other).met_by(std::nullopt));
  EXPECT_TRUE(Stamp::unstamped().met_by(std::nullopt));
  EXPECT_EQ(Stamp::of(false), Stamp::unstamped());
  EXPECT_EQ(Stamp::of(true), Stamp::required(BuildId::this_build()));
}

}  // namespace
}  // namespace vey_asset::manifest
