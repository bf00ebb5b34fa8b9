// The renderer on the device: what its targets and views hold under the memory line, what a
// refusal at each step leaves behind, the order of its once-a-frame calls and groups, and the
// scene rows that wait for the cull kernels.
#include "vey-render/src/renderer/renderer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/markers_on.hpp"

namespace vey_render::renderer {
namespace {

// No model kind installed: the mirror's books find no kind.
const vey_render::assets::KindTables kNoTables{};

namespace vk = vey_render::vk;
using memory::Subsystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using scene::ClassId;
using scene::SceneChange;
using scene::ShipAppeared;
using scene::ShipId;
using scene::ShipMoved;
using scene::Team;

constexpr std::uint64_t kMib = 1ull << 20;
// A line of 0 bytes: every resource the memory line is asked for is refused.
constexpr vk::MemoryFigures kNothingFits{256 * kMib, 0};
constexpr pass::Size kSkyImage{8192, 4096};

using Accounts = std::array<std::uint64_t, memory::kSubsystemCount>;

// Base for the renderer tests. It makes renderers, collects the pipeline jobs they ask for, reads
// all memory accounts at once and can make the device refuse memory after a chosen number of
// resources.
class RendererTest : public vk::test::GpuMemoryTest {
 protected:
  void SetUp() override {
    GpuMemoryTest::SetUp();
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT may leave the faked figures in force, so the real ones
    // are put back here as well. The device is checked first because a setup that stopped early
    // may have made none.
    if (device_) vk::testing::real_memory_figures(*device_);
    GpuTest::TearDown();
  }

  // Takes effect on the next renderer made, so call it before make().
  void set_level(std::uint8_t level) { settings_.quality[quality::Knob::RenderScale] = quality::Level{level}; }
  // Reads every subsystem's account, so a comparison of two snapshots also catches bytes left in
  // an account the test does not name.
  [[nodiscard]] Accounts accounts() const {
    Accounts a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = memory_->counted(static_cast<Subsystem>(i));
    return a;
  }
  [[nodiscard]] Renderer make(pass::Size window = {320, 180}) {
    auto made = Renderer::make(context(), window, kSkyImage, jobs_);
    EXPECT_TRUE(made);
    return std::move(*made);
  }
  // Refuses every resource after the next `after` ones.
  void refuse_after(std::uint64_t after) { vk::testing::fake_memory_figures(*device_, kNothingFits, after); }

