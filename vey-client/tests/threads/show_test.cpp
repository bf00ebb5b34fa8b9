// The welcome and the record batches over the real picture and a scripted GPU, with the "tiny"
// assets loaded: the field the welcome names, the kept batches in arrival order, a rejoin's UI, a
// field change by the match settings, what a welcome resets in the lasting parts, and the failure
// each error ends the run with.
#include "vey-client/src/play/show.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "vey-asset/src/body.hpp"
#include "vey-asset/src/manifest.hpp"
#include "vey-client/src/play/assets/shapes.hpp"
#include "vey-client/src/preset/preset.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"
#include "vey-client/tests/support/play_rig.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-transport/tests/support/harness.hpp"

namespace vey_client::play::show {
namespace {

using namespace std::chrono_literals;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using vey_render::quality::Knob;
using vey_render::quality::Quality;
namespace proto = vey_protocol;
namespace pt = picture::testing;

// Far enough past the clock's zero that arrivals set before it, such as kNow - 300ms, still count
// from a positive time.
const Instant kNow = Instant{} + 1000h;

// The "tiny" set's fields, meshes and bodies as the loading hands them over, and their shapes.
void load_tiny(assets::Assets& assets) {
  // An ASSERT_ failure here only leaves this function; SetUp then goes on, but gtest skips the
  // test body because a fatal failure was recorded.
  const std::filesystem::path folder = vey_common::testing::test_path("VEY_TINY_ASSETS");
  auto manifest = vey_asset::manifest::Manifest::open(folder, vey_asset::manifest::Stamp::of(true));
  ASSERT_TRUE(manifest.has_value()) << vey_common::error::json(manifest.error()).dump();
  auto fields = manifest->read_all<vey_asset::field::FieldLayout>(folder);
  while (auto field = fields.next()) {
    ASSERT_TRUE(field->has_value());
    assets.field_layouts[(*field)->first] =
        std::make_shared<const vey_asset::field::FieldLayout>(std::move((*field)->second));
  }
  std::vector<std::pair<proto::AssetName, vey_asset::mesh::MeshFile>> meshes;
  auto mesh_files = manifest->read_all<vey_asset::mesh::MeshFile>(folder);
  while (auto mesh = mesh_files.next()) {
    ASSERT_TRUE(mesh->has_value());
    meshes.emplace_back(std::move(**mesh));
  }
  picture::BodyFiles bodies;
  auto body_files = manifest->read_all<vey_asset::body::BodyFile>(folder);
  while (auto body = body_files.next()) {
    ASSERT_TRUE(body->has_value());
    bodies.emplace((*body)->first, std::make_shared<const vey_asset::body::BodyFile>(std::move((*body)->second)));
  }
  // The map holds pointers into `meshes`, so it is built only once that vector has stopped
  // growing; an emplace_back after this could move the elements and leave the pointers dangling.
  assets::shapes::Meshes by_name;
  for (const auto& [name, mesh] : meshes) by_name.emplace(name, &mesh);
  assets::shapes::KindShapes::of(by_name, bodies, assets.field_layouts).fill(assets.tables);
  std::uint32_t kind = 0;
  for (const auto& [name, mesh] : meshes) assets.tables.kinds.emplace(name, kind++);
}

// The welcome of a match on `field`, with the picture fixture's classes (frigate and station).
proto::Welcome welcome_on(std::string_view field, std::uint64_t viewer = 1) {
  proto::Welcome welcome = pt::welcome(viewer);
  welcome.settings = pt::settings(field);
  return welcome;
}

session::RecordBatch batch(pt::Batch records, std::uint64_t counter, Instant arrival = kNow,
                           std::chrono::steady_clock::duration decode = 1ms) {
  return session::RecordBatch{std::move(records), arrival, decode, std::nullopt, counter};
}

// The play root's rig (its parts' data folder the test's own) with the "tiny" assets loaded.
class Show : public ::testing::Test, public testing::PlayRig {
 protected:
  Show() : PlayRig(7) {}

