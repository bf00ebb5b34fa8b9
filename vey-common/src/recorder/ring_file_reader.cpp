/*
 * Parses a ring file into owned values and, as a separate step, one ring's bytes into records.
 * `read_ring_file` follows the written order and copies each ring's bytes without looking inside
 * them, so a damaged record does not keep the rest of the file from being read. A caller then
 * hands those bytes to `read_records`, and must keep them alive as long as the records' text
 * values are used. Both stop at the first damage and return no partial result.
 */
#include "vey-common/src/recorder/ring_file_reader.hpp"

namespace vey_common::recorder::wire {
namespace {

// Fields carry no count: they run to the end of `bytes`, so an empty span gives an empty list and
// a field cut short fails the whole list.
std::optional<std::vector<std::pair<std::uint8_t, FieldValue>>> fields_of(std::span<const std::uint8_t> bytes) {
  std::vector<std::pair<std::uint8_t, FieldValue>> out;
  Reader reader(bytes);
  while (!reader.at_end()) {
    auto field = reader.field();
    if (!field) return std::nullopt;
    out.push_back(std::move(*field));
  }
  return out;
}

std::optional<std::string> owned_text(Reader& reader) {
  const auto text = reader.text();
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

std::expected<RingFile, ReadFailure> read_ring_file(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  const auto fail = [&reader] { return std::unexpected(ReadFailure{reader.position()}); };
  const auto magic = reader.take(kRingFileMagic.size());
  if (!magic || std::string_view(reinterpret_cast<const char*>(magic->data()), magic->size()) != kRingFileMagic) {
    // The offset is given as 0 because `take` has already moved past the eight bytes when they are
    // merely wrong.
    return std::unexpected(ReadFailure{0});
  }
  RingFile file{};
  const auto version = reader.u32();
  if (!version) return fail();
  file.version = *version;
  const auto time = reader.u64();
  if (!time) return fail();
  file.time = *time;
  auto build_id = owned_text(reader);
  if (!build_id) return fail();
  file.build_id = std::move(*build_id);

  const auto section = reader.byte();
  if (!section) return fail();
  if (*section == static_cast<std::uint8_t>(CallsiteSection::Table)) {
    const auto count = reader.varint();
    if (!count) return fail();
    std::vector<CallsiteEntry> entries;
    // The count comes from the file, so nothing is reserved from it. A count that is too large
    // fails once the bytes run out.
    for (std::uint64_t i = 0; i < *count; ++i) {
      CallsiteEntry entry{};
      const auto id = reader.u64();
      if (!id) return fail();
      entry.id = *id;
      auto level = owned_text(reader);
      // Each read happens only if the one before it succeeded, so one check of `k` covers all four
      // and the failure offset stays near the damage.
      auto target = level ? owned_text(reader) : std::nullopt;
      auto name = target ? owned_text(reader) : std::nullopt;
      const auto k = name ? reader.varint() : std::nullopt;
      if (!k || *k > 256) return fail();
      entry.level = std::move(*level);
      entry.target = std::move(*target);
      entry.name = std::move(*name);
      for (std::uint64_t j = 0; j < *k; ++j) {
        auto field = owned_text(reader);
        if (!field) return fail();
        entry.fields.push_back(std::move(*field));
      }
      entries.push_back(std::move(entry));
    }
    file.callsites = std::move(entries);
  } else if (*section != static_cast<std::uint8_t>(CallsiteSection::Locked)) {
    return fail();
  }

  for (;;) {
    const auto kind = reader.byte();
    if (!kind) return fail();
    if (*kind == 0) break;
    // With 0 handled above, only 1 to 3 pass, so the cast below gives a named kind.
    if (*kind > static_cast<std::uint8_t>(RingKind::Locked)) return fail();
    RingEntry entry{static_cast<RingKind>(*kind), {}, {}};
    auto name = owned_text(reader);
    if (!name) return fail();
    entry.name = std::move(*name);
    if (entry.kind != RingKind::Locked) {
      const auto length = reader.u64();
      if (!length) return fail();
      const auto held = reader.take(*length);
      if (!held) return fail();
      entry.bytes.assign(held->begin(), held->end());
    }
    file.rings.push_back(std::move(entry));
  }
  if (!reader.at_end()) return fail();
  return file;
}

std::expected<std::vector<Record>, ReadFailure> read_records(std::span<const std::uint8_t> bytes) {
  std::vector<Record> out;
  Reader reader(bytes);
  while (!reader.at_end()) {
    const std::size_t start = reader.position();
    const auto length = reader.varint();
    if (!length) return std::unexpected(ReadFailure{start});
    const auto body = reader.take(*length);
    if (!body) return std::unexpected(ReadFailure{start});
    // A reader over the body alone keeps damaged lengths inside one record from reaching into the
    // next.
    Reader in(*body);
    // Positions in `in` count from the body, so failures name the start of the whole record in
    // `bytes` instead.
    const auto fail = [&] { return std::unexpected(ReadFailure{start}); };
    Record record{};
    const auto id = in.u64();
    const auto time = id ? in.u64() : std::nullopt;
    const auto spans = time ? in.byte() : std::nullopt;
    // The smallest valid body is 17 bytes: 8 for the id, 8 for the time and a span count of 0.
    if (!spans) return fail();
    record.callsite_id = *id;
    record.time = *time;
    for (unsigned i = 0; i < *spans; ++i) {
      const auto span_id = in.u64();
      const auto size = span_id ? in.varint() : std::nullopt;
      const auto span_bytes = size ? in.take(*size) : std::nullopt;
      if (!span_bytes) return fail();
      auto fields = fields_of(*span_bytes);
      if (!fields) return fail();
      record.spans.push_back(SpanReference{*span_id, std::move(*fields)});
    }
    // Taking exactly what remains cannot fail, so `rest` is used unchecked.
    const auto rest = in.take(in.remaining());
    auto fields = fields_of(*rest);
    if (!fields) return fail();
    record.fields = std::move(*fields);
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace vey_common::recorder::wire
