/*
 * Turns four-byte texels or PNG files into tightly packed RGB rows, and measures how far two such
 * pictures differ. The stb implementations are compiled here, so no other source linked with this
 * one may define the same macros. Cropping and comparing work on the packed bytes alone, with a
 * row stride of width × 3.
 */
#include "vey-client/tests/first_picture/image.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace vey_client::first_picture {

RgbImage RgbImage::from_bgra(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bgra) {
  RgbImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
  // A span that ends early leaves the remaining pixels black: 10 bytes fill pixels 0 and 1, since
  // pixel 2 would need byte 11.
  for (std::size_t i = 0; i < std::size_t{width} * height && i * 4 + 3 < bgra.size(); ++i) {
    out.rgb[i * 3 + 0] = bgra[i * 4 + 2];
    out.rgb[i * 3 + 1] = bgra[i * 4 + 1];
    out.rgb[i * 3 + 2] = bgra[i * 4 + 0];
  }
  return out;
}

std::optional<RgbImage> RgbImage::read_png(const std::filesystem::path& path) {
  int w = 0;
  int h = 0;
  int channels = 0;
  // The final 3 makes stb convert to RGB whatever the file holds; `channels` receives the file's
  // own count and goes unused.
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
  if (data == nullptr) return std::nullopt;
  RgbImage out{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
               std::vector<std::uint8_t>(data, data + std::size_t(w) * std::size_t(h) * 3)};
  // stb owns `data`, so it is freed only after the vector has copied it.
  stbi_image_free(data);
  return out;
}

RgbImage RgbImage::top_left(std::uint32_t w, std::uint32_t h) const {
  RgbImage out{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
  for (std::uint32_t y = 0; y < h && y < height; ++y) {
    // Source rows are `width` pixels apart and output rows `w`, so each side needs its own stride.
    const auto* row = rgb.data() + std::size_t{y} * width * 3;
    std::copy(row, row + std::size_t{std::min(w, width)} * 3, out.rgb.data() + std::size_t{y} * w * 3);
  }
  return out;
}

bool RgbImage::write_png(const std::filesystem::path& path) const {
  return stbi_write_png(path.c_str(), int(width), int(height), 3, rgb.data(), int(width * 3)) != 0;
}

Difference compare(const RgbImage& picture, const RgbImage& reference) {
  // The default result, 0 dB with every pixel off, fails both figures; returning here also keeps
  // the divisions below from dividing by zero.
  if (picture.width != reference.width || picture.height != reference.height || picture.rgb.empty()) return {};
  double squares = 0;
  std::size_t off = 0;
  const std::size_t pixels = std::size_t{picture.width} * picture.height;
  for (std::size_t p = 0; p < pixels; ++p) {
    bool pixel_off = false;
    for (std::size_t c = 0; c < 3; ++c) {
      const int d = int(picture.rgb[p * 3 + c]) - int(reference.rgb[p * 3 + c]);
      squares += double(d) * d;
      // A pixel counts once however many channels are off. With every channel off by exactly 8,
      // none counts, yet the mean squared error is 64 and the result about 30.1 dB.
      pixel_off = pixel_off || std::abs(d) > kOffBy;
    }
    off += pixel_off ? 1 : 0;
  }
  const double mse = squares / double(pixels * 3);
  return {mse == 0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(255.0 * 255.0 / mse),
          double(off) / double(pixels)};
}

}  // namespace vey_client::first_picture
