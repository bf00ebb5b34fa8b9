// The overlay pass on the device: what `make` builds, how its shared buffers grow, and the
// `finish` kernel run through a compute pass with the pass's four groups against a model of its
// draw records.
#include "vey-render/src/overlay/pass.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/overlay/kept/scene_overlays.hpp"
#include "vey-render/src/overlay/records.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/overlay_pass.hpp"

namespace vey_render::overlay {
namespace {

namespace vk = vey_render::vk;
namespace vsc = vey_shader_common;

// The first factor is 64-bit so that the whole product, and multiples such as 8 * kGib, are worked
// out in 64 bits; 8 GiB would not fit in 32.
constexpr std::uint64_t kGib = 1024ull * 1024 * 1024;

using testing::OverlayPassTest;

// Pins the sizes of a pass that has not grown yet; the byte counts below all follow from 64 marks,
// so a change to the starting capacity moves several of them together.
TEST_F(OverlayPassTest, MakeHoldsSixBuffersAndQueuesEightKernelsThenThreeDraws) {
  // The glyph unit depends on the device's storage offset alignment, so the expected sizes are
  // worked out from the limit at run time and not written as constants.
  const std::uint64_t alignment = device_->limits()[vk::Limit::min_storage_buffer_offset_alignment];
  const Units units = Units::of(alignment);
  EXPECT_EQ(pass_->units().list, units.list);
  EXPECT_EQ(pass_->mark_capacity(), 64u);
  // 64 marks of 64 bytes make 4096; the lists are 8 runs of 64 four-byte entries, 8 * 64 * 4 =
  // 2048; the counts are 9 words, 36 bytes; the draws are 10 records of 5 words, 200 bytes.
  EXPECT_EQ(pass_->marks().size(), 4096u);
  EXPECT_EQ(pass_->lists().size(), 2048u);
  EXPECT_EQ(pass_->counts().size(), 36u);
  EXPECT_EQ(pass_->draws().size(), 200u);
  // 128 quads of six 4-byte indices, 3072 bytes. 128 is the largest list's quad count, 2^7, so the
  // last list's draw of 6 << 7 = 768 indices just fits.
  EXPECT_EQ(pass_->quads().size(), 128u * 6u * 4u);
  // Two sections, boxes and glyphs, start at one glyph unit each, with 64 bytes a quad.
  EXPECT_EQ(pass_->glyph_quads().size(), 2u * units.glyph * 64u);
  EXPECT_TRUE(pass_->atlas_sampler().valid());
  // The default surface stores sRGB.
  EXPECT_TRUE(pass_->stores_srgb());

  // Stops the test on a wrong count, because the checks below index up to jobs_[10].
  ASSERT_EQ(jobs_.size(), 11u);
  // The jobs stand in the order of the kernel entry points, 0 to 7, and the three draw pipelines
  // follow them.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(jobs_[i].label, kernels::KernelSet<Kernel>::kEntryPoints[i]);
  }
  EXPECT_EQ(jobs_[8].label, kMarksPipeline);
  EXPECT_EQ(jobs_[9].label, kHologramsPipeline);
  EXPECT_EQ(jobs_[10].label, kGlyphsPipeline);
}

// Settles the jobs one at a time and reads ready() before each, so it is seen false with 0 to 10
// pipelines built and true only after the last. This needs jobs whose slots are still unsettled on
// entry.
TEST_F(OverlayPassTest, NotReadyUntilTheEleventhPipelineIsBuilt) {
  // One ModuleSlots is shared by all eleven builds, since the same context is handed to each job.
  const pipeline::PipelineContext built{*device_, std::make_shared<pipeline::ModuleSlots>(), std::nullopt};
  // Built in reverse, so that the last one in is the first kernel.
  for (std::size_t i = jobs_.size(); i-- > 0;) {
    EXPECT_FALSE(pass_->ready()) << "with " << jobs_.size() - 1 - i << " built";
    // Building only yields the pipeline; settling it into the job's slot is what the pass sees
    // through ready().
    pipeline::settle(jobs_[i].slot, jobs_[i].build(built));
  }
  EXPECT_TRUE(pass_->ready());
}

// Grows once to a need above the starting capacity, then asks for less, and compares each size
// with the same rounding functions of Units that give the capacities.
TEST_F(OverlayPassTest, GrowthRaisesCapacitiesToWholeUnitsAndNeverShrinks) {
  const Units units = pass_->units();
  const Need sixty_five = Need::of_view(65, 2, 4);
  ASSERT_TRUE(pass_->grow(context(), sixty_five));
  // With of_view(65, 2, 4), the first argument gives 14 * 65 = 910 marks, the third 9 * 4 = 36 and
  // the second 2, so 948 in all before rounding by the unit.
  const std::uint64_t capacity = units.mark_capacity(910 + 9 * 4 + 2);
  EXPECT_EQ(pass_->mark_capacity(), capacity);
  EXPECT_EQ(pass_->marks().size(), capacity * 64);
  EXPECT_EQ(pass_->lists().size(), 8 * capacity * 4);
  const GlyphSections sections = pass_->glyph_sections();
  EXPECT_EQ(sections.boxes, units.glyph_section(65));
  // The glyph need is 24 for each of the 65 and 8 for each of the 2: 1560 + 16 = 1576 quads,
  // rounded separately from the boxes because each section is sized on its own.
  EXPECT_EQ(sections.glyphs, units.glyph_section(24 * 65 + 8 * 2));
  EXPECT_EQ(pass_->glyph_quads().size(), (sections.boxes + sections.glyphs) * 64);

  // A need below the current capacity is a success that changes nothing, not an error, so a caller
  // may ask each time without comparing first.
  ASSERT_TRUE(pass_->grow(context(), Need::of_view(1, 0, 0)));
  EXPECT_EQ(pass_->mark_capacity(), capacity);
  EXPECT_EQ(pass_->glyph_sections().glyphs, sections.glyphs);
}

// Checks that a failed grow leaves the pass usable: capacities and buffer sizes must still agree
// with each other, at the values the pass started with.
TEST_F(OverlayPassTest, ARefusedGrowthKeepsTheOldBuffersAndCapacities) {
  // The figures are faked before memory_ is made again, because Memory::of takes them from the
  // device; in the other order the new Memory would still hold the real ones.
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{8 * kGib, 8 * kGib});
  memory_.emplace(memory::Memory::of(*device_));
  // At the 14 marks a row of the growth test, 100000 rows need 1400000 marks, about 90 MB at 64
  // bytes each for the marks buffer alone.
  const auto refused = pass_->grow(context(), Need::of_view(100000, 0, 0));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().subsystem, memory::Subsystem::Mesh);
  EXPECT_EQ(pass_->mark_capacity(), 64u);
  EXPECT_EQ(pass_->marks().size(), 4096u);
  EXPECT_EQ(pass_->lists().size(), 2048u);
}