  // Each make appends its jobs here and nothing clears the list, so two renderers in one test
  // leave two full sets, one after the other.
  std::vector<pipeline::PipelineJob> jobs_;
};

TEST_F(RendererTest, TheTargetsAccountHoldsTheSixTargetsAtTheLevelInForceAndNothingOnceDropped) {
  struct Case {
    std::uint8_t level;
    std::uint64_t bytes;
    pass::Size size;
  };
  // The targets take 64 bytes per pixel of their own size. Level 8 keeps 1280 x 720 = 921,600
  // pixels, giving 58,982,400 bytes; level 0 halves each side to 640 x 360, a quarter of that.
  for (const Case c : {Case{8, 58'982'400, {1280, 720}}, Case{0, 14'745'600, {640, 360}}}) {
    set_level(c.level);
    {
      // Lives in a block of its own, so it is gone before the accounts are read again below.
      Renderer renderer = make({1280, 720});
      EXPECT_EQ(memory_->counted(Subsystem::Targets), c.bytes) << int(c.level);
      EXPECT_EQ(renderer.targets().size(), c.size);
      EXPECT_EQ(renderer.level(), c.level);
      EXPECT_EQ(renderer.post().bound_size(), c.size);
    }
    // Compares all accounts with zero, so whatever the passes counted for themselves must be given
    // back too, not just the targets.
    EXPECT_EQ(accounts(), Accounts{}) << int(c.level);
  }
  // Each renderer made: the sky pass's three jobs, the post pass's six, the cull pass's eleven, the
  // lights pass's fourteen, then the mesh pass's six and its impostor pass's two, then the missile
  // pass's seven, the rounds pass's one, the effects pass's seven kernels and seven draws, the trails
  // pass's nine, the smoke sprites' seven kernels and four draws, and last the overlay pass's fifteen
  // kernels and three draws; the other passes are still inert.
  std::vector<std::string_view> labels;
  for (const auto& job : jobs_) labels.push_back(job.label);
  // The order is part of the check: "assign" and "step" each occur twice, for different passes, so
  // a label alone does not identify a job. A pass that gains, loses or moves a pipeline needs its
  // change made at its own place in this list.
  const std::vector<std::string_view> one{"sky", "flare coverage", "flare", "exposure_histogram", "exposure_reduce",
                                          "bloom_prefilter_fragment", "bloom_down_fragment", "bloom_up_fragment",
                                          "tonemap_fragment", "upload_ships", "upload_placed", "cull_ships",
                                          "cull_placed", "cull_missiles", "aim", "count", "scan", "bases",
                                          "place_draws", "scatter", "clear", "occupy", "emit_engines", "emit_missiles",
                                          "emit_rounds", "emit_beams", "emit_blasts", "cut", "refine", "ties", "rank",
                                          "place", "assign", "cap", "mesh", "mesh double-sided", "mesh rock depth",
                                          "mesh rock", "mesh cap", "mesh rock cap", "quads", "dot", "upload_missiles",
                                          "upload_chains", "upload_members", "patch_missiles", "step", "sum_volleys",
                                          "latch_rounds", "rounds", "clear_ribbons", "clear_beams", "clear_blasts",
                                          "sample_ribbons", "ingest_blasts", "stop_beams", "list_effects",
                                          "effects depth resolve", "ribbons", "plumes", "thrusters", "beams",
                                          "blasts", "shields", "sweep", "admit", "assign",
                                          "step", "expand::clear", "expand::own",
                                          "expand::count", "expand::scan_top", "expand::write_keys", "tiles::tiles",
                                          "expand::shade_keys", "thin smoke", "wide smoke", "smoke half depth",
                                          "smoke composite", "label_bin", "label_lead",
                                          "label_sum", "ship_marks", "item_marks", "label_text",
                                          "volley_marks", "finish", "overlay marks", "overlay holograms",
                                          "overlay glyphs"};
  std::vector<std::string_view> both = one;
  // The loop above made two renderers, one per level, and the level must not change which jobs are
  // asked for.
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(labels, both) << "one renderer per level";
}

TEST_F(RendererTest, ARefusedMakeReleasesTheTargetsAlreadyMade) {
  refuse_after(3);  // "scene", "depth" and "resolved" are made, "planar depth" is refused
  auto refused = Renderer::make(context(), {320, 180}, kSkyImage, jobs_);
  ASSERT_FALSE(refused);
  // The error carries the size of the refused target alone: 320 x 180 pixels at 4 bytes, 230,400
  // in all. What the three earlier targets took is not part of it.
  EXPECT_EQ(refused.error(), (memory::OutOfBudget{Subsystem::Targets, quality::Bytes{320 * 180 * 4}}));
  EXPECT_EQ(accounts(), Accounts{});
}

TEST_F(RendererTest, AResizeReplacesTheTargetsAndRebindsThePostAndSkyPasses) {
  Renderer renderer = make({320, 180});
  ASSERT_TRUE(renderer.resize(context(), {200, 100}));
  EXPECT_EQ(renderer.targets().size(), (pass::Size{200, 100}));
  EXPECT_EQ(renderer.post().bound_size(), (pass::Size{200, 100}));
  // The call's number is the new width, which shows that the sky was bound to the new depth target
  // and not to the old one again.
  EXPECT_EQ(renderer.sky().log().calls().back(), (pass::Call{"rebind_depth", 200}));
  // Only the new targets are counted: the old ones were released.
  const std::uint64_t pixels = 200 * 100;
  // Two of the targets have half the width and half the height, so a quarter of the pixels.
  const std::uint64_t halves = 100 * 50;
  // 20,000 pixels at 60 bytes plus 5,000 at 16 make 1,280,000 bytes. The old 320 x 180 targets
  // alone would add 3,686,400 if they were still held.
  EXPECT_EQ(memory_->counted(Subsystem::Targets), pixels * (8 * 4 + 4 * 4 + 8 + 4) + halves * (8 + 8));
}

TEST_F(RendererTest, ARefusedResizeKeepsTheOldTargetsAndBindings) {
  // With 0 nothing new exists when the refusal comes. With 4, four new targets have been made and
  // must be released again while the old set stays in use.
  for (const std::uint64_t after : {0, 4}) {  // the first target refused, or the fifth
    Renderer renderer = make({320, 180});
    const Accounts before = accounts();
    // The address is kept because equal sizes would not prove much: a set rebuilt at the old size
    // would pass a size check but have another descriptor.
    const vk::TextureDescriptor* resolved = &renderer.targets().resolved.texture.get().descriptor();
    refuse_after(after);
    ASSERT_FALSE(renderer.resize(context(), {640, 360})) << after;
    // Restored before the checks, and above all before the next round, whose make() would
    // otherwise be refused.
    vk::testing::real_memory_figures(*device_);
    EXPECT_EQ(renderer.targets().size(), (pass::Size{320, 180}));
    EXPECT_EQ(&renderer.targets().resolved.texture.get().descriptor(), resolved) << "the same texture";
    EXPECT_EQ(renderer.post().bound_size(), (pass::Size{320, 180}));
    // A resize that goes through logs "rebind_depth" last. Here the last call is still "make", so
    // the passes were not touched before all new targets existed.
    EXPECT_EQ(renderer.sky().log().calls().back().name, "make") << "the sky keeps its depth binding";
    EXPECT_EQ(accounts(), before) << after;
  }
}

TEST_F(RendererTest, OpenViewMakesItsBuffersUnderTheirAccountsWithTiming) {
  Renderer renderer = make();
  const Accounts before = accounts();
  // Held in an optional so that the test decides when the view is released, while the renderer
  // stays alive.
  std::optional<ViewHandle> view;
  {
    auto opened = renderer.open_view(context());
    ASSERT_TRUE(opened);
    view.emplace(std::move(*opened));
  }
  EXPECT_EQ(view->view.size(), 192u);
  EXPECT_EQ(view->round_params.size(), 32u);
  EXPECT_EQ(view->cull_params.size(), 144u);
  ASSERT_TRUE(view->timing) << "lavapipe has timestamp queries";
  // Starts from the renderer's own accounts and adds what one view costs, buffer by buffer.
  // Comparing the whole array also shows when bytes are booked under the wrong subsystem.
  Accounts grown = before;
  grown[std::size_t(Subsystem::Targets)] += 192;
  grown[std::size_t(Subsystem::Mesh)] += 432 + 48 + 32 + 144;  // effect parameters and draws, round and cull parameters
  grown[std::size_t(Subsystem::Sky)] += 48 + 16;                   // "sky params" and "flare coverage"
  grown[std::size_t(Subsystem::Mesh)] += 160;                       // "sprite params"
  // The lights' shading buffers, then their working buffers with the 18.9 MB of level masks.
  grown[std::size_t(Subsystem::Mesh)] += 176 + 32 + 98304 + 2048 + 589824;
  // These seven buffers stand in the order they are made. The refusal test below meets the first,
  // 131072, after 10 resources and the last, 18874368, after 16. A size changed here has to be
  // changed there too.
  grown[std::size_t(Subsystem::Mesh)] += 131072 + 33280 + 131072 + 8192 + 8192 + 18432 + 18874368;
  // The overlay's params, items and holograms, its label params, the label arena of 64 labels and
  // the three read-back slots of the label groups.
  grown[std::size_t(Subsystem::Mesh)] += 240 + 112 + 80 + 176 + 16384 + 3 * 256;
  grown[std::size_t(Subsystem::Timing)] += 4 * timing::kResolvedSize;  // the resolve buffer and three ring slots
  // The stride comes from the renderer because it depends on the device's offset alignment; a
  // fixed number would tie this sum to one adapter.
  grown[std::size_t(Subsystem::Post)] += post::kParamSlots * renderer.post().stride() + post::kStateBytes;
  EXPECT_EQ(accounts(), grown);
  for (const pass::CallLog* log : {&renderer.effects().log(), &renderer.lights().log(), &renderer.sky().log(),
                             &renderer.sprites().log(), &renderer.mesh().log(), &renderer.post().log(),
                             &renderer.overlay().log()})
    EXPECT_EQ(log->calls().back().name, "open_view");
  // Dropping the handle alone must give back everything counted above, so no pass may keep a
  // view's buffer for itself.
  view.reset();
  EXPECT_EQ(accounts(), before);
}

TEST_F(RendererTest, ARefusalAtEachStepOfOpenViewLeavesEveryAccountAsItWas) {
  // `after` is the number of resources granted before the refusal, which makes it the position of
  // the refused buffer in the order open_view makes them. `step` only labels a failure.
  struct Case {
    const char* step;
    std::uint64_t after;
    memory::OutOfBudget error;
  };
  // One view makes 34 counted buffers, so positions run from 0 to 33. The table takes the first
  // and last of the longer runs and skips some between, such as 6 to 8 and 11 to 15. A buffer
  // added to open_view moves every later position up by one, and a changed order shows as a wrong
  // size or subsystem.
  const Case cases[] = {
      {"view", 0, {Subsystem::Targets, quality::Bytes{192}}},
      {"effect params", 1, {Subsystem::Mesh, quality::Bytes{432}}},
      {"effect draws", 2, {Subsystem::Mesh, quality::Bytes{48}}},
      {"round params", 3, {Subsystem::Mesh, quality::Bytes{32}}},
      {"cull params", 4, {Subsystem::Mesh, quality::Bytes{144}}},
      {"light params", 5, {Subsystem::Mesh, quality::Bytes{176}}},
      {"light masks", 9, {Subsystem::Mesh, quality::Bytes{589824}}},
      {"light candidates", 10, {Subsystem::Mesh, quality::Bytes{131072}}},
      {"light level masks", 16, {Subsystem::Mesh, quality::Bytes{18874368}}},
      {"sky params", 17, {Subsystem::Sky, quality::Bytes{48}}},
      {"flare coverage", 18, {Subsystem::Sky, quality::Bytes{16}}},
      {"sprite params", 19, {Subsystem::Mesh, quality::Bytes{160}}},
      // The uniform stride is the device's offset alignment: 256 bytes on every adapter we test on.
      {"post params", 20, {Subsystem::Post, quality::Bytes{post::kParamSlots * 256}}},
      {"exposure state", 21, {Subsystem::Post, quality::Bytes{post::kStateBytes}}},
      {"overlay params", 22, {Subsystem::Mesh, quality::Bytes{240}}},
      {"overlay items", 23, {Subsystem::Mesh, quality::Bytes{112}}},
      {"overlay holograms", 24, {Subsystem::Mesh, quality::Bytes{80}}},
      {"overlay label params", 25, {Subsystem::Mesh, quality::Bytes{176}}},
      {"overlay label words", 26, {Subsystem::Mesh, quality::Bytes{16384}}},
      {"first label groups slot", 27, {Subsystem::Mesh, quality::Bytes{256}}},
      {"last label groups slot", 29, {Subsystem::Mesh, quality::Bytes{256}}},
      {"timing buffer", 30, {Subsystem::Timing, quality::Bytes{timing::kResolvedSize}}},
      {"first ring slot", 31, {Subsystem::Timing, quality::Bytes{timing::kResolvedSize}}},
      {"last ring slot", 33, {Subsystem::Timing, quality::Bytes{timing::kResolvedSize}}},
  };
  // One renderer serves all cases, so anything a failed opening left behind would show in the
  // cases after it.
  Renderer renderer = make();
  const Accounts before = accounts();
  for (const Case& c : cases) {
    refuse_after(c.after);
    auto refused = renderer.open_view(context());
    // The figures go back before the checks, so a failed ASSERT does not leave the device refusing
    // memory.
    vk::testing::real_memory_figures(*device_);
    ASSERT_FALSE(refused) << c.step;
    EXPECT_EQ(refused.error(), c.error) << c.step;
    // The later the step, the more there is to undo: at "last ring slot", 33 buffers have been
    // made and all must be released.
    EXPECT_EQ(accounts(), before) << c.step;
  }
  EXPECT_TRUE(renderer.open_view(context())) << "nothing of the refused openings is left in the way";
}

// A scene, its quality and look, and requests on it, as the frame hands them over.
struct Frame {
  quality::Quality quality = quality::Quality::highest();
  quality::Tuning tuning = quality::Tuning::defaults();

