#include "vey-client/src/play/ui/pass/laid_texts.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace vey_client::play::ui::pass {

namespace {

// A run's style and length as its key writes them: whole, in one piece, with no padding.
struct RunKey {
  float size;
  float spacing;
  std::uint32_t length;
  Premul colour;
  Family family;
  std::uint8_t unused[3];
};
static_assert(sizeof(RunKey) == 4 * sizeof(float) + 4);

struct WrapKey {
  float wrap;
  std::uint32_t wrapped;
};

RunKey run_key(const TextRun& run) {
  return RunKey{run.style.size, run.style.spacing, static_cast<std::uint32_t>(run.text.size()), run.style.colour,
                run.style.family, {}};
}

WrapKey wrap_key(std::optional<float> wrap) { return WrapKey{wrap.value_or(0.0f), wrap.has_value() ? 1u : 0u}; }

template <class T>
void put(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A 64 × 64-bit product folded to 64 bits: the one mixing step of the hash.
std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint64_t load32(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

constexpr std::uint64_t kSeed0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kSeed1 = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t kSeed2 = 0x8ebc6af09c88c6e3ULL;

// The hash of what `write_key` writes, read from the runs where they lie: each run's style and
// length in one step, then its text sixteen bytes a step, the last step's words read overlapping
// (the length is already in). A frame hashes a few hundred texts, so the hash costs a few
// multiplies a text and never a copy.
std::uint64_t hash_of(std::span<const TextRun> runs, std::optional<float> wrap) {
  const WrapKey w = wrap_key(wrap);
  std::uint64_t wrap_word;
  std::memcpy(&wrap_word, &w, sizeof wrap_word);
  std::uint64_t h = fold(wrap_word ^ kSeed0, kSeed1);
  for (const TextRun& run : runs) {
    const RunKey r = run_key(run);
    std::uint64_t sizes;
    std::memcpy(&sizes, &r, sizeof sizes);  // size and spacing, the key's first two
    std::uint32_t colour;
    std::memcpy(&colour, &r.colour, sizeof colour);
    const std::uint64_t shape = (std::uint64_t{r.length} | std::uint64_t{static_cast<std::uint8_t>(r.family)} << 56) ^
                                std::uint64_t{colour} << 24;
    h = fold(h ^ sizes ^ kSeed1, shape ^ kSeed2);
    const char* p = run.text.data();
    std::size_t n = run.text.size();
    for (; n > 16; n -= 16, p += 16) h = fold(h ^ load64(p) ^ kSeed0, load64(p + 8) ^ kSeed1);
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n >= 8) {
      a = load64(p);
      b = load64(p + n - 8);
    } else if (n >= 4) {
      a = load32(p) << 32 | load32(p + n - 4);
    } else if (n > 0) {
      const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
      a = byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
    }
    h = fold(h ^ a ^ kSeed2, b ^ kSeed0);
  }
  return fold(h ^ kSeed1, static_cast<std::uint64_t>(runs.size()) ^ kSeed2);
}

// Whether `key` is what `write_key` writes for these runs and wrap, read in place.
bool same_key(std::string_view key, std::span<const TextRun> runs, std::optional<float> wrap) {
  const auto take = [&](const void* data, std::size_t size) {
    if (key.size() < size || std::memcmp(key.data(), data, size) != 0) return false;
    key.remove_prefix(size);
    return true;
  };
  const WrapKey w = wrap_key(wrap);
  if (!take(&w, sizeof w)) return false;
  for (const TextRun& run : runs) {
    const RunKey r = run_key(run);
    if (!take(&r, sizeof r) || !take(run.text.data(), run.text.size())) return false;
  }
  return key.empty();
}

void write_key(std::string& key, std::span<const TextRun> runs, std::optional<float> wrap) {
  key.clear();
  put(key, wrap_key(wrap));
  for (const TextRun& run : runs) {
    put(key, run_key(run));
    key.append(run.text);
  }
}

}  // namespace

void LaidTexts::new_frame(std::uint64_t builds) {
  ++frame_;
  std::swap(last_order_, order_);
  order_.clear();
  if (builds != builds_) {
    // The glyphs kept point into fonts that are gone.
    builds_ = builds;
    std::ranges::fill(hashes_, kEmpty);
    for (Place& place : places_) {
      place.used = 0;
      place.text.laid = false;
    }
  }
}

LaidTexts::Text& LaidTexts::find(std::span<const TextRun> runs, std::optional<float> wrap) {
  if (places_.empty()) {
    places_.resize(kPlaces);
    hashes_.assign(kPlaces, kEmpty);
  }
  // A steady frame asks for the texts the last one did, in the same order: the place the last
  // frame's find of this rank gave is tried first, by its key alone, before any hashing.
  const auto found = [&](std::size_t i) -> Text& {
    places_[i].used = frame_;
    order_.push_back(static_cast<std::uint32_t>(i));
    return places_[i].text;
  };
  if (const std::size_t rank = order_.size(); rank < last_order_.size()) {
    const std::size_t i = last_order_[rank];
    if (hashes_[i] != kEmpty && same_key(places_[i].key, runs, wrap)) return found(i);
  }
  std::uint64_t hash = hash_of(runs, wrap);
  if (hash == kEmpty) hash = 1;
  // The hashes alone are read while probing: the places' lines are read only for a text kept.
  const std::size_t home = hash & (kPlaces - 1);
  for (std::size_t probe = 0; probe < kProbes; ++probe) {
    const std::size_t i = (home + probe) & (kPlaces - 1);
    if (hashes_[i] == hash && same_key(places_[i].key, runs, wrap)) return found(i);
  }
  std::size_t oldest = home;
  for (std::size_t probe = 1; probe < kProbes; ++probe) {
    const std::size_t i = (home + probe) & (kPlaces - 1);
    if (places_[i].used < places_[oldest].used) oldest = i;
  }
  write_key(places_[oldest].key, runs, wrap);
  hashes_[oldest] = hash;
  Text& text = found(oldest);
  text.laid = false;
  return text;
}

}  // namespace vey_client::play::ui::pass
