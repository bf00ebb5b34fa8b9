/*
 * Turns raw event records, which hold a memory block and text bytes, back into encoded fields. For
 * bytes read from a ring, each frame is cut out in turn: plain records are copied unchanged, while
 * raw ones are checked, given their plain id and re-encoded through Encoder by their callsite's
 * layout. For a live event, the same layout walk yields fields instead of bytes. Both walks
 * advance one offset by each kind's raw size, so they depend on the layout matching the block
 * exactly.
 */
#include "vey-common/src/recorder/raw_record.hpp"

#include <cstring>
#include <optional>

#include "vey-common/src/recorder/layer.hpp"

namespace vey_common::recorder {
namespace {

// The value of kind `kind` at `at` in a raw block.
logging::Value raw_value(logging::ValueKind kind, const std::uint8_t* at) noexcept {
  using logging::ValueKind;
  // Values are copied with memcpy because nothing here guarantees that an offset in the block is
  // aligned for its type.
  logging::Value value;
  value.kind = kind;
  switch (kind) {
    case ValueKind::U64:
    case ValueKind::I64:
    case ValueKind::F64: std::memcpy(&value.u64, at, 8); break;
    case ValueKind::U128:
    case ValueKind::I128: std::memcpy(&value.u128v, at, 16); break;
    case ValueKind::Bool: value.boolean = *at != 0; break;
    // A text's characters lie outside the block, so the caller fills them in; the other two kinds
    // carry no value to read.
    case ValueKind::Text:
    case ValueKind::Empty:
    case ValueKind::Debug: break;
  }
  return value;
}

// Appends the framed wire record of the raw record body `body`; false, having appended nothing,
// when its callsite is unknown or its bytes do not follow the layout.
bool put_readable(wire::Bytes& out, std::span<const std::uint8_t> body,
                  const std::map<std::uint64_t, logging::Metadata>& callsites, std::size_t record_limit,
                  wire::Bytes& record) {
  wire::Reader reader(body);
  const auto id = reader.u64();
  if (!id || !reader.u64()) return false;
  const auto spans = reader.byte();
  if (!spans) return false;
  // The span references are only stepped over here, to prove their sizes fit and to find where the
  // raw block starts.
  for (unsigned i = 0; i < *spans; ++i) {
    const auto size = reader.u64() ? reader.varint() : std::nullopt;
    if (!size || !reader.take(*size)) return false;
  }
  // Callsites are keyed by the id without the flag: 0x8000000000001000 is looked up as 0x1000.
  const auto found = callsites.find(*id & ~kRawRecord);
  if (found == callsites.end() || found->second.raw == nullptr) return false;
  const logging::Metadata& metadata = found->second;
  const logging::RawLayout& layout = *metadata.raw;
  const std::size_t head = reader.position();
  const auto block = reader.take(layout.block_bytes);
  if (!block) return false;

  // The first kIdAt bytes stay free for the length, which is known only once the fields are
  // encoded.
  record.assign(kIdAt, 0);
  record.insert(record.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(head));
  const std::uint64_t plain_id = *id & ~kRawRecord;
  std::memcpy(record.data() + kIdAt, &plain_id, 8);
  // Encoding starts after the copied head, so the span references there are not taken for fields
  // of this event.
  Encoder encoder(record, metadata, record_limit, record.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < layout.kinds.size(); ++i) {
    const logging::ValueKind kind = layout.kinds[i];
    logging::Value value = raw_value(kind, block->data() + at);
    // The block holds only a text's 32-bit size. The bytes come from the reader, which already
    // stands past the block, so texts must be taken in index order.
    if (kind == logging::ValueKind::Text) {
      std::uint32_t size = 0;
      std::memcpy(&size, block->data() + at, 4);
      const auto text = reader.take(size);
      if (!text) return false;
      value.text = std::string_view(reinterpret_cast<const char*>(text->data()), text->size());
    }
    at += logging::raw_size(kind);
    encoder.index(logging::Field{static_cast<std::uint16_t>(i), value});
  }
  // Left-over bytes mean the layout does not describe this record. Nothing has reached `out` yet,
  // so it can still be dropped whole.
  if (!reader.at_end()) return false;
  const auto framed_record = framed(record.data(), record.data() + record.size());
  out.insert(out.end(), framed_record.begin(), framed_record.end());
  return true;
}

}  // namespace

void raw_event_fields(const logging::RawLayout& layout, const logging::RawFields& raw,
                      std::vector<logging::Field>& out) {
  out.clear();
  std::size_t at = 0;
  std::size_t text = 0;
  for (std::size_t i = 0; i < layout.kinds.size(); ++i) {
    const logging::ValueKind kind = layout.kinds[i];
    logging::Value value = raw_value(kind, raw.block + at);
    // `text` counts texts only, not fields: with kinds U64, Text, Bool, Text, fields 1 and 3 take
    // texts 0 and 1.
    if (kind == logging::ValueKind::Text) value.text = raw.texts[text++];
    at += logging::raw_size(kind);
    out.push_back(logging::Field{static_cast<std::uint16_t>(i), value});
  }
}

wire::Bytes readable_records(std::span<const std::uint8_t> held,
                             const std::map<std::uint64_t, logging::Metadata>& callsites,
                             std::size_t record_limit) {
  wire::Bytes out;
  out.reserve(held.size());
  wire::Bytes record;
  wire::Reader reader(held);
  while (!reader.at_end()) {
    const std::size_t start = reader.position();
    const auto length = reader.varint();
    const auto body = length ? reader.take(*length) : std::nullopt;
    // Without a valid length the next record's start is unknown, so the walk cannot resume after
    // this point.
    if (!body) {
      out.insert(out.end(), held.begin() + static_cast<std::ptrdiff_t>(start), held.end());
      break;
    }
    std::uint64_t id = 0;
    // A body too short for an id keeps id 0 and is therefore copied as a plain record.
    if (body->size() >= 8) std::memcpy(&id, body->data(), 8);
    if ((id & kRawRecord) != 0) {
      (void)put_readable(out, *body, callsites, record_limit, record);
    } else {
      out.insert(out.end(), held.begin() + static_cast<std::ptrdiff_t>(start),
                 held.begin() + static_cast<std::ptrdiff_t>(reader.position()));
    }
  }
  return out;
}

}  // namespace vey_common::recorder
