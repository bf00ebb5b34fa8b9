/*
 * Exercises the on-disk pipeline cache against real folders under HOME, from the hashes that name
 * a folder to the files inside it. An adapter key and a build key together name one folder under
 * the root; opening it clears out other folders, reads back the payload and build times, and
 * records the adapter's hash in "current". A later start uses "current" to find the driver's
 * folder before any adapter is known. Saving writes the times and, if it changed, the payload
 * behind its checksum. The tests write files by hand between calls to stand for earlier runs, so
 * the order of opens within a test matters.
 */
#include "vey-render/src/pipeline/cache.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vey-common/src/error/json.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_render::pipeline::cache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode keeps the bytes as they are on disk, which the comparisons with checksummed files
// depend on.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Gives the lowest byte first whatever the host's byte order, so 0x0102 becomes 02 01 followed by
// six zero bytes. This is the form of the checksum at the head of pipelines.bin.
std::string le64(std::uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Runs the Python oracle over `cases` and returns its results.
nlohmann::json oracle(const nlohmann::json& cases) {
  const fs::path input = fs::path(std::getenv("HOME")) / "oracle.json";
  write_text(input, cases.dump());
  const std::string command = "python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") + "/vey-render/tests/python/cache_names.py " + input.string();
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // pclose gives the script's exit status, so a Python failure shows up here as well as in the
  // parse below, which throws on output that is not JSON.
  EXPECT_EQ(pclose(pipe), 0);
  return nlohmann::json::parse(out);
}

AdapterKey lavapipe_like() {
  return AdapterKey{"llvmpipe (LLVM 15.0.6, 256 bits)", "llvmpipe", "Mesa 25.0.7-2~bpo12+1 (LLVM 15.0.6)", 0x10005, 0,
                    vk::Backend::Vulkan};
}

class CacheFolderTest : public ::testing::Test {
 protected:
  // The test's own name gives it a folder of its own, emptied of what an earlier run left. The
  // root itself is not created, so a test begins as a first start unless it makes the folders.
  void SetUp() override {
    base_ = fs::path(std::getenv("HOME")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base_);
    root_ = base_ / "data" / "pipeline-cache";
  }
  [[nodiscard]] CacheKey key(std::string exe = "vey-client", std::uint32_t vendor = 0x10005) const {
    AdapterKey adapter = lavapipe_like();
    adapter.vendor = vendor;
    return CacheKey{adapter, BuildKey{std::move(exe), 0x0123456789abcdefu}};
  }
  // Works out the expected path by itself, from the build's name for the adapter's hash, so the
  // tests can prepare or inspect a folder without opening it.
  [[nodiscard]] fs::path folder(const CacheKey& k) const { return root_ / k.build.name(k.adapter.hash()); }
  fs::path base_;
  fs::path root_;
};

TEST(CacheKeysTest, NamesAndChecksumsAgreeWithAnFnvWrittenInPython) {
  // The keys cover empty strings, zero and all-ones hashes, and a name with bytes outside ASCII,
  // where a mistake in how the fields are fed to the hash would show.
  std::vector<std::pair<AdapterKey, BuildKey>> keys{
      {lavapipe_like(), {"vey-client", 0x0123456789abcdefu}},
      {{"", "", "", 0, 0, vk::Backend::Empty}, {"", 0}},
      {{"GeForce", "NVIDIA", "550.1", 0x10DE, 0x2684, vk::Backend::Vulkan}, {"vey-client-renamed", ~0ull}},
      {{"Radeon \xC3\xA9", "radv", "Mesa", 0x1002, 0x73BF, vk::Backend::Metal}, {"x", 1}},
  };
  const std::vector<std::vector<std::uint8_t>> payloads{{}, {0}, {1, 2, 3, 255}, std::vector<std::uint8_t>(1000, 7)};
  nlohmann::json cases = nlohmann::json::array();
  // Indexed by the numeric value of vk::Backend, so the order here must follow the enumerators. A
  // backend inserted in the middle would shift the names and make the hashes disagree.
  const char* backends[] = {"vulkan", "metal", "dx12", "gl", "webgpu", "noop"};
  for (const auto& [adapter, build] : keys) {
    cases.push_back({{"adapter",
                      {{"name", adapter.name},
                       {"driver", adapter.driver},
                       {"driver_info", adapter.driver_info},
                       {"vendor", adapter.vendor},
                       {"device", adapter.device},
                       {"backend", backends[static_cast<int>(adapter.backend)]}}},
                     {"build_hash", build.hash},
                     {"exe", build.exe}});
  }
  for (const auto& p : payloads) cases.push_back({{"payload", p}});
  const nlohmann::json results = oracle(cases);
  // The loops below index into the results, so a short answer must stop the test here.
  ASSERT_EQ(results.size(), cases.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].first.hash(), results[i]["adapter_hash"].get<std::uint64_t>()) << i;
    EXPECT_EQ(keys[i].second.name(keys[i].first.hash()), results[i]["folder"].get<std::string>()) << i;
  }
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    // The payloads were appended after the keys, so with four keys payload 0 is answered by
    // results[4].
    EXPECT_EQ(fnv1a(std::as_bytes(std::span(payloads[i]))), results[keys.size() + i]["checksum"].get<std::uint64_t>());
  }
}

