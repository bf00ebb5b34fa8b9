// The run's end for each asset failure that the loading tests do not reach through real files: an
// asset the set lacks, the renderer's refusals (memory saves the preset one step below the
// fitted ceiling), a worker that could not start or panicked, a refused manifest entry; and the
// failures' JSON forms.
#include "vey-client/src/play/assets/load_failure.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "vey-asset/src/sky.hpp"
#include "vey-client/src/notice/player_notice.hpp"
#include "vey-client/src/preset/preset.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_client::play::assets {
namespace {

namespace player_notice = notice::player_notice;
using vey_common::error::json;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using vey_render::assets::InstallError;
using vey_render::quality::Knob;
using vey_render::quality::Quality;

// The text must be a valid asset name, because the result is dereferenced without a check.
vey_protocol::AssetName asset_named(std::string_view text) { return *vey_protocol::AssetName::make(text); }

// A panic that has a message but no captured detail: the second field holds the reason why the
// capture is missing.
vey_common::isolation::Panicked a_panic() {
  return vey_common::isolation::Panicked{"a decoder panicked",
                                         std::unexpected(vey_common::isolation::MissingCapture(
                                             vey_common::isolation::NoMatch{}))};
}

// Each row must end the run as an Exit with the given notice. The two asset failures name their
// asset to the player, while the worker and manifest failures give the general ErrorExit.
TEST(LoadFailureEnd, EachFailureGivesItsNoticeAndAReportOnlyForTheBuildsFault) {
  struct Case {
    std::string name;
    LoadFailure failure;
    notice::PlayerNotice notice;
    // Whether the exit must carry an error along with its notice.
    bool reported;
  };
  const std::vector<Case> cases{
      {"an asset the set lacks", load_failure::Missing{asset_named("missile")}, player_notice::AssetFailed{"missile"},
       true},
      {"a refusal other than memory",
       load_failure::Install{asset_named("space"), InstallError{InstallError::SkySize{{8192, 4096}, {4, 2}}}},
       player_notice::AssetFailed{"space"}, true},
      {"a worker that could not start",
       load_failure::Spawn{vey_common::isolation::SpawnError{"assets-1", vey_common::isolation::refused::ParentEnded{}}},
       player_notice::ErrorExit{}, true},
      {"a refused manifest entry",
       load_failure::Manifest{vey_asset::manifest::manifest_error::NotAnAssetName{"manifest/Bad", "Bad"}},
       player_notice::ErrorExit{}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case and before the call, so that the lines it holds can only come from
    // this failure.
    const CapturedOnThisThread captured(Level::Warn);
    // HOME stands in as the data folder and must be set, since a path cannot be built from a null
    // pointer.
    auto end = into_failure(c.failure, std::getenv("HOME"), Quality::highest());
    const auto* exit = std::get_if<inner_app::failure::Exit>(&end);
    ASSERT_NE(exit, nullptr);
    // The notices are compared through their JSON forms, so a mismatch prints readable text.
    EXPECT_EQ(json(exit->exit.notice), json(c.notice));
    EXPECT_EQ(exit->exit.error.has_value(), c.reported);
    EXPECT_TRUE(captured.lines().empty()) << "these are reported, not logged here";
  }
}

// The same Install failure that ends in an Exit for a wrong sky size becomes a Gpu failure when
// the cause is memory, and the lowered preset is written on the way.
TEST(LoadFailureEnd, AnInstallOutOfMemorySavesThePresetOneRenderScaleBelowTheFittedCeiling) {
  const std::filesystem::path data = std::filesystem::path(std::getenv("HOME")) / "out-of-budget";
  std::filesystem::create_directories(data);
  Quality fitted = Quality::highest();
  // The saved level is counted from this fitted value, not from the highest quality: 5 here must
  // give 4 in the file.
  fitted[Knob::RenderScale] = vey_render::quality::Level{5};
  const vey_render::memory::OutOfBudget refused{.subsystem = vey_render::memory::Subsystem::Targets, .requested = vey_render::quality::Bytes{1 << 20}};
  auto end = into_failure(load_failure::Install{asset_named("space"), InstallError{InstallError::OutOfBudget{refused}}},
                          data, fitted);
  const auto* gpu = std::get_if<inner_app::failure::Gpu>(&end);
  ASSERT_NE(gpu, nullptr);
  // The refusal must arrive unchanged, with its subsystem and the 1,048,576 bytes requested.
  EXPECT_EQ(gpu->failure, vey_render::gpu::GpuFailure(vey_render::gpu::OverBudget{refused}));
  // Checked before loading, so that the level read next is known to come from a saved file.
  ASSERT_TRUE(std::filesystem::exists(data / preset::kPresetFile));
  EXPECT_EQ(preset::QualityPreset::load(data)[Knob::RenderScale].value, 4);
}

TEST(LoadFailureEnd, APanickedWorkerEndsTheRunWithItsPanic) {
  auto end = into_failure(load_failure::Panicked{a_panic()}, std::getenv("HOME"), Quality::highest());
  const auto* panicked = std::get_if<inner_app::failure::Panicked>(&end);
  ASSERT_NE(panicked, nullptr);
  EXPECT_EQ(panicked->panicked.message, "a decoder panicked");
}

// The name of the failure is the single outer key and its fields sit in an object below it. An
// error without fields, such as RockMaterialMissing, is a bare string instead of an object.
TEST(LoadFailureForms, JsonIsExternallyTaggedWithNamedFields) {
  // Three bytes are no sky file, so decoding fails and error() may be called; on a success that
  // call would be undefined.
  const auto sky_error = vey_asset::sky::SkyFile::decode(std::vector<std::uint8_t>{1, 2, 3}).error();
  // The two hashes are taken from different bytes, so swapping "expected" and "actual" in the JSON
  // would fail the test. The actual one covers the same three bytes that failed to decode.
  const auto expected = vey_asset::hash::ContentHash::of(std::vector<std::uint8_t>{9});
  const auto actual = vey_asset::hash::ContentHash::of(std::vector<std::uint8_t>{1, 2, 3});
  struct Case {
    LoadFailure failure;
    nlohmann::json form;
  };
  const std::vector<Case> cases{
      {load_failure::Missing{asset_named("missile")}, {{"Missing", {{"asset", "missile"}}}}},
      {load_failure::Install{asset_named("rocks"), InstallError{InstallError::RockMaterialMissing{}}},
       {{"Install", {{"asset", "rocks"}, {"error", "RockMaterialMissing"}}}}},
      {load_failure::File{asset_named("space"), file_fault::Decode{sky_error, expected, actual}},
       {{"File",
         {{"asset", "space"},
          {"fault",
           {{"Decode", {{"error", json(sky_error)}, {"expected", expected.text()}, {"actual", actual.text()}}}}}}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json(c.failure), c.form);
    // The debug text has no fixed form here; it only has to exist for each failure.
    EXPECT_FALSE(vey_common::error::debug_text(c.failure).empty());
  }
  // Spawn is the exception to the named fields: the worker's error is itself the value under the
  // tag, with no object between them.
  const auto spawn = json(LoadFailure(load_failure::Spawn{{"assets-0", vey_common::isolation::refused::ParentEnded{}}}));
  // Must stop the test if the key is absent, because reading a missing key from a const JSON
  // object is undefined.
  ASSERT_TRUE(spawn.contains("Spawn"));
  EXPECT_EQ(spawn["Spawn"], json(vey_common::isolation::SpawnError{"assets-0", vey_common::isolation::refused::ParentEnded{}}));
}

}  // namespace
}  // namespace vey_client::play::assets