// `finish` through the pass's four groups: list i draws min(capacity, its count) instances of
// 2^i quads; with labels on, the glyph sections draw min(section, counter) quads of 6 vertices.
TEST_F(OverlayPassTest, FinishWritesTheDrawRecordsOfTheCounts) {
  // The finish kernel is taken from ready() further down and dereferenced, so the pipelines have
  // to be built before the pass is recorded.
  test::build_jobs(*device_, jobs_);
  ASSERT_TRUE(pass_->ready());
  auto& d = *device_;
  using namespace vk::BufferUsage;
  // These buffers only fill binding places. Nothing is written to them, as the expected records
  // depend on the counts, the two parameter blocks and the glyph counters alone.
  const auto small = [&](const char* label) { return d.create_buffer({label, 256, kStorage}); };
  auto view = d.create_buffer({"view", 192, kUniform});
  auto params = d.create_buffer({"overlay params", 240, kUniform | kCopyDst});
  auto label_params = d.create_buffer({"overlay label params", 176, kUniform | kCopyDst});
  auto words = d.create_buffer({"overlay label words", 16384, kStorage | kCopyDst});
  auto items = small("items"), shapes = small("shapes"), classes = small("classes");
  auto ships = small("ships"), chains = small("chains"), sums = small("sums");
  auto decisions = small("decisions"), poses = small("poses"), kinds = small("kinds");

  const std::uint64_t capacity = pass_->mark_capacity();
  // Word 0 is outside the eight lists, and its 99 would show up in a record if the kernel were off
  // by one. Words 1 to 8 cover zero, below, exactly at, one above and far above the starting
  // capacity of 64: the instances come out as 1, 0, 5, 64, 64, 64, 3 and 7.
  const std::array<std::uint32_t, 9> counts{99, 1, 0, 5, 64, 65, 200, 3, 7};
  d.queue().write_buffer(pass_->counts(), 0, std::as_bytes(std::span(counts)));
  OverlayParams p;
  // The kernel clamps to the capacity in the parameters, so this has to be the capacity the pass's
  // own buffers have.
  p.mark_capacity = std::uint32_t(capacity);
  d.queue().write_buffer(params, 0, std::as_bytes(std::span(&p, 1)));
  // r is a word index into the label words, the place of the two glyph counters; it is multiplied
  // by 4 below to give a byte offset.
  auto [layout, r] = vsc::LabelParams::layout(64, vsc::vec4(0, 0, 128, 128), 0, 0, 0);
  std::array<std::uint32_t, 44> label_words{};
  // The layout is copied into 44 plain words (176 bytes) so that single fields can be set by
  // index. The three changes must come after the copy, which would otherwise overwrite them.
  std::memcpy(label_words.data(), &layout, 176);
  label_words[14] = 1;   // flags: labels on
  label_words[16] = 4;   // box quads
  label_words[17] = 12;  // text quads
  d.queue().write_buffer(label_params, 0, std::as_bytes(std::span(label_words)));
  // One counter lies above its section and one below: 9 boxes against 4 quads is cut to 4, while 5
  // glyphs against 12 stays 5.
  const std::array<std::uint32_t, 2> glyph_counters{9, 5};
  d.queue().write_buffer(words, std::uint64_t{r} * 4, std::as_bytes(std::span(glyph_counters)));

  const auto& l = pass_->layouts();
  using binding::whole;
  // The entries carry no binding numbers, so their order in the list is what ties each buffer to
  // its place in the layout. The same holds for the three groups below.
  const auto g0 = binding::group(d, "overlay view", l.view,
                                 {whole(view), whole(params), whole(items), whole(shapes), whole(classes),
                                  whole(pass_->marks()), whole(pass_->lists()), whole(pass_->counts()), whole(pass_->draws())});
  const auto g1 = binding::group(d, "overlay scene", l.scene, {whole(ships), whole(chains), whole(sums)});
  const auto g2 = binding::group(d, "overlay cull", l.cull, {whole(decisions), whole(poses), whole(kinds)});
  const auto g3 = binding::group(d, "overlay labels", l.labels, {whole(label_params), whole(words), whole(pass_->glyph_quads())});
  auto encoder = d.create_command_encoder("overlay");
  auto compute = encoder.begin_compute_pass("overlay");
  compute.set_pipeline((*pass_->kernels().ready())[Kernel::finish]);
  // The groups are bound as sets 0 to 3 in list order, with set counting up in step.
  for (std::uint32_t set = 0; const auto* g : {&g0, &g1, &g2, &g3}) compute.set_bind_group(set++, *g);
  compute.dispatch(1);
  compute.end();
  d.queue().submit(encoder.finish());

  // The 200 bytes of draws are read back as 50 words: ten records of 5, the eight lists first and
  // then boxes and glyphs.
  const auto draws = read_words(vk::test::storage_copy(d, pass_->draws()), 50);
  for (std::uint32_t i = 0; i < 8; ++i) {
    // An indexed draw record is index count, instance count, first index, vertex offset and first
    // instance. List i has 6 << i indices, six for each of its 2^i quads, so list 3 draws 48.
    const std::array<std::uint32_t, 5> want{6u << i, std::min<std::uint32_t>(std::uint32_t(capacity), counts[1 + i]), 0, 0, 0};
    for (std::uint32_t w = 0; w < 5; ++w) EXPECT_EQ(draws[i * 5 + w], want[w]) << "record " << i << " word " << w;
  }
  // Record 8 starts at word 40 and record 9 at word 45. Both draw one quad of 6 vertices, with the
  // quads counted as instances.
  EXPECT_EQ(draws[40], 6u);
  EXPECT_EQ(draws[41], 4u);  // 9 boxes counted, 4 fit
  EXPECT_EQ(draws[45], 6u);
  EXPECT_EQ(draws[46], 5u);
}