  void SetUp() override {
    parts.assets.emplace(assets::Assets::start_jobs(tree->root(), parts.assets_folder, {}).value());
    load_tiny(*parts.assets);
    // A second field, which the match settings can move the match to.
    parts.assets->field_layouts[pt::asset("belt")] = belt;
  }
  // Runs before the fixture's members are destroyed, so the tree goes while the rig's parts and
  // `ends` still exist.
  void TearDown() override { tree.reset(); }

  // The welcome over `batches` (the last holds it) on a new session and link.
  std::expected<state::Welcomed, InnerAppFailure> welcome(std::vector<session::RecordBatch> batches,
                                                          std::optional<Previous> previous = {}) {
    // `end` is kept in `ends` until the fixture is destroyed, so the link made here does not lose
    // its other end when this function returns, and a test can welcome more than once.
    auto [link, end] = vey_transport::client::make_link(nullptr);
    ends.push_back(std::move(end));
    auto session = session::Session::start(tree->root(), std::move(link.events));
    EXPECT_TRUE(session.has_value());
    return welcomed(std::move(*session), std::move(link.sender), std::move(batches),
                    session::Login{"127.0.0.1:7777", "Ada"}, std::move(previous),
                    StepContext{parts, tree->root(), gpu, kNow});
  }
  state::Welcomed welcome_ok(std::string_view field = "arena") {
    auto done = welcome({batch({{10, welcome_on(field)}}, 1)});
    EXPECT_TRUE(done.has_value());
    return std::move(*done);
  }