TEST(CacheKeysTest, TheBuildKeyNamesThisExecutableAndItsModules) {
  const auto key = BuildKey::this_build();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->exe, fs::read_symlink("/proc/self/exe").filename().string());
  EXPECT_EQ(key->hash, BuildKey::modules_hash());
  // kFnvStart is the hash of no input at all, so equality would mean that no module had gone into
  // the hash.
  EXPECT_NE(key->hash, kFnvStart);
}

TEST(BuildTimesTest, ReadingFollowsTheLineRules) {
  // A line splits at its first tab: "tab\tin\t5" leaves "in\t5", which is no number, and is
  // dropped. Lines without a tab, with an empty, negative or trailing-junk number, or with 2^64
  // are dropped too, and reading goes on after them. A leading plus, a carriage return, an empty
  // name and a missing final newline are accepted, and the later of two equal names wins.
  const Times times = read_build_times(
      "scan\t100\n"
      "crlf\t200\r\n"
      "plus\t+300\n"
      "no tab here\n"
      "junk\t12x\n"
      "negative\t-5\n"
      "empty\t\n"
      "overflow\t18446744073709551616\n"
      "dup\t1\n"
      "dup\t2\n"
      "tab\tin\t5\n"
      "max\t18446744073709551615\n"
      "\t7\n"
      "last\t9");
  const Times expected{{"scan", Nanoseconds(100)}, {"crlf", Nanoseconds(200)}, {"plus", Nanoseconds(300)},
                       {"dup", Nanoseconds(2)},    {"max", Nanoseconds(~0ull)}, {"", Nanoseconds(7)},
                       {"last", Nanoseconds(9)}};
  EXPECT_EQ(times, expected);
  // The text comes out sorted by name, the empty one first, with plain numbers and a newline after
  // the last line, so equal times give equal files.
  EXPECT_EQ(build_times_text(expected), "\t7\ncrlf\t200\ndup\t2\nlast\t9\nmax\t18446744073709551615\nplus\t300\nscan\t100\n");
  EXPECT_EQ(read_build_times(build_times_text(expected)), expected);
}

TEST(PipelinesFileTest, TheChecksumGuardsThePayload) {
  // The file is an eight-byte checksum followed by the payload. An empty payload hashes to the FNV
  // start value, so these eight bytes alone form a valid file.
  const std::string empty = le64(kFnvStart);
  const auto checked = check_pipelines(std::span(reinterpret_cast<const std::uint8_t*>(empty.data()), 8));
  ASSERT_TRUE(checked);
  EXPECT_TRUE(checked->bytes.empty());
  EXPECT_EQ(checked->checksum, kFnvStart);
  // Seven bytes cannot hold the checksum, so the file is refused before any comparison.
  const std::vector<std::uint8_t> short_file{1, 2, 3, 4, 5, 6, 7};
  EXPECT_FALSE(check_pipelines(short_file));
  // Long enough for a checksum, but not the one that an empty payload has.
  std::vector<std::uint8_t> other(8, 0);
  EXPECT_FALSE(check_pipelines(other));
}

