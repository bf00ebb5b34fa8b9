// Reading textures and containers: a zstd-compressed 2048 × 2048 BC7 texture with its full chain
// (as smoke files carry), and the container step alone.
#include <algorithm>

#include <benchmark/benchmark.h>

#include "vey-asset/src/file.hpp"
#include "vey-asset/src/texture.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"

namespace {

using vey_asset::forge::Bytes;

// BC7-like blocks as an encoder writes them for a picture: a mode byte from a few modes,
// endpoints that follow a smooth gradient across the image, index bits that look random, and a
// quarter of the blocks repeating their left neighbour (flat areas). zstd then finds matches and
// skewed literals, as on real block-compressed data, rather than storing the levels raw.
Bytes bc7_2048_zstd() {
  using vey_asset::forge::due_size;
  vey_asset::forge::Ktx2Spec spec{.vk_format = vey_asset::forge::vk::kBc7Srgb, .width = 2048, .height = 2048,
                                  .zstd = true};
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  constexpr std::uint8_t kModes[] = {0x40, 0x20, 0x02, 0x08};
  for (std::uint32_t level = 0; level < 12; ++level) {
    const std::uint32_t blocks_x = std::max(1U, (2048U >> level) / 4);
    Bytes bytes(due_size(spec.vk_format, 2048, 2048, level));
    for (std::size_t block = 0; block < bytes.size() / 16; ++block) {
      std::uint8_t* out = bytes.data() + 16 * block;
      const std::uint64_t r = next();
      if (block % blocks_x != 0 && (r & 3) == 0) {
        std::copy(out - 16, out, out);
        continue;
      }
      const auto x = static_cast<std::uint32_t>(block % blocks_x);
      const auto y = static_cast<std::uint32_t>(block / blocks_x);
      out[0] = kModes[(r >> 2) & 3];
      for (int e = 1; e < 7; ++e) out[e] = static_cast<std::uint8_t>((x + y) / 4 + e * 17 + ((r >> (8 + e)) & 3));
      const std::uint64_t indices = next();
      for (int i = 7; i < 16; ++i) out[i] = static_cast<std::uint8_t>(indices >> (8 * (i - 7)));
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