// A view's items are rebuilt each frame and uploaded into "overlay items", which grows to exactly
// the rows needed (one at least) and never shrinks.
TEST_F(OverlayPassTest, AViewsItemsAreUploadedIntoExactlyTheRowsTheyNeed) {
  // The lookup from asset name to kind answers nothing, so the scene opens without any models; the
  // dots need none.
  auto opened = scene::Scene::open(
      context(), nullptr, [](const vey_protocol::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
      renderer::scene_parts());
  ASSERT_TRUE(opened);
  // A reference into opened, so opened has to outlive each use of the scene.
  scene::Scene& scene = *opened;
  auto view = pass_->open_view(context());
  ASSERT_TRUE(view);
  // A fresh view already holds one row of 112 bytes (28 words), so there is something to bind
  // before any entry exists.
  EXPECT_EQ(view->items.size(), 112u);
  // Places are whole numbers at 128 to the metre: the dots stand 1 m apart, 10 m away along
  // negative z.
  const auto dots = [](int n) {
    Overlays o;
    for (int i = 0; i < n; ++i) {
      o.entries.push_back(Overlay{target::Fixed{{128 * i, 0, -1280}}, entry::Dot{Style{0xFFFFFFFFu, 1.0f}, 6.0f, {}}});
    }
    return o;
  };
  struct Case {
    int entries;
    std::uint64_t rows;  // of the buffer afterwards
  };
  // The cases run in this order on one view: 3 rows are allotted, 2 entries keep them, 5 entries
  // grow to exactly 5, and 0 entries keep 5 while the item count drops to 0. That is why
  // item_count, and not the buffer size, tells how many rows are current.
  for (const Case& c : {Case{3, 3}, Case{2, 3}, Case{5, 5}, Case{0, 5}}) {
    ASSERT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), dots(c.entries)));
    ASSERT_TRUE(pass_->prepare_view(context(), scene, {10, 0.0f}, *view));
    EXPECT_EQ(view->item_count, std::uint32_t(c.entries)) << c.entries;
    EXPECT_EQ(view->items.size(), c.rows * 112) << c.entries;
  }
  // The rows of the last non-empty frame: a dot (item kind 6) at each fixed place (anchor kind 2).
  ASSERT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), dots(2)));
  ASSERT_TRUE(pass_->prepare_view(context(), scene, {10, 0.0f}, *view));
  const auto words = read_words(vk::test::storage_copy(*device_, view->items.get()), 2 * 28);
  for (std::uint32_t i = 0; i < 2; ++i) {
    // The coordinates are signed but are read back as unsigned words, so they are cast before
    // comparing; -1280 would otherwise appear as a huge positive number.
    EXPECT_EQ(std::int32_t(words[i * 28]), std::int32_t(128 * i));
    EXPECT_EQ(std::int32_t(words[i * 28 + 2]), -1280);
    EXPECT_EQ(words[i * 28 + 3], 2u) << "a fixed anchor";
    EXPECT_EQ(words[i * 28 + 19], 6u) << "a dot";
  }
}