TEST_F(CacheFolderTest, AFirstStartMakesTheFolderAndTheSaveFillsIt) {
  const CacheKey k = key();
  const auto opened = CacheDir::open(root_, k);
  ASSERT_TRUE(opened) << vey_common::error::json(opened.error()).dump();
  EXPECT_EQ(opened->dir, folder(k));
  EXPECT_TRUE(fs::is_directory(opened->dir));
  // A missing pipelines.bin is no error: the open succeeds and only the payload is absent.
  EXPECT_FALSE(opened->payload);
  EXPECT_TRUE(opened->times.empty());
  // "current" holds the adapter's hash alone, as sixteen zero-padded digits, and not the folder's
  // name, because the build half is known to whoever reads it.
  EXPECT_EQ(read_text(root_ / "current"), fmt::format("{:016x}", k.adapter.hash()));
  EXPECT_FALSE(fs::exists(opened->dir / "pipelines.bin"));

  const std::vector<std::uint8_t> blob{9, 8, 7};
  const Times times{{"scan", Nanoseconds(5)}, {"sky", Nanoseconds(1'000'000)}};
  ASSERT_TRUE(opened->save(std::span<const std::uint8_t>(blob), times));
  EXPECT_EQ(read_text(opened->dir / "build-times.txt"), "scan\t5\nsky\t1000000\n");
  // Eight checksum bytes and then the blob unchanged, eleven bytes in all.
  EXPECT_EQ(read_text(opened->dir / "pipelines.bin"), le64(fnv1a(std::as_bytes(std::span(blob)))) + "\x09\x08\x07");
  // The text is first written to a ".part" sibling, which must not remain after a successful save.
  EXPECT_FALSE(fs::exists(opened->dir / "build-times.txt.part"));

  // open → build → save → open reads back what was saved.
  const auto again = CacheDir::open(root_, k);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->payload);
  EXPECT_EQ(again->payload->bytes, blob);
  EXPECT_EQ(again->times, times);
}

TEST_F(CacheFolderTest, AnEightBytePipelinesFileIsAnEmptyPayloadOnlyWithTheEmptyHash) {
  const CacheKey k = key();
  fs::create_directories(folder(k));
  write_text(folder(k) / "pipelines.bin", le64(kFnvStart));
  write_text(folder(k) / "build-times.txt", "scan\t5\n");
  auto opened = CacheDir::open(root_, k);
  ASSERT_TRUE(opened && opened->payload);
  EXPECT_TRUE(opened->payload->bytes.empty());
  EXPECT_EQ(opened->times.size(), 1u);

  // Only the checksum is off by one; the length is still that of an empty payload. The open itself
  // must succeed and leave an empty folder behind.
  write_text(folder(k) / "pipelines.bin", le64(kFnvStart + 1));
  opened = CacheDir::open(root_, k);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->payload);
  EXPECT_TRUE(fs::is_directory(folder(k)));
  EXPECT_TRUE(fs::is_empty(folder(k))) << "a bad checksum wipes the folder, times included";
  EXPECT_TRUE(opened->times.empty());
}

TEST_F(CacheFolderTest, TheVendorWithADriverCacheKeepsItsBlobOnlyBesideThatCache) {
  const CacheKey k = key("vey-client", kVendorWithDriverCache);
  const std::string good = le64(fnv1a(std::as_bytes(std::span(std::string_view("blob"))))) + "blob";
  // The driver's cache folder exists but has no entries, which counts the same as having no driver
  // cache.
  fs::create_directories(folder(k) / "GLCache");
  write_text(folder(k) / "pipelines.bin", good);
  auto opened = CacheDir::open(root_, k);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->payload);
  EXPECT_FALSE(fs::exists(folder(k) / "pipelines.bin")) << "an empty GLCache: removed despite its right checksum";

  write_text(folder(k) / "pipelines.bin", good);
  // A single entry is enough for the driver's cache to count as present, and the same blob is then
  // accepted.
  write_text(folder(k) / "GLCache" / "entry", "x");
  opened = CacheDir::open(root_, k);
  ASSERT_TRUE(opened && opened->payload);
  EXPECT_EQ(opened->payload->bytes.size(), 4u);

  // Any other vendor keeps it without a driver cache.
  const CacheKey other = key("vey-client", 0x1002);
  fs::create_directories(folder(other));
  write_text(folder(other) / "pipelines.bin", good);
  opened = CacheDir::open(root_, other);
  ASSERT_TRUE(opened && opened->payload);
}

TEST_F(CacheFolderTest, AnOversizedPipelinesFileIsRemovedUnread) {
  const CacheKey k = key();
  fs::create_directories(folder(k));
  // Sparse: 8 + 256 MiB + 1 bytes costs no disk.
  write_text(folder(k) / "pipelines.bin", "");
  // One byte beyond the largest file allowed, which is the eight checksum bytes plus kMaxPayload.
  // The size alone decides, and the open still succeeds without a payload.
  fs::resize_file(folder(k) / "pipelines.bin", 8 + kMaxPayload + 1);
  const auto opened = CacheDir::open(root_, k);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->payload);
  EXPECT_FALSE(fs::exists(folder(k) / "pipelines.bin"));
}

