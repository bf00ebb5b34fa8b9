// The first picture: the tiny field drawn by the real renderer on lavapipe in a real window under
// an Xvfb of the test's own, held against reference images reviewed by eye.
//
// Each case runs the whole client path twice (see picture_run.hpp), the second time with slower
// pipeline builds, and checks that
//   - the two runs settle after the same frames on bit-identical images, with zero validation
//     messages;
//   - the image is within PSNR 40 dB of its reference and at most 0.1 % of its pixels are off by
//     more than 8/255 in a channel, by this test's arithmetic and again by compare_images.py
//     (Pillow and numpy), which must agree with it;
//   - the X server's framebuffer (Xvfb -fbdir, read by ImageMagick) shows exactly the read-back;
//   - the GPU timed every stage: the missile mirror's, effects', trails' and smoke's among them,
//     and the overlay's (every shot hands the scene an overlay, the close shot an empty one).
//
// FIXME: once in CI the "field" case ran into its 900 s timeout with no output after it started;
// twenty runs on two loaded cores (warm and empty shader caches) did not hang. Where it waited is
// not known: a test that runs 30 s short of its timeout now prints every thread's stack
// (cmake/with-temp-home.sh). A later CI run caught a like stall's stacks: a compile-ahead helper's
// warm-up had run one shader for over five minutes, on placeholders that earlier warm-ups (and
// the shader through its other bindings) had written. They are now kept apart and zeroed before
// each warm-up (vk/warm_up.hpp); whether that was this hang is not known.
//
// The references live in references/. After a change that alters the picture on purpose, look at
// the new images, then take them as the references:
//
//   vey-client/tests/first_picture/update_references.sh <build folder>
//
// which runs these cases with VEY_FIRST_PICTURE_UPDATE set to the references folder: the cases then
// write their images there instead of comparing. Every run also leaves its images in the folder
// VEY_FIRST_PICTURE_OUT names (the test's scratch folder when unset) for a look.
//
// The field shot shows the sun, both stations (small meshes low left and right), the rock between
// them (a dot) and the three frigates: the near one as its textured mesh, the mid one as its
// impostor, the far one as a faint dot; the near frigate's salvo just off its nose, with the ball
// of the missile that hit (it had only just left the launcher) as a bright glow over the missiles
// that lights the nose, and the mid frigate's turret rounds as short orange streaks leaving it
// towards them, the oldest fading; over them the fixture overlay (field_script.hpp): marks of the
// small ships and stations, locks, a screen ring, corner brackets and rings in space around the
// near frigate. The effects: the near frigate's pale ribbon trailing from its engines, their light
// an orange spark at its stern, and the salvo's smoke about its nose; a second frigate high on the
// right, between the camera and the near one, turning as it pushes, its thrusters lit as short
// blue jets and its ribbon bending, and left of it the flash of its stray missile, a flat pale
// yellow disc, with the missile's grey smoke trail streaming back past the frigate; a third, up
// and right of the mid one and nearer, lighting its engines at the picture's instant: its plumes
// an orange streak some 17 pixels long with a white-hot nozzle behind its mark, its ribbon only
// begun; a beam from the turning frigate ending on the near one's shield in a blue hit, and one
// from the near frigate's nose past the far one. The field at RenderScale 0 shows the same, drawn
// at half the resolution. The close shot shows the near frigate's textured mesh from behind, the
// ball's glow just past its nose lighting it, its engines' light on its stern, its ribbon, its
// smoke and both beams. The two crowd shots are the close shot with 2,000 missiles held (the
// crowd flies out of sight behind the eye): at SmokeDetail 0 the salvo's smoke breaks into
// separate puffs 28 pixels apart, at SmokeDetail 2 it stays a near-continuous trail (14 pixels
// apart, the default shot's 10 with few missiles).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <SDL2/SDL.h>

#include <cstring>
#include <map>
#include <set>

#include "shader-common/src/cull.hpp"
#include "shader-common/src/draws.hpp"
#include "shader-common/src/lights.hpp"
#include "vey-client/tests/first_picture/picture_run.hpp"
#include "vey-client/tests/support/x_server.hpp"
#include "vey-common/tests/helpers/case_name.hpp"
#include "vey-common/tests/helpers/environment_variable.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-render/src/face/gpu.hpp"
#include "vey-render/tests/support/markers_on.hpp"

