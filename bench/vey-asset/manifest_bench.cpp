// Opening a single-file manifest of 500 entries (100 assets of five kinds) from the page cache.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "bench/support/scratch.hpp"
#include "vey-asset/src/manifest.hpp"
#include "vey-asset/tests/forge/assets_folder.hpp"

namespace {

void manifest_open_500(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "vey-asset-bench-manifest";
  // Registering comes before creating, so there is no moment when the folder exists but is not yet
  // due for removal.
  vey_bench::remove_at_end(folder);
  std::filesystem::create_directories(folder);
  vey_asset::forge::ManifestFiles files;
  const std::string build(vey_protocol::BuildId::this_build().text());
  // 100 names times five kinds give the 500 entries checked in the loop; each hash is taken over
  // the name joined to the kind, such as "asset-0mesh", so the hashed texts all differ.
  for (int asset = 0; asset < 100; ++asset) {
    for (const char* kind : {"mesh", "body", "impostor", "collision", "credits"}) {
      const std::string name = "asset-" + std::to_string(asset);
      files[{name, kind}] = vey_asset::hash::ContentHash::of(vey_asset::forge::bytes_of(name + kind)).text();
    }
  }
  // Only the manifest is written, not the files its hashes name, so the timed open covers the
  // manifest alone.
  vey_asset::forge::write_text(folder / "manifest", vey_asset::forge::manifest_toml(build, files));
  const auto stamp = vey_asset::manifest::Stamp::of(true);
  for (auto _ : state) {
    auto manifest = vey_asset::manifest::Manifest::open(folder, stamp);
    if (!manifest || manifest->files().size() != 500) state.SkipWithError("the manifest did not open");
    benchmark::DoNotOptimize(manifest);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(manifest_open_500)->Unit(benchmark::kMicrosecond);

}  // namespace
