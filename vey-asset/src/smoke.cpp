/*
 * Turns file bytes into a checked `SmokeFile`, with the checks split by what they need. The codecs
 * refuse a bad run or number while the root is being read, and `make` then checks what concerns
 * whole values: the encodings, the matching sizes and the number of runs. `decode` takes the
 * textures out before the root, so a fault found there is reported ahead of one in the root.
 */
#include "vey-asset/src/smoke.hpp"

#include <algorithm>
#include <limits>

#include "protocol/src/ranged.hpp"
#include "vey-asset/src/file.hpp"
#include "vey-asset/src/root_values.hpp"

namespace vey_asset::smoke {
namespace {

struct SmokeRoot {
  std::vector<FrameRun> runs;
  std::array<FrameStats, kFrames> stats;
};

}  // namespace
}  // namespace vey_asset::smoke

// The root records are read before the readers that use them are defined.
namespace vey_asset::root {

using smoke::FrameRun;
using smoke::FrameStats;
using smoke::SmokeRoot;

Result<FrameRun> Codec<FrameRun>::read(Reader& r) {
  const std::uint8_t start = VEY_TRY(r.u8());
  const std::uint8_t count = VEY_TRY(r.u8());
  // With `kFrames` at 16, start 15 with count 1 passes (16) and with count 2 is refused (17). A
  // start of 16 cannot pass, since the count is at least 1.
  if (count == 0 || unsigned{start} + unsigned{count} > smoke::kFrames) return std::unexpected(RootFault::Refused);
  return FrameRun{start, count};
}

Result<FrameStats> Codec<FrameStats>::read(Reader& r) {
  FrameStats stats{};
  for (float& number : stats.numbers) {
    // `Ranged` serves only to check the value; a plain float is stored, so the rule holds because
    // of this read and not because of the field's type.
    number = VEY_TRY(r.read<vey_protocol::Ranged<vey_protocol::AtLeastZero>>()).get();
  }
  return stats;
}

template <>
struct Codec<SmokeRoot> {
  static Result<SmokeRoot> read(Reader& r) {
    SmokeRoot root{};
    // The runs must be read first: they carry their own count, while the stats are a fixed array
    // with none, so in the other order run bytes would be taken for floats.
    root.runs = VEY_TRY(r.list<FrameRun>());
    using Stats = std::array<FrameStats, smoke::kFrames>;
    root.stats = VEY_TRY(r.read<Stats>());
    return root;
  }
};

}  // namespace vey_asset::root

namespace vey_asset::smoke {

std::expected<SmokeFile, error::DecodeError> SmokeFile::decode(std::span<const std::uint8_t> bytes) {
  const file::Parts parts = VEY_TRY(file::read(bytes, kKind));
  auto [density, normal] = VEY_TRY(parts.textures<2>());
  SmokeRoot root = VEY_TRY(parts.root<SmokeRoot>());
  return VEY_TRY(make(std::move(density), std::move(normal), std::move(root.runs), root.stats),
                 error::at_checks(kKind));
}

std::expected<SmokeFile, error::DecodeFault> SmokeFile::make(texture::Texture density, texture::Texture normal,
                                                             std::vector<FrameRun> runs,
                                                             std::array<FrameStats, kFrames> stats) {
  using texture::TextureEncoding;
  if (density.encoding() != TextureEncoding::Bc7Srgb) {
    return std::unexpected(error::fault::Encoding{.texture = 0, .encoding = density.encoding()});
  }
  if (normal.encoding() != TextureEncoding::Bc5Snorm) {
    return std::unexpected(error::fault::Encoding{.texture = 1, .encoding = normal.encoding()});
  }
  // Only the top-level sizes are compared here, not the numbers of levels.
  if (density.width() != normal.width() || density.height() != normal.height()) {
    return std::unexpected(error::fault::SmokeSize{.density = {density.width(), density.height()},
                                                   .normal = {normal.width(), normal.height()}});
  }
  // The list reader sets no upper limit on the number of runs, so it is bounded here.
  if (runs.empty() || runs.size() > 8) {
    // A count beyond 32 bits is reported as the largest value rather than wrapped to a misleading
    // small one.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(runs.size(), std::numeric_limits<std::uint32_t>::max()));
    return std::unexpected(error::fault::Sequences{.count = count});
  }
  return SmokeFile(std::move(density), std::move(normal), std::move(runs), stats);
}

}  // namespace vey_asset::smoke