namespace vey_client::first_picture {
namespace {

namespace fs = std::filesystem;
using vey_render::quality::Stage;
namespace vk = vey_render::vk;

// Converts the X server's screen file (XWD) into a PNG at `png` with ImageMagick; false when that failed.
bool snapshot(const fs::path& xwd, const fs::path& png) {
  const std::string command = fmt::format("convert 'xwd:{}' 'png24:{}'", xwd.string(), png.string());
  return std::system(command.c_str()) == 0 && fs::exists(png);
}

// How much later each pipeline build of a case's second run ends: a few frames' worth in all.
constexpr std::chrono::milliseconds kSlowBuild{20};

constexpr double kMinPsnrDb = 40.0;
constexpr double kMaxOffFraction = 0.001;

struct Case {
  const char* name;  // the reference's file name without ".png"
  Shot (*shot)();
  std::uint8_t render_scale;
  std::uint8_t smoke_detail;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"field", field_shot, 8, 2},
    {"close_frigate", close_frigate_shot, 8, 2},
    {"field_scale0", field_shot, 0, 2},
    {"close_crowd_smoke0", close_crowd_shot, 8, 0},
    {"close_crowd_smoke2", close_crowd_shot, 8, 2},
};

// The stages the frame records: all of them.
constexpr Stage kTimed[] = {Stage::MissileMirror, Stage::EffectsScene, Stage::Trails,   Stage::Smoke,
                            Stage::Cull,          Stage::Lights,       Stage::Scene,    Stage::Effects,
                            Stage::Flare,         Stage::Bloom,        Stage::Exposure, Stage::Tonemap,
                            Stage::OverlayCompute, Stage::OverlayDraw};

fs::path source_folder() { return fs::path(vey_common::testing::test_path("VEY_SOURCE_DIR")) / "vey-client/tests/first_picture"; }

fs::path out_folder() {
  const char* named = std::getenv("VEY_FIRST_PICTURE_OUT");
  fs::path out = named ? fs::path(named) : fs::path(vey_common::testing::test_path("VEY_TEST_SCRATCH")) / "pictures";
  fs::create_directories(out);
  return out;
}

// compare_images.py's figures for two PNGs: PSNR (infinite for equal images) and the off share.
struct PythonFigures {
  double psnr_db;
  double off_fraction;
};
std::optional<PythonFigures> python_compare(const fs::path& picture, const fs::path& reference) {
  const std::string command = fmt::format("'{}' '{}' '{}' '{}'", vey_common::testing::test_path("VEY_PYTHON"),
                                          (source_folder() / "compare_images.py").string(), picture.string(),
                                          reference.string());
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pclose(pipe) != 0) return std::nullopt;
  const auto json = nlohmann::json::parse(out, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  const double psnr = json["psnr_db"].is_null() ? INFINITY : json["psnr_db"].get<double>();
  return PythonFigures{psnr, json["off_fraction"].get<double>()};
}

class FirstPicture : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    screen_.emplace(out_folder() / fmt::format("screen-{}", GetParam().name), fmt::format("{}x{}x24", kWidth, kHeight));
    ASSERT_FALSE(screen_->display().empty()) << screen_->err();
    display_.emplace("DISPLAY", screen_->display());
  }
  void TearDown() override {
    display_.reset();
    screen_.reset();
  }

  std::optional<vey_client::testing::OwnXServer> screen_;
  std::optional<vey_common::testing::EnvironmentVariable> display_;
};

