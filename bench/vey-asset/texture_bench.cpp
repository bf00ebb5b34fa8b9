// Reading textures and containers: a zstd-compressed 2048 × 2048 BC7 texture with its full chain
// (as smoke files carry), and the container step alone.
#include <benchmark/benchmark.h>

#include "vey-asset/src/file.hpp"
#include "vey-asset/src/texture.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"

namespace {

using vey_asset::forge::Bytes;

// BC7-like blocks: random enough that zstd gains little, as on real block-compressed data.
Bytes bc7_2048_zstd() {
  vey_asset::forge::Ktx2Spec spec{.vk_format = vey_asset::forge::vk::bc7_srgb, .width = 2048, .height = 2048,
                                  .zstd = true};
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::uint32_t level = 0; level < 12; ++level) {
    Bytes bytes(vey_asset::forge::due_size(spec.vk_format, 2048, 2048, level));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      // Every other byte repeats, so the data compresses somewhat.
      bytes[i] = (i & 1) ? static_cast<std::uint8_t>(state) : static_cast<std::uint8_t>(i >> 4);
    }
    spec.levels.push_back(std::move(bytes));
  }
  spec.zstd_level = 3;
  return spec.write();
}

void ktx2_zstd_bc7_2048(benchmark::State& state) {
  const Bytes file = bc7_2048_zstd();
  std::int64_t decoded = 0;
  for (auto _ : state) {
    auto texture = vey_asset::texture::Texture::from_ktx2(file, true);
    if (!texture) state.SkipWithError("the texture did not decode");
    for (const auto& level : texture->levels()) decoded += static_cast<std::int64_t>(level.size());
    benchmark::DoNotOptimize(texture);
  }
  state.SetBytesProcessed(decoded);
  state.counters["stored_MiB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(ktx2_zstd_bc7_2048)->Unit(benchmark::kMillisecond);

void container_open_smoke(benchmark::State& state) {
  const Bytes texture = bc7_2048_zstd();
  const Bytes file = vey_asset::forge::ContainerSpec{.kind = 7, .root = Bytes(64, 0), .sections = {texture, texture}}.write();
  for (auto _ : state) {
    auto parts = vey_asset::file::read(file, vey_asset::file::FileKind::Smoke);
    benchmark::DoNotOptimize(parts);
  }
}
BENCHMARK(container_open_smoke);

}  // namespace
