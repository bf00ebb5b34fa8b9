#include "vey-client/src/play/ui/pass/laid_texts.hpp"

#include <functional>
#include <string_view>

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

template <class T>
void put(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

void LaidTexts::new_frame(std::uint64_t builds) {
  ++frame_;
  if (builds != builds_) {
    // The glyphs kept point into fonts that are gone.
    builds_ = builds;
    for (Place& place : places_) {
      place.used = 0;
      place.text.laid = false;
    }
  }
}

void LaidTexts::key_of(std::span<const TextRun> runs, std::optional<float> wrap) {
  key_.clear();
  put(key_, WrapKey{wrap.value_or(0.0f), wrap.has_value() ? 1u : 0u});
  for (const TextRun& run : runs) {
    put(key_, RunKey{run.style.size, run.style.spacing, static_cast<std::uint32_t>(run.text.size()), run.style.colour,
                     run.style.family, {}});
    key_.append(run.text);
  }
}

LaidTexts::Text& LaidTexts::find(std::span<const TextRun> runs, std::optional<float> wrap) {
  if (places_.empty()) places_.resize(kPlaces);
  key_of(runs, wrap);
  const std::uint64_t hash = std::hash<std::string_view>{}(key_);
  Place* oldest = nullptr;
  for (std::size_t probe = 0; probe < kProbes; ++probe) {
    Place& place = places_[(hash + probe) & (kPlaces - 1)];
    if (place.used != 0 && place.hash == hash && place.key == key_) {
      place.used = frame_;
      return place.text;
    }
    if (oldest == nullptr || place.used < oldest->used) oldest = &place;
  }
  oldest->key.assign(key_);
  oldest->hash = hash;
  oldest->used = frame_;
  oldest->text.laid = false;
  return oldest->text;
}

}  // namespace vey_client::play::ui::pass
