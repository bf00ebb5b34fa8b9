#include "vey-asset/tests/forge/bc_encoder.hpp"

#include <algorithm>
#include <cmath>

namespace vey_asset::forge {

namespace {

// Writes bits into a 128-bit block, least significant bit of byte 0 first.
class BlockBits {
 public:
  void put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i, ++at_) {
      if ((value >> i) & 1u) bytes[std::size_t(at_ / 8)] |= std::uint8_t(1u << (at_ % 8));
    }
  }
  std::array<std::uint8_t, 16> bytes{};

 private:
  int at_ = 0;
};

// The texels of the block at (bx, by), edge texels repeated past a side.
template <class T, class F>
std::array<T, 16> block_texels(std::uint32_t width, std::uint32_t height, std::uint32_t bx, std::uint32_t by,
                               const F& texel) {
  std::array<T, 16> out{};
  for (std::uint32_t i = 0; i < 16; ++i) {
    out[i] = texel(std::min(bx * 4 + i % 4, width - 1), std::min(by * 4 + i / 4, height - 1));
  }
  return out;
}

// The step (0 … last) of `value` on the line from `lo` to `hi`, by projection.
template <std::size_t N>
std::uint8_t nearest_step(const std::array<std::uint8_t, N>& value, const std::array<std::uint8_t, N>& lo,
                          const std::array<std::uint8_t, N>& hi, int last) {
  double along = 0;
  double length = 0;
  for (std::size_t c = 0; c < N; ++c) {
    const double d = double(hi[c]) - double(lo[c]);
    along += (double(value[c]) - double(lo[c])) * d;
    length += d * d;
  }
  if (length == 0) return 0;
  return std::uint8_t(std::clamp(int(std::lround(along / length * last)), 0, last));
}

}  // namespace

std::array<std::uint8_t, 16> bc7_mode6_block(Rgba a, Rgba b, std::array<std::uint8_t, 16> steps) {
  if (steps[0] >= 8) {
    std::swap(a, b);
    for (auto& s : steps) s = std::uint8_t(15 - s);
  }
  BlockBits bits;
  bits.put(1u << 6, 7);  // mode 6
  for (std::size_t c = 0; c < 4; ++c) {
    bits.put(a[c] >> 1, 7);
    bits.put(b[c] >> 1, 7);
  }
  bits.put(a[3] & 1u, 1);
  bits.put(b[3] & 1u, 1);
  bits.put(steps[0], 3);
  for (std::size_t i = 1; i < 16; ++i) bits.put(steps[i], 4);
  return bits.bytes;
}

std::array<std::uint8_t, 8> bc4_block(std::uint8_t a, std::uint8_t b, std::array<std::uint8_t, 16> steps) {
  std::array<std::uint8_t, 8> out{a, b};
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < 16; ++i) packed |= std::uint64_t(steps[i] & 7u) << (3 * i);
  for (std::size_t i = 0; i < 6; ++i) out[2 + i] = std::uint8_t(packed >> (8 * i));
  return out;
}

Bytes bc7_level(std::uint32_t width, std::uint32_t height, const std::function<Rgba(std::uint32_t, std::uint32_t)>& texel) {
  Bytes out;
  const std::uint32_t across = (width + 3) / 4;
  const std::uint32_t down = (height + 3) / 4;
  for (std::uint32_t by = 0; by < down; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      const auto texels = block_texels<Rgba>(width, height, bx, by, texel);
      // The two texels farthest apart span the line: a gradient along any direction of colour
      // space lies on it (a bounding box would miss one whose channels run against each other).
      Rgba lo = texels[0];
      Rgba hi = texels[0];
      int widest = -1;
      for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t j = i + 1; j < 16; ++j) {
          int d = 0;
          for (std::size_t c = 0; c < 4; ++c) d += (int(texels[i][c]) - int(texels[j][c])) * (int(texels[i][c]) - int(texels[j][c]));
          if (d > widest) {
            widest = d;
            lo = texels[i];
            hi = texels[j];
          }
        }
      }
      std::array<std::uint8_t, 16> steps{};
      for (std::size_t i = 0; i < 16; ++i) steps[i] = nearest_step(texels[i], lo, hi, 15);
      const auto block = bc7_mode6_block(lo, hi, steps);
      out.insert(out.end(), block.begin(), block.end());
    }
  }
  return out;
}

Bytes bc5_level(std::uint32_t width, std::uint32_t height, const std::function<Rg(std::uint32_t, std::uint32_t)>& texel) {
  Bytes out;
  const std::uint32_t across = (width + 3) / 4;
  const std::uint32_t down = (height + 3) / 4;
  // BC4's eight-step order: step 0 is the high end, 1 the low end, 2 … 7 from high to low.
  constexpr std::array<std::uint8_t, 8> kStepOf{1, 7, 6, 5, 4, 3, 2, 0};  // by position low → high
  for (std::uint32_t by = 0; by < down; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      const auto texels = block_texels<Rg>(width, height, bx, by, texel);
      for (std::size_t c = 0; c < 2; ++c) {
        std::uint8_t lo = 255;
        std::uint8_t hi = 0;
        for (const Rg& t : texels) {
          lo = std::min(lo, t[c]);
          hi = std::max(hi, t[c]);
        }
        std::array<std::uint8_t, 16> steps{};
        if (hi == lo) {
          // Equal endpoints select the six-step mode; step 0 is the value either way.
          const auto block = bc4_block(hi, lo, steps);
          out.insert(out.end(), block.begin(), block.end());
          continue;
        }
        for (std::size_t i = 0; i < 16; ++i) {
          const int position = int(std::lround(double(texels[i][c] - lo) / double(hi - lo) * 7.0));
          steps[i] = kStepOf[std::size_t(position)];
        }
        const auto block = bc4_block(hi, lo, steps);
        out.insert(out.end(), block.begin(), block.end());
      }
    }
  }
  return out;
}

}  // namespace vey_asset::forge
