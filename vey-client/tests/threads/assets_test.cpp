// The assets loaded on their two workers and installed through a scripted GPU: the "tiny" set the
// build writes, and its variants, each in a folder of its own that shares the set's files, the notices each broken installation ends with,
// the workers' names, cursor, stop and panics, and the installs one per call in the renderer's
// order of dependence.
#include "vey-client/src/play/assets/assets.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "vey-asset/tests/forge/body_writer.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-asset/tests/forge/tiny_set.hpp"
#include "vey-client/src/notice/player_notice.hpp"
#include "vey-client/tests/support/fake_gpu.hpp"
#include "vey-client/tests/support/long_wait.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/thread/identity.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_client::play::assets {
namespace {

namespace forge = vey_asset::forge;
namespace player_notice = notice::player_notice;
using vey_client::testing::FakeGpu;
using vey_client::testing::kLongWait;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using What = FakeGpu::Installed::What;

// The same text stamps the folders the tests write and stands in the notices they expect, so both
// sides change together when the build id does.
std::string this_build() { return std::string(vey_protocol::BuildId::this_build().text()); }

// Takes the name out of make's result unchecked, so the text must be a valid asset name.
AssetName named(std::string_view text) { return *AssetName::make(text); }

// A folder of its own under the test's HOME.
std::filesystem::path fresh_folder(std::string_view name) {
  // One counter serves all prefixes in the process: a first call for "tiny" gives tiny-0 and a
  // following one for "synthetic" gives synthetic-1. It is atomic, so calls from several threads
  // would still get different numbers.
  static std::atomic<int> made{0};
  auto folder = std::filesystem::path(std::getenv("HOME")) / (std::string(name) + "-" + std::to_string(made++));
  // The counter starts at 0 again in a new process, so a later run with the same HOME would
  // otherwise meet the files of an earlier one. The folder is removed and not made again here;
  // whoever fills it creates it.
  std::filesystem::remove_all(folder);
  return folder;
}

// The build's "tiny" set, written once by the build.
std::filesystem::path built_tiny() { return vey_common::testing::test_path("VEY_TINY_ASSETS"); }

// The build's set in a folder of its own that a test may change, with a small sky.
forge::AssetsFolder tiny_to_change() { return forge::tiny_with_small_sky(built_tiny(), fresh_folder("tiny")); }

// The messages of the captured events at error level and above.
std::vector<std::string> error_events(const CapturedOnThisThread& captured) {
  std::vector<std::string> messages;
  for (const std::string& line : captured.lines()) {
    // Every captured line has to be a JSON object of its own; parse throws on anything else, which
    // fails the test.
    const auto event = nlohmann::json::parse(line);
    if (event["level"] == "ERROR") messages.push_back(event["fields"]["message"]);
  }
  return messages;
}

// Waits until both worker threads have ended. A worker publishes its end (a panic included) only
// after its sender is gone, so the channel closes before the ends can be read.
void wait_for_the_workers(const Assets& assets) {
  // The first worker is just the way to the record: the wait below is on its parent, the node that
  // both workers hang under, so it covers the two of them.
  const auto& worker = assets.workers[0]->node();
  const auto deadline = vey_common::isolation::record::Clock::now() + kLongWait;
  const auto stuck = worker->recorded->wait_under(worker->parent, deadline);
  EXPECT_FALSE(stuck) << "the workers hung";
}

// Calls `install` until every file is received (and the queue prepared) or a failure comes,
// waiting on the channel between calls; stops when the workers ended short of the files, after
// the call that looks at their ends.
std::expected<void, LoadFailure> receive_all(Assets& assets, FakeGpu& gpu) {
  // True once a wait has seen the channel ready. Without it, an unchanged count after a call would
  // merely mean that no file had arrived yet.
  bool ready = false;
  for (;;) {
    const std::size_t installs = gpu.installs.size();
    // std::get throws unless the stage is still Loading, so this helper is for assets whose files
    // are not all received. The loop itself leaves as soon as the stage becomes Installing.
    const std::size_t remaining = std::get<stage::Loading>(assets.stage).remaining;
    VEY_TRY(assets.install(gpu));
    if (const auto* installing = std::get_if<stage::Installing>(&assets.stage)) {
      // The call that receives the last file also makes the first install.
      const bool any = !installing->queue.empty() || gpu.installs.size() > installs;
      // Three files to install give one install here and leave two queued. A single one leaves the
      // queue empty but raises the count, hence the second half of the condition. Bodies alone do
      // neither, and the count must then stay as it was.
      EXPECT_EQ(gpu.installs.size(), installs + (any ? 1 : 0));
      return {};
    }
    // A call that took nothing from a ready channel found it closed: the files stay missing, and
    // a worker that panicked has published its end once its thread is gone.
    if (ready && std::get<stage::Loading>(assets.stage).remaining == remaining) {
      // The order matters: the last call looks at the workers' ends, and before they are published
      // it could miss a panic and return success. When the workers were stopped without a panic,
      // that call succeeds and the stage stays Loading.
      wait_for_the_workers(assets);
      return assets.install(gpu);
    }
    // Comes back true for a waiting file and for a closed channel alike. The next turn tells them
    // apart by whether the remaining count fell.
    ready = assets.receiver.ready_within(kLongWait);
    if (!ready) {
      // The return value below is a success, so the timeout has to mark the test as failed by
      // itself.
      ADD_FAILURE() << "the workers hung";
      return {};
    }
  }
}

// Starts the loading of `folder` and receives everything.
std::expected<Assets, LoadFailure> loaded(const vey_common::isolation::tree::SpawnTreeNode& node,
                                          const std::filesystem::path& folder, FakeGpu& gpu) {
  // A refused manifest, stamp or spawn comes out here, a file that cannot be read or decoded comes
  // out of the line below. Callers see both as the same LoadFailure.
  auto assets = VEY_TRY(Assets::start(node, folder));
  VEY_TRY(receive_all(assets, gpu));
  return assets;
}

// The whole failure's end as the player and the report see it.
struct Ending {
  notice::PlayerNotice notice;
  bool reported;  // the run's end writes a failure report
};
Ending ending_of(LoadFailure failure) {
  auto end = into_failure(std::move(failure), std::getenv("HOME"), vey_render::quality::Quality::highest());
  // std::get throws on any other kind of end, so the tests that come through here also require
  // that a load failure ends in an Exit.
  auto& exit = std::get<inner_app::failure::Exit>(end).exit;
  return Ending{exit.notice, exit.error.has_value()};
}

// ---- Loading: each variant a small change to "tiny" ----

struct Variant {
  std::string name;
  // Runs on a fresh folder before the loading starts, so one variant cannot affect the next.
  std::function<void(forge::AssetsFolder&)> change;
  notice::PlayerNotice notice;
  bool reported;
  // The exact messages of the error events, in order. An empty list means that none may be logged.
  std::vector<std::string> events;
};

void rewrite(const forge::AssetsFolder& folder, const std::string& asset, const std::string& kind,
             const forge::Bytes& bytes) {
  // Writes under the name the manifest already lists and leaves the manifest alone, so the content
  // no longer fits its listed hash. An asset and kind that are not in the set make at() throw.
  forge::write_bytes(folder.path() / folder.files().at({asset, kind}), bytes);
}

TEST(AssetLoading, EachBrokenInstallationEndsWithItsNoticeAndAReportOnlyForTheBuildsFault) {
  const std::string other = "0123456789ab";
  const std::vector<Variant> variants{
      {"no manifest", [](auto& f) { std::filesystem::remove(f.path() / "manifest"); },
       player_notice::MissingInstall{}, false, {std::string(kManifestDamaged)}},
      {"manifest not TOML", [](auto& f) { forge::write_text(f.path() / "manifest", "[files\nmesh = "); },
       player_notice::MissingInstall{}, false, {std::string(kManifestDamaged)}},
      {"no stamp", [](auto& f) { f.write_single(std::nullopt); },
       player_notice::AssetsMismatch{this_build(), std::nullopt}, false, {std::string(kOtherBuild)}},
      {"another build's", [&](auto& f) { f.write_single(other); },
       player_notice::AssetsMismatch{this_build(), other}, false, {std::string(kOtherBuild)}},
      {"the folder form", [](auto& f) { f.write_folder(); },
       player_notice::AssetsMismatch{this_build(), std::nullopt}, false, {std::string(kOtherBuild)}},
      {"a listed file deleted",
       [](auto& f) { std::filesystem::remove(f.path() / f.files().at({"station", "body"})); },
       player_notice::DamagedInstall{"station"}, false, {std::string(kFileDamaged)}},
      {"garbage bytes", [](auto& f) { rewrite(f, "space", "sky", forge::bytes_of("not a built file at all")); },
       player_notice::DamagedInstall{"space"}, false, {std::string(kFileDamaged)}},
      // Meshes are read part by part, not whole: the same endings.
      {"a listed mesh deleted",
       [](auto& f) { std::filesystem::remove(f.path() / f.files().at({"frigate", "mesh"})); },
       player_notice::DamagedInstall{"frigate"}, false, {std::string(kFileDamaged)}},
      {"garbage bytes in a mesh",
       [](auto& f) { rewrite(f, "frigate", "mesh", forge::bytes_of("not a built file at all")); },
       player_notice::DamagedInstall{"frigate"}, false, {std::string(kFileDamaged)}},
      {"a mesh cut in its vertex section",
       [](auto& f) {
         // The cut keeps the first 600 bytes of a well-formed mesh, so the reading gets past the
         // start of the file before it runs out of bytes. The whole mesh must be longer than 600
         // bytes for the range to be valid.
         const forge::Bytes whole = forge::MeshSpec::sphere(4, 6, 1.0f).write();
         rewrite(f, "frigate", "mesh", forge::Bytes(whole.begin(), whole.begin() + 600));
       },
       player_notice::DamagedInstall{"frigate"}, false, {std::string(kFileDamaged)}},
      {"another kind's container under its own hash",
       [](auto& f) {
         // The file is listed under the hash of its own bytes, so the hashes agree and just the
         // decoding fails. That makes it the build's fault and not the installation's, which is
         // why this variant expects a report.
         f.add("puff", "smoke", forge::ContainerSpec{.kind = 6}.write());
         // The added file changes the list, so the manifest is written again. It keeps this
         // build's stamp, or the loading would end earlier with AssetsMismatch.
         f.write_single(this_build());
       },
       player_notice::AssetFailed{"puff"}, true, {}},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    const CapturedOnThisThread captured(Level::Error);
    // Declared before the assets so that it is destroyed after them: dropping the assets waits for
    // the workers that hang under this root.
    vey_common::isolation::testing::RootTree tree("inner-app");
    FakeGpu gpu;
    auto folder = tiny_to_change();
    variant.change(folder);
    auto assets = loaded(tree.root(), folder.path(), gpu);
    ASSERT_FALSE(assets) << "the variant loaded";
    const Ending end = ending_of(std::move(assets.error()));
    // Compared as JSON, so a mismatch prints both notices in full.
    EXPECT_EQ(vey_common::error::json(end.notice), vey_common::error::json(variant.notice));
    EXPECT_EQ(end.reported, variant.reported);
    // Read after ending_of, so what is logged while the failure is turned into an ending counts as
    // well as what the loading logged.
    EXPECT_EQ(error_events(captured), variant.events);
    EXPECT_TRUE(gpu.installs.empty()) << "nothing installs before every file is in";
  }
}

// The first 12 bytes of the file's BLAKE3 hash in hex, by the b3sum tool.
std::string b3sum_of(const std::filesystem::path& file) {
  const std::string command = "b3sum -l 12 --no-names '" + file.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // Errors come back as text that no hash equals, so the comparison in the test fails and shows
  // the reason.
  if (pipe == nullptr) return "b3sum did not start";
  // 12 bytes are 24 hex digits; with the line break and the closing zero that is 26 characters,
  // well within 64.
  std::array<char, 64> line{};
  const bool read = std::fgets(line.data(), line.size(), pipe) != nullptr;
  ::pclose(pipe);
  // When the shell starts but b3sum does not run, nothing arrives on the pipe and the result is
  // empty, which again equals no hash.
  std::string text = read ? line.data() : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(AssetLoading, TheHashesTellADamagedFileFromOneTheBuildMadeWrong) {
  vey_common::isolation::testing::RootTree tree("inner-app");
  FakeGpu gpu;
  // A sky is read whole, a mesh part by part.
  for (const auto& [asset, kind] : {std::pair{"space", "sky"}, std::pair{"frigate", "mesh"}}) {
    SCOPED_TRACE(kind);
    auto folder = tiny_to_change();
    rewrite(folder, asset, kind, forge::bytes_of("garbage"));
    auto damaged_file = loaded(tree.root(), folder.path(), gpu);
    ASSERT_FALSE(damaged_file);
    // Both std::get calls throw on another alternative, so a failed read or a refused manifest
    // could not pass for a failed decode here.
    const auto& file = std::get<load_failure::File>(damaged_file.error());
    const auto& decode = std::get<file_fault::Decode>(file.fault);
    // The expected hash is the one in the manifest. The rewrite changed the bytes and not the
    // list, so folder.files() still holds it.
    EXPECT_EQ(decode.expected.text(), folder.files().at({asset, kind}));
    // The actual hash, as an independent BLAKE3 tool reads the damaged file.
    EXPECT_EQ(decode.actual.text(), b3sum_of(folder.path() / folder.files().at({asset, kind})));
  }

  auto wrong = tiny_to_change();
  // A container of another kind, listed as a sky under its true hash: nothing is damaged, yet it
  // does not decode as a sky.
  const auto bytes = forge::ContainerSpec{.kind = 7}.write();
  const std::string hash = wrong.add("space", "sky", bytes);
  wrong.write_single(this_build());
  auto built_wrong = loaded(tree.root(), wrong.path(), gpu);
  ASSERT_FALSE(built_wrong);
  const auto& wrong_decode = std::get<file_fault::Decode>(std::get<load_failure::File>(built_wrong.error()).fault);
  // Equal hashes say that these are the very bytes the build listed, so the file was wrong from
  // the start. In the damaged files above the two differ.
  EXPECT_EQ(wrong_decode.expected, wrong_decode.actual);
  EXPECT_EQ(wrong_decode.actual.text(), hash);
}

// A hash that does not match is no failure by itself. It serves to explain a decode that failed,
// so a change that makes the loading refuse on the hash alone breaks this test.
TEST(AssetLoading, ChangedBytesThatStillDecodeAreAccepted) {
  vey_common::isolation::testing::RootTree tree("inner-app");
  FakeGpu gpu;
  auto folder = tiny_to_change();
  // The frigate's mesh file now holds the turret's mesh: not its hash, but a mesh.
  rewrite(folder, "frigate", "mesh", forge::MeshSpec::sphere(2, 4, 1.0f).write());
  auto assets = loaded(tree.root(), folder.path(), gpu);
  ASSERT_TRUE(assets) << vey_common::error::json(assets.error());
  EXPECT_TRUE(std::holds_alternative<stage::Installing>(assets->stage));
}

TEST(AssetLoading, OnlyCollisionAndCreditsGiveNoJobsAndCompleteAtTheFirstCall) {
  vey_common::isolation::testing::RootTree tree("inner-app");
  FakeGpu gpu;
  forge::AssetsFolder folder(fresh_folder("credits-only"));
  folder.add("licences", "credits", forge::CreditsSpec{}.write());
  // Neither file becomes a job, so no worker decodes them and the container needs no content.
  folder.add("licences", "collision", forge::ContainerSpec{.kind = 3}.write());
  folder.write_single(this_build());
  auto assets = Assets::start(tree.root(), folder.path());
  ASSERT_TRUE(assets);
  // Nothing is left to load, but start does not finish the stage by itself; the first install call
  // does. A caller that waits for all_installed without calling install would wait forever.
  EXPECT_FALSE(assets->all_installed());
  ASSERT_TRUE(assets->install(gpu));
  EXPECT_TRUE(assets->all_installed());
  EXPECT_TRUE(gpu.installs.empty());
}

TEST(AssetLoading, JobsFollowTheManifestOrderWithoutCollisionAndCredits) {
  auto manifest = vey_asset::manifest::Manifest::open(built_tiny(), vey_asset::manifest::Stamp::of(true));
  ASSERT_TRUE(manifest);
  std::vector<std::string> seen;
  for (const Job& job : jobs_of(manifest->files())) {
    seen.push_back(std::string(job.name.text()) + " " + std::string(vey_asset::file::name(job.kind)));
  }
  // Sorted by asset name, and within one asset the mesh comes before the body and the body before
  // the impostor, so the kinds are not in alphabetical order.
  EXPECT_EQ(seen, (std::vector<std::string>{"arena field", "frigate mesh", "frigate body", "frigate impostor",
                                            "missile mesh", "puff smoke", "rock-a mesh", "rocks rock_material",
                                            "space sky", "station mesh", "station body", "turret mesh"}));
}

// ---- Workers ----

// Jobs whose decoders the test supplies, over one small file that every job reads.
struct SyntheticJobs {
  std::filesystem::path folder = fresh_folder("synthetic");
  ContentHash hash;

  SyntheticJobs() {
    std::filesystem::create_directories(folder);
    const auto bytes = forge::bytes_of("any bytes");
    hash = ContentHash::of(bytes);
    // The file is named by the hash of its content, which is how a job finds it. The bytes are no
    // built file; the decoders below ignore them.
    forge::write_bytes(folder / hash.text(), bytes);
  }
  // make(2, decode) gives job-0000 and job-0001, both reading the same file, so the name is all
  // that tells one job from another inside a decoder.
  [[nodiscard]] Jobs make(std::size_t count, Decoder decode, std::string_view prefix = "job") const {
    Jobs jobs;
    for (std::size_t i = 0; i < count; ++i) {
      jobs.push_back(Job{named(fmt::format("{}-{:04}", prefix, i)), vey_asset::file::FileKind::Body, hash, decode});
    }
    return jobs;
  }
};

std::expected<Decoded, vey_asset::error::DecodeError> a_body(AssetName name, const ContentHash&,
                                                             std::span<const std::uint8_t>) {
  // Bodies go into the tables and not to the GPU, so a loading of these alone is complete once the
  // last file is received.
  return decoded::Body{std::move(name), std::make_shared<const vey_asset::body::BodyFile>()};
}

// One counter for each job of the thousand. They are atomic because both workers count at the same
// time.
std::array<std::atomic<int>, 1000> g_taken{};
std::expected<Decoded, vey_asset::error::DecodeError> counted_body(AssetName name, const ContentHash& hash,
                                                                   std::span<const std::uint8_t> bytes) {
  // Relies on the default prefix and its four digits: "job-0042" without its first 4 characters is
  // "0042", which stoul reads in base ten as 42. An index of 1000 or more would make at() throw.
  ++g_taken.at(std::stoul(std::string(name.text().substr(4))));
  return a_body(std::move(name), hash, bytes);
}

TEST(AssetWorkers, EachOfAThousandJobsIsTakenOnceAndEveryFileArrives) {
  // The counters outlive the test, so a repeated run in the same process has to start them from
  // zero.
  for (auto& taken : g_taken) taken = 0;
  vey_common::isolation::testing::RootTree tree("inner-app");
  FakeGpu gpu;
  SyntheticJobs synthetic;
  auto assets = Assets::start_jobs(tree.root(), synthetic.folder, synthetic.make(1000, counted_body));
  ASSERT_TRUE(assets);
  ASSERT_TRUE(receive_all(*assets, gpu));
  ASSERT_TRUE(assets->all_installed()) << "bodies alone install nothing";
  // A count of 0 would be a job skipped and 2 a job taken by both workers. The counts are final
  // here, because a decoder counts before it returns its file and all files have been received.
  for (std::size_t i = 0; i < g_taken.size(); ++i) EXPECT_EQ(g_taken[i].load(), 1) << "job " << i;
  EXPECT_EQ(assets->tables.bodies.size(), 1000U) << "every body is kept for the shapes";
}

// Points at a barrier on the test's stack, so it has to be set before the jobs start, and the
// decoder must not run once that test has returned.
std::barrier<>* g_both_workers = nullptr;
std::mutex g_names_mutex;
std::set<std::string> g_names;
std::expected<Decoded, vey_asset::error::DecodeError> meeting_body(AssetName name, const ContentHash& hash,
                                                                   std::span<const std::uint8_t> bytes) {
  // Each worker holds one of the two jobs here until the other arrives.
  g_both_workers->arrive_and_wait();
  std::lock_guard lock(g_names_mutex);
  g_names.insert(vey_common::thread::this_thread_name());
  return a_body(std::move(name), hash, bytes);
}

TEST(AssetWorkers, TwoThreadsNamedAssets0ThenAssets1) {
  // Two jobs and a barrier for two: a worker that has taken one job cannot leave it until another
  // thread holds the second, so neither worker can take both and both names are certain to be
  // recorded.
  std::barrier<> both(2);
  g_both_workers = &both;
  g_names.clear();
  vey_common::isolation::testing::RootTree tree("inner-app");
  FakeGpu gpu;
  SyntheticJobs synthetic;
  auto assets = Assets::start_jobs(tree.root(), synthetic.folder, synthetic.make(2, meeting_body));
  ASSERT_TRUE(assets);
  EXPECT_EQ(assets->workers[0]->node()->path, tree.root().path() + "/assets-0");
  EXPECT_EQ(assets->workers[1]->node()->path, tree.root().path() + "/assets-1");
  ASSERT_TRUE(receive_all(*assets, gpu));
  // Read without the mutex: a name goes into the set before its decoder returns, and both files
  // have been received by now.
  EXPECT_EQ(g_names, (std::set<std::string>{"assets-0", "assets-1"}));
}

std::expected<Decoded, vey_asset::error::DecodeError> panicking(AssetName name, const ContentHash&,
                                                                std::span<const std::uint8_t>) {
  // The name chooses the outcome, so one decoder serves the job that panics and those that
  // succeed.
  if (name.text().starts_with("boom")) vey_common::isolation::panic("a decoder that panics");
  return decoded::Body{std::move(name), std::make_shared<const vey_asset::body::BodyFile>()};
}

TEST(AssetWorkers, APanicIsReportedOnlyOnceEveryFileSentIsTaken) {
  vey_common::isolation::testing::RootTree tree("inner-app");
  FakeGpu gpu;
  SyntheticJobs synthetic;
  Jobs jobs = synthetic.make(1, panicking, "boom");
  // The boom job stands at the head of the list, so one worker is lost at the start and the other
  // is left with the fifty that follow.
  for (Job& job : synthetic.make(50, panicking)) jobs.push_back(std::move(job));
  auto assets = Assets::start_jobs(tree.root(), synthetic.folder, std::move(jobs));
  ASSERT_TRUE(assets);
  // The panic comes from the last call inside receive_all, made after the channel has closed and
  // the workers' ends are published.
  auto received = receive_all(*assets, gpu);
  ASSERT_FALSE(received);
  const auto* panicked = std::get_if<load_failure::Panicked>(&received.error());
  ASSERT_NE(panicked, nullptr) << vey_common::error::json(received.error());
  EXPECT_EQ(panicked->panicked.message, "a decoder that panics");
  const auto& loading = std::get<stage::Loading>(assets->stage);
  // 51 jobs less the 50 files received leaves 1, the job whose decoder panicked. The stage is
  // still Loading, since that file never comes.
  EXPECT_EQ(loading.remaining, 1U) << "the other worker's fifty files were all taken first";
  EXPECT_EQ(loading.files.bodies.size(), 50U);
}

TEST(AssetWorkers, AFailureWaitingInTheChannelWinsOverAPanic) {
  vey_common::isolation::testing::RootTree tree("inner-app");
  FakeGpu gpu;
  SyntheticJobs synthetic;
  Jobs jobs = synthetic.make(1, panicking, "boom");
  Jobs absent = synthetic.make(1, panicking, "absent");
  // No file in the folder has this hash as its name, so the reading fails before the decoder is
  // called. The worker sends that failure through the channel, while the other job's panic shows
  // only in its worker's end.
  absent[0].hash = ContentHash::of(forge::bytes_of("no file holds these bytes"));
  jobs.push_back(std::move(absent[0]));
  auto assets = Assets::start_jobs(tree.root(), synthetic.folder, std::move(jobs));
  ASSERT_TRUE(assets);
  auto received = receive_all(*assets, gpu);
  ASSERT_FALSE(received);
  // The two workers run side by side, so the panic may come before or after the failed read. The
  // failure has to be the file's in either order.
  const auto* file = std::get_if<load_failure::File>(&received.error());
  ASSERT_NE(file, nullptr) << vey_common::error::json(received.error());
  EXPECT_EQ(file->asset, named("absent-0000"));
  EXPECT_TRUE(std::holds_alternative<file_fault::Read>(file->fault));
}

TEST(AssetWorkers, AStoppedTreeLeavesTheLoadingShortOfFilesAndLaterCallsDoNothing) {
  vey_common::isolation::testing::RootTree tree("inner-app");
  FakeGpu gpu;
  SyntheticJobs synthetic;
  // Stopped before the start: the workers can still be spawned, unlike under a finished tree, but
  // they end without taking a job.
  tree.root().stop(std::chrono::seconds(5));
  auto assets = Assets::start_jobs(tree.root(), synthetic.folder, synthetic.make(8, a_body));
  ASSERT_TRUE(assets);
  // No file was sent, so what makes the channel ready is that it has closed.
  ASSERT_TRUE(assets->receiver.ready_within(kLongWait)) << "both workers end at once";
  for (int call = 0; call < 3; ++call) {
    ASSERT_TRUE(assets->install(gpu));
    const auto* loading = std::get_if<stage::Loading>(&assets->stage);
    ASSERT_NE(loading, nullptr);
    // A closed channel without a panic is no failure: the calls succeed, and the count stays at
    // the 8 files that will not come.
    EXPECT_EQ(loading->remaining, 8U);
  }
  EXPECT_FALSE(assets->all_installed());
  EXPECT_TRUE(gpu.installs.empty());
}

// A decode that runs until either worker's node is stopped, the way a long decode (a large
// compressed sky) is still running when the owner goes.
std::atomic<bool> g_decode_entered{false};
// Set as the decoder's last act, so finding it true right after the assets are gone shows that
// their destruction waited for the decode.
std::atomic<bool> g_decode_left{false};
// Filled in by the test once the assets exist, since a decoder is not told which worker runs it.
std::array<std::atomic<const vey_common::isolation::record::Node*>, kWorkers> g_worker_nodes{};
std::expected<Decoded, vey_asset::error::DecodeError> held_until_stopped(AssetName name, const ContentHash& hash,
                                                                         std::span<const std::uint8_t> bytes) {
  g_decode_entered = true;
  g_decode_entered.notify_all();
  const auto stopped = [] {
    for (const auto& node : g_worker_nodes) {
      const auto* seen = node.load();
      // An entry is null until the test has stored the node, and the decode may well begin before
      // that. Either node will do, because the decoder cannot tell which of the two workers it is
      // on.
      if (seen != nullptr && seen->effective()) return true;
    }
    return false;
  };
  while (!stopped()) std::this_thread::yield();
  // Reached only after a stop was seen, so the decode cannot end by itself while the assets are
  // alive.
  auto decoded = a_body(std::move(name), hash, bytes);
  g_decode_left = true;
  return decoded;
}

TEST(AssetWorkers, DroppingTheAssetsWaitsForTheWorkerInTheMiddleOfAFile) {
  g_decode_entered = false;
  g_decode_left = false;
  for (auto& node : g_worker_nodes) node = nullptr;
  vey_common::isolation::testing::RootTree tree("inner-app");
  SyntheticJobs synthetic;
  auto started = Assets::start_jobs(tree.root(), synthetic.folder, synthetic.make(1, held_until_stopped));
  ASSERT_TRUE(started);
  // Held in an optional so that the test can destroy the assets at a chosen point and look at the
  // flags afterwards.
  std::optional<Assets> assets(std::move(*started));
  // Must come before the reset: without the nodes the decoder would not see the stop and would
  // spin forever, and the reset would wait for it just as long.
  for (std::size_t i = 0; i < kWorkers; ++i) g_worker_nodes[i] = assets->workers[i]->node().get();
  // Waits until the worker is inside the decoder. If the assets went earlier, the worker could
  // stop before taking the job, and g_decode_left would stay false with nothing wrong.
  g_decode_entered.wait(false);
  assets.reset();
  EXPECT_TRUE(g_decode_left) << "a worker outlived its assets";
  // The pointers do not own the nodes, so they are cleared before the records they point at can
  // go.
  for (auto& node : g_worker_nodes) node = nullptr;
}

TEST(AssetWorkers, AWorkerThatCannotBeSpawnedEndsTheStartWithSpawn) {
  SyntheticJobs synthetic;
  std::optional<vey_common::isolation::testing::RootTree> tree(std::in_place, "inner-app");
  // A node whose tree has finished refuses every spawn.
  const vey_common::isolation::tree::SpawnTreeNode finished = tree->root();
  // Ends the tree while the copied node lives on, which leaves a node that can be asked to spawn
  // but whose tree has finished.
  tree.reset();
  auto assets = Assets::start_jobs(finished, synthetic.folder, synthetic.make(1, a_body));
  ASSERT_FALSE(assets);
  const auto* spawn = std::get_if<load_failure::Spawn>(&assets.error());
  ASSERT_NE(spawn, nullptr) << vey_common::error::json(assets.error());
  EXPECT_EQ(spawn->error.name, "assets-0");
}

// ---- Installing "tiny" ----

TEST(AssetInstalling, TinyInstallsOnePerCallInTheRenderersOrderOfDependence) {
  // The capture has to start before the loading, because the first kind is already installed by
  // the call that receives the last file. It is at info level, since the Error level of the other
  // tests would leave these events out.
  const CapturedOnThisThread captured(Level::Info);
  vey_common::isolation::testing::RootTree tree("inner-app");
  FakeGpu gpu;
  gpu.rock_kinds = {named("rock-a")};
  // The set as the build wrote it, full-size sky included.
  auto assets = loaded(tree.root(), built_tiny(), gpu);
  ASSERT_TRUE(assets) << vey_common::error::json(assets.error());
  while (!assets->all_installed()) {
    // loaded has already made the first install, so this loop makes the other seven and checks
    // that each call adds exactly one.
    const std::size_t before = gpu.installs.size();
    ASSERT_TRUE(assets->install(gpu));
    EXPECT_EQ(gpu.installs.size(), before + 1) << "one install per call";
  }
  using I = FakeGpu::Installed;
  // What others refer to comes first: the missile and the turret before the frigate and the
  // station, and the rock material before rock-a.
  EXPECT_EQ(gpu.installs, (std::vector<I>{{What::Kind, "missile", false, false},
                                          {What::Kind, "turret", false, false},
                                          {What::Kind, "frigate", true, true},
                                          {What::Kind, "station", true, false},
                                          {What::Sky, "", false, false},
                                          {What::Smoke, "", false, false},
                                          {What::RockMaterial, "", false, false},
                                          {What::Kind, "rock-a", false, false}}));
  // A kind's number is its place among the kinds alone. Sky, smoke and rock material take no
  // number, so rock-a is the eighth install but has number 4.
  EXPECT_EQ(assets->tables.kinds, (picture::Kinds{{named("missile"), 0}, {named("turret"), 1}, {named("frigate"), 2},
                                                  {named("station"), 3}, {named("rock-a"), 4}}));
  std::vector<std::string> installed;
  for (const std::string& line : captured.lines()) {
    const auto event = nlohmann::json::parse(line);
    if (event["fields"]["message"] == kKindInstalled) installed.push_back(event["fields"]["asset"]);
  }
  EXPECT_EQ(installed, (std::vector<std::string>{"missile", "turret", "frigate", "station", "rock-a"}));
  EXPECT_EQ(assets->field_layouts.count(named("arena")), 1U);
  // The frigate and the station are the two assets of the set that list a body.
  EXPECT_EQ(assets->tables.bodies.size(), 2U);
  ASSERT_TRUE(assets->install(gpu)) << "a call after the last install does nothing";
  EXPECT_EQ(gpu.installs.size(), 8U);
}

// The build's "tiny" with one change, installed to the end or to its failure.
std::expected<Assets, LoadFailure> install_tiny(const vey_common::isolation::tree::SpawnTreeNode& node, FakeGpu& gpu,
                                                const std::function<void(forge::AssetsFolder&)>& change) {
  auto folder = tiny_to_change();
  change(folder);
  // A failed preparation or a refused first install leaves here, because both happen in the call
  // that receives the last file. The loop below meets the refusals of later installs.
  auto assets = VEY_TRY(loaded(node, folder.path(), gpu));
  while (!assets.all_installed()) VEY_TRY(assets.install(gpu));
  return assets;
}

TEST(AssetInstalling, AModelTheSetContradictsStopsThePreparationBeforeAnyInstall) {
  struct Case {
    std::string name;
    std::function<void(forge::AssetsFolder&)> change;
    std::string missing;
  };
  const std::vector<Case> cases{
      {"a missile model without a mesh",
       [](forge::AssetsFolder& f) {
         // Works on a copy of the list and writes the manifest by hand, because the folder's own
         // list would still name the mesh. The missile's model is still referred to, but no mesh
         // is listed for it.
         auto files = f.files();
         files.erase({"missile", "mesh"});
         forge::write_text(f.path() / "manifest", forge::manifest_toml(this_build(), files));
       },
       "missile"},
      // Both a turret model and a field rock model: its first install takes the mesh.
      {"a field rock model also named as a turret",
       [](forge::AssetsFolder& f) {
         forge::BodySpec station;
         station.turrets = {forge::TurretSpec{.model = "rock-a"}};
         // Takes the place of the station's listed body, so the set now asks for the rock-a mesh
         // twice: for the turret, and again for the field's rock.
         f.add("station", "body", station.write());
         f.write_single(this_build());
       },
       "rock-a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vey_common::isolation::testing::RootTree tree("inner-app");
    FakeGpu gpu;
    auto assets = install_tiny(tree.root(), gpu, c.change);
    ASSERT_FALSE(assets);
    const auto* missing = std::get_if<load_failure::Missing>(&assets.error());
    ASSERT_NE(missing, nullptr) << vey_common::error::json(assets.error());
    EXPECT_EQ(missing->asset, named(c.missing));
    // The rock would be the last install, yet nothing before it was made either: the whole queue
    // is worked out before the GPU is asked for anything.
    EXPECT_TRUE(gpu.installs.empty());
    const Ending end = ending_of(std::move(assets.error()));
    EXPECT_EQ(vey_common::error::json(end.notice), vey_common::error::json(player_notice::AssetFailed{c.missing}));
    // The files are intact and their contents disagree, so this is the build's fault and goes into
    // a report.
    EXPECT_TRUE(end.reported);
  }
}

TEST(AssetInstalling, ARefusedInstallNamesItsAssetAndKeepsTheInstallsBefore) {
  using Error = vey_render::assets::InstallError;
  struct Case {
    std::string name;
    std::function<void(FakeGpu&)> script;
    std::string asset;
    Error error;
    // The frigate comes third after missile and turret, the station fourth, and the rock material
    // seventh after sky and smoke.
    std::size_t installs;  // asked of the GPU, the refused one included
  };
  const std::vector<Case> cases{
      {"a turret model missing", [](FakeGpu& g) { g.kind_refusals["frigate"] = Error{Error::TurretModelMissing{named("turret")}}; },
       "frigate", Error{Error::TurretModelMissing{named("turret")}}, 3},
      {"a missile model missing", [](FakeGpu& g) { g.kind_refusals["station"] = Error{Error::MissileModelMissing{named("missile")}}; },
       "station", Error{Error::MissileModelMissing{named("missile")}}, 4},
      {"the rock material missing", [](FakeGpu& g) { g.set_refusals[What::RockMaterial] = Error{Error::RockMaterialMissing{}}; },
       "rocks", Error{Error::RockMaterialMissing{}}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vey_common::isolation::testing::RootTree tree("inner-app");
    FakeGpu gpu;
    c.script(gpu);
    auto assets = install_tiny(tree.root(), gpu, [](auto&) {});
    ASSERT_FALSE(assets);
    const auto* install = std::get_if<load_failure::Install>(&assets.error());
    ASSERT_NE(install, nullptr) << vey_common::error::json(assets.error());
    // The rock material is recorded by the GPU without a name, but the failure still has to name
    // the asset it came from, "rocks".
    EXPECT_EQ(install->asset, named(c.asset));
    EXPECT_EQ(install->error, c.error);
    // The count ends with the refused install, so nothing after it was tried and those before it
    // were not undone.
    EXPECT_EQ(gpu.installs.size(), c.installs);
  }
}

}  // namespace
}  // namespace vey_client::play::assets
