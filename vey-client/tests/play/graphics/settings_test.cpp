// "settings.toml" from disk into force: absent, damaged, unreadable, and every later save.
#include "vey-client/src/play/graphics/graphics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "vey-client/src/data_file/read.hpp"
#include "vey-client/tests/support/data_dir.hpp"

namespace vey_client::play::graphics {
namespace {

namespace fs = std::filesystem;
using settings_file::SettingsFile;
using window_mode::WindowMode;

using Settings = vey_client::testing::DataDir;

// Follows the graphics settings from disk to the running game and back. Loading yields the
// settings in force, the folder later saves go to and, if something was wrong, the reason; a
// damaged file is renamed aside and replaced with defaults, while a file that can't be read or
// moved leaves the run without a save folder. Each test sets up the folder first, then loads, and
// compares the files left behind and the events logged. The last tests check that written files
// read back, also in Python, and that graphics levels map to qualities.
const auto kAtTime = std::chrono::system_clock::time_point(std::chrono::seconds(1741064767) + std::chrono::nanoseconds(8));
// `kAtTime` in UTC, with dashes for the colons and the nanoseconds padded to nine digits, so 8
// becomes 000000008.
constexpr std::string_view kAside = "settings.corrupt-2025-03-04T05-06-07-000000008Z";
// Compared byte for byte with what a save writes, so a changed default, key order or spacing in
// the player's settings must be changed here too.
const std::string kPlayerDefaultsText =
    "[player]\npreset = \"WasdFriendly\"\nfacing_picker = \"AimLikeMove\"\nbearing_labels = \"Every30\"\n"
    "holograms = true\nclass_icons = true\nrange_rings = true\ndrop_lines = true\nlocker_lines = \"Always\"\n"
    "all_paths = true\nnames = true\nhealth_on_hover = true\nvelocity_leaders = false\n"
    "focus_distance_diameters = 6.0\nbindings = []\n";
// The top-level keys must come before `[player]`, or TOML would count them as that table's. There
// is no `window_mode` line because an unset mode writes no key.
const std::string kDefaultsText = "graphics = \"High\"\n\n" + kPlayerDefaultsText;

TEST_F(Settings, EachStartingFileGivesItsSettingsFilesAndWhy) {
  // One fault discards the whole file: the unknown `colour` also costs the valid "Low" beside it,
  // and High comes back. An unknown key inside `[player]` is accepted, though. Columns count
  // characters from 1: `graphics = ` takes 11, so its value stands at 12, and in the UTF-8 case
  // the quote is 12, "é" 13 and the bad byte 14, where counting bytes would give 15.
  const struct {
    const char* name;
    std::optional<std::string> file;  // absent: no "settings.toml"
    Graphics graphics;
    std::optional<WindowMode> mode;
    std::optional<std::string> why;  // set: the file was damaged, set aside and the defaults saved
  } cases[] = {
      {"absent", std::nullopt, Graphics::High, std::nullopt, std::nullopt},
      {"empty", "", Graphics::High, std::nullopt, std::nullopt},
      {"only the window mode", "window_mode = \"Windowed\"\n", Graphics::High, WindowMode::Windowed, std::nullopt},
      {"every key", "[player]\nx = 1\n\n", Graphics::High, std::nullopt, std::nullopt},
      {"a level", "graphics = \"Low\"\nwindow_mode = \"Fullscreen\"\n", Graphics::Low, WindowMode::Fullscreen, std::nullopt},
      {"the table form", "graphics = { Ultra = {} }\nwindow_mode = { Windowed = {} }\n", Graphics::Ultra,
       WindowMode::Windowed, std::nullopt},
      {"lower case", "graphics = \"high\"\n", Graphics::High, std::nullopt,
       "unknown variant `high`, expected one of `Low`, `Medium`, `High`, `Ultra` at line 1, column 12"},
      {"an unknown key", "graphics = \"Low\"\ncolour = 1\n", Graphics::High, std::nullopt,
       "unknown field `colour`, expected one of `graphics`, `player`, `window_mode` at line 2, column 1"},
      {"a number for the level", "graphics = 3\n", Graphics::High, std::nullopt,
       "invalid type: integer, expected enum Graphics at line 1, column 12"},
      {"a mode spelled otherwise", "window_mode = \"windowed\"\n", Graphics::High, std::nullopt,
       "unknown variant `windowed`, expected one of `Fullscreen`, `Windowed` at line 1, column 15"},
      {"a table form with a value", "graphics = { Low = 1 }\n", Graphics::High, std::nullopt,
       "invalid type: not an empty table, expected unit variant of enum Graphics at line 1, column 20"},
      {"a player that is no table", "player = 5\n", Graphics::High, std::nullopt,
       "invalid type: integer, expected struct PlayerSettings at line 1, column 10"},
      {"bytes not UTF-8 after a multi-byte character", "# \xc3\xa9t\xc3\xa9\ngraphics = \"\xc3\xa9\xff\"\n", Graphics::High,
       std::nullopt, "not UTF-8 at line 2, column 14"},
      // toml++ places its own errors in characters too: "é" is one column.
      {"no TOML after a multi-byte character", "# \xc3\xa9\n\"\xc3\xa9\" = = 1\n", Graphics::High, std::nullopt,
       "Error while parsing value: could not determine value type at line 2, column 7"},
      {"a key given twice", "graphics = \"Low\"\ngraphics = \"Low\"\n", Graphics::High, std::nullopt,
       "Error while parsing key-value pair: cannot redefine existing string 'graphics' at line 2, column 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The load time is fixed, so every damaged case sets its file aside under the same name; a
    // leftover from the previous case would be in the way.
    fs::remove_all(dir);
    fs::create_directory(dir);
    // The events are counted per case, so those of the case before must go.
    lines->lines.clear();
    const auto path = dir / settings_file::kSettingsFile;
    if (c.file) put(path, *c.file);

    const auto setting = GraphicsSetting::load(dir, kAtTime);

    EXPECT_EQ(setting.file.graphics, c.graphics);
    EXPECT_EQ(setting.file.window_mode, c.mode);
    // Still set after damage: once the bad file is out of the way, later saves may write here.
    EXPECT_EQ(setting.save_dir, std::optional<fs::path>(dir));
    EXPECT_EQ(setting.why, c.why);
    const auto events = this->events();
    // A start without complaint writes nothing: an absent file stays absent until something is
    // saved.
    if (!c.why) {
      EXPECT_TRUE(events.empty()) << lines->lines.size();
      EXPECT_EQ(names(), c.file ? std::vector<std::string>{"settings.toml"} : std::vector<std::string>{});
      if (c.file) {
        EXPECT_EQ(contents(path), *c.file) << "a good file is not rewritten at start";
      }
      continue;
    }
    // The exact list also shows that no ".part" file stays behind.
    EXPECT_EQ(names(), (std::vector<std::string>{std::string(kAside), "settings.toml"}));
    EXPECT_EQ(contents(dir / kAside), *c.file) << "the damaged file is kept whole";
    EXPECT_EQ(contents(path), kDefaultsText);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["level"], "WARN");
    EXPECT_EQ(events[0]["fields"]["message"], kSetAside);
    EXPECT_EQ(events[0]["fields"]["kept"], (dir / kAside).string());
    // Either kind will do, since the table mixes parse faults with bad bytes; the exact reason is
    // already checked through `why`.
    const auto error = field(events[0], "error");
    EXPECT_TRUE(error.contains("Parse") || error.contains("NotUtf8")) << error;
  }
}

TEST_F(Settings, TwoDamagedStartsKeepTwoFiles) {
  const auto path = dir / settings_file::kSettingsFile;
  put(path, "graphics = \"ULTRA\"\n");
  (void)GraphicsSetting::load(dir);
  // Overwrites the defaults that the first load saved, which is why three files remain and not
  // four.
  put(path, "graphics = \"LOW\"\n");
  (void)GraphicsSetting::load(dir);
  const auto found = names();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_TRUE(found[0].starts_with(kCorruptPrefix));
  EXPECT_TRUE(found[1].starts_with(kCorruptPrefix));
  // The older file comes first because the names differ only in their time, written from year down
  // to nanosecond.
  EXPECT_EQ(contents(dir / found[0]), "graphics = \"ULTRA\"\n");
  EXPECT_EQ(contents(dir / found[1]), "graphics = \"LOW\"\n");
  // Equal length means the digits are padded; without that, sorting by name would not be sorting
  // by time.
  EXPECT_EQ(found[0].size(), kAside.size());
}

TEST_F(Settings, AFolderInThePlaceOfTheFileIsLeftAndNothingIsSavedAllRun) {
  const auto path = dir / settings_file::kSettingsFile;
  fs::create_directory(path);
  auto setting = GraphicsSetting::load(dir, kAtTime);
  EXPECT_EQ(setting.file, SettingsFile{});
  // With no folder to save to, the later `save` and `set_player` change only the settings in
  // memory.
  EXPECT_EQ(setting.save_dir, std::nullopt);
  ASSERT_TRUE(setting.why.has_value());
  // For a failed read `why` holds the error as JSON, unlike the plain sentence a parse fault
  // gives.
  EXPECT_EQ(nlohmann::json::parse(*setting.why)["kind"], "IsADirectory");
  auto events = this->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["fields"]["message"], kUnreadable);
  EXPECT_EQ(field(events[0], "error")["kind"], "IsADirectory");