TEST_P(FirstPicture, MatchesItsReferenceTheScreenAndItself) {
  const Case& c = GetParam();
  const fs::path screen = out_folder() / fmt::format("{}-screen.png", c.name);
  bool snapped = false;
  RunRequest request{.shot = c.shot(),
                     .render_scale = c.render_scale,
                     .smoke_detail = c.smoke_detail,
                     .on_settled = [&] { snapped = snapshot(screen_->screen(), screen); }};
  const RunResult first = run_picture(request);
  ASSERT_TRUE(first.failures.empty()) << first.failures.front();
  EXPECT_EQ(first.validation_messages, 0u) << first.last_validation_message;
  RecordProperty("frames", first.frames);
  const fs::path picture = out_folder() / fmt::format("{}.png", c.name);
  ASSERT_TRUE(first.image.write_png(picture));

  // The window system shows what the GPU presented, byte for byte.
  ASSERT_TRUE(snapped) << "ImageMagick did not read the Xvfb screen";
  const auto shown = RgbImage::read_png(screen);
  ASSERT_TRUE(shown.has_value());
  EXPECT_TRUE(shown->top_left(kWidth, kHeight) == first.image) << "the Xvfb framebuffer differs from the read-back";

  // Stage times of the settled frames: every stage took time.
  ASSERT_FALSE(first.stage_times.empty());
  const auto& times = first.stage_times.back();
  for (const Stage s : kTimed) EXPECT_GT(times[s].count(), 0) << "stage " << int(s);

  // The second run's pipeline builds take longer: the picture must not hang on when they end.
  request.on_settled = nullptr;
  request.build_delay = kSlowBuild;
  const RunResult second = run_picture(request);
  ASSERT_TRUE(second.failures.empty()) << second.failures.front();
  EXPECT_EQ(second.validation_messages, 0u) << second.last_validation_message;
  EXPECT_TRUE(second.image == first.image) << "two runs differ";
  EXPECT_EQ(second.frames, first.frames) << "two runs settled after different frame counts";

  if (const char* update = std::getenv("VEY_FIRST_PICTURE_UPDATE")) {
    ASSERT_TRUE(first.image.write_png(fs::path(update) / fmt::format("{}.png", c.name)));
    return;
  }
  const fs::path reference_path = source_folder() / "references" / fmt::format("{}.png", c.name);
  const auto reference = RgbImage::read_png(reference_path);
  ASSERT_TRUE(reference.has_value()) << reference_path << " is missing: see this file's header";
  const Difference d = compare(first.image, *reference);
  EXPECT_GE(d.psnr_db, kMinPsnrDb);
  EXPECT_LE(d.off_fraction, kMaxOffFraction);
  const auto python = python_compare(picture, reference_path);
  ASSERT_TRUE(python.has_value()) << "compare_images.py failed";
  if (std::isinf(d.psnr_db)) {
    EXPECT_TRUE(std::isinf(python->psnr_db));
  } else {
    EXPECT_NEAR(python->psnr_db, d.psnr_db, 1e-9);
  }
  EXPECT_NEAR(python->off_fraction, d.off_fraction, 1e-12);
}

// The judgement itself, on a reference damaged in known ways: a small bright patch passes, a large
// one or a shift of every channel by 9/255 fails, and Pillow and numpy agree with this test's figures.
TEST(PictureComparison, PassesSmallDamageFailsLargeAndAgreesWithPython) {
  const fs::path reference_path = source_folder() / "references" / "field.png";
  const auto reference = RgbImage::read_png(reference_path);
  ASSERT_TRUE(reference.has_value());
  struct Damage {
    const char* name;
    std::uint32_t side;  // a square at (100, 100) brightened by 20
    int everywhere;      // added to every channel of every pixel
    bool passes;
  };
  const Damage damages[] = {{"patch20", 20, 0, true}, {"patch100", 100, 0, false}, {"shift9", 0, 9, false},
                            {"shift2", 0, 2, true}};
  for (const Damage& damage : damages) {
    RgbImage damaged = *reference;
    for (std::uint32_t y = 0; y < damaged.height; ++y) {
      for (std::uint32_t x = 0; x < damaged.width; ++x) {
        const bool patch = x >= 100 && x < 100 + damage.side && y >= 100 && y < 100 + damage.side;
        for (std::size_t c = 0; c < 3; ++c) {
          auto& v = damaged.rgb[(std::size_t{y} * damaged.width + x) * 3 + c];
          v = std::uint8_t(std::clamp(int(v) + damage.everywhere + (patch ? 20 : 0), 0, 255));
        }
      }
    }
    const fs::path path = out_folder() / fmt::format("damaged-{}.png", damage.name);
    ASSERT_TRUE(damaged.write_png(path));
    const Difference d = compare(damaged, *reference);
    EXPECT_EQ(d.psnr_db >= kMinPsnrDb && d.off_fraction <= kMaxOffFraction, damage.passes) << damage.name;
    const auto python = python_compare(path, reference_path);
    ASSERT_TRUE(python.has_value()) << damage.name;
    EXPECT_NEAR(python->psnr_db, d.psnr_db, 1e-9) << damage.name;
    EXPECT_NEAR(python->off_fraction, d.off_fraction, 1e-12) << damage.name;
  }
}