TEST_F(CacheFolderTest, SavingThePayloadThatWasReadWritesOnlyTheTimes) {
  const CacheKey k = key();
  const std::vector<std::uint8_t> blob{1, 2, 3};
  // Nothing had been read by this open, so the save writes the blob and gives the next open
  // something to read.
  ASSERT_TRUE(CacheDir::open(root_, k)->save(std::span<const std::uint8_t>(blob), {}));
  const auto opened = CacheDir::open(root_, k);
  ASSERT_TRUE(opened && opened->payload);
  fs::remove(folder(k) / "pipelines.bin");  // a write would bring it back
  // The opened folder remembers the payload it read, and an equal one is not written again. The
  // removed file therefore stays missing while the times are still updated.
  ASSERT_TRUE(opened->save(std::span<const std::uint8_t>(blob), {{"a", Nanoseconds(1)}}));
  EXPECT_FALSE(fs::exists(folder(k) / "pipelines.bin"));
  EXPECT_EQ(read_text(folder(k) / "build-times.txt"), "a\t1\n");
  // No payload at all (no pipeline cache): the times alone.
  ASSERT_TRUE(opened->save(std::nullopt, {}));
  // Empty times still replace the old file, leaving it with no lines rather than keeping the
  // earlier ones.
  EXPECT_EQ(read_text(folder(k) / "build-times.txt"), "");
}

TEST_F(CacheFolderTest, OpeningRemovesOtherFoldersButSparesTheDrivenOneAndLinkTargets) {
  const CacheKey old_build = key("vey-client");
  ASSERT_TRUE(CacheDir::open(root_, old_build));
  // Opening does not make Mesa's folder, so the test makes it, with content, to see whether a
  // whole tree is removed.
  fs::create_directories(mesa_folder(root_, old_build.build) / "entries");
  write_text(root_ / "stray-file", "kept");
  // A link to a folder outside the root, holding the player's files.
  const fs::path outside = base_ / "documents";
  fs::create_directories(outside);
  write_text(outside / "precious.txt", "mine");
  // Removing this entry must delete the link and not follow it, or the files in the target would
  // be lost.
  fs::create_directory_symlink(outside, root_ / "linked");

  // The executable renamed: every folder name changes, so the old build's folder goes.
  const CacheKey renamed = key("vey-client-2");
  ASSERT_NE(folder(renamed), folder(old_build));
  fs::create_directories(mesa_folder(root_, renamed.build) / "entries");
  // "current" still holds this adapter's hash, but it is combined with the new build's name. The
  // spared folder is therefore the renamed build's own, and the old build's folder gets no
  // protection.
  ASSERT_TRUE(CacheDir::open(root_, renamed));
  EXPECT_FALSE(fs::exists(folder(old_build)));
  EXPECT_FALSE(fs::exists(mesa_folder(root_, old_build.build))) << "Mesa's folder goes with its build";
  EXPECT_TRUE(fs::is_directory(mesa_folder(root_, renamed.build) / "entries"));
  EXPECT_TRUE(fs::is_directory(folder(renamed)));
  EXPECT_EQ(read_text(root_ / "stray-file"), "kept");
  // symlink_status looks at the link itself, whereas a plain exists would follow it to the target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "linked")));
  EXPECT_EQ(read_text(outside / "precious.txt"), "mine");

  // Another adapter: the folder named by "current" (the last adapter's) is spared once.
  CacheKey other_adapter = renamed;
  other_adapter.adapter.name = "another";
  // When this open starts, "current" still names the previous adapter, so that adapter's folder
  // survives. The open then rewrites "current" for the new one.
  ASSERT_TRUE(CacheDir::open(root_, other_adapter));
  EXPECT_TRUE(fs::is_directory(folder(renamed)));
  EXPECT_TRUE(fs::is_directory(mesa_folder(root_, renamed.build) / "entries")) << "Mesa's folder serves every adapter";
  // Now "current" names the adapter being opened, so nothing protects the earlier adapter's folder
  // any more and it goes.
  ASSERT_TRUE(CacheDir::open(root_, other_adapter));
  EXPECT_FALSE(fs::exists(folder(renamed)));
}

