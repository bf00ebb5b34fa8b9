// The quality preset: the ceiling a run starts from, what becomes of damaged and foreign files,
// and the file written one memory step below a fitted ceiling.
#include "vey-client/src/preset/preset.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "protocol/src/build_id.hpp"
#include "vey-client/src/data_file/read.hpp"
#include "vey-client/tests/support/data_dir.hpp"

namespace vey_client::preset {
namespace {

namespace fs = std::filesystem;
using vey_render::quality::Knob;
using vey_render::quality::Level;
using vey_render::quality::Quality;

using Preset = vey_client::testing::DataDir;

// Read at run time rather than written out, so the cases below that should match still do after
// every rebuild.
std::string this_build() { return std::string(vey_protocol::BuildId::this_build().text()); }

// Gives a complete table with each knob but RenderScale at 0. The scale is passed as text so that
// a case can write 300, and `extra` lands behind the last knob, still inside the table, which is
// what makes "Bloom = 1" an unknown knob rather than an extra top-level key.
std::string ceiling_table(const std::string& render_scale = "3", const std::string& extra = "") {
  return fmt::format(
      "[ceiling]\nRenderScale = {}\nAnisotropy = 0\nResidency = 0\nMeshDistance = 0\nRibbons = 0\nShieldHits = 0\n"
      "LightCount = 0\nSmokeDetail = 0\n{}",
      render_scale, extra);
}

// The expected ceiling for a stored scale: the other knobs are at their highest even though
// ceiling_table writes them as 0, because ceiling() takes only RenderScale from the file.
Quality with_scale(std::uint8_t level) {
  Quality q = Quality::highest();
  q[Knob::RenderScale] = Level{level};
  return q;
}

// Each case puts its file into a fresh folder, calls ceiling() once, then checks the returned
// ceiling, whether the file survived and what was logged. A scale of 12 is cut to 8 and its file
// kept, while 300 counts as a parse failure and costs the file.
TEST_F(Preset, EachStoredFileGivesItsCeilingAndLeavesOrDeletesIt) {
  const struct {
    const char* name;
    std::optional<std::string> file;
    Quality ceiling;
    const char* event;  // nullptr: nothing logged
    const char* level;
    // Whether a file stands at the path afterwards, so it is false as well where none was written.
    bool kept;
  } cases[] = {
      {"no file", std::nullopt, Quality::highest(), nullptr, "", false},
      {"this build's, the other knobs low", "build = \"" + this_build() + "\"\n" + ceiling_table("3"), with_scale(3),
       nullptr, "", true},
      {"an extra top-level key", "colour = \"red\"\nbuild = \"" + this_build() + "\"\n" + ceiling_table("5"),
       with_scale(5), nullptr, "", true},
      {"a render scale of 12", "build = \"" + this_build() + "\"\n" + ceiling_table("12"), with_scale(8), nullptr, "",
       true},
      {"another build's", "build = \"0123456789ab-other\"\n" + ceiling_table("2"), Quality::highest(),
       "the quality preset was another build's", "INFO", false},
      {"a knob missing", "build = \"" + this_build() + "\"\n[ceiling]\nRenderScale = 2\n", Quality::highest(),
       "the quality preset didn't parse", "WARN", false},
      {"an unknown knob", "build = \"" + this_build() + "\"\n" + ceiling_table("2", "Bloom = 1\n"),
       Quality::highest(), "the quality preset didn't parse", "WARN", false},
      {"a level of 300", "build = \"" + this_build() + "\"\n" + ceiling_table("300"), Quality::highest(),
       "the quality preset didn't parse", "WARN", false},
      {"no build", ceiling_table("2"), Quality::highest(), "the quality preset didn't parse", "WARN", false},
      {"a build past its cap", "build = \"" + std::string(65, 'a') + "\"\n" + ceiling_table("2"), Quality::highest(),
       "the quality preset didn't parse", "WARN", false},
      {"not UTF-8", "build = \"\xff\"\n" + ceiling_table("2"), Quality::highest(), "the quality preset didn't parse",
       "WARN", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file kept by the case before would otherwise be read again by the next one, above all by
    // one that writes none.
    fs::remove_all(dir);
    fs::create_directory(dir);
    // The checks below want exactly one event or none, so lines captured in earlier cases must go.
    lines->lines.clear();
    const auto path = dir / kPresetFile;
    if (c.file) put(path, *c.file);

    // This call has to come before the look at the path, since reading is also what deletes a
    // rejected file.
    EXPECT_EQ(ceiling(dir), c.ceiling);

    EXPECT_EQ(fs::exists(path), c.kept);
    // The `this->` is needed: within its own initializer the plain name would mean the new
    // variable, not the fixture's method.
    const auto events = this->events();
    if (c.event == nullptr) {
      // The streamed text is evaluated only when the expectation fails, so front() is never asked
      // of an empty list.
      EXPECT_TRUE(events.empty()) << lines->lines.front();
      continue;
    }
    // Stops the test here on a wrong count, because the lines below index the first event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["level"], c.level);
    EXPECT_EQ(events[0]["target"], "vey_client::preset");
    EXPECT_EQ(events[0]["fields"]["message"], c.event);
    EXPECT_EQ(events[0]["fields"]["path"], path.string());
    // Holds for each case that logs: all of them, the other build's file included, also lose their
    // file.
    EXPECT_EQ(events[0]["fields"]["deleted"], true);
  }
}

TEST_F(Preset, AnUnreadableFileIsKept) {
  const auto path = dir / kPresetFile;
  // A directory at the preset's own path makes the read itself fail, unlike the damaged files
  // above, which can be read but not accepted. Such a path is left as it is.
  fs::create_directories(path / "inside");
  EXPECT_EQ(ceiling(dir), Quality::highest());
  EXPECT_TRUE(fs::is_directory(path));
  const auto events = this->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["fields"]["message"], kUnreadable);
  EXPECT_EQ(field(events[0], "error")["Read"]["kind"], "IsADirectory");
}

// Saves from a ceiling with RenderScale 5 and LightCount 1. The file must hold 4 and 1: one step
// off the scale, the other knobs as fitted. It is read back by the client's own reader, by Python
// and by ceiling().
TEST_F(Preset, SavedOneStepBelowTheFittedCeilingAndReadBackHereAndInPython) {
  Quality fitted = Quality::highest();
  fitted[Knob::RenderScale] = Level{5};
  fitted[Knob::LightCount] = Level{1};
  QualityPreset::save_below(dir, fitted);

  const auto path = dir / kPresetFile;
  Quality lower = fitted;
  lower[Knob::RenderScale] = Level{4};
  const auto read = data_file::read<QualityPreset>(path);
  // The result is wrapped twice, and both layers must hold a value before the double dereference
  // below.
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, (QualityPreset{lower, this_build()}));
  // The levels not set above appear here as the numbers of Quality::highest(), so a change to a
  // knob's highest level changes this list too.
  EXPECT_EQ(python_toml(path),
            (nlohmann::json{{"build", this_build()},
                            {"ceiling",
                             {{"RenderScale", 4}, {"Anisotropy", 3}, {"Residency", 3}, {"MeshDistance", 5},
                              {"Ribbons", 3}, {"ShieldHits", 1}, {"LightCount", 1}, {"SmokeDetail", 2}}}}));
  auto events = this->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["level"], "INFO");
  EXPECT_EQ(events[0]["fields"]["message"], kSaved);
  EXPECT_EQ(field(events[0], "ceiling")["RenderScale"], 4);
  // LightCount was saved as 1 but comes back at its highest, since only the scale is carried into
  // the next start.
  EXPECT_EQ(ceiling(dir), with_scale(4)) << "the next start reads it";