// The two crowd shots show what their SmokeDetail levels do: the references the cases hold the
// pictures against are far apart by the same judgement (each case also shows that its picture is
// its reference), so references taken again with the level lost on its way to the GPU fail here.
TEST(CrowdShots, TheTwoSmokeDetailLevelsAreFarApartByTheComparison) {
  const auto coarse = RgbImage::read_png(source_folder() / "references" / "close_crowd_smoke0.png");
  const auto fine = RgbImage::read_png(source_folder() / "references" / "close_crowd_smoke2.png");
  ASSERT_TRUE(coarse.has_value());
  ASSERT_TRUE(fine.has_value());
  const Difference d = compare(*coarse, *fine);
  EXPECT_FALSE(d.psnr_db >= kMinPsnrDb && d.off_fraction <= kMaxOffFraction)
      << "PSNR " << d.psnr_db << " dB, off " << d.off_fraction;
}

// A table of the cull pass read back through a mapped copy, once the GPU is done with it.
template <class Row>
std::vector<Row> read_rows(const vk::Device& device, const vk::Buffer& table) {
  auto staging = device.create_buffer({"read-back", table.size(), vk::BufferUsage::kMapRead | vk::BufferUsage::kCopyDst});
  auto encoder = device.create_command_encoder("read-back");
  encoder.copy_buffer_to_buffer(table, 0, staging, 0, table.size());
  device.queue().submit(encoder.finish());
  std::optional<vk::MapStatus> status;
  staging.map_async(0, table.size(), [&](vk::MapStatus s) { status = s; });
  device.poll(vk::Wait::yes);
  if (status != vk::MapStatus::Success) return {};
  const auto bytes = staging.mapped_range(0, table.size());
  std::vector<Row> rows(bytes.size() / sizeof(Row));
  std::memcpy(rows.data(), bytes.data(), rows.size() * sizeof(Row));
  staging.unmap();
  return rows;
}

// What the field shot's objects are drawn as, read from the cull pass once residency has settled:
// the near frigate a mesh of its finest tier with its turret, the mid one its impostor, the far one
// its dot, both stations their mesh and the rock its dot (a few pixels across, it is below the
// smallest size a mesh tier is drawn at).
class FieldShot : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_.emplace(out_folder() / "screen-tiers", fmt::format("{}x{}x24", kWidth, kHeight));
    ASSERT_FALSE(screen_->display().empty()) << screen_->err();
    display_.emplace("DISPLAY", screen_->display());
  }
  void TearDown() override {
    display_.reset();
    screen_.reset();
  }

  std::optional<vey_client::testing::OwnXServer> screen_;
  std::optional<vey_common::testing::EnvironmentVariable> display_;
};