TEST_F(CacheFolderTest, CurrentNamesTheDriverFolderOnlyWithSixteenHexDigits) {
  const BuildKey build{"vey-client", 42};
  fs::create_directories(root_);
  struct Case {
    std::string current;
    std::optional<std::uint64_t> adapter;
  };
  // Exactly sixteen hex digits of either case must remain after trimming. Fifteen and seventeen
  // are refused, and "0x0123456789ABCD" fails although it has sixteen characters, because x is no
  // hex digit.
  const std::vector<Case> cases{
      {"00000000DEADBEEF\n", 0xdeadbeefu},
      {"\xC2\xA0 0123456789abcdef\t", 0x0123456789abcdefu},  // Unicode white space trimmed
      {"0123456789ABCDE", std::nullopt},
      {"0123456789ABCDEF0", std::nullopt},
      {"0x0123456789ABCDEF", std::nullopt},
      {"0x0123456789ABCD", std::nullopt},
      {"0123456789ABCDEG", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    write_text(root_ / "current", c.current);
    const auto path = driven(root_, build);
    if (c.adapter) {
      EXPECT_EQ(path, root_ / build.name(*c.adapter)) << c.current;
    } else {
      EXPECT_EQ(path, std::nullopt) << c.current;
    }
  }
  // A missing file gives the same answer as an unusable one.
  fs::remove(root_ / "current");
  EXPECT_EQ(driven(root_, build), std::nullopt);
}

TEST_F(CacheFolderTest, DriverVariablesPointAtThisBuildsFolderForTheLastAdapterAndMesaAtThisBuildsFromTheFirstStart) {
  using Variables = DriverVariables;
  const BuildKey build = *BuildKey::this_build();
  const std::pair<std::string, std::string> mesa{"MESA_SHADER_CACHE_DIR", mesa_folder(root_, build).string()};
  // A first start: no root yet, no "current"; Mesa's folder alone, and nothing written (Mesa makes
  // the folder when it opens its cache).
  EXPECT_EQ(driver_cache_variables(root_), (Variables{mesa}));
  EXPECT_FALSE(fs::exists(base_));
  // The name is built with an adapter hash of 0, so it depends on the build alone and can be known
  // before any adapter is.
  EXPECT_EQ(mesa_folder(root_, build), root_ / ("mesa-" + build.name(0)));
  fs::create_directories(root_);

  write_text(root_ / "current", "0123456789ABCDEF\n");
  // With a usable "current" the two GL variables come first and point at this build's folder for
  // that adapter; Mesa's variable is the same as before.
  EXPECT_EQ(driver_cache_variables(root_),
            (Variables{{"__GL_SHADER_DISK_CACHE", "1"},
                       {"__GL_SHADER_DISK_CACHE_PATH", (root_ / build.name(0x0123456789abcdefu)).string()},
                       mesa}));
  // One digit short: both GL variables disappear together, and Mesa's remains.
  write_text(root_ / "current", "0123456789ABCDE");
  EXPECT_EQ(driver_cache_variables(root_), (Variables{mesa}));
}

TEST_F(CacheFolderTest, FailuresNameTheFileAndOperation) {
  fs::create_directories(root_.parent_path());
  // A plain file in the root's place makes creating the directory fail, and the error has to name
  // that path.
  write_text(root_, "a file where the root should be");
  const auto opened = CacheDir::open(root_, key());
  ASSERT_FALSE(opened);
  const auto json = vey_common::error::json(opened.error());
  EXPECT_EQ(json["File"]["op"], "CreateDir");
  EXPECT_EQ(json["File"]["path"], root_.string());

  const CacheError executable = cache_error::Executable{vey_common::error::IoFailure::os(ENOENT)};
  EXPECT_EQ(vey_common::error::json(executable).begin().key(), "Executable");

  // A temporary sibling that cannot be made: Write, and nothing left behind.
  fs::remove(root_);
  // A directory with content occupies the temporary name, so the file cannot be opened there, and
  // a plain remove could not clear it either.
  fs::create_directories(root_ / "target.part" / "inside");
  const auto written = write(root_ / "target", std::as_bytes(std::span(std::string_view("x"))));
  ASSERT_FALSE(written);
  EXPECT_EQ(vey_common::error::json(written.error())["File"]["op"], "Write");
  EXPECT_FALSE(fs::exists(root_ / "target"));
}

}  // namespace
}  // namespace vey_render::pipeline::cache