// At a pixel scale of 2 the label layout and the marks share overlay pixels: a ship at the centre
// of a 256-pixel target stands at (64, 64) in the label records, in cell 3 of a grid laid 32 px
// beyond the view's 128 overlay pixels, and the glyph pass draws without a validation message.
TEST_F(OverlayPassTest, AtPixelScaleTwoTheLabelsStandInOverlayPixels) {
  // Record draws with the built pipelines, so they have to be ready before it is called.
  test::build_jobs(*device_, jobs_);
  ASSERT_TRUE(pass_->ready());
  auto& d = *device_;
  namespace proto = vey_protocol;
  auto opened = scene::Scene::open(
      context(), nullptr, [](const proto::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
      renderer::scene_parts());
  ASSERT_TRUE(opened);
  scene::Scene& scene = *opened;
  vsc::MotionSegment still{};
  // round gives an optional; the unit quaternion (0, 0, 0, 1) has a rounded form, so it is
  // dereferenced without a check.
  still.orientation = *vsc::Orientation::round(vsc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  still.position = {0, 0, -1280};
  const proto::ShipId ship = *proto::ShipId::make(1);
  // The ship appears before it is moved, and its motion segment is stamped 10, the same time that
  // apply and prepare_view are given.
  scene::SceneChanges changes{
      scene::ShipAppeared{{ship, proto::ClassId{0}, proto::Team::Alpha, proto::owner::Player{*proto::PlayerId::make(1)},
                           *proto::NonZeroU16::make(7)}},
      scene::ShipMoved{ship, 10, {10, still}}};
  scene::PendingRows pending;
  ASSERT_TRUE(scene.apply(context(), 10, 0.0f, changes, pending, {}, vey_render::assets::KindTables{}));
  ASSERT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), Overlays{}));

  auto view = pass_->open_view(context());
  ASSERT_TRUE(view);
  constexpr std::uint32_t kTarget = 256;
  constexpr float kScale = 2.0f;
  ASSERT_TRUE(pass_->prepare_view(context(), scene, {10, 0.0f}, *view));
  vey_render::labels::LabelFrame label_frame;
  label_frame.join_distance = 16.0f;
  label_frame.hold_distance = 24.0f;
  label_frame.frame_time = 0.02f;
  label_frame.ship_names_shown = true;
  // The label layout works in overlay pixels, so it is given 256 / 2 = 128 a side, while the view
  // record and the frame's rectangles below stay in target pixels.
  const float side = float(kTarget) / kScale;
  // The labels are prepared after prepare_view and before record, which draws from the same view.
  ASSERT_TRUE(view->labels.prepare(context(), scene, &label_frame, {0, 0, side, side}));

  using namespace vk::BufferUsage;
  const vsc::View record = vsc::View::make({0, 0, 0}, vsc::vec4(0, 0, 0, 1), 10, 0.0f, std::numbers::pi_v<float> / 2.0f,
                                           float(kTarget), float(kTarget), 0.5f);
  auto view_uniform = d.create_buffer({"view", 192, kUniform | kCopyDst});
  d.queue().write_buffer(view_uniform, 0, std::as_bytes(std::span(&record, 1)));
  // No cull pass runs here, so its results are written by hand. The pose repeats the ship's scene
  // place in metres: -1280 / 128 = -10.
  const std::array<std::uint32_t, 5> decision{1, 0, 0, 0, 0};
  const std::array<float, 8> pose{0, 0, -10, 1, 0, 0, 0, 1};
  auto decisions = d.create_buffer({"cull decisions", 32, kStorage | kCopyDst});
  auto poses = d.create_buffer({"cull poses", 32, kStorage | kCopyDst});
  auto kinds = d.create_buffer({"kinds", 64, kStorage | kCopyDst});
  d.queue().write_buffer(decisions, 0, std::as_bytes(std::span(decision)));
  d.queue().write_buffer(poses, 0, std::as_bytes(std::span(pose)));
  // The ship's GPU row as the cull pass would upload it: live, owner 1, class 0.
  std::array<std::uint32_t, 28> ship_row{};
  ship_row[23] = 1;
  ship_row[27] = 1u << 17;
  // Row 0 is 28 words, 112 bytes; the write below would run past the table if it were smaller.
  ASSERT_GE(scene.ship_table().size(), sizeof(ship_row));
  d.queue().write_buffer(scene.ship_table().get(), 0, std::as_bytes(std::span(ship_row)));
  namespace usage = vk::TextureUsage;
  auto depth = d.create_texture({"depth", {kTarget, kTarget, 1}, 1, 4, vk::TextureDimension::D2, vk::TextureFormat::Depth32Float,
                                 usage::kRenderAttachment | usage::kTextureBinding});
  auto colour = d.create_texture({"colour", {kTarget, kTarget, 1}, 1, 1, vk::TextureDimension::D2,
                                  context().surface_format, usage::kRenderAttachment});
  auto atlas = d.create_texture({"atlas", {4, 4, 1}, 1, 1, vk::TextureDimension::D2, vk::TextureFormat::Rgba8Unorm,
                                 usage::kTextureBinding | usage::kCopyDst});
  auto encoder = d.create_command_encoder("overlay");
  // These passes draw nothing. Their clear and store give both targets known contents before the
  // overlay is recorded over them.
  encoder.begin_render_pass({"clear colour", {{colour, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {}}}, std::nullopt,
                             std::nullopt})
      .end();
  encoder.begin_render_pass({"clear depth", {},
                             vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f},
                             std::nullopt})
      .end();
  // The frame gets the scale of 2 next to rectangles of 256 target pixels, and an atlas size of 4
  // by 4 that matches the texture made above.
  const bool recorded = pass_->record(
      encoder, OverlayFrame{d, d.queue(), scene, *view, view_uniform, record, decisions, poses, kinds, depth, colour,
                            {0, 0, kTarget, kTarget}, {0, 0, kTarget, kTarget}, kScale, {10, 0.0f}, nullptr,
                            std::array<float, 2>{4, 4}, &atlas});
  ASSERT_TRUE(recorded);
  d.queue().submit(encoder.finish());
  d.poll(vk::Wait::yes);

  const auto params = view->labels.params(true, {4, 4}, 1, 1);
  // The grid starts one 32-pixel cell before the view and ends one after it: 128 / 32 + 2 = 6
  // cells across.
  EXPECT_EQ(params.bin_origin[0], -32.0f);
  EXPECT_EQ(params.bins_x, 128u / 32u + 2u);
  // sections[24] is used as the number of words to read, which has to reach past the label records
  // at sections[19].
  const auto words = read_words(vk::test::storage_copy(d, view->labels.words()), params.sections[24]);
  const std::uint32_t at = params.sections[19];  // label 0's record
  // The ship is at the centre, 128 target pixels in, which is 128 / 2 = 64 overlay pixels.
  EXPECT_FLOAT_EQ(std::bit_cast<float>(words[at]), 64.0f);
  EXPECT_FLOAT_EQ(std::bit_cast<float>(words[at + 1]), 64.0f);
  EXPECT_EQ(words[at + 6], 1u) << "placed";
  // On both axes (64 + 32) / 32 = 3, and the row-major index is 3 * 6 + 3 = 21.
  EXPECT_EQ(words[at + 7], 3u * params.bins_x + 3u) << "cell (3, 3)";
}