  const auto why = setting.why;
  setting.file.graphics = Graphics::Low;
  setting.save();
  setting.set_player({});
  EXPECT_EQ(events.size(), this->events().size()) << "a change without saving logs nothing";
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(names(), std::vector<std::string>{"settings.toml"});
  EXPECT_EQ(setting.why, why);
  EXPECT_FALSE(setting.saves()) << "a run that may not write keeps nothing on disk";
}

TEST_F(Settings, AFailedSaveLeavesTheOldFileAndWhyAndASuccessfulOneClearsWhy) {
  const auto path = dir / settings_file::kSettingsFile;
  put(path, "graphics = \"low\"\n");
  // The damaged start is only the way to get a `why`: the file is set aside, defaults are written
  // and saving stays possible.
  auto setting = GraphicsSetting::load(dir, kAtTime);
  ASSERT_TRUE(setting.why.has_value());
  const auto why = setting.why;
  // A non-empty folder where the ".part" file goes: the write fails before the rename.
  fs::create_directories(dir / "settings.toml.part" / "inside");
  // Drops the set-aside warning, so the one event counted below is the failed save's.
  lines->lines.clear();
  setting.file.graphics = Graphics::Medium;
  EXPECT_TRUE(setting.saves());
  setting.save();
  EXPECT_EQ(setting.why, why);
  EXPECT_TRUE(setting.write_failed);
  EXPECT_FALSE(setting.saves()) << "a failed write is kept";
  // The old file is the defaults written by the load, not the "low" the test put there.
  EXPECT_EQ(contents(path), kDefaultsText) << "the old file is untouched";
  auto events = this->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["fields"]["message"], "the settings file was not saved");
  EXPECT_EQ(events[0]["fields"]["path"], path.string());
  EXPECT_TRUE(field(events[0], "error").contains("Write"));

