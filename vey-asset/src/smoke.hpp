#pragma once
// The smoke flipbook (file kind "smoke"): a density atlas (`Bc7Srgb`) and a normal atlas
// (`Bc5Snorm`) of the same size, both with zstd-compressed levels, the runs of flipbook frames and
// three at-least-zero numbers for each of the sixteen frames.
//
// Root: the runs as a list (two bytes each: start, count), then the sixteen frame stats (192 bytes).
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/root.hpp"
#include "vey-asset/src/texture.hpp"

namespace vey_asset::smoke {

inline constexpr std::uint32_t kFrames = 16;

// Frames `start` to `start + count − 1`: count at least 1, start + count at most 16. Runs may
// overlap and come in any order.
struct FrameRun {
  std::uint8_t start;
  std::uint8_t count;
  bool operator==(const FrameRun&) const = default;
};

// Three at-least-zero numbers of one frame, carried for the renderer.
struct FrameStats {
  std::array<float, 3> numbers;
  bool operator==(const FrameStats&) const = default;
};

class SmokeFile {
 public:
  static constexpr file::FileKind kKind = file::FileKind::Smoke;

  [[nodiscard]] static std::expected<SmokeFile, error::DecodeError> decode(std::span<const std::uint8_t> bytes);
  // The encodings, then the sizes, then the number of runs (1 to 8).
  [[nodiscard]] static std::expected<SmokeFile, error::DecodeFault> make(
      texture::Texture density, texture::Texture normal, std::vector<FrameRun> runs,
      std::array<FrameStats, kFrames> stats);

  [[nodiscard]] const texture::Texture& density() const { return density_; }
  [[nodiscard]] const texture::Texture& normal() const { return normal_; }
  [[nodiscard]] const std::vector<FrameRun>& runs() const { return runs_; }
  [[nodiscard]] const std::array<FrameStats, kFrames>& stats() const { return stats_; }

 private:
  SmokeFile(texture::Texture density, texture::Texture normal, std::vector<FrameRun> runs,
            std::array<FrameStats, kFrames> stats)
      : density_(std::move(density)), normal_(std::move(normal)), runs_(std::move(runs)), stats_(stats) {}
  texture::Texture density_;
  texture::Texture normal_;
  std::vector<FrameRun> runs_;
  std::array<FrameStats, kFrames> stats_;
};

}  // namespace vey_asset::smoke

namespace vey_asset::root {
template <>
struct Codec<smoke::FrameRun> {
  static Result<smoke::FrameRun> read(Reader& r);
};
template <>
struct Codec<smoke::FrameStats> {
  static Result<smoke::FrameStats> read(Reader& r);
};
}  // namespace vey_asset::root