// Holograms handed to the scene as overlay entries, prepared and recorded by the pass: two
// requests of a class whose kind has two parts (one triangle, the second part's model pose 4 m
// higher) make four draws of six quad indices at base vertices 0, 4, 8 and 12, each over its part's
// index range; a request of a class without a kind draws nothing. On the 128-pixel target (6.4 px
// a metre at 10 m) each hologram's two triangles show their lower edges where their poses put them.
TEST_F(OverlayPassTest, HologramEntriesAreDrawnThroughThePassOneDrawAPartAtBaseVertexFourTimesItsIndex) {
  test::build_jobs(*device_, jobs_);
  ASSERT_TRUE(pass_->ready());
  auto& d = *device_;
  namespace proto = vey_protocol;
  using namespace vk::BufferUsage;
  auto opened = scene::Scene::open(
      context(), nullptr, [](const proto::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
      renderer::scene_parts());
  ASSERT_TRUE(opened);
  scene::Scene& scene = *opened;
  scene::PendingRows pending;
  // Ties class 3 to kind 0. Class 9 gets no such change, which is what makes the second entry
  // below draw nothing.
  scene::SceneChanges class_model{scene::ClassModel{0, scene::ClassId{3}}};
  ASSERT_TRUE(scene.apply(context(), 10, 0.0f, class_model, pending, {}, vey_render::assets::KindTables{}));
  const Style white{0xFFFFFFFFu, 2.0f};
  Overlays overlays;
  overlays.entries = {
      {target::Fixed{{0, 0, -1280}}, entry::Hologram{3, {0, 0, 0, 1}, white}},
      {target::Fixed{{0, 0, -1280}}, entry::Hologram{9, {0, 0, 0, 1}, white}},  // no kind: nothing
      {target::Fixed{{4 * 128, 0, -1280}}, entry::Hologram{3, {0, 0, 0, 1}, white}},
  };
  ASSERT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), overlays));

  // Kind 0: one mesh tier of two parts, the same triangle under model poses 0 and 1; radius 0,
  // so the model is drawn at its own size.
  std::vector<vsc::KindRow> kinds(1);
  kinds[0].mesh_tiers = 1;
  // The last three numbers of a slot are first index, index count and model pose: indices 0 to 2
  // under pose 0, then 3 to 5 under pose 1.
  const std::vector<assets::DrawSlot> parts{{false, false, 0, 0, 0, 0, 0, 3, 0}, {false, false, 0, 0, 0, 0, 3, 3, 1}};
  auto view = pass_->open_view(context());
  ASSERT_TRUE(view);
  ASSERT_TRUE(pass_->prepare_view(context(), scene, {10, 0.0f}, *view, {kinds, parts}));
  // Two requests with a kind, times two parts, is four draws; the request of class 9 adds none.
  ASSERT_EQ(view->hologram_draws.size(), 4u);

  const std::array<std::uint32_t, 6> indices{0, 1, 2, 0, 1, 2};
  // Eight floats a vertex with the position first: (-1, -1), (1, -1) and (0, 1) at z = 0. Both
  // halves of the index list name these three.
  const std::array<float, 24> vertices{-1, -1, 0, 0, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  // Eight floats a pose, starting with the offset; the second is raised by 4 in y, which puts its
  // lower edge at -1 + 4 = 3 m.
  const std::array<float, 16> model_pose_rows{0, 0, 0, 1, 0, 0, 0, 1, 0, 4, 0, 1, 0, 0, 0, 1};
  auto index_list =
      binding::holding(context(), "mesh indices", kIndex | kStorage, memory::Subsystem::Mesh, std::as_bytes(std::span(indices)));
  auto vertex_list =
      binding::holding(context(), "mesh vertices", kVertex | kStorage, memory::Subsystem::Mesh, std::as_bytes(std::span(vertices)));
  ASSERT_TRUE(index_list && vertex_list);
  std::vector<assets::Installed> installed;
  // The lists are moved out of their results here, so index_list and vertex_list must not be used
  // afterwards.
  installed.push_back(assets::Installed{.mesh_buffers = {std::move(*vertex_list), std::move(*index_list), 0}});
  auto model_poses = d.create_buffer({"model poses", sizeof(model_pose_rows), kStorage | kCopyDst});
  d.queue().write_buffer(model_poses, 0, std::as_bytes(std::span(model_pose_rows)));

  constexpr std::uint32_t kTarget = 128;
  // A quarter-turn field of view over 128 pixels gives 64 pixels per unit of slope, hence 64 / 10
  // = 6.4 pixels a metre at 10 m.
  const vsc::View record = vsc::View::make({0, 0, 0}, vsc::vec4(0, 0, 0, 1), 10, 0.0f, std::numbers::pi_v<float> / 2.0f,
                                           float(kTarget), float(kTarget), 0.5f);
  auto view_uniform = d.create_buffer({"view", 192, kUniform | kCopyDst});
  d.queue().write_buffer(view_uniform, 0, std::as_bytes(std::span(&record, 1)));
  auto decisions = d.create_buffer({"cull decisions", 32, kStorage});
  auto poses = d.create_buffer({"cull poses", 32, kStorage});
  auto kind_rows = d.create_buffer({"kinds", 64, kStorage});
  namespace usage = vk::TextureUsage;
  auto depth = d.create_texture({"depth", {kTarget, kTarget, 1}, 1, 4, vk::TextureDimension::D2, vk::TextureFormat::Depth32Float,
                                 usage::kRenderAttachment | usage::kTextureBinding});
  // Copy-source usage is needed because the picture is copied into a buffer and read back below.
  auto colour = d.create_texture({"colour", {kTarget, kTarget, 1}, 1, 1, vk::TextureDimension::D2, context().surface_format,
                                  usage::kRenderAttachment | usage::kCopySrc});
  auto encoder = d.create_command_encoder("overlay");
  encoder.begin_render_pass({"clear colour", {{colour, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {}}}, std::nullopt,
                             std::nullopt})
      .end();
  encoder.begin_render_pass({"clear depth", {},
                             vk::RenderPassDepthStencilAttachment{depth, vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f},
                             std::nullopt})
      .end();
  const auto log = std::make_shared<vk::testing::CommandLog>();
  // Logging is switched on only around record, so the clears before it and the copy after it stay
  // out of the log.
  vk::testing::log_commands(d, log);
  OverlayFrame frame{d, d.queue(), scene, *view, view_uniform, record, decisions, poses, kind_rows, depth, colour,
                     {0, 0, kTarget, kTarget}, {0, 0, kTarget, kTarget}, 1.0f, {10, 0.0f}, nullptr};
  frame.model_poses = &model_poses;
  frame.installed = installed;
  ASSERT_TRUE(pass_->record(encoder, frame));
  vk::testing::log_commands(d, nullptr);
  auto shot = d.create_buffer({"shot", kTarget * kTarget * 4, kCopyDst | kCopySrc});
  // Rows are packed at 128 * 4 = 512 bytes with no padding, which the pixel lookup below relies
  // on.
  encoder.copy_texture_to_buffer(colour, 0, shot, 0, kTarget * 4);
  d.queue().submit(encoder.finish());

  std::vector<std::string> draws;
  for (const std::string& line : log->lines()) {
    // The trailing space keeps out commands whose longer names merely begin with draw_indexed.
    if (line.starts_with("draw_indexed ")) draws.push_back(line);
  }
  // The numbers are index count, instance count, first index, base vertex and first instance. The
  // instances run over the part's index range, 3 from 0 or 3 from 3, while the base vertex is four
  // times the draw's number, so 12 means draw 3.
  EXPECT_EQ(draws, (std::vector<std::string>{"draw_indexed 6 3 0 0 0", "draw_indexed 6 3 0 4 3", "draw_indexed 6 3 0 8 0",
                                             "draw_indexed 6 3 0 12 3"}));
  const auto pixels = read(shot, 0, kTarget * kTarget * 4);
  // Alpha is the fourth byte of a pixel; it is 0 where only the clear reached.
  const auto alpha = [&](int x, int y) { return std::to_integer<int>(pixels[(std::size_t(y) * kTarget + x) * 4 + 3]); };
  // Lower edges at y = −1 m (row 70.4) and, for the raised part, 3 m (row 44.8); the second
  // hologram 4 m (25.6 px) to the right.
  for (const int x : {64, 90}) {
    EXPECT_GT(alpha(x, 70), 128) << x;
    EXPECT_GT(alpha(x, 44), 128) << x;
    // Row 66 is about 0.3 m below the centre, between the lower edge at row 70.4 and the tip at
    // 57.6, so only outlines and no fill may be drawn.
    EXPECT_EQ(alpha(x, 66), 0) << "inside a triangle, " << x;
  }
  // The first triangle ends at column 64 + 6.4 = 70.4 and the second begins at 89.6 - 6.4 = 83.2,
  // so column 77 lies in the gap.
  EXPECT_EQ(alpha(77, 70), 0) << "between the two";
}

}  // namespace
}  // namespace vey_render::overlay