  fs::remove_all(dir / "settings.toml.part");
  setting.file.window_mode = WindowMode::Windowed;
  // `write_failed` doesn't block another try; it only records how the last one ended.
  setting.save();
  EXPECT_EQ(setting.why, std::nullopt);
  EXPECT_FALSE(setting.write_failed) << "cleared by the next good write";
  EXPECT_TRUE(setting.saves());
  // Medium, whose own save failed, arrives together with the new mode, because the change stayed
  // in memory and a save writes all settings.
  EXPECT_EQ(contents(path), "graphics = \"Medium\"\nwindow_mode = \"Windowed\"\n\n" + kPlayerDefaultsText);
}

TEST_F(Settings, AFileThatIsSetAsideFromAReadOnlyPlaceIsNotSaved) {
  // The rename fails when the aside name is taken by a non-empty folder.
  const auto path = dir / settings_file::kSettingsFile;
  put(path, "graphics = 1\n");
  fs::create_directories(dir / kAside / "inside");
  const auto setting = GraphicsSetting::load(dir, kAtTime);
  // The damaged file is still in its place and is the only copy, so a save would destroy it;
  // giving up the folder prevents that.
  EXPECT_EQ(setting.save_dir, std::nullopt);
  EXPECT_EQ(setting.why, "invalid type: integer, expected enum Graphics at line 1, column 12");
  EXPECT_EQ(contents(path), "graphics = 1\n");
  const auto events = this->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["fields"]["message"], kNotSetAside);
  EXPECT_EQ(events[0]["fields"]["path"], path.string());
  EXPECT_TRUE(field(events[0], "error").contains("Parse"));
  // The event carries both errors: why the file was rejected and why it could not be moved.
  EXPECT_TRUE(field(events[0], "rename").contains("kind"));
}

