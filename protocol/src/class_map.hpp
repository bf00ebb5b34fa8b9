#pragma once
// A map from ship class to a value (fleet counts or prices), kept sorted by class with no repeats.
// Wire: a varint count (at most 16), then (class, value) pairs in strictly increasing class order;
// a map out of order is OutOfRange at its count.
//
//   auto fleet = FleetCounts::make({{ClassId{0}, *NonZeroU16::make(3)}});
#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/src/codec/forms.hpp"
#include "protocol/src/ids.hpp"

namespace vey_protocol {

template <class V>
class ClassMap {
 public:
  static constexpr std::size_t kMaxEntries = 16;
  using Entry = std::pair<ClassId, V>;

  // Empty unless the classes strictly increase and there are at most 16 entries.
  [[nodiscard]] static std::optional<ClassMap> make(std::vector<Entry> entries) {
    if (entries.size() > kMaxEntries) return std::nullopt;
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (!(entries[i - 1].first < entries[i].first)) return std::nullopt;
    }
    return ClassMap(std::move(entries));
  }

  // The (class, value) pairs in stored (ascending) order.
  [[nodiscard]] const std::vector<Entry>& iter() const noexcept { return entries_; }
  [[nodiscard]] const V* find(ClassId id) const noexcept {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const Entry& e, ClassId key) { return e.first < key; });
    return it != entries_.end() && it->first == id ? &it->second : nullptr;
  }

  template <class F>
  [[nodiscard]] static codec::Decoded<ClassMap> decode(codec::BitReader& reader, F&& value) {
    return codec::checked(
        reader,
        [&](codec::BitReader& r) {
          return codec::vec(r, kMaxEntries, [&](codec::BitReader& rr) -> codec::Decoded<Entry> {
            const ClassId id = VEY_TRY(ClassId::decode(rr));
            return Entry{id, VEY_TRY(std::invoke(value, rr))};
          });
        },
        [](std::vector<Entry> entries) { return make(std::move(entries)); });
  }

  template <class F>
  void encode(codec::BitWriter& writer, F&& value) const {
    writer.varint(entries_.size());
    for (const Entry& e : entries_) {
      e.first.encode(writer);
      std::invoke(value, writer, e.second);
    }
  }

  friend bool operator==(const ClassMap&, const ClassMap&) = default;

 private:
  explicit ClassMap(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  std::vector<Entry> entries_;
};

using FleetCounts = ClassMap<NonZeroU16>;
using ClassPrices = ClassMap<Points>;

[[nodiscard]] codec::Decoded<FleetCounts> decode_fleet(codec::BitReader& reader);
[[nodiscard]] codec::Decoded<ClassPrices> decode_prices(codec::BitReader& reader);

}  // namespace vey_protocol
