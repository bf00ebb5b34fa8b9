#pragma once
// The byte formats of the pipeline cache's files, which a later run reads back from the disk:
// "pipelines.bin" (FNV-1a 64 of the payload as u64 LE, then the payload) and "build-times.txt"
// ("<label>\t<nanoseconds>\n" per job, labels ascending). No GPU dependency: the fuzz targets
// link this alone.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vey_render::pipeline::cache {

inline constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325u;
// FNV-1a 64-bit over `bytes`, continuing from `state`.
[[nodiscard]] std::uint64_t fnv1a(std::span<const std::byte> bytes, std::uint64_t state = kFnvStart);

// Build times of pipeline jobs by label, in nanoseconds.
using Nanoseconds = std::chrono::duration<std::uint64_t, std::nano>;
using Times = std::map<std::string, Nanoseconds>;

// A "pipelines.bin" payload that passed its check, with the checksum it was stored with.
struct Payload {
  std::vector<std::uint8_t> bytes;
  std::uint64_t checksum = 0;
};

// The checked payload of "pipelines.bin" bytes: none when shorter than 8 bytes or when the checksum
// does not match.
[[nodiscard]] std::optional<Payload> check_pipelines(std::span<const std::uint8_t> file);
// "build-times.txt" as text: lines at "\n" (a "\r" before it dropped), label up to the first tab,
// then an unsigned decimal (an optional leading "+"); any other line is skipped; a later line of
// the same label wins.
[[nodiscard]] Times read_build_times(std::string_view text);
[[nodiscard]] std::string build_times_text(const Times& times);

}  // namespace vey_render::pipeline::cache