TEST_F(FieldShot, ItsObjectsAreDrawnAtTheTiersTheirSizesAsk) {
  SDL_Init(SDL_INIT_VIDEO);
  SDL_Window* window = SDL_CreateWindow("vey first picture", 0, 0, int(kWidth), int(kHeight),
                                        SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    auto opened = FieldMatch::open(window, {.shot = field_shot()});
    ASSERT_TRUE(opened) << opened.error();
    FieldMatch& match = **opened;
    int settled = 0;
    for (int frame = 0; frame < kMaxFrames && settled < kSettledFrames; ++frame) {
      auto drawn = match.frame();
      ASSERT_TRUE(drawn) << drawn.error();
      settled = drawn->residency == vey_render::gpu::kResidencySettled ? settled + 1 : 0;
    }
    ASSERT_EQ(settled, kSettledFrames) << "residency never settled";
    auto& renderer = match.gpu().renderer();
    const auto& device = match.gpu().context().device;
    const auto& mesh = renderer.mesh();
    const auto kind = [&](std::string_view name) { return *mesh.kind_named(*vey_protocol::AssetName::make(name)); };
    const auto& kinds = mesh.kind_tables().kinds;
    const auto frigate = kinds[kind("frigate")];
    const auto station = kind("station");
    const auto rock = kinds[kind("rock-a")];

    const auto decisions = read_rows<vey_shader_common::CullDecision>(device, renderer.cull().decisions().get());
    const auto poses = read_rows<vey_shader_common::Pose>(device, renderer.cull().poses().get());
    constexpr std::size_t kShips = 7;
    ASSERT_GE(decisions.size(), kShips + 1);
    ASSERT_GE(poses.size(), kShips + 1);
    // Objects: the seven ships in their rows, then the rock.
    std::vector<std::pair<float, vey_shader_common::CullDecision>> frigates;
    int stations = 0;
    for (std::size_t i = 0; i < kShips; ++i) {
      const auto& p = poses[i].position;
      const auto& d = decisions[i];
      if (d.kind_word == station + 1) {
        EXPECT_EQ(d.drawn_tier, 0u) << "a station's one mesh tier";
        ++stations;
      } else {
        ASSERT_EQ(d.kind_word, kind("frigate") + 1) << "object " << i;
        frigates.emplace_back(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), d);
      }
    }
    EXPECT_EQ(stations, 2);
    ASSERT_EQ(frigates.size(), 5u);
    std::ranges::sort(frigates, {}, &std::pair<float, vey_shader_common::CullDecision>::first);
    for (const std::size_t i : {0u, 1u}) {
      EXPECT_EQ(frigates[i].second.drawn_tier, 0u) << "the turning and the near frigate's finest mesh";
      EXPECT_EQ(frigates[i].second.shown_groups, 1u) << "with its turret";
    }
    for (const std::size_t i : {2u, 3u}) {
      EXPECT_EQ(frigates[i].second.drawn_tier, frigate.mesh_tiers) << "the mid and the pushing frigate's impostor";
    }
    EXPECT_EQ(frigates[4].second.drawn_tier, frigate.tier_count - 1) << "the far frigate's dot";
    for (const auto& [distance, d] : frigates) EXPECT_EQ(d.fade & 127u, 127u) << "no cross-fade at " << distance << " m";
    EXPECT_EQ(decisions[kShips].kind_word, kind("rock-a") + 1);
    EXPECT_EQ(decisions[kShips].drawn_tier, rock.tier_count - 1);

    // The draw records carry those instances, and each record's visible rows hold placed poses:
    // the mesh slots of the frigate's finest tier and the station's, then the quad records.
    const auto draws = read_rows<vey_shader_common::MeshDraw>(device, mesh.draws());
    const auto visible = read_rows<vey_shader_common::VisibleInstance>(device, mesh.visible());
    std::map<std::uint32_t, std::uint32_t> drawn_by_tier_row;
    for (const auto& d : draws) {
      drawn_by_tier_row[d.tier_row] += d.instance_count;
      for (std::uint32_t i = 0; i < d.instance_count; ++i) {
        ASSERT_LT(d.first_visible + i, visible.size()) << "tier row " << d.tier_row;
        EXPECT_GT(visible[d.first_visible + i].pose.position[3], 0.0f) << "tier row " << d.tier_row << " instance " << i;
      }
    }
    EXPECT_EQ(drawn_by_tier_row[frigate.first_tier], 2u) << "the turning and the near frigate's meshes";
    EXPECT_EQ(drawn_by_tier_row[frigate.first_tier + frigate.mesh_tiers], 2u) << "the mid and the pushing frigate's impostors";
    EXPECT_EQ(drawn_by_tier_row[frigate.first_tier + frigate.tier_count - 1], 1u) << "the far frigate's dot";
    EXPECT_EQ(drawn_by_tier_row[kinds[station].first_tier], 2u) << "both stations' meshes";
    EXPECT_EQ(drawn_by_tier_row[rock.first_tier + rock.tier_count - 1], 1u) << "the rock's dot";
    EXPECT_EQ(match.gpu().instance().validation_messages(), 0u) << match.gpu().instance().last_validation_message();
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
}