  // The request holds the addresses of the view, the scene, `q` and this object's tuning, so all
  // of them must outlive it; do not pass a temporary. The quality is a separate argument so that
  // requests of one frame can differ in it.
  pass::ViewRequest request(ViewHandle& view, scene::SceneHandle& scene, const quality::Quality& q) const {
    return pass::ViewRequest{view::CameraPose{1, 10.0f, {0, 0, 0}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f},
                       {},
                       &view,
                       &scene,
                       &q,
                       &tuning,
                       {0, 0},
                       {320, 180},
                       view::RenderTime{40, 0.25f}};
  }
};

TEST_F(RendererTest, PrepareWithoutRequestsSkipsTheMeshPassButPreparesTheOthers) {
  Renderer renderer = make();
  ASSERT_TRUE(renderer.prepare(context(), {}));
  // The "grow_visible" entry comes from prepare, which still sees to the table of visible rows
  // when there is no request. What is left out is the mesh pass's own "prepare".
  EXPECT_THAT(renderer.mesh().log().names(), ElementsAre("make", "grow_visible"));
  // The demand read back from earlier frames is drained before the cull pass prepares, and this
  // happens without any request.
  EXPECT_THAT(renderer.cull().log().names(), ElementsAre("make", "drain_demand", "prepare"));
  EXPECT_THAT(renderer.effects().log().names(), ElementsAre("make", "prepare"));
  EXPECT_THAT(renderer.sprites().log().names(), ElementsAre("make", "prepare"));
  EXPECT_THAT(renderer.overlay().log().names(), ElementsAre("make", "prepare"));
}

TEST_F(RendererTest, PrepareTakesTheHighestResidencyAndTheLargestNeedAmongTheRequests) {
  Renderer renderer = make();
  auto view = renderer.open_view(context());
  ASSERT_TRUE(view);
  Frame frame;
  quality::Quality low = frame.quality;
  low[quality::Knob::Residency] = quality::Level{1};
  quality::Quality high = frame.quality;
  high[quality::Knob::Residency] = quality::Level{2};
  scene::SceneHandle small;
  // Each pair is a kind and its number of instances: this scene needs 5, the next one 4 + 3 + 2 =
  // 9 with its missiles.
  small.instances = {{0, 5}};
  scene::SceneHandle large;
  large.instances = {{0, 4}, {1, 3}};
  large.missile_instances = {{2, 2}};
  // The larger request stands in the middle, so taking just the first or the last request would
  // give residency 1 and a need of 5, and the test would fail.
  const std::array requests{frame.request(*view, small, low), frame.request(*view, large, high),
                            frame.request(*view, small, low)};
  ASSERT_TRUE(renderer.prepare(context(), requests));
  // Calls 0 and 1 are "make" and "open_view", so 2 is the first one prepare logs. Its number is
  // the higher of the residency levels 1 and 2.
  EXPECT_EQ(renderer.mesh().log().calls()[2], (pass::Call{"prepare", 2}));
  // The need is the largest of 5, 9 and 5, not their sum of 19. The effects pass, in contrast, is
  // told the number of requests, 3.
  EXPECT_EQ(renderer.cull().log().calls().back(), (pass::Call{"prepare", 9}));
  EXPECT_EQ(renderer.effects().log().calls().back(), (pass::Call{"prepare", 3}));
  // "visible" grows to the largest need's entries: without an installed kind every instance is
  // the fallback's (two rows, a tier and its cross-fade partner), kinds beyond the tables none.
  const auto& calls = renderer.mesh().log().calls();
  // Guards the index calls.size() - 2 below, which would wrap around on a shorter log.
  ASSERT_GE(calls.size(), 2u);
  // The 10 comes from the small scene: 5 instances of kind 0 at two rows each. The large one has
  // more instances but only 4 of kind 0, so 8 rows, as its kinds 1 and 2 lie beyond the tables.
  // The scene that decides this size need not be the one that decides the cull need.
  EXPECT_EQ(calls[calls.size() - 2], (pass::Call{"grow_visible", 10}));
  EXPECT_EQ(calls.back().name, "bind") << "the new table is bound";
  EXPECT_EQ(renderer.mesh().visible().size(), 10 * mesh::kVisibleRowBytes);
  EXPECT_GE(renderer.mesh().row_limit(), 1u << 20) << "every adapter we run on binds 128 MiB of storage";
}

// Adds a renderer with one open view and a command log, for tests that record a frame's uploads
// and look at the recorded commands or at the buffers afterwards.
class UploadTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    if (HasFatalFailure()) return;
    renderer_.emplace(make());
    auto view = renderer_->open_view(context());
    ASSERT_TRUE(view);
    view_.emplace(std::move(*view));
    log_ = std::make_shared<vk::testing::CommandLog>();
  }
  void TearDown() override {
    // Detaches the log first, in case a test ended while it was still attached, so that nothing in
    // the teardown is recorded.
    if (device_) vk::testing::log_commands(*device_, nullptr);
    // The view goes before the renderer that opened it, and both go before the base class takes
    // down the device.
    view_.reset();
    renderer_.reset();
    RendererTest::TearDown();
  }

