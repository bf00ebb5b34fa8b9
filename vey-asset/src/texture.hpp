#pragma once
// A checked texture: its encoding, its size and the bytes of every mip level in full, ready for
// upload. Textures reach the client as KTX2 files stored in sections of built files; only a narrow
// subset of KTX2 is accepted: one 2-D image (no array layers, no cube faces), one of the eight
// encodings with its exact data format descriptor, a mip chain starting at the full size, and
// levels stored plainly or each compressed with zstd (the caller says which).
//
// Every `Texture` keeps these invariants:
//   - width and height are 1…8192, and multiples of 4 for the block-compressed encodings;
//   - 1 ≤ levels ≤ the bit length of the larger side (8192 allows 14; 1 × 1 allows 1);
//   - level i holds exactly ceil(wᵢ/B) × ceil(hᵢ/B) × block bytes, with wᵢ = max(1, width >> i),
//     hᵢ = max(1, height >> i) and B the encoding's block side.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "vey-asset/src/error.hpp"
#include "vey-asset/src/texture_encoding.hpp"

struct ZSTD_DCtx_s;

namespace vey_asset::texture {

using error::Ktx2Fault;

inline constexpr std::uint32_t kMaxSide = 8192;

// One mip level's bytes, owned. Made for overwriting, the storage is not cleared first: the
// decoder writes every byte, and clearing it before costs a pass over the memory and, for a fresh
// allocation, its page faults. A level of a few MiB takes huge pages (large_storage.hpp).
class LevelBytes {
 public:
  using value_type = std::uint8_t;
  using iterator = const std::uint8_t*;
  using const_iterator = const std::uint8_t*;

  LevelBytes() = default;
  // `size` bytes, each `fill`.
  LevelBytes(std::size_t size, std::uint8_t fill);
  // A copy of `bytes`.
  explicit LevelBytes(std::span<const std::uint8_t> bytes);
  // `size` bytes whose values are unspecified until written.
  [[nodiscard]] static LevelBytes for_overwrite(std::size_t size);

  LevelBytes(const LevelBytes& other) : LevelBytes(other.span()) {}
  LevelBytes& operator=(const LevelBytes& other);
  LevelBytes(LevelBytes&& other) noexcept;
  LevelBytes& operator=(LevelBytes&& other) noexcept;
  ~LevelBytes() = default;

  [[nodiscard]] std::span<const std::uint8_t> span() const { return {bytes_.get(), size_}; }
  operator std::span<const std::uint8_t>() const { return span(); }  // NOLINT: a view of the bytes
  // The bytes for the one who fills them.
  [[nodiscard]] std::span<std::uint8_t> writable() { return {bytes_.get(), size_}; }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_.get(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const std::uint8_t* begin() const { return bytes_.get(); }
  [[nodiscard]] const std::uint8_t* end() const { return bytes_.get() + size_; }
  // Keeps the first `size` bytes (at most `size()`); the storage stays.
  void shrink(std::size_t size) { size_ = size < size_ ? size : size_; }

  friend bool operator==(const LevelBytes& a, const LevelBytes& b) { return equal(a.span(), b.span()); }
  friend bool operator==(const LevelBytes& a, const std::vector<std::uint8_t>& b) { return equal(a.span(), b); }

 private:
  [[nodiscard]] static bool equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

  // Gives the storage back with the size it was made with, which `shrink` leaves alone.
  struct Release {
    std::size_t made;
    void operator()(std::uint8_t* bytes) const noexcept;
  };

  std::unique_ptr<std::uint8_t[], Release> bytes_;
  std::size_t size_ = 0;
};

// The levels of a texture, largest first; equal to plain byte vectors of the same bytes.
class Levels {
 public:
  using value_type = LevelBytes;
  using iterator = std::vector<LevelBytes>::const_iterator;
  using const_iterator = std::vector<LevelBytes>::const_iterator;

  Levels() = default;
  explicit Levels(std::vector<LevelBytes> levels) : levels_(std::move(levels)) {}

  [[nodiscard]] std::size_t size() const { return levels_.size(); }
  [[nodiscard]] bool empty() const { return levels_.empty(); }
  [[nodiscard]] const LevelBytes& operator[](std::size_t i) const { return levels_[i]; }
  [[nodiscard]] const_iterator begin() const { return levels_.begin(); }
  [[nodiscard]] const_iterator end() const { return levels_.end(); }

  friend bool operator==(const Levels&, const Levels&) = default;
  friend bool operator==(const Levels& a, const std::vector<std::vector<std::uint8_t>>& b);

 private:
  std::vector<LevelBytes> levels_;
};

class Texture {
 public:
  using Level = LevelBytes;

  // Checks the invariants; the first broken one gives `Size`, `Levels` or `LevelBytes`.
  [[nodiscard]] static std::expected<Texture, Ktx2Fault> make(TextureEncoding encoding,
                                                              std::uint32_t width,
                                                              std::uint32_t height,
                                                              std::vector<Level> levels);