  std::shared_ptr<const vey_asset::field::FieldLayout> belt =
      std::make_shared<const vey_asset::field::FieldLayout>(pt::field_layout());
  std::vector<vey_transport::client::LinkEnd> ends;
};

// The reference points into `failure`, which must outlive it. `std::get` throws if the run ended
// another way, such as with a Gpu failure, and that fails the test.
const decide::ErrorExit& exit_of(const InnerAppFailure& failure) {
  return std::get<inner_app::failure::Exit>(failure).exit;
}

// The failure has to come before the scene is opened, so the scripted GPU's list stays empty. The
// one missing name must show up twice: in the notice for the player and in the report's JSON.
TEST_F(Show, AWelcomeOnAFieldTheAssetsLackEndsWithAssetFailedForItsNameAndAReport) {
  auto done = welcome({batch({{10, welcome_on("nowhere")}}, 1)});
  ASSERT_FALSE(done.has_value());
  const decide::ErrorExit& exit = exit_of(done.error());
  EXPECT_EQ(std::get<notice::player_notice::AssetFailed>(exit.notice).asset, "nowhere");
  ASSERT_TRUE(exit.error.has_value()) << "a report";
  EXPECT_EQ(exit.error->type_name(), "vey_client::play::assets::LoadFailure") << "the loading's form of it";
  EXPECT_EQ(exit.error->error().json(), (nlohmann::json{{"Missing", {{"asset", "nowhere"}}}}));
  EXPECT_TRUE(gpu.opened.empty()) << "no scene opened";
}

// Four batches reach the welcome together, having arrived 300, 200, 150 and 100 ms before kNow.
// Player 4 comes at tick 5 and the clock rate at tick 7, both ahead of the welcome at tick 10, and
// neither may be lost when the welcome sets up the contents.
TEST_F(Show, KeptBatchesApplyOldestFirstAndTheWelcomesLast) {
  const proto::Seat seat{};
  auto done = welcome({batch({{5, pt::lobby_player(4, seat)}}, 1, kNow - 300ms, 2ms),
                       batch({}, 2, kNow - 200ms, 3ms),
                       batch({{7, proto::ClockRate{32767}}}, 3, kNow - 150ms, 4ms),
                       batch({{10, welcome_on("arena")}, {11, pt::lobby_player(5, seat)}}, 4, kNow - 100ms, 5ms)});
  ASSERT_TRUE(done.has_value());
  const Shown& shown = done->shown;
  EXPECT_EQ(shown.picture.contents.viewer.value(), 1u);
  EXPECT_TRUE(shown.picture.contents.lobby.contains(pt::player(4))) << "a record older than the welcome";
  EXPECT_TRUE(shown.picture.contents.lobby.contains(pt::player(5)));
  std::vector<std::uint64_t> counters;
  for (const auto& sample : shown.watch.samples()) counters.push_back(sample.counter);
  EXPECT_EQ(counters, (std::vector<std::uint64_t>{1, 2, 3, 4})) << "in arrival order, the welcome's last";
  // The clock rate came before the welcome's batch, whose largest tick is then the clock's newest.
  EXPECT_EQ(shown.clock.rate(), 32767);
  ASSERT_FALSE(shown.clock.samples().empty());
  EXPECT_EQ(shown.clock.samples().back().tick, 11u);
  // 2 + 3 + 4 + 5 ms: the kept batches' decode times count as well as the welcome batch's, the
  // empty one's included.
  EXPECT_EQ(parts.decode_time, 14ms);
  EXPECT_EQ(gpu.opened.size(), 1u);
  EXPECT_EQ(gpu.opened.front(), parts.assets->field_layouts.at(pt::asset("arena")).get());
  EXPECT_EQ(gpu.views_opened, 1u);
}

// The first match is moved into Previous, and the second welcome either keeps its UI or places a
// new one, depending on whether the field is the same.
TEST_F(Show, ARejoinKeepsTheUiOnItsFieldAndGivesItAnotherField) {
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "the same field" : "another field");
    state::Welcomed first = welcome_ok("arena");
    // 300 m cannot be mistaken for the distance a fresh camera starts at, so it shows below
    // whether the rig was kept.
    first.shown.ui.camera.rig.frame_on(first.shown.ui.camera.rig.focus(), 300.0f);  // in from 19 km
    // Set so that the check after the rejoin means something: the overlays must be dropped even
    // when the rest of the UI is kept.
    first.shown.ui.watch.kept_overlays.emplace();
    Previous previous{std::move(first.shown), std::move(first.orders)};
    auto second = welcome({batch({{20, welcome_on(same ? "arena" : "belt")}}, 1)}, std::move(previous));
    ASSERT_TRUE(second.has_value());
    const ui::Ui& ui = second->shown.ui;
    EXPECT_FALSE(ui.watch.kept_overlays.has_value());
    if (same) {
      EXPECT_EQ(ui.camera.rig.distance_m(), 300.0f) << "the UI kept as it was";
    } else {
      const ui::CameraRig fresh = ui::CameraRig::placed_at(belt->sides.alpha.station.position);
      EXPECT_EQ(ui.camera.rig.focus(), fresh.focus());
      EXPECT_EQ(ui.camera.rig.distance_m(), fresh.distance_m());
    }
  }
}

