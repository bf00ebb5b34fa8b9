// Reading textures and containers: a zstd-compressed 2048 × 2048 BC7 texture with its full chain
// (as smoke files carry), and the container step alone. Beside the texture, its peers on the same
// zstd frames: zstd's own one-shot decoding in this process, and the zstd tool as a whole process
// against our decoding as a whole process (`vey_texture_decode`). Ours is shown twice: into levels
// of its own, and level by level into one reused buffer, as the renderer's staging memory is.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zstd.h>

#include "bench/support/scratch.hpp"
#include "bench/vey-asset/whole_process.hpp"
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

// The level frames as the file stores them, level 0 first (from the file's level index).
std::vector<std::span<const std::uint8_t>> frames_of(const Bytes& file) {
  const auto le64 = [&](std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = 8; i-- > 0;) v = v << 8 | file[at + i];
    return v;
  };
  std::vector<std::span<const std::uint8_t>> frames;
  const std::uint32_t count = file[40] | file[41] << 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    frames.push_back(std::span(file).subspan(le64(80 + 24 * i), le64(80 + 24 * i + 8)));
  }
  return frames;
}

void ktx2_zstd_bc7_2048_into_staging(benchmark::State& state) {
  const Bytes file = bc7_2048_zstd();
  std::vector<std::uint8_t> staging(2048 * 2048 * 2);  // the whole chain fits
  std::int64_t decoded = 0;
  for (auto _ : state) {
    auto levels = vey_asset::texture::Ktx2Levels::read(file, true);
    if (!levels) state.SkipWithError("the texture did not decode");
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < levels->count(); ++i) {
      const auto size = static_cast<std::size_t>(levels->level_size(i));
      if (!levels->decode(i, std::span(staging).subspan(at, size))) state.SkipWithError("a level did not decode");
      at += size;
    }
    decoded += static_cast<std::int64_t>(at);
    benchmark::DoNotOptimize(staging.data());
  }
  state.SetBytesProcessed(decoded);
}
BENCHMARK(ktx2_zstd_bc7_2048_into_staging)->Unit(benchmark::kMillisecond);

// The in-process peer: zstd's one-shot decoding of the same frames into one reused buffer.
void zstd_frames_in_process(benchmark::State& state) {
  const Bytes file = bc7_2048_zstd();
  const auto frames = frames_of(file);
  std::vector<std::uint8_t> out(2048 * 2048 * 2);
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  std::int64_t decoded = 0;
  for (auto _ : state) {
    std::size_t at = 0;
    for (const auto frame : frames) {
      const std::size_t n = ZSTD_decompressDCtx(dctx, out.data() + at, out.size() - at, frame.data(), frame.size());
      if (ZSTD_isError(n)) state.SkipWithError("a frame did not decode");
      at += n;
    }
    decoded += static_cast<std::int64_t>(at);
    benchmark::DoNotOptimize(out.data());
  }
  ZSTD_freeDCtx(dctx);
  state.SetBytesProcessed(decoded);
}
BENCHMARK(zstd_frames_in_process)->Unit(benchmark::kMillisecond);

// The files of the two whole-process runs: the texture, and its frames one after another (the zstd
// tool decodes concatenated frames as one stream).
struct WrittenFiles {
  WrittenFiles() {
    const Bytes file = bc7_2048_zstd();
    const auto folder = std::filesystem::temp_directory_path();
    texture = folder / ("vey-texture-bench-" + std::to_string(::getpid()) + ".ktx2");
    frames = folder / ("vey-texture-bench-" + std::to_string(::getpid()) + ".zst");
    vey_bench::remove_at_end(texture);
    vey_bench::remove_at_end(frames);
    std::ofstream(texture, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    std::ofstream out(frames, std::ios::binary);
    for (const auto frame : frames_of(file)) {
      out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
  }
  WrittenFiles(const WrittenFiles&) = delete;
  WrittenFiles& operator=(const WrittenFiles&) = delete;
  ~WrittenFiles() {
    std::filesystem::remove(texture);
    std::filesystem::remove(frames);
  }
  std::filesystem::path texture;
  std::filesystem::path frames;
};

void ktx2_decode_process(benchmark::State& state) {
  const WrittenFiles files;
  double cpu_seconds = 0;
  for (auto _ : state) {
    const auto cpu = vey_asset::bench::run_whole_process({VEY_TEXTURE_DECODE, files.texture.string()});
    if (!cpu) {
      state.SkipWithError("the texture did not decode");
      break;
    }
    cpu_seconds += *cpu;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu_seconds * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ktx2_decode_process)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer as a process: `zstd -d` of the same frames, its output thrown away.
void zstd_tool_process(benchmark::State& state) {
  const WrittenFiles files;
  double cpu_seconds = 0;
  for (auto _ : state) {
    const auto cpu = vey_asset::bench::run_whole_process({"zstd", "-q", "-d", "-c", files.frames.string()});
    if (!cpu) {
      state.SkipWithError("zstd did not run");
      break;
    }
    cpu_seconds += *cpu;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu_seconds * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(zstd_tool_process)->Unit(benchmark::kMillisecond)->UseRealTime();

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