  // Reads a KTX2 file whose levels are zstd-compressed exactly when `zstd_levels` is set.
  // Allocates no more than a level's due size and, for compressed levels, no more than the
  // compressed bytes can produce plus a window of at most 8 MiB: a damaged file stays bounded.
  [[nodiscard]] static std::expected<Texture, Ktx2Fault> from_ktx2(
      std::span<const std::uint8_t> bytes, bool zstd_levels);

  [[nodiscard]] TextureEncoding encoding() const { return encoding_; }
  [[nodiscard]] std::uint32_t width() const { return width_; }
  [[nodiscard]] std::uint32_t height() const { return height_; }
  [[nodiscard]] const Levels& levels() const { return levels_; }

  bool operator==(const Texture&) const = default;

 private:
  Texture(TextureEncoding encoding, std::uint32_t width, std::uint32_t height,
          std::vector<Level> levels)
      : encoding_(encoding), width_(width), height_(height), levels_(std::move(levels)) {}

  TextureEncoding encoding_;
  std::uint32_t width_;
  std::uint32_t height_;
  Levels levels_;
};

// A KTX2 file whose header, descriptor and level index are checked and whose levels are decoded
// one at a time into memory the caller holds: the way to put each level straight where it goes
// (a mapped staging buffer, say) with no copy in between. The checks and refusals are those of
// `Texture::from_ktx2`, the whole texture's invariants included.
//
//   auto file = VEY_TRY(Ktx2Levels::read(bytes, zstd_levels));
//   for (std::uint32_t i = 0; i < file.count(); ++i) {
//     std::span<std::uint8_t> staging = …;                // file.level_size(i) bytes
//     VEY_TRY(file.decode(i, staging));
//   }
//
// The object borrows `bytes`: it lives only while they do. One thread at a time. The caller
// chooses how much memory to hold for a level: a damaged file can state levels far larger than its
// bytes can produce, and decoding then fails only after the memory was given.
class Ktx2Levels {
 public:
  [[nodiscard]] static std::expected<Ktx2Levels, Ktx2Fault> read(std::span<const std::uint8_t> bytes,
                                                                 bool zstd_levels);

  [[nodiscard]] TextureEncoding encoding() const { return encoding_; }
  [[nodiscard]] std::uint32_t width() const { return width_; }
  [[nodiscard]] std::uint32_t height() const { return height_; }
  [[nodiscard]] std::uint32_t count() const { return static_cast<std::uint32_t>(entries_.size()); }
  // The bytes level `level` holds (below `count()`).
  [[nodiscard]] std::uint64_t level_size(std::uint32_t level) const;

  // Writes level `level` into `out`, which must be exactly `level_size(level)` bytes: else
  // `LevelBytes` (the span's size against the level's), or `Levels` for a level past the count.
  // On a refusal the span's bytes are unspecified.
  [[nodiscard]] std::expected<void, Ktx2Fault> decode(std::uint32_t level, std::span<std::uint8_t> out);

 private:
  friend class Texture;
  struct Entry {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t uncompressed;
  };
  // The calling thread's decompression context, made at its first use and kept for the thread's
  // life, with its session and parameters reset: a loading worker decodes every level of every
  // file it takes with one context, and the buffers a streamed level needs are made once.
  [[nodiscard]] static std::expected<ZSTD_DCtx_s*, Ktx2Fault> dctx(std::uint32_t level);
  // The level index's stated sizes agree: a zstd level's uncompressed size is its due size, a
  // plain level's stored length its uncompressed size.
  [[nodiscard]] std::expected<void, Ktx2Fault> stated_size(std::uint32_t level) const;
  // zstd's one-shot decoding into exactly `out`.
  [[nodiscard]] std::expected<void, Ktx2Fault> decode_zstd(std::uint32_t level, std::span<std::uint8_t> out);

  Ktx2Levels(std::span<const std::uint8_t> bytes, bool zstd_levels, TextureEncoding encoding, std::uint32_t width,
             std::uint32_t height, std::vector<Entry> entries)
      : bytes_(bytes), entries_(std::move(entries)), encoding_(encoding), width_(width), height_(height),
        zstd_levels_(zstd_levels) {}

  std::span<const std::uint8_t> bytes_;
  std::vector<Entry> entries_;
  TextureEncoding encoding_;
  std::uint32_t width_;
  std::uint32_t height_;
  bool zstd_levels_;
};

// The bit length of the larger side: the length of the full mip chain.
[[nodiscard]] std::uint32_t full_chain(std::uint32_t width, std::uint32_t height);

// The bytes level `level` of such a texture must hold.
[[nodiscard]] std::uint64_t level_size(TextureEncoding encoding, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t level);

}  // namespace vey_asset::texture
