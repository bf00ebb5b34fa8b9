// Reading a 4 MiB mesh file (a closed sphere of about 75,000 vertices and 150,000 triangles, all
// content checks included), in MiB of file per second.
#include <benchmark/benchmark.h>

#include "vey-asset/src/mesh.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"

namespace {

void mesh_decode_4mib(benchmark::State& state) {
  // 74,754 vertices of 32 bytes and 149,504 triangles of 12: 4 MiB less a little.
  const vey_asset::forge::Bytes file = vey_asset::forge::MeshSpec::sphere(257, 292, 50.0f).write();
  for (auto _ : state) {
    auto mesh = vey_asset::mesh::MeshFile::decode(file);
    if (!mesh) state.SkipWithError("the mesh did not decode");
    benchmark::DoNotOptimize(mesh);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["file_MiB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(mesh_decode_4mib)->Unit(benchmark::kMillisecond);

}  // namespace
