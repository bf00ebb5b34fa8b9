/*
 * Checks which folders the client uses on Linux and how a launch is put together from the command
 * line and the program's path. The base-folder rule is tested with plain values first, then
 * through HOME and XDG_DATA_HOME, which scoped guards change and put back. The launch tests build
 * on the same rule: a data folder given on the line is taken as it stands, and without one the
 * environment decides. The environment belongs to the whole process, so a guard must be a named
 * local that lives until its test ends.
 */
#include "vey-client/src/os/linux/folders.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "vey-client/src/command_line/launch.hpp"

namespace vey_client::testing {
// Sets or unsets a variable of this process for one test, and puts the old value back.
class Variable {
 public:
  // A null value unsets the variable, which differs from setting it to "". The old value is copied
  // before the change, because setenv may invalidate the pointer that getenv returned.
  Variable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Guards on one variable must end in reverse order of creation, as locals do, so that the oldest
  // one restores last.
  ~Variable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
  const char* name_;
  // Empty when the variable was unset before, as opposed to set to "".
  std::optional<std::string> old_;
};

}  // namespace vey_client::testing

namespace vey_client::os::linux {
namespace {

using testing::Variable;

namespace fs = std::filesystem;
using os::linux::DataDirError;
using os::linux::data_dir_error::NoHome;

struct Support {
  std::optional<fs::path> home;
  std::optional<fs::path> xdg;
  std::expected<fs::path, DataDirError> expected;
};

// An absolute XDG folder wins and needs no home. Otherwise the home must be absolute: "/home/p"
// gives "/home/p/.local/share", while "home/p" and "" give NoHome.
TEST(ApplicationSupport, FollowsTheXdgDataHomeThenTheHome) {
  const Support cases[] = {
      {"/home/p", std::nullopt, fs::path("/home/p/.local/share")},
      {"/home/p/", std::nullopt, fs::path("/home/p/.local/share")},
      {"/home/p", fs::path("/data"), fs::path("/data")},
      {std::nullopt, fs::path("/data"), fs::path("/data")},
      // a relative XDG folder is ignored, as the base-directory rules ask
      {"/home/p", fs::path("data"), fs::path("/home/p/.local/share")},
      {std::nullopt, fs::path("data"), std::unexpected(NoHome{})},
      {fs::path("home/p"), std::nullopt, std::unexpected(NoHome{})},
      {fs::path(""), std::nullopt, std::unexpected(NoHome{})},
      {std::nullopt, std::nullopt, std::unexpected(NoHome{})},
  };
  for (const Support& c : cases) {
    EXPECT_EQ(application_support(c.home, c.xdg), c.expected)
        << c.home.value_or("(none)") << " " << c.xdg.value_or("(none)");
  }
}

TEST(Folders, TheDataAndLockFoldersLieUnderTheApplicationFolder) {
  Variable home("HOME", "/home/p");
  Variable xdg("XDG_DATA_HOME", "");  // empty counts as unset
  EXPECT_EQ(default_data_dir("/opt/x/bin/vey-client"), fs::path("/home/p/.local/share/korvane"));
  EXPECT_EQ(user_lock_dir(), fs::path("/home/p/.local/share/korvane/user-lock"));
  // This second guard saves "" and ends first; the guard above then restores what the variable
  // held before the test.
  Variable xdg_set("XDG_DATA_HOME", "/xdg");
  EXPECT_EQ(default_data_dir("/opt/x/bin/vey-client"), fs::path("/xdg/korvane"));
  EXPECT_EQ(user_lock_dir(), fs::path("/xdg/korvane/user-lock"));
}

TEST(Folders, WithoutAnyHomeBothFoldersAreNoHome) {
  Variable home("HOME", nullptr);
  Variable xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(default_data_dir("/opt/x/bin/vey-client"), std::unexpected(DataDirError(NoHome{})));
  EXPECT_EQ(user_lock_dir(), std::unexpected(DataDirError(NoHome{})));
}

TEST(Folders, TheProgramIsFoundThroughProcSelfExe) {
  const auto exe = current_exe();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_TRUE(fs::equivalent(*exe, "/proc/self/exe"));
  // Paths compare by their elements, so the ".." must stay in the result: "/opt/x/share/korvane"
  // would not be equal.
  EXPECT_EQ(resources_dir("/opt/x/bin/vey-client"), fs::path("/opt/x/bin/../share/korvane"));
}

}  // namespace
}  // namespace vey_client::os::linux

namespace vey_client::command_line {
namespace {

namespace fs = std::filesystem;

TEST(Launch, TakesTheDataFolderFromTheLineOrTheDefaultAndTheAssetsBesideTheProgram) {
  testing::Variable xdg("XDG_DATA_HOME", "/xdg");
  const auto by_default = Launch::make(CommandLine{}, fs::path("/opt/x/bin/vey-client"));
  ASSERT_TRUE(by_default.has_value());
  EXPECT_EQ(by_default->data_dir, fs::path("/xdg/korvane"));
  EXPECT_EQ(by_default->assets_dir, fs::path("/opt/x/bin/../share/korvane/assets"));
  EXPECT_EQ(by_default->attempt, 1u);

  const CommandLine line{fs::path("rel/data"), 3, true, true};
  const auto given = Launch::make(line, fs::path("/opt/x/bin/vey-client"));
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->data_dir, fs::path("rel/data"));  // unchanged, not checked
  EXPECT_EQ(given->attempt, 3u);
  EXPECT_TRUE(given->foreground);
  EXPECT_TRUE(given->after_device_lost);
}

// The same empty environment fails the first launch and leaves the second untouched, since "/d" is
// given.
TEST(Launch, NeedsTheHomeOnlyForTheDefaultDataFolder) {
  testing::Variable home("HOME", nullptr);
  testing::Variable xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(Launch::make(CommandLine{}, fs::path("/bin/vey-client")),
            std::unexpected(os::linux::DataDirError(os::linux::data_dir_error::NoHome{})));
  EXPECT_TRUE(Launch::make(CommandLine{fs::path("/d")}, fs::path("/bin/vey-client")).has_value());
}

// With both variables unset, NoHome would be the answer if the folder were looked up first.
// Getting NoExecutable, with the I/O error inside, proves the order.
TEST(Launch, AProgramWithoutAPathIsNoExecutableBeforeAnyHomeIsAsked) {
  testing::Variable home("HOME", nullptr);
  testing::Variable xdg("XDG_DATA_HOME", nullptr);
  const auto io = vey_common::error::IoFailure::os(ENOENT);
  EXPECT_EQ(Launch::make(CommandLine{}, std::unexpected(io)),
            std::unexpected(os::linux::DataDirError(os::linux::data_dir_error::NoExecutable{io})));
}

}  // namespace
}  // namespace vey_client::command_line
