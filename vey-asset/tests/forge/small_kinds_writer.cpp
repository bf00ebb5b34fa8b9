/*
 * Builds impostor, rock material, sky, smoke and credits files by encoding each spec's root with
 * RootWriter and passing it with the sections and a kind number to ContainerSpec. Textures are
 * either byte patterns of the due size or computed pictures: a vertical sky gradient and an atlas
 * of sixteen smoke puffs. soft_puff measures its frame statistics with the same density function
 * that draws the atlas, so a change to that function reaches both.
 */
#include "vey-asset/tests/forge/small_kinds_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vey-asset/tests/forge/bc_encoder.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"
#include "vey-asset/tests/forge/root_writer.hpp"

namespace vey_asset::forge {

// Same contents as plain_texture, but each level is compressed on its own.
Bytes zstd_texture(std::uint32_t vk_format, std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  Ktx2Spec spec{.vk_format = vk_format, .width = width, .height = height, .zstd = true};
  spec.levels = pattern_levels(vk_format, width, height, levels);
  return spec.write();
}

std::vector<Bytes> ImpostorSpec::sound_textures(std::uint32_t side, std::uint32_t levels) {
  // Only the first texture is sRGB; the others are stored with a linear transfer.
  return {plain_texture(vk::kRgba8Srgb, side, side, levels), plain_texture(vk::kRg8Unorm, side, side, levels),
          plain_texture(vk::kRg8Unorm, side, side, levels), plain_texture(vk::kRgba8Unorm, side, side, levels)};
}

Bytes ImpostorSpec::root() const {
  RootWriter out;
  // tile_extra lengthens the varint without changing its value; the grid is a plain byte and has
  // no such form.
  out.u8(grid).varint(tile, tile_extra);
  for (const float c : centre) out.f32(c);
  out.f32(radius);
  for (const float f : factors) out.f32(f);
  // No count precedes the hashes, so a reader has to know how many there are.
  for (const auto& hash : hashes) out.raw(hash);
  return out.bytes();
}

Bytes ImpostorSpec::write() const { return ContainerSpec{.kind = 2, .root = root(), .sections = textures}.write(); }

std::vector<Bytes> RockMaterialSpec::sound_textures() {
  return {plain_texture(vk::kRgba8Srgb, 4, 4, 1), plain_texture(vk::kRg8Unorm, 4, 4, 1),
          plain_texture(vk::kRgba8Unorm, 4, 4, 1)};
}

Bytes RockMaterialSpec::write() const {
  RootWriter out;
  for (const float p : params) out.f32(p);
  return ContainerSpec{.kind = 5, .root = out.bytes(), .sections = textures}.write();
}

Bytes SkySpec::sound_texture(std::uint32_t width, std::uint32_t height) {
  std::uint32_t chain = 0;
  // Counts the bits of the longer side, which is the length of a full chain down to 1 × 1: 256
  // gives 9 levels.
  for (std::uint32_t side = std::max(width, height); side != 0; side >>= 1) ++chain;
  return zstd_texture(vk::kB10g11r11Ufloat, width, height, chain);
}

namespace {

// An unsigned small float of a value in [2^-14, 2^15): `bits` of mantissa over a 5-bit exponent.
std::uint32_t small_float(float v, int bits) {
  int exponent = 0;
  const float m = std::frexp(v, &exponent);  // v = m × 2^exponent, m in [0.5, 1)
  // The leading 1 is implied, so only the fraction is stored, rounded down. For 0.03 with 6 bits,
  // m is 0.96 and the exponent −5: the mantissa is 0.92 × 64 cut to 58, the biased exponent 9, the
  // result 9 × 64 + 58 = 634.
  const auto mantissa = static_cast<std::uint32_t>((m * 2.0f - 1.0f) * static_cast<float>(1 << bits));
  return static_cast<std::uint32_t>(exponent - 1 + 15) << bits | mantissa;
}

}  // namespace

Bytes SkySpec::gradient_texture(std::uint32_t width, std::uint32_t height) {
  Ktx2Spec spec{.vk_format = vk::kB10g11r11Ufloat, .width = width, .height = height, .zstd = true};
  // Each level is computed afresh from the formula, not averaged from the one before. The end test
  // stands at the bottom so that the 1 × 1 level is included.
  for (std::uint32_t w = width, h = height;; w = std::max(w / 2, 1u), h = std::max(h / 2, 1u)) {
    Bytes level(std::size_t{w} * h * 4);
    for (std::uint32_t row = 0; row < h; ++row) {
      const float v = (static_cast<float>(row) + 0.5f) / static_cast<float>(h);  // 0 up, 1 down
      // Greatest at mid-height and falling towards both edges: four rows give 0.25, 0.75, 0.75 and
      // 0.25.
      const float horizon = 1.0f - std::abs(2.0f * v - 1.0f);
      // Red and green have 6 mantissa bits and blue 5, packed from the lowest bit up. The constant
      // terms keep every value at 0.01 or more, inside small_float's range.
      const std::uint32_t texel = small_float(0.01f + 0.05f * horizon, 6) |
                                  small_float(0.012f + 0.04f * horizon, 6) << 11 |
                                  small_float(0.03f + 0.03f * horizon, 5) << 22;
      for (std::uint32_t x = 0; x < w; ++x) std::memcpy(&level[(std::size_t{row} * w + x) * 4], &texel, 4);
    }
    spec.levels.push_back(std::move(level));
    if (w == 1 && h == 1) break;
  }
  return spec.write();
}

Bytes SkySpec::write() const { return ContainerSpec{.kind = 6, .root = root, .sections = textures}.write(); }

namespace {

constexpr std::uint32_t kPuffSide = 256;
constexpr std::uint32_t kPuffCell = kPuffSide / 4;

// Frame f's ball: its radius in cell units and its density at (u, v) in [−1, 1]², a smooth falloff
// whose edge frays more as the frame grows older.
float puff_radius(std::uint32_t frame) { return 0.55f + 0.025f * static_cast<float>(frame); }
// The fray is a five-lobed ripple of the edge, absent in frame 0 and 0.08 high in frame 15. Even
// there the ball ends at 0.925 × 1.08 = 0.999, just inside its cell, so frames do not spill into
// each other.
float puff_density(std::uint32_t frame, float u, float v) {
  const float r = std::sqrt(u * u + v * v) / puff_radius(frame);
  const float angle = std::atan2(v, u);
  const float fray = 0.08f * static_cast<float>(frame) / 15.0f * std::sin(5.0f * angle + static_cast<float>(frame));
  const float edge = std::clamp(1.0f - (r + fray) * (r + fray), 0.0f, 1.0f);
  return edge * edge * (1.0f - 0.03f * static_cast<float>(frame));
}

// The cell coordinates of texel (x, y) of a level `side` texels wide.
void puff_texel(std::uint32_t side, std::uint32_t x, std::uint32_t y, std::uint32_t& frame, float& u, float& v) {
  // Levels under 4 texels wide cannot hold four cells a side, so a cell stays at 1 texel; the 2 ×
  // 2 level then shows frames 0, 1, 4 and 5.
  const std::uint32_t cell = std::max(side / 4, 1u);
  frame = std::min(y / cell, 3u) * 4 + std::min(x / cell, 3u);
  u = (static_cast<float>(x % cell) + 0.5f) / static_cast<float>(cell) * 2.0f - 1.0f;
  // Rows run downwards while v points up, hence the sign opposite to u's. Half a texel is added to
  // sample at texel centres.
  v = 1.0f - (static_cast<float>(y % cell) + 0.5f) / static_cast<float>(cell) * 2.0f;
}

std::uint8_t byte_of(float x) { return static_cast<std::uint8_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

SmokeSpec SmokeSpec::soft_puff() {
  SmokeSpec spec;
  Ktx2Spec density{.vk_format = vk::kBc7Srgb, .width = kPuffSide, .height = kPuffSide, .zstd = true};
  Ktx2Spec normal{.vk_format = vk::kBc5Snorm, .width = kPuffSide, .height = kPuffSide, .zstd = true};
  // Nine levels, from 256 to 1; halving 1 gives 0, which ends the loop.
  for (std::uint32_t side = kPuffSide; side >= 1; side /= 2) {
    density.levels.push_back(bc7_level(side, side, [side](std::uint32_t x, std::uint32_t y) {
      std::uint32_t frame;
      float u, v;
      puff_texel(side, x, y, frame, u, v);
      const std::uint8_t d = byte_of(puff_density(frame, u, v));
      return Rgba{d, d, d, 255};
    }));
    normal.levels.push_back(bc5_level(side, side, [side](std::uint32_t x, std::uint32_t y) {
      std::uint32_t frame;
      float u, v;
      puff_texel(side, x, y, frame, u, v);
      // The surface of a ball of the frame's radius: x to the right, y up, signed bytes.
      const float r = puff_radius(frame);
      const float nx = std::clamp(u / r, -1.0f, 1.0f), ny = std::clamp(v / r, -1.0f, 1.0f);
      // Scaling by 127 keeps the range symmetric, and the cast through a signed byte keeps the
      // two's complement bits: −1 becomes −127, stored as 0x81.
      const auto snorm = [](float c) { return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(c * 127.0f))); };
      return Rg{snorm(nx), snorm(ny)};
    }));
  }
  spec.textures = {density.write(), normal.write()};
  // One run that starts at frame 0 and holds all 16 frames.
  spec.runs = {{0, 16}};
  for (std::uint32_t f = 0; f < 16; ++f) {
    double sum = 0.0;
    for (std::uint32_t y = 0; y < kPuffCell; ++y) {
      for (std::uint32_t x = 0; x < kPuffCell; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / kPuffCell * 2.0f - 1.0f;
        // v runs downwards here, unlike in puff_texel; the sum visits the same points in another
        // row order, so the result does not depend on it.
        const float v = (static_cast<float>(y) + 0.5f) / kPuffCell * 2.0f - 1.0f;
        sum += puff_density(f, u, v);
      }
    }
    // The mean density times 4, the area of the [−1, 1]² cell, is the density's integral over the
    // cell: a cell full of 1 would give 4.
    spec.stats[f] = {puff_radius(f), static_cast<float>(sum / (kPuffCell * kPuffCell) * 4.0), 0.0f};
  }
  return spec;
}

Bytes SmokeSpec::root() const {
  RootWriter out;
  out.count(runs.size());
  for (const auto& [start, count] : runs) out.u8(start).u8(count);
  // The runs have a count before them, the frame statistics none.
  for (const auto& frame : stats) {
    for (const float v : frame) out.f32(v);
  }
  return out.bytes();
}

Bytes SmokeSpec::write() const { return ContainerSpec{.kind = 7, .root = root(), .sections = textures}.write(); }

Bytes CreditsSpec::root() const {
  RootWriter out;
  out.count(credits.size());
  // Every text brings its own length, so an empty one still takes a byte and the fields stay in
  // step.
  for (const CreditSpec& c : credits) out.text(c.title).text(c.author).text(c.detail).u32(c.licence).text(c.note);
  return out.bytes();
}

Bytes CreditsSpec::write() const { return ContainerSpec{.kind = 8, .root = root(), .sections = sections}.write(); }

}  // namespace vey_asset::forge