  // Records one upload of `plan` and submits it; the lines it recorded.
  std::vector<std::string> upload(const pass::FramePlan& plan, const cull::ReadyKernels* kernels) {
    log_->entries.clear();
    vk::testing::log_commands(*device_, log_);
    auto encoder = device_->create_command_encoder("frame");
    EXPECT_TRUE(renderer_->upload(context(), encoder, kernels, plan));
    device_->queue().submit(encoder.finish());
    // Waits for the GPU, so a test may read the written buffers as soon as this returns.
    device_->poll(vk::Wait::yes);
    vk::testing::log_commands(*device_, nullptr);
    return log_->lines();
  }

  std::optional<Renderer> renderer_;
  std::optional<ViewHandle> view_;
  std::shared_ptr<vk::testing::CommandLog> log_;
  Frame frame_;
};

TEST_F(UploadTest, EachSceneGetsMirrorAndEffectsAndOnlyAOneWithADrawnViewGetsTrails) {
  scene::SceneHandle drawn;
  scene::SceneHandle undrawn;
  // Only the first scene gets this request. The second has a null one in the plan, which is how a
  // scene that is not drawn this frame is marked.
  const pass::ViewRequest request = frame_.request(*view_, drawn, frame_.quality);
  pass::FramePlan plan;
  plan.scenes = {pass::FrameScene{&drawn, &frame_.tuning.effects, {40, 0.5f}, &request, {0, 0, 320, 180}},
                 pass::FrameScene{&undrawn, &frame_.tuning.effects, {41, 0.0f}, nullptr, {}}};
  // "SceneUploads" comes once, ahead of the scenes. Then each scene has its groups in turn:
  // Mirror, Effects and Trails for the drawn one, Mirror and Effects for the other. Each push is
  // followed directly by its pop because the handles hold no scene.
  EXPECT_THAT(upload(plan, nullptr),
              ElementsAre("push_debug_group SceneUploads", "pop_debug_group", "push_debug_group Mirror",
                          "pop_debug_group", "push_debug_group Effects", "pop_debug_group", "push_debug_group Trails",
                          "pop_debug_group", "push_debug_group Mirror", "pop_debug_group", "push_debug_group Effects",
                          "pop_debug_group"));
  // Handles without a scene hold no mirror: the missile pass records nothing for them.
  EXPECT_THAT(renderer_->missiles().log().calls(), ElementsAre(pass::Call{"make", 0}));
  EXPECT_THAT(renderer_->trails().log().calls(), ElementsAre(pass::Call{"make", 0})) << "nor the trails pass";
}