TEST_F(Settings, EveryWrittenFileReadsBackHereAndInPython) {
  SettingsFile file;
  file.graphics = Graphics::Ultra;
  file.window_mode = WindowMode::Fullscreen;
  file.player.names = false;
  // The quotes, backslash and tab must all be escaped in TOML, so this binding fails if the writer
  // misses one.
  file.player.bindings = {{"Lock", "a \"quoted\" \\ name\t", false, true}};
  for (const auto& written : {SettingsFile{}, file}) {
    ASSERT_TRUE(written.save(dir));
    const auto path = dir / settings_file::kSettingsFile;
    const auto read = data_file::read<SettingsFile>(path);
    ASSERT_TRUE(read.has_value());
    // The result has two layers, and `**read` below is valid only when both hold a value.
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, written);

    // A second, independent parser: a mistake shared by our writer and reader would pass the round
    // trip above.
    const auto python = python_toml(path);
    EXPECT_EQ(python["graphics"], name(written.graphics)) << contents(path);
    EXPECT_EQ(python.contains("window_mode"), written.window_mode.has_value());
    if (written.window_mode) {
      EXPECT_EQ(python["window_mode"], written.window_mode->name());
    }
    EXPECT_EQ(python["player"]["names"], written.player.names);
    EXPECT_EQ(python["player"]["bindings"].size(), written.player.bindings.size());
    // The defaults have no bindings, and indexing an empty constant array is undefined in
    // nlohmann's JSON.
    if (!written.player.bindings.empty()) {
      EXPECT_EQ(python["player"]["bindings"][0]["key"], "a \"quoted\" \\ name\t");
    }
  }
}

TEST(GraphicsLevels, UltraIsTheHighestQualityAndEachLevelHasItsRow) {
  using vey_render::quality::Knob;
  EXPECT_EQ(quality(Graphics::Ultra), vey_render::quality::Quality::highest());
  // Spot checks of single knobs, so a change to another cell of these rows goes unnoticed here.
  // Only Ultra is compared whole.
  EXPECT_EQ(quality(Graphics::Low)[Knob::RenderScale].value, 3);
  EXPECT_EQ(quality(Graphics::Medium)[Knob::SmokeDetail].value, 1);
  EXPECT_EQ(quality(Graphics::High)[Knob::LightCount].value, 2);
  EXPECT_EQ(quality(Graphics::High)[Knob::Anisotropy].value, 2);
}

}  // namespace
}  // namespace vey_client::play::graphics
