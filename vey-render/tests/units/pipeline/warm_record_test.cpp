// The record that Mesa's cache holds every pipeline's code: found only for the same jobs, adapter
// and shape, in the folder it was kept in, while that folder has not shrunk; never where there is
// no folder or Mesa's cache is off.
#include "vey-render/src/pipeline/warm_record.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vey-common/tests/helpers/environment_variable.hpp"

namespace vey_render::pipeline {
namespace {

namespace fs = std::filesystem;

// The adapter the records are kept for by default. Tests alter a single field of a copy to show
// that this field belongs to the key.
vk::AdapterInfo lavapipe_info() {
  return vk::AdapterInfo{"llvmpipe (LLVM 15.0.6, 256 bits)", 0x10005, 0, vk::DeviceType::Cpu, "llvmpipe",
                         "Mesa 25.0.7-2~bpo12+1 (LLVM 15.0.6)", vk::Backend::Vulkan};
}

// Jobs that only carry their labels: the record never builds them.
std::vector<PipelineJob> labelled(std::initializer_list<std::string_view> labels) {
  std::vector<PipelineJob> jobs;
  for (const std::string_view label : labels) {
    jobs.push_back(PipelineJob{std::make_shared<Slot<vk::ComputePipeline>>(), nullptr, label, false});
  }
  return jobs;
}

// Replaces the file with exactly count bytes, creating its folders as needed. Calling it again
// with a smaller count therefore shrinks the file, which is how a test imitates eviction.
void write_bytes(const fs::path& path, std::size_t count) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(count, 'x');
}

class WarmRecordTest : public ::testing::Test {
 protected:
  // Clearing the test's folder also removes records kept by an earlier run, so a test starts with
  // 1000 bytes of cache and no record.
  void SetUp() override {
    folder_ = fs::path(std::getenv("HOME")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    // As Mesa lays its cache out: parts in a folder of their own.
    write_bytes(folder_ / "mesa_shader_cache_db" / "part0" / "mesa_cache.db", 1000);
  }
  // Builds a new record on each call, as a later run of the program would. What passes from one
  // call to the next is therefore only what lies on disk, not state in the object.
  [[nodiscard]] WarmRecord record(std::initializer_list<std::string_view> labels = {"sky", "ui", "mesh"},
                                  vk::AdapterInfo adapter = lavapipe_info(), std::string_view shape = "surface format 44") const {
    return WarmRecord::of(folder_, labelled(labels), adapter, shape);
  }
  fs::path folder_;
};

TEST_F(WarmRecordTest, AKeptRecordHoldsForTheSameJobsInAnyOrderAndNoOtherOne) {
  EXPECT_FALSE(record().holds()) << "nothing kept yet";
  ASSERT_TRUE(record().keep().has_value());
  EXPECT_TRUE(record().holds());
  EXPECT_TRUE(record({"mesh", "sky", "ui"}).holds()) << "the jobs' order (the last run's build times) is no part of the key";

  vk::AdapterInfo upgraded = lavapipe_info();
  upgraded.driver_info = "Mesa 25.1.0 (LLVM 19.1.0)";
  vk::AdapterInfo narrower = lavapipe_info();
  narrower.name = "llvmpipe (LLVM 15.0.6, 128 bits)";
  const struct {
    std::string_view what;
    WarmRecord other;
  } others[] = {
      {"a job more", record({"sky", "ui", "mesh", "bloom"})},
      {"a job less", record({"sky", "ui"})},
      {"a label split otherwise", record({"skyu", "i", "mesh"})},
      {"another driver version", record({"sky", "ui", "mesh"}, upgraded)},
      {"another vector width", record({"sky", "ui", "mesh"}, narrower)},
      {"another surface format", record({"sky", "ui", "mesh"}, lavapipe_info(), "surface format 50")},
  };
  for (const auto& other : others) {
    // A different key leads to a different file, so these records fail to hold because their own
    // file does not exist, while the kept one stays untouched.
    EXPECT_NE(other.other.file(), record().file()) << other.what;
    EXPECT_FALSE(other.other.holds()) << other.what;
  }
}

TEST_F(WarmRecordTest, ARecordHoldsWhileTheFolderGrowsAndNotOnceItShrank) {
  ASSERT_TRUE(record().keep().has_value());
  // The cache grows from the 1000 bytes at the time of keeping to 1500, which leaves the record
  // valid.
  write_bytes(folder_ / "mesa_shader_cache_db" / "part1" / "mesa_cache.db", 500);
  EXPECT_TRUE(record().holds()) << "Mesa added entries";
  // Now 400 and 500 bytes make 900, below the 1000 that were kept. The total counts, so the 500
  // bytes added in part1 do not make up for the 600 lost in part0.
  write_bytes(folder_ / "mesa_shader_cache_db" / "part0" / "mesa_cache.db", 400);
  EXPECT_FALSE(record().holds()) << "Mesa evicted entries: some pipeline's code may be gone";
  // Keeping again replaces the old size with the present 900, so the same folder passes once more.
  ASSERT_TRUE(record().keep().has_value());
  EXPECT_TRUE(record().holds()) << "kept anew once every pipeline was drawn again";
  fs::remove_all(folder_ / "mesa_shader_cache_db");
  EXPECT_FALSE(record().holds()) << "an emptied cache";
}

TEST_F(WarmRecordTest, AnUnreadableRecordDoesNotHold) {
  // Nothing at all, trailing junk, a negative number and a bare newline are treated like a missing
  // record. The cost is warming up again, not an error.
  for (const std::string_view text : {"", "12x\n", "-1\n", "\n"}) {
    std::ofstream(record().file(), std::ios::trunc) << text;
    EXPECT_FALSE(record().holds()) << '"' << text << '"';
  }
}

TEST_F(WarmRecordTest, WithoutAFolderNothingIsKeptAndNothingHolds) {
  // Without a folder the record has an empty path, and keep reports success without writing, so a
  // caller can use it without a special case. It never claims to hold, so the warm-up is not
  // skipped.
  const WarmRecord none = WarmRecord::of(std::nullopt, labelled({"sky"}), lavapipe_info(), "surface format 44");
  EXPECT_TRUE(none.file().empty());
  EXPECT_TRUE(none.keep().has_value());
  EXPECT_FALSE(none.holds());
}

// The disabling variable counts as set for "true", "1" and "YES", so upper case works too, while
// "false" leaves the cache on. A folder variable that is unset or empty gives no folder.
TEST(MesaCacheFolder, IsTheFolderMesaIsPointedAtUnlessItsCacheIsOff) {
  const struct {
    const char* folder;
    const char* disable;
    std::optional<fs::path> expected;
  } cases[] = {
      {"/cache/mesa", nullptr, fs::path("/cache/mesa")},
      {"/cache/mesa", "false", fs::path("/cache/mesa")},
      {"/cache/mesa", "true", std::nullopt},
      {"/cache/mesa", "1", std::nullopt},
      {"/cache/mesa", "YES", std::nullopt},
      {nullptr, nullptr, std::nullopt},
      {"", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // A null pointer means the variable is unset, which differs from the empty string tested in
    // the last case.
    const auto value = [](const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; };
    // Both variables are named objects so that they live until the end of the loop body, beyond
    // the call that reads the environment.
    const vey_common::testing::EnvironmentVariable folder(std::string(cache::kMesaCacheDirVariable), value(c.folder));
    const vey_common::testing::EnvironmentVariable disable(std::string(kMesaCacheDisableVariable), value(c.disable));
    EXPECT_EQ(mesa_cache_folder(), c.expected) << (c.folder ? c.folder : "(unset)") << " "
                                               << (c.disable ? c.disable : "(unset)");
  }
}

}  // namespace
}  // namespace vey_render::pipeline