// Ships differ only in their id here. The result of ShipId::make is dereferenced unchecked, so
// pass an id it accepts.
SceneChange appeared(std::uint64_t id) {
  return ShipAppeared{{*ShipId::make(id), ClassId{0}, Team::Bravo, vey_protocol::owner::Station{},
                       *vey_protocol::NonZeroU16::make(1)}};
}
// The motion segment starts at the same tick as the change. Only x varies between calls, so each
// move gives a row with bytes of its own, which the search at the end of the next test relies on.
SceneChange moved(std::uint64_t id, std::uint64_t tick, int x) {
  vey_shader_common::MotionSegment s{};
  s.orientation.largest = 3;
  s.position = {x, 64, -64};
  return ShipMoved{*ShipId::make(id), tick, {tick, s}};
}

TEST_F(UploadTest, RowsAppliedWhileTheCullKernelsAreHeldBackReachTheTableOnceTheyAreBuiltAlsoAcrossAGrowth) {
  // The lookup finds no kind for any name, so the scene runs without installed models.
  auto opened = scene::Scene::open(
      context(), nullptr, [](const vey_protocol::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
      renderer::scene_parts());
  ASSERT_TRUE(opened);
  scene::SceneHandle handle(std::move(*opened));
  const auto apply = [&](std::uint64_t tick, scene::SceneChanges changes) {
    ASSERT_TRUE(scene::apply(handle, context(), static_cast<std::uint32_t>(tick), 0.0f, changes, {}, kNoTables));
  };
  // Ship 1's move arrives together with the ship itself and leaves nothing waiting: after the
  // second apply, the one pending row is ship 2's.
  apply(10, {appeared(1), appeared(2), moved(1, 10, 100)});
  apply(11, {moved(2, 11, 300)});
  ASSERT_EQ(handle.pending.ships.size(), 1u) << "ship 2's row waits";

  const pass::ViewRequest request = frame_.request(*view_, handle, frame_.quality);
  pass::FramePlan plan;
  plan.scenes = {pass::FrameScene{&handle, &frame_.tuning.effects, {12, 0.0f}, &request, {0, 0, 320, 180}}};
  // The renderer's own cull jobs, built one at a time as a single build worker would.
  const pipeline::PipelineContext builder{*device_, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
  // These point into jobs_, so no further renderer may be made while they are in use: growing the
  // vector could move the jobs.
  std::vector<pipeline::PipelineJob*> cull_jobs;
  for (auto& job : jobs_) {
    // Picks the cull jobs by label, since jobs_ holds those of all passes. The count checked below
    // would be off if another pass used a cull label or if a kernel had no job.
    if (std::ranges::find(kernels::KernelSet<cull::Kernel>::kEntryPoints, job.label) !=
        kernels::KernelSet<cull::Kernel>::kEntryPoints.end()) {
      cull_jobs.push_back(&job);
    }
  }
  ASSERT_EQ(cull_jobs.size(), 11u);
  for (std::size_t built = 0; built < cull_jobs.size(); ++built) {
    // The set of kernels is handed out only when complete: with 10 of 11 built there is still
    // none.
    ASSERT_FALSE(renderer_->cull().kernels()) << built << " of 11 built";
    // Uploads without kernels on every round, to show that a frame drawn too early does not drop
    // the rows that wait.
    std::ignore = upload(plan, nullptr);
    // Halfway through the builds, the table is replaced while a row is still waiting for the old
    // one. Ship 2's row must get into the new table by way of the growth.
    if (built == 5) {
      // A third ship grows the table to four rows, which it writes whole; then ship 1 moves again.
      apply(12, {appeared(3), moved(3, 12, 500)});
      EXPECT_TRUE(handle.pending.ships.empty()) << "the new table holds every row";
      // The growth left nothing pending, so this move gives the remaining rounds a row to hold
      // back. It is also the one row that only the upload with kernels can bring to the table.
      apply(13, {moved(1, 13, 700)});
    }
    // In rounds 0 to 4 the waiting row is ship 2's, from round 5 on ship 1's.
    EXPECT_FALSE(handle.pending.ships.empty()) << built;
    auto made = cull_jobs[built]->build(builder);
    // Setting the slot publishes the finished pipeline to the renderer, which shares the slot with
    // its job; kernels() looks there.
    std::get<pipeline::ComputeSlot>(cull_jobs[built]->slot)->set(std::get<vk::ComputePipeline>(std::move(made)));
  }
  const auto ready = renderer_->cull().kernels();
  ASSERT_TRUE(ready);
  // The first upload with the full set of kernels, and it has to clear everything pending in one
  // go.
  std::ignore = upload(plan, &*ready);
  EXPECT_TRUE(handle.pending.empty());

  const auto& table = handle.scene()->ship_table().get();
  // Three ships take a table of four rows, so one row belongs to no ship.
  ASSERT_EQ(table.size(), 4u * sizeof(vey_shader_common::ShipRow));
  // Reads a copy of the table, made by the GPU after the upload above has finished.
  const auto bytes = read(vk::test::storage_copy(*device_, table), 0, table.size());
  for (std::uint64_t id : {1u, 2u, 3u}) {
    const auto row = handle.ship_row(*ShipId::make(id));
    ASSERT_TRUE(row) << id;
    vey_shader_common::ShipRow on_gpu{};
    bool found = false;
    // Looks through all four rows, because which slot a ship was given is not what this test
    // fixes.
    for (std::size_t slot = 0; slot < 4 && !found; ++slot) {
      std::memcpy(&on_gpu, bytes.data() + slot * sizeof on_gpu, sizeof on_gpu);
      // Compares the whole row byte by byte, so an outdated one does not count: ship 1 must be
      // found with x = 700 from tick 13, not with the 100 it began with.
      found = std::memcmp(&on_gpu, &*row, sizeof on_gpu) == 0;
    }
    EXPECT_TRUE(found) << "ship " << id << "'s newest row is in the table";
  }
}

TEST_F(RendererTest, RockKindsStopAtTheFirstNameWithoutAnInstalledKind) {
  const auto rock = vey_protocol::AssetName::make("rock-a").value();
  const auto other = vey_protocol::AssetName::make("rock-b").value();
  // The known name comes both before and after the unknown one, so a lookup that skipped the gap
  // or looked only at the first name would not pass.
  const std::array names{rock, other, rock};
  auto only_a = [&](const vey_protocol::AssetName& n) -> std::optional<vey_render::scene::KindId> {
    return n == rock ? std::optional<scene::KindId>(7) : std::nullopt;
  };
  const auto missing = renderer::rock_kinds(names, only_a);
  ASSERT_FALSE(missing);
  // The error names the missing kind, and the id already found for the first name is not handed
  // out: the result is all kinds or none.
  EXPECT_EQ(missing.error(), (OpenSceneError{OpenSceneError::RockKindMissing{other}}));
  // A name given twice yields its id twice: the result keeps one entry per name, in order, and
  // does not merge duplicates.
  const std::array twice{rock, rock};
  EXPECT_EQ(rock_kinds(twice, only_a), (std::vector<vey_render::scene::KindId>{7, 7}));
  // No kind is installed in a fresh renderer.
  renderer::Renderer renderer = make();
  // The member looks names up among the renderer's own installed kinds, so here it stops at the
  // very first name.
  const auto none = renderer.rock_kinds(names);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), (OpenSceneError{OpenSceneError::RockKindMissing{rock}}));
  // An empty list of names is no error, even with no kind installed: there is nothing to miss, and
  // the result is empty.
  EXPECT_EQ(renderer.rock_kinds({}), std::vector<vey_render::scene::KindId>{});
}

}  // namespace
}  // namespace vey_render::renderer