// The script's salvo as the missile mirror holds it once the picture has settled: six of its eight
// missiles fly on, stepped to the tick after the render tick, the one that burnt out spent and the
// others still in their guidance window; the two that ended left their blasts in the frames that
// stepped over their ends (the hit a flash and a ball, the one shot down in flight two empty
// entries a tick later), and the turning frigate's stray missile its flash at the render tick; and
// the mid frigate's turret has one firing, at the first missile, turning its turret part to it,
// with its four rounds so far latched.
TEST_F(FieldShot, TheSalvoFliesInTheMirrorAndTheTurretLatchesItsRounds) {
  SDL_Init(SDL_INIT_VIDEO);
  SDL_Window* window = SDL_CreateWindow("vey first picture", 0, 0, int(kWidth), int(kHeight),
                                        SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    auto opened = FieldMatch::open(window, {.shot = field_shot()});
    ASSERT_TRUE(opened) << opened.error();
    FieldMatch& match = **opened;
    namespace sc = vey_shader_common;
    // The blast list holds one frame's new blasts (the effects pass takes them every frame), so
    // each frame's are gathered as the render time walks over the salvo's ends: by tick, the kinds.
    std::map<std::uint32_t, std::multiset<std::uint32_t>> listed;
    vey_protocol::Tick stepped_before = kBatchTick;  // no missile ends before the salvo's launch
    for (int frame = 0; frame < int(kWalkTicks) + kSettledFrames; ++frame) {
      auto drawn = match.frame();
      ASSERT_TRUE(drawn) << drawn.error();
      // The rows this frame's steps wrote: those of patches keyed up to the tick it stepped to.
      const auto& mirror = match.scene().part<vey_render::missiles::Mirror>();
      const vey_protocol::Tick stepped = mirror.ledger().read().stepped().value_or(0);
      for (const sc::BlastRow& b : read_rows<sc::BlastRow>(match.gpu().context().device, mirror.blast_list().get())) {
        if (b.tick + 1 > stepped_before && b.tick + 1 <= stepped) listed[b.tick].insert(b.kind);
      }
      stepped_before = stepped;
    }
    const auto& device = match.gpu().context().device;
    const auto& mirror = match.scene().part<vey_render::missiles::Mirror>();
    const auto slot = [&](std::uint64_t id) {
      return mirror.ledger().read().missile_slot(*vey_protocol::MissileId::make(id));
    };
    const auto rows = read_rows<sc::MissileRow>(device, mirror.missile_table().get());
    EXPECT_EQ(mirror.ledger().read().held().size(), 6u);
    for (const std::uint64_t id : {100u, 101u, 104u, 105u, 106u, 107u}) {
      ASSERT_TRUE(slot(id)) << id;
      ASSERT_LT(*slot(id), rows.size());
      const sc::MissileRow& row = rows[*slot(id)];
      EXPECT_EQ(row.row_tick, kRenderTime.tick + 1) << id;
      if (id == 101) {
        EXPECT_EQ(row.phase, sc::kPhaseSpent) << "burnt out";
      } else {
        EXPECT_LT(row.phase, sc::kPhaseCruise) << id << " in its guidance window";
        EXPECT_EQ(row.has_motion, 1u) << id << " with its launcher's state";
      }
    }
    EXPECT_FALSE(slot(102)) << "hit";
    EXPECT_FALSE(slot(103)) << "shot down";
    EXPECT_FALSE(slot(108)) << "the stray, gone in a flash";
    EXPECT_EQ(listed, (std::map<std::uint32_t, std::multiset<std::uint32_t>>{{37, {sc::kBlastBall, sc::kBlastFlash}},
                                                                              {38, {sc::kBlastEmpty, sc::kBlastEmpty}},
                                                                              {40, {sc::kBlastFlash}}}))
        << "the hit's flash and ball at its tick, two empty entries for the one shot down at the next, the "
           "stray's flash at the render tick";

    ASSERT_EQ(mirror.firings().firings().size(), 1u);
    const auto& [firing_row, firing] = *mirror.firings().firings().begin();
    EXPECT_EQ(firing.missile.value(), 100u);
    EXPECT_TRUE(firing.turret);
    const auto targets = mirror.parts().targets();
    EXPECT_NE(std::ranges::find(targets, *slot(100) + 1), targets.end()) << "the turret part aims at the missile";
    const sc::FiringRow& row = mirror.firings().rows()[firing_row];
    const auto latches = read_rows<sc::RoundLatch>(device, mirror.round_latches().get());
    std::set<std::uint32_t> rounds;
    for (std::uint32_t lane = 0; lane < 32; ++lane) {
      const sc::RoundLatch& latch = latches[firing_row * 32 + lane];
      if (latch.number_word != 0 && latch.generation == row.generation) rounds.insert(latch.number_word);
    }
    EXPECT_EQ(rounds, (std::set<std::uint32_t>{1, 2, 3, 4})) << "rounds 0 to 3, fired 0.1 s apart from tick 34";
    EXPECT_EQ(match.gpu().instance().validation_messages(), 0u) << match.gpu().instance().last_validation_message();
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
}

INSTANTIATE_TEST_SUITE_P(Tiny, FirstPicture, ::testing::ValuesIn(kCases),
                         vey_test::ByName{});

}  // namespace
}  // namespace vey_client::first_picture
