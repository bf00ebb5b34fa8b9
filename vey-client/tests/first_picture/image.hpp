#pragma once
// Eight-bit RGB pictures for the first-picture tests: made from a presented surface image, written
// and read as PNG (stb), and held against a reference by the two figures the tests judge by.
//
//   auto picture = RgbImage::from_bgra(width, height, capture.pixels);
//   picture.write_png("field.png");
//   auto reference = RgbImage::read_png("references/field.png");
//   auto d = compare(picture, *reference);   // d.psnr_db ≥ 40, d.off_fraction ≤ 0.001
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace vey_client::first_picture {

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // rows top first, three bytes a pixel

  // From four-byte texels in blue, green, red, alpha order; alpha is dropped.
  [[nodiscard]] static RgbImage from_bgra(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bgra);
  // Any PNG stb reads, as RGB; none when it cannot be read.
  [[nodiscard]] static std::optional<RgbImage> read_png(const std::filesystem::path& path);
  // The top-left `width` × `height` of this image (which must be at least that large).
  [[nodiscard]] RgbImage top_left(std::uint32_t width, std::uint32_t height) const;
  [[nodiscard]] bool write_png(const std::filesystem::path& path) const;
  friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// How far a picture is from its reference. Images of different sizes compare as infinitely far.
struct Difference {
  double psnr_db = 0;          // 10 log10(255² / mean squared error over every channel); ∞ when equal
  double off_fraction = 1;     // pixels with a channel off by more than `kOffBy`, over all pixels
};
inline constexpr int kOffBy = 8;

[[nodiscard]] Difference compare(const RgbImage& picture, const RgbImage& reference);

}  // namespace vey_client::first_picture