// The three steps build on one match: the count of opened scenes starts at 1, stays 1, then
// becomes 2, and the last step fails on a field with no layout, so their order matters.
TEST_F(Show, MatchSettingsReopenTheSceneOnlyWhenTheFieldChanges) {
  state::Welcomed match = welcome_ok("arena");
  match.shown.ui.camera.rig.frame_on(match.shown.ui.camera.rig.focus(), 300.0f);  // in from 19 km

  ASSERT_TRUE(apply(match.shown, match.orders, batch({{12, pt::settings("arena")}}, 2), parts, gpu, kNow));
  EXPECT_EQ(gpu.opened.size(), 1u) << "the same field reopens nothing";
  EXPECT_EQ(match.shown.ui.camera.rig.distance_m(), 300.0f);

  ASSERT_TRUE(apply(match.shown, match.orders, batch({{13, pt::settings("belt")}}, 3), parts, gpu, kNow));
  ASSERT_EQ(gpu.opened.size(), 2u);
  EXPECT_EQ(gpu.opened.back(), belt.get());
  EXPECT_EQ(match.shown.picture.contents.settings.field, pt::asset("belt"));
  EXPECT_EQ(match.shown.ui.camera.rig.focus(), belt->sides.alpha.station.position) << "the UI's new field";

  auto missing = apply(match.shown, match.orders, batch({{14, pt::settings("nowhere")}}, 4), parts, gpu, kNow);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(std::get<show_error::FieldMissing>(missing.error()).field, pt::asset("nowhere"));
  const InnerAppFailure end = into_failure(std::move(missing.error()), parts.data_folder, gpu.quality());
  const decide::ErrorExit& exit = exit_of(end);
  EXPECT_EQ(std::get<notice::player_notice::AssetFailed>(exit.notice).asset, "nowhere");
  ASSERT_TRUE(exit.error.has_value());
  EXPECT_EQ(exit.error->type_name(), "vey_client::play::assets::LoadFailure");
  EXPECT_EQ(exit.error->error().json(), (nlohmann::json{{"Missing", {{"asset", "nowhere"}}}}));
  // A lower preset is saved when the GPU runs out of memory; a missing field is no reason to lower
  // the quality.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(parts.data_folder) / "quality-preset.toml"));
}

TEST_F(Show, AnEmptyBatchOnlyCountsItsDecodeTimeAndFeedsTheWatch) {
  state::Welcomed match = welcome_ok();
  // The welcome has already added to these, so the checks compare against the values before the
  // batch rather than against fixed numbers.
  const auto decode_before = parts.decode_time;
  const auto clock_samples = match.shown.clock.samples().size();
  const auto watch_samples = match.shown.watch.samples().size();
  ASSERT_TRUE(apply(match.shown, match.orders, batch({}, 9, kNow, 7ms), parts, gpu, kNow));
  EXPECT_EQ(parts.decode_time - decode_before, 7ms);
  // With no record there is no tick to take a clock sample from, yet the watch still gets its
  // sample, with counter 9.
  EXPECT_EQ(match.shown.clock.samples().size(), clock_samples);
  EXPECT_EQ(match.shown.watch.samples().size(), watch_samples + 1);
  EXPECT_EQ(match.shown.watch.samples().back().counter, 9u);
  EXPECT_EQ(gpu.opened.size(), 1u);
}

