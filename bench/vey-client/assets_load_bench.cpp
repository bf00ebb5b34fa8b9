// The assets' loading from `Assets::start` to the stage `Installing` (every file read and decoded on
// the two workers, received and the install queue prepared), against its floor: the same files
// read whole and the sky's zstd levels decompressed, two at a time, with nothing else decoded and
// the levels kept as the loading keeps them.
//
// Beside them, the longest install step of each kind (a model, the sky, the smoke, the rock
// material) into the renderer on the machine's device: one `Assets::install` call each, as the
// main thread makes them between frames, over the "tiny" set with its full-size sky and four of
// the hulls below. The uploads the step queues land with the next submission, outside the figure.
//
// The set, generated once per run under the temporary folder: 48 meshes of 3.5 MiB (a 65,000-vertex
// sphere; each name lists the same bytes, so the page cache serves every read) and a 4096 × 2048
// Rg11b10Float sky with its full chain of zstd levels, about 210 MiB decoded. The figures read the
// page cache warm: the first iteration warms it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/support/scratch.hpp"
#include "bench/vey-render/bench_device.hpp"
#include "vey-asset/src/manifest.hpp"
#include "vey-asset/src/prefault.hpp"
#include "vey-asset/src/texture.hpp"
#include "vey-asset/tests/forge/assets_folder.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-asset/tests/forge/tiny_set.hpp"
#include "vey-client/src/play/assets/assets.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"
#include "protocol/src/build_id.hpp"
#include "vey-render/src/face/gpu.hpp"

namespace {

namespace forge = vey_asset::forge;
using namespace vey_client::play::assets;

constexpr int kMeshes = 48;
constexpr int kInstalledHulls = 4;
constexpr std::uint32_t kSkyWidth = 4096;
constexpr std::uint32_t kSkyHeight = 2048;

// Every install is taken as made: the figure is the loading's, not the renderer's.
class TakingGpu final : public InstallGpu {
 public:
  std::expected<KindId, InstallError> install_kind(const vey_protocol::AssetName&, KindFiles) override { return next_++; }
  std::expected<void, InstallError> set_sky(vey_asset::sky::SkyFile) override { return {}; }
  std::expected<void, InstallError> set_smoke(vey_asset::smoke::SmokeFile) override { return {}; }
  std::expected<void, InstallError> set_rock_material(vey_asset::rock::RockMaterialFile) override { return {}; }

 private:
  KindId next_ = 0;
};

// Its folder goes when the program ends (bench/support/scratch.hpp), killed or not.
struct BenchSet {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> files;  // every job's file, once per job
  std::vector<std::pair<std::filesystem::path, std::size_t>> levels;  // the sky's zstd levels, decoded size
  std::uint64_t decoded_bytes = 0;
};

// One hull of the set: a 65,000-vertex sphere of 3.5 MiB, shaded with a material of its own (a
// mesh without one is drawn with the rock material, which installs after the models).
const forge::Bytes& hull_mesh() {
  static const forge::Bytes mesh = [] {
    forge::MeshSpec spec = forge::MeshSpec::sphere(256, 256, 100.0f);
    spec.materials = {forge::MaterialSpec{}};
    for (auto& primitive : spec.primitives) primitive.material = 0;
    return spec.write();
  }();
  return mesh;
}

const BenchSet& bench_set() {
  static const BenchSet set = [] {
    BenchSet made;
    made.folder = std::filesystem::temp_directory_path() / fmt::format("vey-assets-bench-{}", ::getpid());
    vey_bench::remove_at_end(made.folder);
    std::filesystem::remove_all(made.folder);
    forge::AssetsFolder folder(made.folder);
    const forge::Bytes& mesh = hull_mesh();
    for (int i = 0; i < kMeshes; ++i) folder.add(fmt::format("hull-{:02}", i), "mesh", mesh);
    std::uint32_t chain = 0;
    for (std::uint32_t side = std::max(kSkyWidth, kSkyHeight); side != 0; side >>= 1) ++chain;
    forge::Ktx2Spec sky{.vk_format = forge::vk::kB10g11r11Ufloat, .width = kSkyWidth, .height = kSkyHeight,
                        .zstd = true};
    sky.levels = forge::pattern_levels(sky.vk_format, kSkyWidth, kSkyHeight, chain);
    std::uint64_t sky_bytes = 0;
    for (std::size_t level = 0; level < sky.levels.size(); ++level) {
      const auto& raw = sky.levels[level];
      sky_bytes += raw.size();
      std::vector<std::uint8_t> frame(ZSTD_compressBound(raw.size()));
      frame.resize(ZSTD_compress(frame.data(), frame.size(), raw.data(), raw.size(), sky.zstd_level));
      const auto path = made.folder / fmt::format("sky-level-{}.zst", level);
      forge::write_bytes(path, frame);
      made.levels.emplace_back(path, raw.size());
    }
    folder.add("space", "sky", forge::SkySpec{.textures = {sky.write()}, .root = {}}.write());
    folder.write_single(std::string(vey_protocol::BuildId::this_build().text()));
    for (const auto& [key, hash] : folder.files()) made.files.push_back(made.folder / hash);
    made.decoded_bytes = static_cast<std::uint64_t>(kMeshes) * mesh.size() + sky_bytes;
    return made;
  }();
  return set;
}

// The process's CPU time (user and system, every thread) in seconds and its page faults served
// without a read: on a shared machine the wall time follows the load, the CPU time much less, and
// the fault count not at all.
struct Usage {
  double cpu_seconds = 0;
  long faults = 0;