  lines->lines.clear();
  // At 0 there is no lower scale to save, so the file from the first half, with its 4, must stay
  // byte for byte.
  fitted[Knob::RenderScale] = Level{0};
  const std::string before = contents(path);
  QualityPreset::save_below(dir, fitted);
  EXPECT_EQ(contents(path), before) << "nothing below the lowest step; the file stays";
  events = this->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["level"], "WARN");
  EXPECT_EQ(events[0]["fields"]["message"], kNoLower);
  // The warning carries the fitted ceiling itself, as no lowered one exists.
  EXPECT_EQ(field(events[0], "ceiling")["RenderScale"], 0);
}

TEST_F(Preset, AFailedSaveIsAWarningAndLeavesNoPart) {
  // A directory takes the name of the part file, so the save fails while writing and the preset's
  // final name never appears.
  fs::create_directories(dir / "quality-preset.toml.part" / "inside");
  QualityPreset::save_below(dir, Quality::highest());
  EXPECT_FALSE(fs::exists(dir / kPresetFile));
  const auto events = this->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["fields"]["message"], kNotSaved);
  EXPECT_TRUE(field(events[0], "error").contains("Write"));
}

TEST_F(Preset, DeletingAMissingFileIsFalseAndAWarning) {
  const auto path = dir / kPresetFile;
  EXPECT_FALSE(delete_file(path));
  const auto events = this->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["fields"]["message"], kNotDeleted);
  EXPECT_EQ(field(events[0], "error")["kind"], "NotFound");
  // The same path now holds a file, which shows that the false above came from its absence.
  put(path, "x");
  EXPECT_TRUE(delete_file(path));
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace vey_client::preset