TEST_F(Show, BitrateRecordsSetTheWatchsServerBitrateInOrder) {
  state::Welcomed match = welcome_ok();
  // Both records have tick 12, so only their place in the batch can decide; the smaller value
  // comes last, which rules out keeping the largest.
  ASSERT_TRUE(apply(match.shown, match.orders,
                    batch({{12, proto::Bitrate{5'000'000}}, {12, proto::Bitrate{999'999}}}, 2),
                    parts, gpu, kNow));
  match.shown.watch.step(kNow + 3s);
  EXPECT_EQ(match.shown.watch.bitrate_figure(), 999'999u) << "the last one wins";
}

TEST_F(Show, AWelcomeRestartsTheBackoffsClearsTheNoteAndArmsTheSidePickOnlyWhenTheMenuJoined) {
  // A pick spent in an earlier session (true) is armed again by a later menu session's welcome.
  for (const auto& [from_menu, spent_before] : {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
    // Each backoff starts with delays already handed out, 4 here and 2 for the relink, so that a
    // count of 0 afterwards proves a restart.
    parts.losses.join_backoff = vey_common::backoff::Forever::after(500ms, 10s, 3, 4);
    parts.losses.relink_backoff = vey_common::backoff::Forever::after(250ms, 5s, 5, 2);
    parts.screens.note = screens::view::note::KeptFailing{};
    parts.screens.retries = 3;
    parts.screens.from_menu = from_menu;
    parts.screens.match_once = spent_before;
    // Made anew on each pass, so a line logged by an earlier pass cannot satisfy this one.
    const CapturedOnThisThread captured(Level::Info);
    auto done = welcome({batch({{10, welcome_on("arena", 9)}}, 1)});
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(parts.losses.join_backoff.attempts(), 0u);
    EXPECT_EQ(parts.losses.relink_backoff.attempts(), 0u);
    EXPECT_FALSE(parts.screens.note.has_value());
    EXPECT_EQ(parts.screens.retries, 0u);
    // True means spent, so a join from the menu leaves the pick armed (false) and the other join
    // leaves it spent (true).
    EXPECT_EQ(parts.screens.match_once, !from_menu);
    bool logged = false;
    for (const std::string& line : captured.lines()) {
      const auto event = nlohmann::json::parse(line);
      if (event["fields"]["message"] != play::kWelcomeOpened) continue;
      logged = true;
      EXPECT_EQ(event["fields"]["player"], 9);
    }
    EXPECT_TRUE(logged);
  }
}

TEST_F(Show, MemoryTheGpuRefusesSavesThePresetAStepBelowTheFittedCeiling) {
  // One refusal serves both passes, so the comparison at the end shows that it reaches the failure
  // unchanged, whether wrapped in a scene error or given by the view.
  const vey_render::memory::OutOfBudget refused{vey_render::memory::Subsystem::Mesh, vey_render::quality::Bytes{4096}};
  for (const bool view : {false, true}) {
    SCOPED_TRACE(view ? "the view" : "a scene table");
    // The preset outlives a pass on disk, so it is removed first; otherwise the second pass could
    // read the 5 saved by the first.
    std::filesystem::remove(std::filesystem::path(parts.data_folder) / "quality-preset.toml");
    // Both are cleared because the first pass's scene refusal would otherwise still be in force
    // when the view is under test.
    gpu.scene_refusal.reset();
    gpu.view_refusal.reset();
    // The level in force is the starting point: 6 here, so the saved preset must hold 6 - 1 = 5.
    gpu.in_force[Knob::RenderScale] = vey_render::quality::Level{6};
    if (view) {
      gpu.view_refusal = refused;
    } else {
      gpu.scene_refusal = picture::open_scene_error::OutOfBudget{refused};
    }
    auto done = welcome({batch({{10, welcome_on("arena")}}, 1)});
    ASSERT_FALSE(done.has_value());
    const auto& failure = std::get<vey_client::inner_app::failure::Gpu>(done.error()).failure;
    EXPECT_EQ(std::get<vey_render::gpu::OverBudget>(failure).refusal, refused);
    EXPECT_EQ(preset::QualityPreset::load(parts.data_folder)[Knob::RenderScale].value, 5);
  }
}

TEST_F(Show, AModelThePictureLacksEndsWithAssetFailedForItAndAReport) {
  struct Case {
    const char* name;
    std::optional<play::picture::OpenSceneError> scene;
    bool drop_frigate;
    std::string asset;
  };
  // The frigate case must stay last: its kind is erased from the loaded assets, and nothing puts
  // it back before a following case.
  const Case cases[] = {
      {"a rock kind", picture::open_scene_error::RockKindMissing{pt::asset("rock-a")}, false, "rock-a"},
      {"a class model", std::nullopt, true, "frigate"},
  };
  const std::filesystem::path preset = std::filesystem::path(parts.data_folder) / "quality-preset.toml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(preset);
    // Assigning an empty optional clears the rock refusal, so the second case can fail only for
    // the missing frigate.
    gpu.scene_refusal = c.scene;
    if (c.drop_frigate) parts.assets->tables.kinds.erase(pt::asset("frigate"));
    auto done = welcome({batch({{10, welcome_on("arena")}}, 1)});
    ASSERT_FALSE(done.has_value());
    const decide::ErrorExit& exit = exit_of(done.error());
    EXPECT_EQ(std::get<notice::player_notice::AssetFailed>(exit.notice).asset, c.asset);
    EXPECT_TRUE(exit.error.has_value());
    EXPECT_FALSE(std::filesystem::exists(preset)) << "no lower preset";
  }
}

}  // namespace
}  // namespace vey_client::play::show