  static Usage now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
  }
};

void report(benchmark::State& state, const BenchSet& set, const Usage& before) {
  const Usage after = Usage::now();
  const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["cpu_ms_per_iteration"] = (after.cpu_seconds - before.cpu_seconds) * 1e3 / iterations;
  state.counters["page_faults_per_iteration"] = static_cast<double>(after.faults - before.faults) / iterations;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["decoded_MiB"] = static_cast<double>(set.decoded_bytes) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.decoded_bytes));
}

void BM_AssetsStartToInstalling(benchmark::State& state) {
  const BenchSet& set = bench_set();
  vey_common::isolation::testing::RootTree tree("inner-app");
  TakingGpu gpu;
  const Usage before = Usage::now();
  for (auto _ : state) {
    auto assets = Assets::start(tree.root(), set.folder);
    if (!assets) {
      state.SkipWithError("the bench set did not open");
      return;
    }
    while (std::holds_alternative<stage::Loading>(assets->stage)) {
      if (!assets->install(gpu)) {
        state.SkipWithError("the bench set did not load");
        return;
      }
      if (std::holds_alternative<stage::Loading>(assets->stage)) {
        static_cast<void>(assets->receiver.ready_within(std::chrono::seconds(60)));
      }
    }
    benchmark::DoNotOptimize(assets->tables);
  }
  report(state, set, before);
}
BENCHMARK(BM_AssetsStartToInstalling)->Unit(benchmark::kMillisecond)->UseRealTime();

// The renderer's installs on the machine's device; each notes its kind for the step that made it.
class RendererGpu final : public InstallGpu {
 public:
  explicit RendererGpu(const vey_render::pass::ContextView& context)
      : context_(context), renderer_(make(context)) {}

  std::expected<KindId, InstallError> install_kind(const vey_protocol::AssetName& name, KindFiles files) override {
    installed = "model";
    return renderer_.mesh().install(context_, name, std::move(files));
  }
  std::expected<void, InstallError> set_sky(vey_asset::sky::SkyFile sky) override {
    installed = "sky";
    return renderer_.sky().set_sky(context_.device.queue(), std::move(sky));
  }
  std::expected<void, InstallError> set_smoke(vey_asset::smoke::SmokeFile smoke) override {
    installed = "smoke";
    VEY_TRY(renderer_.sprites().set_flipbook(context_, smoke), vey_render::assets::out_of_budget);
    return {};
  }
  std::expected<void, InstallError> set_rock_material(vey_asset::rock::RockMaterialFile material) override {
    installed = "rock_material";
    VEY_TRY(renderer_.mesh().set_rock_material(context_, std::move(material)), vey_render::assets::out_of_budget);
    return {};
  }

  std::string_view installed;  // the kind of the last install, empty before one

 private:
  static vey_render::renderer::Renderer make(const vey_render::pass::ContextView& context) {
    std::vector<vey_render::pipeline::PipelineJob> jobs;
    return *vey_render::renderer::Renderer::make(context, {vey_render::bench::kWidth, vey_render::bench::kHeight},
                                                 {8192, 4096}, jobs);
  }
  vey_render::pass::ContextView context_;
  vey_render::renderer::Renderer renderer_;
};

