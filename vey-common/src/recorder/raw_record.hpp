#pragma once
// Raw records: what the recorder layer writes into a ring for an event whose callsite has a raw
// layout (logging/raw_fields.hpp), and how they are read back as the records of wire.hpp.
//
// A record's body begins as wire.hpp says: the callsite id, the time, the span count and the span
// references. In a raw record the id carries `kRawRecord` (ids are addresses, far below it), and
// the event's raw block follows the span references, then its texts' bytes in index order. Its
// values are encoded only when the ring is read, field by field as the layer encodes an event
// without a layout (`Encoder`): a text that is not UTF-8 is repaired then, and a field that passes
// the record limit is cut or left out then, so the record read is byte for byte the one the layer
// would have written.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "vey-common/src/logging/callsite.hpp"
#include "vey-common/src/logging/raw_fields.hpp"
#include "vey-common/src/recorder/wire.hpp"

namespace vey_common::recorder {

inline constexpr std::uint64_t kRawRecord = std::uint64_t{1} << 63;

// Where a record's parts begin while it is built: room for its length varint (written last, right
// before the body), the event's callsite id, the time and the span count; the span references
// follow.
inline constexpr std::size_t kIdAt = 10;
inline constexpr std::size_t kTimeAt = 18;
inline constexpr std::size_t kCountAt = 26;
inline constexpr std::size_t kSpansAt = 27;

// Writes the body length right before the body, which begins at `base + kIdAt` and ends at `end`,
// and returns the framed record.
[[gnu::always_inline]] inline std::span<const std::uint8_t> framed(std::uint8_t* base,
                                                                   const std::uint8_t* end) noexcept {
  const auto body = static_cast<std::uint64_t>(end - (base + kIdAt));
  std::uint8_t* at = base + kIdAt - wire::varint_size(body);
  (void)wire::write_varint(at, body);
  return {at, end};
}

// The fields of an event passed with its raw block alone (`logging::Subscriber::wants_fields`),
// decoded by its layout into `out`; they borrow the event's texts.
void raw_event_fields(const logging::RawLayout& layout, const logging::RawFields& raw,
                      std::vector<logging::Field>& out);

// The framed records of `held` (a ring's bytes, oldest first) with every raw record encoded within
// `record_limit` (`Limits::record_limit`). A raw record whose callsite `callsites` lacks, or whose
// bytes do not follow its layout, is left out; from bytes that do not frame a record on, the rest
// is kept as it is, for the reader to refuse.
[[nodiscard]] wire::Bytes readable_records(std::span<const std::uint8_t> held,
                                           const std::map<std::uint64_t, logging::Metadata>& callsites,
                                           std::size_t record_limit);

}  // namespace vey_common::recorder