// "tiny" and a few of the bench set's hulls, stamped for this build.
std::filesystem::path install_set() {
  static const std::filesystem::path folder = [] {
    const auto path = std::filesystem::temp_directory_path() / fmt::format("vey-install-bench-{}", ::getpid());
    vey_bench::remove_at_end(path);
    const std::string build(vey_protocol::BuildId::this_build().text());
    forge::AssetsFolder set = forge::write_tiny(path, build);
    for (int i = 0; i < kInstalledHulls; ++i) set.add(fmt::format("hull-{:02}", i), "mesh", hull_mesh());
    set.write_single(build);
    return path;
  }();
  return folder;
}

void BM_LongestInstallStepPerKind(benchmark::State& state) {
  const std::filesystem::path folder = install_set();
  auto device = vey_render::bench::BenchDevice::make();
  auto memory = vey_render::memory::Memory::of(device.device);
  const auto settings = vey_render::quality::RenderSettings::defaults();
  const vey_render::pass::ContextView context{device.device, memory, settings};
  RendererGpu gpu(context);
  vey_common::isolation::testing::RootTree tree("inner-app");
  std::map<std::string_view, double> longest_ms;
  for (auto _ : state) {
    auto assets = Assets::start(tree.root(), folder);
    if (!assets) return state.SkipWithError("the install set did not open");
    while (!assets->all_installed()) {
      gpu.installed = {};
      const auto start = std::chrono::steady_clock::now();
      if (auto installed = assets->install(gpu); !installed) {
        const std::string why = vey_common::error::debug_text(installed.error());
        return state.SkipWithError(why.c_str());
      }
      const std::chrono::duration<double, std::milli> step = std::chrono::steady_clock::now() - start;
      if (!gpu.installed.empty()) {
        double& longest = longest_ms[gpu.installed];
        longest = std::max(longest, step.count());
        // What the step queued lands now, outside the figure, as the next frame would take it.
        device.device.queue().submit();
        device.device.poll(vey_render::vk::Wait::yes);
      } else if (std::holds_alternative<stage::Loading>(assets->stage)) {
        static_cast<void>(assets->receiver.ready_within(std::chrono::seconds(60)));
      }
    }
  }
  for (const auto& [kind, ms] : longest_ms) state.counters[fmt::format("longest_{}_ms", kind)] = ms;
}
BENCHMARK(BM_LongestInstallStepPerKind)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same reads, and the sky's levels decompressed, by two threads sharing a cursor,
// with the loading's own pattern of memory: each thread reads every file into one buffer it keeps
// and decompresses with one context it keeps, and each level goes into fresh memory, mapped in one
// call, that is held until the iteration ends, as the loading holds what it decodes. Freeing each
// level at once instead let the allocator hand the same warm pages to the next one, so that the
// floor swung several-fold with the allocator's state and was not the same work.
void BM_ReadAndZstdTwoAtATime(benchmark::State& state) {
  const BenchSet& set = bench_set();
  const Usage before = Usage::now();
  struct DctxFree {
    void operator()(ZSTD_DCtx* dctx) const { ZSTD_freeDCtx(dctx); }
  };
  for (auto _ : state) {
    std::atomic<std::size_t> cursor{0};
    std::atomic<bool> failed{false};
    const std::size_t total = set.files.size() + set.levels.size();
    std::vector<vey_asset::texture::Texture::Level> levels(set.levels.size());
    auto worker = [&] {
      std::vector<std::uint8_t> bytes;
      const std::unique_ptr<ZSTD_DCtx, DctxFree> dctx(ZSTD_createDCtx());
      for (std::size_t i = cursor++; i < total; i = cursor++) {
        const bool file = i < set.files.size();
        const std::filesystem::path& path = file ? set.files[i] : set.levels[i - set.files.size()].first;
        if (!vey_asset::manifest::read_whole_into(path, bytes)) failed = true;
        if (file) continue;
        auto& level = levels[i - set.files.size()];
        level = vey_asset::texture::Texture::Level::for_overwrite(set.levels[i - set.files.size()].second);
        vey_asset::prefault::for_writing(level.writable());
        const std::size_t written =
            ZSTD_decompressDCtx(dctx.get(), level.writable().data(), level.size(), bytes.data(), bytes.size());
        if (ZSTD_isError(written) || written != level.size()) failed = true;
      }
    };
    std::thread first(worker);
    std::thread second(worker);
    first.join();
    second.join();
    if (failed) return state.SkipWithError("the floor's files did not read or decompress");
    benchmark::DoNotOptimize(levels.data());
  }
  report(state, set, before);
}
BENCHMARK(BM_ReadAndZstdTwoAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
